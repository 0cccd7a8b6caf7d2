#pragma once
#include "TestDb.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>

// Looking into the PDF files the printing tests write.
namespace PdfTestSupport {

// NORVALE_TEST_KEEP names a folder where the PDF files stay for a look.
inline QString File(const QString& name)
{
    const QString keep = qEnvironmentVariable("NORVALE_TEST_KEEP");
    return QDir(keep.isEmpty() ? TestDb::TempDir() : keep).filePath(name);
}

// The text of a PDF file as pdftotext lays it out; empty when pdftotext is not installed.
inline QString RawText(const QString& file)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty())
        return QString();
    QProcess p;
    p.start(tool, {QStringLiteral("-layout"), file, QStringLiteral("-")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The text without blanks (they are a matter of layout).
inline QString Text(const QString& file)
{
    return RawText(file).remove(QLatin1Char(' '));
}

// The pages of a PDF file as its page objects count them (no tool needed).
inline int PageCount(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QString data = QString::fromLatin1(f.readAll());
    if (!data.startsWith(QLatin1String("%PDF")))
        return -1;
    return int(data.count(QRegularExpression(QStringLiteral("/Type\\s*/Page(?![s\\w])"))));
}

}  // namespace PdfTestSupport
