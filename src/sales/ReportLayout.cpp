/*
 * Keeps a report's elements in one list and turns them to and from the layout file's text. ToText
 * starts from the elements with no parent and writes each element's descendants before it.
 * ApplyText goes the other way: it matches lines to existing elements by name and never adds any.
 */
#include "ReportLayout.h"

#include "core/CommaText.h"
#include "core/IniFile.h"
#include "core/Log.h"
#include "core/SafeFile.h"

#include <QFile>

QStringList TReportLayout::HeaderLines()
{
    return {QStringLiteral("#############################"),
            QStringLiteral("#星岚科技－报表定义文件 v0.1#"),
            QStringLiteral("#############################")};
}

// Returns the first element whose name matches without regard to case. The pointer points into
// FElements, so an Add can move it.
TReportElement* TReportLayout::Find(const QString& name)
{
    for (TReportElement& e : FElements)
        if (e.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &e;
    return nullptr;
}

const TReportElement* TReportLayout::Find(const QString& name) const
{
    return const_cast<TReportLayout*>(this)->Find(name);
}

// An empty parent gives the top-level elements. Elements without a name are left out, and the
// order is that of FElements.
QVector<const TReportElement*> TReportLayout::Children(const QString& parent) const
{
    QVector<const TReportElement*> children;
    for (const TReportElement& e : FElements)
        if (e.Parent.compare(parent, Qt::CaseInsensitive) == 0 && !e.Name.isEmpty())
            children << &e;
    return children;
}

QString TReportLayout::lineOf(const TReportElement& e)
{
    QString text;
    if (e.Kind == TReportElement::Label)
        text = e.Text;
    else if (e.Kind == TReportElement::Memo)
        text = CommaText::Join(e.Text.split(QLatin1Char('\n')));
    return CommaText::Join({e.Name, QString::number(e.Geometry.left()), QString::number(e.Geometry.top()),
                            QString::number(e.Geometry.width()), QString::number(e.Geometry.height()), text});
}

// For band B holding label L, the lines come as L, then B.
void TReportLayout::appendLines(const QString& parent, QStringList* lines) const
{
    for (const TReportElement* child : Children(parent)) {
        appendLines(child->Name, lines);
        *lines << lineOf(*child);
    }
}

QString TReportLayout::ToText() const
{
    QStringList lines = HeaderLines();
    appendLines(QString(), &lines);
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

// One is counted for each line applied, even when two lines name the same element.
int TReportLayout::ApplyText(const QString& text)
{
    int changed = 0;
    const QStringList lines = text.split(QLatin1Char('\n'));
    // Dropping the CR lets files with CR LF line ends parse like files with LF.
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QStringList items = CommaText::Split(line);
        if (items.size() <= 5)
            continue;
        TReportElement* e = Find(items.at(0));
        if (!e)
            continue;
        bool ok = false;
        // Example: "L,10,x,50,20,Total" sets left to 10, keeps the top, sets width 50 and height
        // 20, and makes a label's text "Total".
        int value = items.at(1).toInt(&ok);
        if (ok)
            e->Geometry.moveLeft(value);
        value = items.at(2).toInt(&ok);
        if (ok)
            e->Geometry.moveTop(value);
        value = items.at(3).toInt(&ok);
        if (ok)
            e->Geometry.setWidth(value);
        value = items.at(4).toInt(&ok);
        if (ok)
            e->Geometry.setHeight(value);
        // The text of a band, field or image is left as it was.
        if (e->Kind == TReportElement::Label)
            e->Text = items.at(5);
        else if (e->Kind == TReportElement::Memo)
            e->Text = CommaText::Split(items.at(5)).join(QLatin1Char('\n'));
        ++changed;
    }
    return changed;
}

bool TReportLayout::Load(const QString& file)
{
    QFile f(file);
    if (!f.exists())
        return false;
    if (!f.open(QIODevice::ReadOnly)) {
        WriteLog(QStringLiteral("TReportLayout.Load: %1: %2").arg(file, f.errorString()));
        return false;
    }
    // The result of ApplyText is not used, so a readable file with no matching line still returns
    // true.
    ApplyText(TIniFile::DecodeText(f.readAll()));
    return true;
}

bool TReportLayout::Save(const QString& file, QString* error) const
{
    TSafeFileWriter writer(file);
    // The text goes out as UTF-8 through TSafeFileWriter, whose Commit finishes the write.
    if (!writer.Open() || !writer.Write(ToText().toUtf8()) || !writer.Commit()) {
        if (error)
            *error = writer.ErrorString();
        WriteLog(QStringLiteral("TReportLayout.Save: %1: %2").arg(file, writer.ErrorString()));
        return false;
    }
    return true;
}
