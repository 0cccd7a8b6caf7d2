/*
 * A tree widget over a self-referencing table of code, parent code and caption. SetActive(true)
 * reads every row whose code starts with ParentValue into FRows, sorted by code, and indexes
 * children by parent code in FChildren. It then creates only the top nodes; deeper levels are
 * created on expansion, through a placeholder child that marks a node as having children. Each
 * node stores an index into FCodes, which NodeCode reads back. The setters close the query, so
 * SetActive(true) must follow the configuration. The add, edit and delete methods write through
 * FCountQuery and keep FRows, FChildren and the items in step.
 */
#include "ADODBTreeView.h"

#include "RecordFieldsDialog.h"
#include "core/DBClass.h"
#include "core/DataSet.h"
#include "core/Messages.h"
#include "core/QData.h"
#include "core/RegionTree.h"
#include "core/SqlText.h"

#include <QMouseEvent>
#include <QRegularExpression>

using SqlText::Quoted;

namespace {

const QString kNameError = QStringLiteral("字段名错误！");
const QString kOpenError = QStringLiteral("数据库打开失败！");

bool isIdentifier(const QString& name)
{
    // Table and field names go into the SQL text directly; only a letter or underscore followed by
    // letters, digits or underscores passes.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(name).hasMatch();
}

}  // namespace

TADODBTreeView::TADODBTreeView(QWidget* parent)
    : QTreeWidget(parent)
{
    setColumnCount(1);
    setHeaderHidden(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // FQuery holds the tree rows; FCountQuery is used for single-record inserts and edits. Both
    // have the view as their parent.
    FQuery = new TDataSet(this);
    FCountQuery = new TDataSet(this);
    connect(this, &QTreeWidget::itemExpanded, this, &TADODBTreeView::onItemExpanded);
}

TADODBTreeView::~TADODBTreeView() = default;

void TADODBTreeView::SetConnection(TQData* data)
{
    // Each setter closes the query; existing items stay until the next SetActive(true) clears
    // them.
    SetActive(false);
    FData = data;
}

void TADODBTreeView::SetTableName(const QString& name)
{
    SetActive(false);
    FTableName = name;
}

void TADODBTreeView::SetIDField(const QString& name)
{
    SetActive(false);
    FIDField = name;
}

void TADODBTreeView::SetParentField(const QString& name)
{
    SetActive(false);
    FParentField = name;
}

void TADODBTreeView::SetValueField(const QString& name)
{
    SetActive(false);
    FValueField = name;
}

void TADODBTreeView::SetParentValue(const QString& code)
{
    SetActive(false);
    FParentValue = code;
}

bool TADODBTreeView::Active() const
{
    return FQuery->Active();
}

bool TADODBTreeView::namesValid() const
{
    return isIdentifier(FTableName) && isIdentifier(FIDField) && isIdentifier(FParentField) && isIdentifier(FValueField);
}

void TADODBTreeView::showError(const QString& text)
{
    FLastError = text;
    Messages::ShowWarning(text, QStringLiteral("错误提示"));
}

void TADODBTreeView::SetActive(bool active)
{
    // Deactivating only closes the query and leaves the items in place.
    if (!active) {
        FQuery->Close();
        return;
    }
    // Incomplete settings return silently without clearing; the name check comes after the clear,
    // so invalid names leave an empty tree.
    if (!FData || !FData->Connected() || FTableName.isEmpty() || FIDField.isEmpty() || FParentField.isEmpty()
        || FValueField.isEmpty())
        return;
    clear();
    FCodes.clear();
    FRows.clear();
    FChildren.clear();
    if (!namesValid()) {
        showError(kNameError);
        return;
    }
    if (!readRows())
        return;
    LoadRoots();
}

bool TADODBTreeView::readRows()
{
    FQuery->SetConnection(FData->adocMain());
    // A prefix match: ParentValue "01" reads codes 01, 0101, 0102 and so on. ParentValue is
    // escaped so that LIKE wildcards in it match literally.
    const QString sql = QStringLiteral("select * from ") + FTableName + QStringLiteral(" where ") + FIDField
        + QStringLiteral(" LIKE ") + Quoted(SqlText::EscapeLike(FParentValue) + QLatin1Char('%')) + SqlText::LikeEscapeClause()
        + QStringLiteral(" order by ") + FIDField;
    if (!FData->Open(sql, FQuery)) {
        FQuery->Close();
        showError(kOpenError);
        return false;
    }
    // The fields are checked only after opening, since the query selects every column.
    if (!FQuery->HasField(FIDField) || !FQuery->HasField(FParentField) || !FQuery->HasField(FValueField)) {
        FQuery->Close();
        showError(kNameError);
        return false;
    }
    FRows.clear();
    FChildren.clear();
    FRows.reserve(FQuery->RecordCount());
    const int id = FQuery->FieldIndex(FIDField);
    const int parent = FQuery->FieldIndex(FParentField);
    const int value = FQuery->FieldIndex(FValueField);
    for (int r = 0; r < FQuery->RecordCount(); ++r)
        FRows.append({FQuery->Value(r, id).toString(), FQuery->Value(r, parent).toString(), FQuery->Value(r, value).toString()});
    // Codes compare as texts, byte-wise, whatever order the server collates in.
    std::stable_sort(FRows.begin(), FRows.end(), [](const TRow& a, const TRow& b) { return a.Code < b.Code; });
    for (int i = 0; i < FRows.size(); ++i)
        if (FRows.at(i).Code != FRows.at(i).Parent)
            FChildren[FRows.at(i).Parent].append(i);
    return true;
}

QTreeWidgetItem* TADODBTreeView::makeNode(QTreeWidgetItem* parentNode, const TRow& row)
{
    auto* node = parentNode ? new QTreeWidgetItem(parentNode) : new QTreeWidgetItem(this);
    node->setText(0, row.Caption);
    // Only real nodes get UserRole data; HasPlaceholder relies on the placeholder having none.
    node->setData(0, Qt::UserRole, static_cast<int>(FCodes.size()));
    FCodes << row.Code;
    if (FChildren.contains(row.Code))
        new QTreeWidgetItem(node);  // placeholder: the node shows an expand button
    return node;
}

void TADODBTreeView::LoadRoots()
{
    // The top node is the row of ParentValue itself; when there is none ("0"), the
    // rows directly below it.
    QList<int> top;
    // The rows whose code equals ParentValue become the top nodes; only when there are none are
    // its children used.
    for (int i = 0; i < FRows.size(); ++i)
        if (FRows.at(i).Code == FParentValue)
            top << i;
    if (top.isEmpty())
        top = FChildren.value(FParentValue);
    // Updates are paused while the nodes are added in bulk.
    setUpdatesEnabled(false);
    for (int i : top)
        makeNode(nullptr, FRows.at(i));
    setUpdatesEnabled(true);
}

void TADODBTreeView::LoadLevel(QTreeWidgetItem* node, const QString& code)
{
    setUpdatesEnabled(false);
    for (int i : FChildren.value(code))
        makeNode(node, FRows.at(i));
    setUpdatesEnabled(true);
}

bool TADODBTreeView::HasPlaceholder(QTreeWidgetItem* node)
{
    // The placeholder is recognised as a sole child with no UserRole data and empty text.
    return node && node->childCount() == 1 && !node->child(0)->data(0, Qt::UserRole).isValid()
        && node->child(0)->text(0).isEmpty();
}

bool TADODBTreeView::CanExpand(QTreeWidgetItem* node)
{
    // Replaces the placeholder with the real children from the cache; the result is always true.
    if (HasPlaceholder(node)) {
        delete node->takeChild(0);
        LoadLevel(node, NodeCode(node));
    }
    return true;
}

void TADODBTreeView::ensureLoaded(QTreeWidgetItem* node)
{
    if (HasPlaceholder(node))
        CanExpand(node);
}

void TADODBTreeView::onItemExpanded(QTreeWidgetItem* node)
{
    // FExpanding is set only while a refused expansion is being collapsed again; expansions
    // reported during that time are ignored.
    if (FExpanding)
        return;
    // An OnExpanding handler that returns false vetoes the expansion: the node is collapsed and
    // its children stay unloaded.
    if (OnExpanding && !OnExpanding(node)) {
        FExpanding = true;
        collapseItem(node);
        FExpanding = false;
        return;
    }
    CanExpand(node);
}

QString TADODBTreeView::NodeCode(QTreeWidgetItem* node) const
{
    if (!node)
        node = currentItem();
    if (!node)
        return QString();
    bool ok = false;
    const int i = node->data(0, Qt::UserRole).toInt(&ok);
    // Returns empty for any item without a valid index, such as a placeholder.
    return ok && i >= 0 && i < FCodes.size() ? FCodes.at(i) : QString();
}

// Descends level by level: at each level a node either has the code or leads towards it by
// IsInSubtree, and its children are loaded on the way. Returns null when no node at a level leads
// towards the code.
QTreeWidgetItem* TADODBTreeView::FindNode(const QString& code)
{
    if (code.isEmpty())
        return nullptr;
    QList<QTreeWidgetItem*> level;
    for (int i = 0; i < topLevelItemCount(); ++i)
        level << topLevelItem(i);
    while (!level.isEmpty()) {
        QTreeWidgetItem* next = nullptr;
        for (QTreeWidgetItem* node : level) {
            const QString c = NodeCode(node);
            if (c == code)
                return node;
            if (TRegionService::IsInSubtree(code, c)) {
                next = node;
                break;
            }
        }
        if (!next)
            return nullptr;
        ensureLoaded(next);
        level.clear();
        for (int i = 0; i < next->childCount(); ++i)
            level << next->child(i);
    }
    return nullptr;
}

bool TADODBTreeView::SelectCode(const QString& code)
{
    QTreeWidgetItem* node = FindNode(code);
    if (!node)
        return false;
    // Expands every ancestor so the node is visible; each expansion loads its level through
    // onItemExpanded.
    for (QTreeWidgetItem* p = node->parent(); p; p = p->parent())
        p->setExpanded(true);
    setCurrentItem(node);
    scrollToItem(node);
    return true;
}

QList<int> TADODBTreeView::NodePosition(QTreeWidgetItem* node)
{
    QList<int> position;
    while (node) {
        QTreeWidgetItem* parent = node->parent();
        // The position is root first: [2, 0] is the first child of the third top-level item.
        position.prepend(parent ? parent->indexOfChild(node) : node->treeWidget()->indexOfTopLevelItem(node));
        node = parent;
    }
    return position;
}

QTreeWidgetItem* TADODBTreeView::NodeAtPosition(const QList<int>& position)
{
    QTreeWidgetItem* node = nullptr;
    for (int i = 0; i < position.size(); ++i) {
        const int row = position.at(i);
        if (!node) {
            if (row < 0 || row >= topLevelItemCount())
                return nullptr;
            node = topLevelItem(row);
        } else {
            // Children are loaded while walking; a position taken before a reload may lead to
            // another node or to null.
            ensureLoaded(node);
            if (row < 0 || row >= node->childCount())
                return nullptr;
            node = node->child(row);
        }
    }
    return node;
}

// ---------------------------------------------------------------------------
// maintenance

bool TADODBTreeView::defaultIsMemo(const QString& column)
{
    // Looks the column up in the dialect's schema, reading the schema once if it has no tables
    // yet. Table and column match ignoring case; an unknown column counts as not memo.
    TDBClass* d = FData ? FData->Dialect() : nullptr;
    if (!d)
        return false;
    if (d->Tables.isEmpty() && !d->ReadSchema())
        return false;
    for (const TCreateTableInfo& t : d->Tables) {
        if (t.TableName.compare(FTableName, Qt::CaseInsensitive) != 0)
            continue;
        // Bounded by both lists so that lists of different lengths are never over-read.
        for (int i = 0; i < t.ColumnNames.size() && i < t.ColumnKinds.size(); ++i)
            if (t.ColumnNames.at(i).compare(column, Qt::CaseInsensitive) == 0)
                return t.ColumnKinds.at(i) == TDataType::dtMemo;
    }
    return false;
}

bool TADODBTreeView::showRecordDialog(TDataSet* row)
{
    if (RecordDialog)
        return RecordDialog(row);
    // A caller-supplied IsMemoColumn takes precedence over the schema lookup.
    auto isMemo = IsMemoColumn ? IsMemoColumn : [this](const QString& c) { return defaultIsMemo(c); };
    return TRecordFieldsDialog::ShowRecordDialog(row, FCFieldName, {FIDField, FParentField}, isMemo, this);
}

bool TADODBTreeView::AddNodeByDialog()
{
    if (!FData || !Active())
        return false;
    QTreeWidgetItem* selected = currentItem();
    // With nothing selected the new record goes under the root parent code and takes TopCode.
    const QString parentCode = selected ? NodeCode(selected) : TRegionService::RootParentCode();
    if (selected) {
        // Loading the children before the insert keeps a later lazy load, which would read the new
        // row from FChildren, from adding the node a second time.
        selected->setExpanded(true);  // its children are loaded
        ensureLoaded(selected);
    }
    FCountQuery->SetConnection(FData->adocMain());
    // The 1=0 condition opens an empty set that still carries the table's fields for Append.
    if (!FData->Open(QStringLiteral("select * from ") + FTableName + QStringLiteral(" where 1=0"), FCountQuery))
        return false;
    FCountQuery->SetUpdateTable(FTableName, {FIDField});
    FCountQuery->Append();
    if (!showRecordDialog(FCountQuery)) {
        FCountQuery->Cancel();
        return false;
    }
    QString code = TRegionService::TopCode();
    if (selected) {
        // The next child code is derived from the largest existing child code on the server; an
        // empty result means no code is free.
        const QString last = FData->OpenScalar(QStringLiteral("select max(") + FIDField + QStringLiteral(") from ") + FTableName
                                               + QStringLiteral(" where ") + TRegionService::ChildrenCondition(FIDField, parentCode))
                                 .toString();
        code = TRegionService::NextChildCode(parentCode, last);
        if (code.isEmpty()) {
            FCountQuery->Cancel();
            Messages::ShowInfo(RegionMessages::ChildrenFull);
            return false;
        }
    }
    // The codes are set after the dialog, so they overwrite whatever the dialog left in those
    // fields.
    FCountQuery->SetValue(FParentField, parentCode);
    FCountQuery->SetValue(FIDField, code);
    if (!FCountQuery->Post()) {
        const QString error = FCountQuery->LastError();
        FCountQuery->Cancel();
        Messages::ShowWarning(error);
        return false;
    }
    const TRow row{code, parentCode, FCountQuery->AsString(FValueField)};
    // The new row is appended to the cache unsorted, and its FChildren entry points at that last
    // index.
    FRows << row;
    FChildren[parentCode].append(static_cast<int>(FRows.size()) - 1);
    ensureLoaded(selected);
    // A null selected makes a top-level node.
    makeNode(selected, row);
    return true;
}

bool TADODBTreeView::EditNodeByDialog()
{
    QTreeWidgetItem* selected = currentItem();
    if (!FData || !selected)
        return false;
    const QString code = NodeCode(selected);
    FCountQuery->SetConnection(FData->adocMain());
    if (!FData->Open(QStringLiteral("select * from ") + FTableName + QStringLiteral(" where ") + FIDField + QLatin1Char('=')
                         + Quoted(code),
                     FCountQuery)
        || FCountQuery->IsEmpty())
        return false;
    FCountQuery->SetUpdateTable(FTableName, {FIDField});
    FCountQuery->Edit();
    if (!showRecordDialog(FCountQuery) || !FCountQuery->Post()) {
        FCountQuery->Cancel();
        return false;
    }
    const QString caption = FCountQuery->AsString(FValueField);
    selected->setText(0, caption);
    // Every cached row with this code gets the new caption.
    for (TRow& r : FRows)
        if (r.Code == code)
            r.Caption = caption;
    return true;
}

bool TADODBTreeView::DeleteNode()
{
    QTreeWidgetItem* selected = currentItem();
    if (!FData || !selected)
        return false;
    const QString code = NodeCode(selected);
    TRegionService regions(FData);
    // The delete is checked before the user is asked, so a refused delete never prompts.
    const TRegionOutcome check = regions.CheckDelete(code);
    if (!check.Ok) {
        Messages::ShowInfo(check.Message);
        return false;
    }
    // The default answer is No.
    if (Messages::Ask(RegionMessages::ConfirmDelete, QStringLiteral("提示"), Messages::TButtons::YesNo, Messages::TAnswer::No)
        != Messages::TAnswer::Yes)
        return false;
    const TRegionOutcome deleted = regions.DeleteSubtree(code, FTableName, FIDField);
    if (!deleted.Ok) {
        Messages::ShowWarning(deleted.Message);
        return false;
    }
    QTreeWidgetItem* parent = selected->parent();
    // Deleting the item also removes its child items from the tree.
    delete selected;
    if (parent && parent->childCount() == 0)
        parent->setExpanded(false);
    // Rereads the cache so FRows and FChildren drop the deleted subtree; the remaining items keep
    // their FCodes indexes.
    readRows();
    return true;
}

// Unlike AddNodeByDialog it shows no dialog and no message boxes: failures are left in FLastError,
// and a selection is required.
bool TADODBTreeView::AddChildNamed(const QString& name)
{
    QTreeWidgetItem* selected = currentItem();
    if (!FData || !selected || !Active())
        return false;
    const QString parentCode = NodeCode(selected);
    ensureLoaded(selected);
    const QString last = FData->OpenScalar(QStringLiteral("select max(") + FIDField + QStringLiteral(") from ") + FTableName
                                           + QStringLiteral(" where ") + TRegionService::ChildrenCondition(FIDField, parentCode))
                             .toString();
    const QString code = TRegionService::NextChildCode(parentCode, last);
    if (code.isEmpty()) {
        FLastError = RegionMessages::ChildrenFull;
        return false;
    }
    FCountQuery->SetConnection(FData->adocMain());
    if (!FData->Open(QStringLiteral("select * from ") + FTableName + QStringLiteral(" where 1=0"), FCountQuery))
        return false;
    FCountQuery->SetUpdateTable(FTableName, {FIDField});
    FCountQuery->Append();
    FCountQuery->SetValue(FIDField, code);
    FCountQuery->SetValue(FParentField, parentCode);
    FCountQuery->SetValue(FValueField, name);
    if (!FCountQuery->Post()) {
        FLastError = FCountQuery->LastError();
        FCountQuery->Cancel();
        return false;
    }
    const TRow row{code, parentCode, name};
    FRows << row;
    FChildren[parentCode].append(static_cast<int>(FRows.size()) - 1);
    makeNode(selected, row);
    return true;
}

// Rereads every row, then rebuilds only this node's children: loaded now if the node was expanded,
// otherwise a placeholder when it has any.
void TADODBTreeView::ReloadChildren(QTreeWidgetItem* node)
{
    if (!node || !FData || !Active())
        return;
    if (!readRows())
        return;
    const bool open = node->isExpanded();
    while (node->childCount() > 0)
        delete node->takeChild(0);
    // A node with no children in the cache is left with none, so it shows no expand button.
    if (!FChildren.contains(NodeCode(node)))
        return;
    if (open)
        LoadLevel(node, NodeCode(node));
    else
        new QTreeWidgetItem(node);
}

void TADODBTreeView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::RightButton) {
        QTreeWidget::mousePressEvent(event);
        return;
    }
    // The right button never moves the selection by itself; with right-click
    // selection the node under the mouse becomes the selected one (firing the click
    // and change events) before the context menu opens.
    event->accept();
    // With right-click selection off, the press is consumed and nothing changes.
    if (!FRightClickSelect)
        return;
    QTreeWidgetItem* node = itemAt(event->position().toPoint());
    // A press on empty space or on the current item changes nothing.
    if (!node || node == currentItem())
        return;
    setFocus(Qt::MouseFocusReason);
    setCurrentItem(node);
    // The base handler is skipped for right presses, so itemClicked is emitted here by hand.
    Q_EMIT itemClicked(node, 0);
    Q_EMIT nodeRightClicked(node);
}
