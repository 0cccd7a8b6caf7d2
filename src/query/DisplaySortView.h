#pragma once
#include "DisplaySortFields.h"

#include <QListWidget>
#include <QWidget>

// The field list of the display page: check boxes in four columns; entries of a table
// other than the customer table green. Entries are reordered by dragging (the tick
// moves with them) and can be dragged onto the sort list.
class TDisplayFieldList : public QListWidget {
    Q_OBJECT
public:
    explicit TDisplayFieldList(QWidget* parent = nullptr);
    void SetEntries(const QList<TDisplayFieldEntry>& entries);
    QList<TDisplayFieldEntry> Entries() const;
    void MoveEntry(int from, int to);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void updateGrid();
};

// The sort list: captions drawn with "↓[降序]" when ticked and "↑[升序]" when not.
// A field-list entry dropped here is inserted at the drop position unless present;
// entries are reordered by dragging; one dragged onto another control leaves the list.
class TSortFieldList : public QListWidget {
    Q_OBJECT
public:
    explicit TSortFieldList(QWidget* parent = nullptr);
    void SetEntries(const QList<TSortEntry>& entries);
    QList<TSortEntry> Entries() const;
    bool InsertCaption(const QString& caption, int position);  // false when already there
    void MoveEntry(int from, int to);
    void RemoveEntry(int row);

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QListWidgetItem* newItem(const TSortEntry& entry);
    int dropRow(const QPoint& pos) const;
    bool FDroppedHere = false;
};

// The page "显示/排序字段": the field list and, at its right, the sort list.
class TDisplaySortView : public QWidget {
    Q_OBJECT
public:
    explicit TDisplaySortView(QWidget* parent = nullptr);
    TDisplayFieldList* FieldList() const { return FFields; }
    TSortFieldList* SortList() const { return FSort; }
    // The sort expression of the two lists (TDisplaySortFields::SortExpression).
    QString SortExpression() const;

private:
    TDisplayFieldList* FFields;
    TSortFieldList* FSort;
};
