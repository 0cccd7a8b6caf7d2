#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Prepares an HTML page for sending: the page background and the pictures it references
// are rewritten to "cid:" + a content id, and the picture files are collected in the
// order of their first reference (one entry per file, however often it is referenced).
class THtmlMailMaker {
public:
    // Loads the page file (UTF-8, or GB18030 when it is not valid UTF-8); a page that
    // cannot be read leaves the maker empty with a message in FErrors.
    explicit THtmlMailMaker(const QString& pageFile);
    // The same for a page held in memory (an editor's HTML); relative picture paths are
    // resolved against `baseFolder`, which does not change BaseFolder().
    THtmlMailMaker(const QString& html, const QString& baseFolder);

    static QString IdPrefix() { return QStringLiteral("FC49FD4F-916B-4EBD-A162-60F814602554_"); }
    // The folder of the last page loaded; resolves relative picture paths.
    static QString BaseFolder();

    // Rewrites the picture references of `html` (the two passes: body background, then
    // img/image src) and appends the new files to *pictures.
    static QString Rewrite(const QString& html, const QString& baseFolder, QStringList* pictures);
    // A picture reference as written in a page to the full path of the file on this machine:
    // "file://" dropped, "%" + two hex digits decoded, "\" read as "/", relative paths
    // resolved against the working folder when the file is there, else against `baseFolder`.
    static QString NormalisePath(const QString& reference, const QString& baseFolder);
    // The text a reader sees of the page (the plain-text part of the mail).
    static QString VisibleText(const QString& html);

    QString FEncoding = QStringLiteral("base64");
    QString FHtmlText;
    QStringList FPictureFiles;
    QList<QByteArray> FPictureContents;  // the bytes of each picture (empty when unreadable)
    QStringList FPictureTypes;           // "image/" + extension
    QStringList FPictureIds;             // IdPrefix() + position
    QStringList FErrors;                 // "文件 … 不存在。", "无法访问文件 …。"

private:
    void make(const QString& html, const QString& baseFolder);
};
