#pragma once
#include "core/CommaText.h"

#include <QRect>
#include <Qt>
#include <QString>
#include <QStringList>
#include <QVector>

// One element of a printed report: a band, a label, a memo or a data field. Positions are
// in the layout's units (pixels of a 96-dpi page), relative to the parent element.
struct TReportElement {
    enum TKind { Band, Label, Memo, Field, Image };
    QString Name;
    QString Parent;  // empty for a band
    TKind Kind = Label;
    QRect Geometry;
    QString Text;  // a label's caption; a memo's lines joined by line breaks; empty otherwise
    // How it is drawn (kept by the program, not in the layout file).
    Qt::Alignment Align = Qt::AlignLeft | Qt::AlignVCenter;
    int FontSize = 10;  // points
    bool Bold = false;
    bool Frame = false;  // a thin box around it (columns of a table)

    bool HasText() const { return Kind == Label || Kind == Memo; }
};

// The elements of a report and the layout file that keeps the user's changes to them:
// three header lines, then one line per element, children before their parent, each the
// comma text of name, left, top, width, height and text (a memo's lines as comma text).
class TReportLayout {
public:
    static QStringList HeaderLines();

    void Add(const TReportElement& element) { FElements << element; }
    const QVector<TReportElement>& Elements() const { return FElements; }
    TReportElement* Find(const QString& name);
    const TReportElement* Find(const QString& name) const;
    QVector<const TReportElement*> Children(const QString& parent) const;

    // The file's text (lines ending in CR LF).
    QString ToText() const;
    // Applies the lines of a layout file: lines of five items or fewer are skipped, an
    // element is found by name (unknown names are skipped), a position that is not an
    // integer keeps the current value, the sixth item replaces a label's or memo's text.
    // Returns the number of elements changed.
    int ApplyText(const QString& text);

    // Reads `file` when it is there; true when it was read (a missing file is no error:
    // the layout stays as it is and the result is false).
    bool Load(const QString& file);
    // Writes the file wholly or not at all. False with *error and a log line.
    bool Save(const QString& file, QString* error = nullptr) const;

private:
    void appendLines(const QString& parent, QStringList* lines) const;
    static QString lineOf(const TReportElement& element);

    QVector<TReportElement> FElements;
};
