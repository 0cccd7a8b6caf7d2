/*
 * Static helpers find the tip file, copy the bundled sample there when it is missing, split text
 * into tips and format one tip for display, while an instance holds the parsed list and the
 * current position. Load empties the list before reading, so any failure leaves no tips. SetTips
 * puts the index back to 0, and every move goes through SetIndex, which wraps it into the list.
 */
#include "query/DayHints.h"

#include "core/IniFile.h"
#include "core/Log.h"
#include "core/Paths.h"
#include "core/SafeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace {
const QString kSampleResource = QStringLiteral(":/query/DayHint.txt");
}  // namespace

QString TDayHints::FileName()
{
    return Paths::DataDir() + QStringLiteral("/DayHint.txt");
}

bool TDayHints::InstallSample(const QString& fileName)
{
    // An existing file counts as success, so a tip file the user has edited is never overwritten.
    if (QFileInfo::exists(fileName))
        return true;
    QFile sample(kSampleResource);
    if (!sample.open(QIODevice::ReadOnly)) {
        WriteLog(QStringLiteral("TDayHints.InstallSample: ") + sample.errorString());
        return false;
    }
    Paths::EnsureDir(QFileInfo(fileName).absolutePath());
    TSafeFileWriter writer(fileName);
    if (!writer.Open() || !writer.Write(sample.readAll()) || !writer.Commit())
        return false;  // the writer logged why
    return true;
}

QStringList TDayHints::Parse(const QString& text)
{
    // "\r\n" is tried before the single characters, so a Windows line end is one break and not
    // two.
    static const QRegularExpression lineBreak(QStringLiteral("\\r\\n|\\n|\\r"));
    QStringList tips;
    for (const QString& line : text.split(lineBreak)) {
        // Only lines that are all whitespace are skipped, and the kept tips are not trimmed.
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char(':')))
            continue;
        tips << line;
    }
    return tips;
}

QString TDayHints::TipText(int index, const QString& tip)
{
    // The pattern is a backslash followed by "n"; it is case-insensitive, so "\N" breaks the line
    // too.
    static const QRegularExpression backslashN(QStringLiteral("\\\\n"), QRegularExpression::CaseInsensitiveOption);
    return QStringLiteral("提示") + QString::number(index + 1) + QStringLiteral(":\n")
        + QString(tip).replace(backslashN, QStringLiteral("\n"));
}

bool TDayHints::Load(const QString& fileName)
{
    // Clearing comes first, so a missing or unreadable file leaves no tips rather than the old
    // ones.
    SetTips({});
    QFile file(fileName);
    if (!file.exists())
        return false;
    if (!file.open(QIODevice::ReadOnly)) {
        WriteLog(QStringLiteral("TDayHints.Load: ") + fileName + QStringLiteral(": ") + file.errorString());
        return false;
    }
    SetTips(Parse(TIniFile::DecodeText(file.readAll())));
    return true;
}

void TDayHints::SetTips(const QStringList& tips)
{
    FTips = tips;
    FIndex = 0;
}

void TDayHints::SetIndex(int index)
{
    const int n = Count();
    // C++ % keeps the sign of the dividend, so n is added before the second %. With n = 5: index
    // -1 gives (-1 + 5) % 5 = 4, the last tip; index 5 gives 0.
    FIndex = n == 0 ? 0 : ((index % n) + n) % n;
}

void TDayHints::ShowRandom()
{
    // An empty list skips the draw; otherwise bounded gives a value from 0 to Count() - 1.
    SetIndex(Count() == 0 ? 0 : int(QRandomGenerator::global()->bounded(Count())));
}

void TDayHints::Previous()
{
    SetIndex(FIndex - 1);
}

void TDayHints::Next()
{
    SetIndex(FIndex + 1);
}

QString TDayHints::CurrentText() const
{
    // FIndex is within the list here, because SetTips and SetIndex keep it in range.
    return FTips.isEmpty() ? QString() : TipText(FIndex, FTips.at(FIndex));
}
