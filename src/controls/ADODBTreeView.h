#pragma once
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTreeWidget>

#include <functional>

class TDataSet;
class TQData;

// A tree of any parent/child table whose codes follow the region scheme (a child's
// code is its parent's code, "." and three digits), loaded lazily: the rows below
// ParentValue are read once per activation, and the children of a node are made
// from those rows when the node is opened first. Until then a node with children
// carries one placeholder child (empty text) so that it shows an expand button.
//
// Each node's data (Qt::UserRole) is an index into FCodes, the codes of the nodes.
// All SQL runs through the data module given by SetConnection(); table and column
// names must be plain identifiers.
class TADODBTreeView : public QTreeWidget {
    Q_OBJECT
public:
    explicit TADODBTreeView(QWidget* parent = nullptr);
    ~TADODBTreeView() override;

    // Setting the connection or any of the names deactivates the tree.
    void SetConnection(TQData* data);
    TQData* Connection() const { return FData; }
    void SetTableName(const QString& name);
    QString TableName() const { return FTableName; }
    void SetIDField(const QString& name);
    QString IDField() const { return FIDField; }
    void SetParentField(const QString& name);
    QString ParentField() const { return FParentField; }
    void SetValueField(const QString& name);
    QString ValueField() const { return FValueField; }
    // column=caption entries: the columns the edit dialog shows and their captions.
    void SetCFieldName(const QStringList& entries) { FCFieldName = entries; }
    QStringList CFieldName() const { return FCFieldName; }
    // Code of the top node to show ("0" shows every top-level row).
    void SetParentValue(const QString& code);
    QString ParentValue() const { return FParentValue; }
    // A right click on a node selects it before the context menu opens.
    void SetRightClickSelect(bool on) { FRightClickSelect = on; }
    bool RightClickSelect() const { return FRightClickSelect; }

    // True: clears the nodes, reads the rows below ParentValue and loads the top level.
    // Wrong names show "字段名错误！", a failing read "数据库打开失败！"; the tree then stays empty.
    void SetActive(bool active);
    bool Active() const;
    QString LastError() const { return FLastError; }

    // Code of the node, or of the selected node when none is given; empty when none.
    QString NodeCode(QTreeWidgetItem* node = nullptr) const;
    // The node of a code, loading the levels on the way; nullptr when it is not in the tree.
    QTreeWidgetItem* FindNode(const QString& code);
    // Selects (and shows) the node of a code; false when it is not in the tree.
    bool SelectCode(const QString& code);
    // Position of a node as the row numbers from the top level down, and back.
    static QList<int> NodePosition(QTreeWidgetItem* node);
    QTreeWidgetItem* NodeAtPosition(const QList<int>& position);
    // True while the node shows the placeholder instead of its children.
    static bool HasPlaceholder(QTreeWidgetItem* node);

    // Maintenance of the table; each returns whether it changed the table.
    // Adds a child of the selected node (a top-level row "0.001" under "0" when none
    // is selected) through the edit dialog.
    bool AddNodeByDialog();
    // Edits the selected node's row through the edit dialog.
    bool EditNodeByDialog();
    // Deletes the selected node's subtree after the customer check and the question.
    bool DeleteNode();
    // Appends a child of the selected node with the caption, without a dialog.
    bool AddChildNamed(const QString& name);
    // Reads the table again and makes the children of `node` anew (after rows were
    // added behind the tree's back, such as a batch add).
    void ReloadChildren(QTreeWidgetItem* node);

    // --- seams ---
    // Asked before a node opens (the main window allows it only with the right to see
    // sub-regions); refusing keeps the node closed.
    std::function<bool(QTreeWidgetItem*)> OnExpanding;
    // The edit dialog; by default TRecordFieldsDialog. Gets the row (in edit or insert)
    // and returns whether it was closed with OK.
    std::function<bool(TDataSet*)> RecordDialog;
    // Memo columns are left out of the edit dialog; by default the dialect's schema
    // tells which text columns have no length.
    std::function<bool(const QString&)> IsMemoColumn;

    TDataSet* Query() const { return FQuery; }

Q_SIGNALS:
    // A right click selected a node (after currentItemChanged and itemClicked).
    void nodeRightClicked(QTreeWidgetItem* node);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    struct TRow {
        QString Code;
        QString Parent;
        QString Caption;
    };
    bool namesValid() const;
    bool readRows();
    void LoadRoots();
    void LoadLevel(QTreeWidgetItem* node, const QString& code);
    // Replaces the placeholder by the children; true when the node may open.
    bool CanExpand(QTreeWidgetItem* node);
    void ensureLoaded(QTreeWidgetItem* node);
    QTreeWidgetItem* makeNode(QTreeWidgetItem* parentNode, const TRow& row);
    void onItemExpanded(QTreeWidgetItem* node);
    bool showRecordDialog(TDataSet* row);
    bool defaultIsMemo(const QString& column);
    void showError(const QString& text);

    TQData* FData = nullptr;
    QString FTableName;
    QString FIDField;
    QString FParentField;
    QString FValueField;
    QStringList FCFieldName;
    QString FParentValue = QStringLiteral("0");
    bool FRightClickSelect = false;
    QString FLastError;

    TDataSet* FQuery = nullptr;       // the rows below ParentValue
    TDataSet* FCountQuery = nullptr;  // single rows for the edit dialog
    QStringList FCodes;
    QList<TRow> FRows;
    QHash<QString, QList<int>> FChildren;  // parent code → rows in code order
    bool FExpanding = false;
};
