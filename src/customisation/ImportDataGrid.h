#pragma once
#include <QModelIndex>
#include <QTableView>

class TImportGridModel;

// The editable grid of the import wizard, over a TImportGridModel: Enter moves to
// the next cell as Tab does, one cell can be highlighted (the cell a check stopped
// at), and a right click on a column title (or the menu key, Shift+F10, in a cell)
// asks for the column's field.
class TImportDataGrid : public QTableView {
    Q_OBJECT
public:
    explicit TImportDataGrid(QWidget* parent = nullptr);

    void SetGridModel(TImportGridModel* model);
    TImportGridModel* GridModel() const { return FModel; }
    // Highlights the cell (0-based model row and column) and makes it current; an
    // invalid position removes the highlight.
    void Highlight(int row, int column);
    QModelIndex Highlighted() const { return FHighlight; }

Q_SIGNALS:
    void columnTitleRightClicked(int column);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    TImportGridModel* FModel = nullptr;
    QPersistentModelIndex FHighlight;
};
