#pragma once
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class QTableView;
class QWidget;
class TDataSet;
class TQData;
class TTableInfo;

// What the field definition dialog is asked to edit when the user double-clicks a
// generated control (or releases the right button on a check box or a pick-only list).
struct TEditItemsRequest {
    QWidget* Control = nullptr;
    int ListCode = -1;       // the list of a drop-down; -1 for everything else
    QString CurrentText;     // only for a visible drop-down with a list code of 0 or more
    QString Table;           // upper case
    QString Field;           // as spelled in the control's name
    bool AllowLengthEdit = true;  // false for check boxes
};

struct TEditItemsResult {
    bool Accepted = false;     // OK in the dialog
    QStringList CheckedItems;  // the items ticked in the dialog
};

// One column of a list grid built from the display order.
struct TGridColumn {
    QString Field;
    QString Caption;
    int Tag = 0;  // 100: an expression selected under its caption
};

// Builds record forms and list-grid columns from the data dictionary of one table.
//
// CreateControls places one labelled, data-bound control per field of the input order
// on a panel (geometry in FormLayout). Generated widgets are named after the table and
// field: upper-case table + "_" + field as spelled in the input order is the
// data-bound control (edit, memo, check box, or the hidden edit behind a drop-down);
// the visible drop-down adds "_COMBO", the lunar drop-downs of a lunar date add
// "_LunarMONTH" and "_LunarDAY". Names are looked up without regard to case
// (FindControl).
//
// Typed text is written to the dataset when a control loses focus. A window that
// posts the record from a tool button or a shortcut (which take no focus) calls
// UpdateRecords() first.
class TFormBuilder {
public:
    // The dictionary, input order and display order are those of `info`, read at each
    // call; the data module (lists, settings) is `data` or the table's.
    explicit TFormBuilder(TTableInfo* info, TQData* data = nullptr);
    // The same from explicit parts (tests, windows without a TTableInfo).
    TFormBuilder(TQData* data, const QString& tableName, TDataSet* dictionary, const QStringList& inputOrder);

    QString TableName() const;  // upper case
    void SetDisplayFields(const QStringList& fields, const QStringList& captions);

    // Frees the panel's generated controls and builds the form of the input order,
    // bound to `dataSource`. `dictionary` and `inputOrder` replace the table's own for
    // this call (the layout designer's preview). Returns the largest bottom edge of the
    // controls placed.
    int CreateControls(QWidget* panel, TDataSet* dataSource, TDataSet* dictionary = nullptr,
                       const QStringList* inputOrder = nullptr);
    // Creates the control of one field with its label and markers at the given place
    // and returns it (the visible drop-down for list fields, the panel for dates);
    // nullptr when a control of that name exists in the panel's window or the field has
    // no Dictionary row. The control is not bound (BindControl).
    QWidget* GetFormControl(QWidget* panel, const QString& field, int height, int width, int top, int left);
    // Binds the generated control of a field to a dataset; typing is limited to the
    // length of the field's column of this table.
    bool BindControl(QWidget* owner, const QString& field, TDataSet* dataSource);

    // Builds the columns of a list grid whose model is a TDataSetModel: one per entry
    // of the display order that is a field of the dataset (or whose caption is one,
    // tag 100); with an empty display order every dataset field under its Dictionary
    // caption, hidden without one. Widths are kept within 30 to 100 pixels. The tags
    // are also left in the grid's property "ColumnTags" (a list of integers).
    QList<TGridColumn> SetupGridColumns(QTableView* grid);

    // Opens the field definition dialog for the field behind a generated control.
    void EditControlItems(QWidget* control);
    // The dialog, set by the program; without one EditControlItems does nothing.
    static std::function<TEditItemsResult(const TEditItemsRequest&)> EditItemsHandler;

    // --- generated controls of a window ---
    static QWidget* FindControl(QWidget* owner, const QString& name);
    // Text of a drop-down or edit; otherwise the field value of a data-bound control.
    static QString GetControlValue(QWidget* owner, const QString& name);
    // Puts the dataset of the named data-bound control into edit state and sets its field.
    static bool SetControlValue(QWidget* owner, const QString& name, const QVariant& value);
    // Writes the text typed into the window's data-bound controls to their fields.
    static bool UpdateRecords(QWidget* owner);

    // Flat look of generated controls: the program's file name contains "norvale".
    static bool FlatStyle();

private:
    struct TFieldDef {
        QString Field;
        QString Caption;
        QString DataType;  // lower case
        int DisplayItem = 0;
        bool NotNull = false;
        bool Important = false;
    };

    TDataSet* ownDictionary() const;
    QStringList ownInputOrder() const;
    void loadDefs(TDataSet* dictionary);
    QWidget* createControl(QWidget* panel, const QString& name, const TFieldDef& def, int height, int width,
                           int top, int left, QWidget** fontTarget);
    void addLabelAndMarkers(QWidget* panel, const QString& name, const TFieldDef& def, QWidget* control,
                            QWidget* fontTarget);
    void watchForEditItems(QWidget* control, bool doubleClick, bool rightRelease);
    void limitToColumn(QWidget* owner, const QString& field, QWidget* control);
    static void editControlItems(TQData* data, const QString& table, QWidget* control);
    static void clearPanel(QWidget* panel);
    static void removeGenerated(QWidget* panel, const QString& name);

    TTableInfo* FInfo = nullptr;
    TQData* FData = nullptr;
    QString FTableName;
    TDataSet* FDictionary = nullptr;
    QStringList FInputOrder;
    QStringList FDisplayFields;
    QStringList FDisplayCaptions;
    QHash<QString, TFieldDef> FDefs;  // lower-case field → definition
    bool FDefsLoaded = false;
};
