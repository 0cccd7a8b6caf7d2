#pragma once
#include <QList>
#include <QPair>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QVariant>
#include <QWidget>

class QListWidget;
class QTabWidget;
class QTableView;
class QTableWidget;
class TDataSet;
class TDataSetModel;

// A column of the dictionary grid that shows a pick list: the texts offered and the
// value stored for each (a DataType word, a list code, 0/1).
class TPickListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    TPickListDelegate(const QStringList& texts, const QVariantList& values, QObject* parent = nullptr);
    QString displayText(const QVariant& value, const QLocale& locale) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    // The text shown for a stored value (the value itself when it is not offered).
    QString TextOf(const QVariant& value) const;

private:
    QStringList FTexts;
    QVariantList FValues;
};

// The layout editor of one table, on any pair of dictionary dataset and input/display
// order (the live metadata of the layout window, or the rows loaded from export files
// in the offline designer). Two pages:
//   "显示顺序": the dictionary grid ("字段名", "显示标题", "字段类型", "下拉类型",
//               "非空", "重要") and at the right the display list;
//   "录入顺序": the field list (captions of every dictionary row; those placed in the
//               grid drawn blue) and the input grid, 3 columns × 50 rows of captions.
// A host adds pages of its own through Pages() ("表名").
//
// Drag and drop: a grid cell on another cell swaps them; a field of the list on a cell
// puts it there; a cell on the field list empties it; a dictionary row on the display
// list inserts it at the drop position (moving it when listed already); an entry
// dragged within the display list moves; a display entry dropped on the dictionary
// grid is removed. Each rule is also a public function (tests, keyboard use).
//
//     auto* editor = new TLayoutEditor(this);
//     editor->SetDictionary(dictionary, userLists);   // rows: fieldname, displayname, ...
//     editor->SetInputOrder(lines);                   // field names, one per cell
//     editor->SetDisplayFields(fields);               // field names
//     ... user edits ...
//     editor->InputOrderText();  editor->DisplayFields();  editor->DisplayCaptions();
class TLayoutEditor : public QWidget {
    Q_OBJECT
public:
    explicit TLayoutEditor(QWidget* parent = nullptr);
    ~TLayoutEditor() override;

    // The dictionary rows of the table (fields fieldname, displayname, datatype,
    // displayitem, notnull, important). `userLists`: the drop-down lists offered in
    // "下拉类型" (title, code). With `captionsEditable` the captions can be typed
    // (the field names never). The field list is filled from the rows.
    void SetDictionary(TDataSet* dictionary, const QList<QPair<QString, int>>& userLists,
                       bool captionsEditable = false);
    TDataSet* Dictionary() const { return FDictionary; }
    // Fills the field list again from the dictionary rows (after rows were added).
    void ReloadFields();

    // Line i goes to column i mod 3, row i div 3, shown as the field's caption.
    void SetInputOrder(const QStringList& lines);
    // The stored text of the grid (LayoutText::InputOrderText, captions → field names).
    QString InputOrderText() const;
    // The cells, row by row, as captions (empty when free).
    QStringList Cells() const;

    // The display list: field names; shown as captions, or as the names themselves
    // with SetDisplayShowsFieldNames(true) (the offline designer).
    void SetDisplayShowsFieldNames(bool names) { FDisplayNames = names; }
    void SetDisplayFields(const QStringList& fields);
    QStringList DisplayFields() const;
    QStringList DisplayCaptions() const;

    QString CaptionOf(const QString& field) const;  // the field itself when it has no row
    QString FieldOf(const QString& caption) const;  // empty when no row has the caption

    // --- the drop rules ---
    void SwapCells(int from, int to);                      // cell indexes, row by row
    void PutField(const QString& field, int cell);         // a field of the list on a cell
    void EmptyCell(int cell);
    void InsertDisplayEntry(int dictionaryRow, int position);  // position -1: at the end
    void MoveDisplayEntry(int from, int to);
    void RemoveDisplayEntry(int index);

    // --- widgets ---
    QTabWidget* Pages() const { return FPages; }
    QTableView* DictionaryGrid() const { return FDictGrid; }
    TDataSetModel* DictionaryModel() const { return FDictModel; }
    QListWidget* FieldList() const { return FFieldList; }
    QTableWidget* InputGrid() const { return FInputGrid; }
    QListWidget* DisplayList() const { return FDisplayList; }
    // True when the field list draws this caption blue (placed in the grid).
    bool IsPlaced(const QString& caption) const;

Q_SIGNALS:
    void InputOrderChanged();    // after every change of the input grid
    void DisplayOrderChanged();  // after every change of the display list

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum TSource { srcNone, srcFieldList, srcInputGrid, srcDisplayList, srcDictionary };
    TSource sourceOf(QObject* viewport) const;
    void startDrag(TSource source, const QPoint& pos);
    bool drop(TSource target, const QPoint& pos, const QByteArray& payload);
    int cellAt(const QPoint& pos) const;
    int displayRowAt(const QPoint& pos) const;
    void markPlaced();
    QString dictValue(int row, const char* field) const;

    TDataSet* FDictionary = nullptr;
    TDataSetModel* FDictModel = nullptr;
    QTabWidget* FPages = nullptr;
    QTableView* FDictGrid = nullptr;
    QListWidget* FDisplayList = nullptr;
    QListWidget* FFieldList = nullptr;
    QTableWidget* FInputGrid = nullptr;
    bool FDisplayNames = false;
    QPoint FPressPos;
    TSource FPressSource = srcNone;
};
