#pragma once
#include <QColor>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

class QTableView;

// A one-row footer below a grid: one cell per column of the grid, kept under the
// grid's columns as they are resized, moved, hidden or scrolled. The first visible
// cell shows Caption unless the column has a text of its own; the other cells show the
// texts given per column. The grid's first FrozenColumns() columns stay in place while
// the others scroll, as in the grid itself.
class TGridFooter : public QWidget {
    Q_OBJECT
public:
    explicit TGridFooter(QTableView* grid, QWidget* parent = nullptr);

    void SetCaption(const QString& caption);
    QString Caption() const { return FCaption; }
    void SetTexts(const QHash<int, QString>& textsByColumn);
    QHash<int, QString> Texts() const { return FTexts; }
    QString CellText(int column) const;  // what the cell of a column shows
    void SetColor(const QColor& color);
    QColor Color() const { return FColor; }
    void SetFrozenColumns(int count);
    int FrozenColumns() const { return FFrozen; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int firstVisibleColumn() const;
    QPointer<QTableView> FGrid;
    QString FCaption;
    QHash<int, QString> FTexts;
    QColor FColor = QColor(0x2B, 0xC8, 0xD5);
    int FFrozen = 0;
};
