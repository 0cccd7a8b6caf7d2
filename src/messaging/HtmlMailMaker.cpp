/*
 * Turns an HTML page into a mail body whose background and pictures point at "cid:" ids, and loads
 * the picture files to attach. Rewrite makes two regex passes over the page, body background first
 * and then img/image src. Both passes share one picture list, so a file referenced in both keeps
 * one index. make then reads each listed file and fills the content, type and id lists at that
 * file's index. The folder of the last page file loaded is kept in one static string shared by
 * every maker.
 */
#include "HtmlMailMaker.h"

#include "core/IniFile.h"
#include "core/Log.h"
#include "core/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

QString& baseFolder()
{
    // Only the page-file constructor sets this; it stays empty until a page file is given.
    static QString folder;
    return folder;
}

const QRegularExpression& backgroundPattern()
{
    static const QRegularExpression re(
        QStringLiteral(R"(<\s*?(?i)(body)\s+?.*?(?i)(background)\s*?(=)\s*?".+?\..+?")"));
    return re;
}

const QRegularExpression& picturePattern()
{
    static const QRegularExpression re(
        QStringLiteral(R"(<\s*?(?i)(IMAGE|IMG)\s+?.*?(?i)(SRC)\s*?(=)\s*?".+?\..+?")"));
    return re;
}

const QRegularExpression& splitPattern()
{
    // Greedy up to the last SRC or background attribute followed by `="`; it splits a matched tag
    // into the part kept and the quoted path.
    static const QRegularExpression re(QStringLiteral(R"(<.+\s+(?i)(SRC|background)\s*?(=)\s*?")"));
    return re;
}

QString rewritePass(const QString& html, const QRegularExpression& pattern, const QString& base, QStringList* pictures)
{
    QString out;
    qsizetype last = 0;
    auto it = pattern.globalMatch(html);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString whole = m.captured(0);
        const QRegularExpressionMatch head = splitPattern().match(whole);
        // A match the split cannot take stays as written: `last` does not move, so the next copy
        // includes it unchanged.
        if (!head.hasMatch() || head.capturedStart(0) != 0)
            continue;
        const QString prefix = head.captured(0);
        // The path is what follows the prefix minus the closing quote, e.g. `<img src="a.png"`
        // gives the prefix `<img src="` and the path a.png, which is then resolved to a full path.
        const QString path = THtmlMailMaker::NormalisePath(whole.mid(prefix.size()).chopped(1), base);
        // A file already listed reuses its index, so two references to it get the same cid.
        qsizetype n = pictures->indexOf(path);
        if (n < 0) {
            pictures->append(path);
            n = pictures->size() - 1;
        }
        out += html.mid(last, m.capturedStart(0) - last);
        // The tag up to the quote is kept, and the path becomes cid: + IdPrefix() + the index,
        // e.g. 0 for the first file.
        out += prefix + QStringLiteral("cid:") + THtmlMailMaker::IdPrefix() + QString::number(n) + QLatin1Char('"');
        last = m.capturedEnd(0);
    }
    out += html.mid(last);
    return out;
}

}  // namespace

QString THtmlMailMaker::BaseFolder()
{
    return baseFolder();
}

QString THtmlMailMaker::NormalisePath(const QString& reference, const QString& base)
{
    QString path = reference.trimmed();
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (path.startsWith(QLatin1String("file://"), Qt::CaseInsensitive))
        path = path.mid(7);
    // "%" + two hex digits is the character of that code (a blank written as "%20").
    static const QRegularExpression escape(QStringLiteral("%([0-9A-Fa-f]{2})"));
    QByteArray bytes;
    qsizetype last = 0;
    auto it = escape.globalMatch(path);
    while (it.hasNext()) {
        const auto m = it.next();
        // Decoded bytes are collected and turned into text once, so a character spread over
        // several escapes comes out whole; %20 gives a blank.
        bytes += path.mid(last, m.capturedStart(0) - last).toUtf8();
        bytes += char(m.captured(1).toInt(nullptr, 16));
        last = m.capturedEnd(0);
    }
    bytes += path.mid(last).toUtf8();
    path = QString::fromUtf8(bytes);
    // A relative path that exists from the working folder stays relative to it, otherwise it is
    // joined to `base`; either way it is then made absolute and cleaned of . and .. parts.
    if (QDir::isRelativePath(path) && !QFileInfo::exists(path) && !base.isEmpty())
        path = QDir(base).filePath(path);
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString THtmlMailMaker::Rewrite(const QString& html, const QString& base, QStringList* pictures)
{
    const QString first = rewritePass(html, backgroundPattern(), base, pictures);
    return rewritePass(first, picturePattern(), base, pictures);
}

QString THtmlMailMaker::VisibleText(const QString& html)
{
    QString text = html;
    static const QRegularExpression hidden(QStringLiteral(R"(<(head|script|style)\b.*?</\1\s*>)"),
                                           QRegularExpression::CaseInsensitiveOption
                                               | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression breaks(QStringLiteral(R"(<(br|/p|/div|/tr|/h[1-6]|/li)\b[^>]*>)"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    static const QRegularExpression blanks(QStringLiteral("[ \\t\\r\\n]+"));
    text.remove(hidden);
    // Line-ending tags become a \x01 marker before the other tags go and blanks collapse, so the
    // breaks survive; e.g. `<p>a</p><p>b</p>` ends as a, CRLF, b.
    text.replace(breaks, QStringLiteral("\x01"));
    text.remove(tags);
    text.replace(blanks, QStringLiteral(" "));
    text.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    // &amp; is decoded last so that &amp;lt; yields the text &lt; rather than <.
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    QStringList lines = text.split(QChar(0x01));
    for (QString& line : lines)
        line = line.trimmed();
    return lines.join(QStringLiteral("\r\n")).trimmed();
}

THtmlMailMaker::THtmlMailMaker(const QString& pageFile)
{
    // The base folder is set before the refusal and open checks, so even an unreadable page
    // changes BaseFolder().
    baseFolder() = QFileInfo(pageFile).absolutePath();
    if (const QString refusal = SafeFile::ReadRefusal(pageFile); !refusal.isEmpty()) {
        FErrors << refusal;
        return;
    }
    QFile file(pageFile);
    if (!file.open(QIODevice::ReadOnly)) {
        FErrors << QStringLiteral("无法访问文件 ") + pageFile + QStringLiteral("。");
        WriteLog(QStringLiteral("THtmlMailMaker.Create: ") + pageFile + QLatin1Char(' ') + file.errorString());
        return;
    }
    make(TIniFile::DecodeText(file.readAll()), baseFolder());
}

THtmlMailMaker::THtmlMailMaker(const QString& html, const QString& folder)
{
    make(html, folder);
}

void THtmlMailMaker::make(const QString& html, const QString& base)
{
    FHtmlText = Rewrite(html, base, &FPictureFiles);
    for (qsizetype n = 0; n < FPictureFiles.size(); ++n) {
        const QString& path = FPictureFiles.at(n);
        QByteArray content;
        if (const QString refusal = SafeFile::ReadRefusal(path); !refusal.isEmpty()) {
            FErrors << refusal;
        } else if (QFileInfo(path).isFile()) {
            QFile picture(path);
            if (picture.open(QIODevice::ReadOnly)) {
                content = picture.readAll();
            } else {
                FErrors << QStringLiteral("无法访问文件 ") + path + QStringLiteral("。");
                WriteLog(QStringLiteral("THtmlMailMaker.Create: ") + path + QLatin1Char(' ') + picture.errorString());
            }
        } else if (!path.isEmpty()) {
            FErrors << QStringLiteral("文件 ") + path + QStringLiteral(" 不存在。");
        }
        // Content, type and id are appended for every file, readable or not, so the four lists
        // stay aligned by index; an empty path adds no error.
        FPictureContents << content;
        const QString suffix = QFileInfo(path).suffix().toLower();
        // jpg maps to image/jpeg; any other extension is used lowercased, e.g. PNG gives
        // image/png.
        FPictureTypes << QStringLiteral("image/") + (suffix == QLatin1String("jpg") ? QStringLiteral("jpeg") : suffix);
        FPictureIds << IdPrefix() + QString::number(n);
    }
}
