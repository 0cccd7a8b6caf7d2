/*
 * Reads and writes one metadata table per file as three UTF-8 lines: a kind and version head, the
 * table name, and the rows encoded by DataSetLib. Export opens each table over the connection with
 * "select *" and passes it to Save. Load checks the head, the version, the table name, the rows
 * and a tablename column before filling the data set. Every failure goes through fail, which logs
 * the text and returns it in `error`.
 */
#include "InputOrderFiles.h"

#include "core/DataSet.h"
#include "core/DataSetLib.h"
#include "core/Log.h"
#include "core/Paths.h"
#include "core/QData.h"
#include "core/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace InputOrderFiles {

namespace {

const QString kKind = QStringLiteral("NorvaleLayout");

// Logs the text, copies it into `error` when one is given, and returns false so callers can return
// its result directly.
bool fail(QString* error, const QString& text)
{
    WriteLog(QStringLiteral("InputOrderFiles: ") + text);
    if (error)
        *error = text;
    return false;
}

}  // namespace

QStringList Tables()
{
    return {QStringLiteral("TableInfo"), QStringLiteral("Dictionary")};
}

QString FileName(const QString& folder, const QString& table)
{
    return QDir(folder).filePath(table + QStringLiteral(".tmp"));
}

QString DefaultFolder()
{
    return Paths::DataDir();
}

QString ExportedMessage()
{
    // The files are written to the data folder, which the program's folder wording
    // would send the user looking for in the wrong place.
    return QStringLiteral("软件录入界面导出成功。\r\n如果需要修改录入界面，\r\n请将数据目录（%1）的*.tmp文件发送到星岚科技。")
        .arg(QDir::toNativeSeparators(DefaultFolder()));
}

bool Save(TDataSet* dataset, const QString& table, const QString& file, QString* error)
{
    if (!dataset || !dataset->Active())
        return fail(error, table + QStringLiteral("：没有数据可以保存。"));
    // Clearing the filter makes every row go into the file, even after the designer has filtered
    // the table.
    dataset->SetFilter({});
    const QString text = kKind + QLatin1Char(' ') + QString::number(FormatVersion) + QLatin1Char('\n') + table
                         + QLatin1Char('\n') + DataSetLib::RowsetToText(DataSetLib::ReadRowset(dataset))
                         + QLatin1Char('\n');
    // The text goes out in three steps: Open, Write, Commit. The first step that fails stops the
    // rest, and its ErrorString is reported.
    TSafeFileWriter writer(file);
    if (!writer.Open() || !writer.Write(text.toUtf8()) || !writer.Commit())
        return fail(error, QStringLiteral("无法写入文件") + file + QStringLiteral("：") + writer.ErrorString());
    return true;
}

bool Load(TDataSet* dataset, const QString& table, const QString& file, QString* error)
{
    if (!QFileInfo(file).isFile())
        return fail(error, QStringLiteral("文件") + table + QStringLiteral(".tmp不存在"));
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return fail(error, QStringLiteral("无法读取文件") + file + QStringLiteral("：") + f.errorString());
    // Save ends the text with a newline, so a whole file splits into four parts with an empty last
    // one. The lines are trimmed when read, so "\r\n" endings still parse.
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    const QString damaged = QStringLiteral("文件") + file + QStringLiteral("已损坏或不是录入界面导出文件：");
    const QStringList head = lines.value(0).trimmed().split(QLatin1Char(' '));
    // The head must be exactly two words separated by a single space, and the first must be the
    // kind tag.
    if (lines.size() < 3 || head.size() != 2 || head[0] != kKind)
        return fail(error, damaged + QStringLiteral("文件头不对。"));
    bool numeric = false;
    const int version = head[1].toInt(&numeric);
    // A missing, non-numeric or below-1 version counts as damage. A version newer than
    // FormatVersion gets its own message instead.
    if (!numeric || version < 1)
        return fail(error, damaged + QStringLiteral("文件头不对。"));
    if (version > FormatVersion)
        return fail(error, QStringLiteral("文件") + file + QStringLiteral("由较新版本的程序写成（格式版本%1），请升级程序。").arg(version));
    // The table name is compared regardless of case. A Dictionary file loaded as TableInfo is
    // refused here.
    if (lines[1].trimmed().compare(table, Qt::CaseInsensitive) != 0)
        return fail(error, damaged + QStringLiteral("文件里是表") + lines[1].trimmed() + QStringLiteral("的数据。"));
    QString reason;
    const std::optional<TRowset> rows = DataSetLib::TextToRowset(lines[2].trimmed(), &reason);
    if (!rows)
        return fail(error, damaged + reason);
    if (!rows->Fields.contains(QStringLiteral("tablename"), Qt::CaseInsensitive))
        return fail(error, damaged + QStringLiteral("缺少TableName列。"));
    if (!DataSetLib::LoadRowset(dataset, *rows, &reason))
        return fail(error, damaged + reason);
    return true;
}

bool Export(TQData* data, const QString& folder, QString* error)
{
    if (!data || !data->Connected())
        return fail(error, QStringLiteral("没有连接数据库。"));
    QDir().mkpath(folder);
    for (const QString& table : Tables()) {
        // Each table gets a fresh data set on the main connection. If the second table fails, the
        // first table's file has already been written.
        TDataSet ds(data->adocMain());
        ds.SetSQL(QStringLiteral("select * from ") + table);
        if (!ds.Open())
            return fail(error, table + QStringLiteral("：") + ds.LastError());
        if (!Save(&ds, table, FileName(folder, table), error))
            return false;
    }
    return true;
}

}  // namespace InputOrderFiles
