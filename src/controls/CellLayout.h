#pragma once
#include <QLine>
#include <QList>
#include <QRect>
#include <QString>

#include <functional>

class TDataSet;

// A record page described by a small script, one command a line, arguments separated
// by commas:
//   initgrid,x,y,width   origin and total width of the table
//   newline,height       closes the previous row and starts a new row of this height
//   newcell,width,text   a cell of this width at the current position of the row
// Missing or unreadable numbers count as 0; lines with other commands are ignored. A
// cell text "d1.<field>" / "d2.<field>" shows that field of the first / second dataset
// (when the dataset has rows and the field); any other text is printed as it stands.
// Geometry is in the pixels of a 96-dpi page.
struct TCellLayout {
    struct TLabel {
        QRect Rect;   // the cell less 2 pixels at either side; text vertically centred
        QString Text;
    };
    QList<QRect> Rows;        // the frame of each row
    QList<QLine> Separators;  // the vertical lines at the cells' right edges
    QList<TLabel> Labels;
    int Height = 0;           // the band grows to the last row's bottom

    // The text a cell shows for a script text.
    using TResolve = std::function<QString(const QString& text)>;
    static TCellLayout Build(const QString& script, const TResolve& resolve);
    // The resolver of "d1." / "d2." texts over two datasets (either may be null).
    static TResolve DataSetResolver(const TDataSet* dataset1, const TDataSet* dataset2);
};
