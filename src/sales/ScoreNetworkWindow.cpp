/*
 * Shows one network subtree in a single-column, read-only tree: ShowTree replaces any previous
 * tree, titles the dialog after the root card and expands every level.
 */
#include "ScoreNetworkWindow.h"

#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

void addChildren(QTreeWidgetItem* item, const TScoreNetwork::TNode& node)
{
    // Each child item is created under its parent item and then filled recursively, following the
    // node's nesting.
    for (const TScoreNetwork::TNode& child : node.Children)
        addChildren(new QTreeWidgetItem(item, QStringList{child.Card}), child);
}

}  // namespace

TScoreNetworkWindow::TScoreNetworkWindow(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("Form_ScoreNet"));
    resize(360, 420);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    FTree = new QTreeWidget(this);
    FTree->setObjectName(QStringLiteral("TreeView_Net"));
    FTree->setHeaderHidden(true);
    FTree->setColumnCount(1);
    FTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FTree->setDragDropMode(QAbstractItemView::NoDragDrop);
    layout->addWidget(FTree);
}

void TScoreNetworkWindow::ShowTree(const TScoreNetwork::TNode& root)
{
    setWindowTitle(Caption(root.Card));
    FTree->clear();
    auto* top = new QTreeWidgetItem(FTree, QStringList{root.Card});
    addChildren(top, root);
    FTree->expandAll();
    // Selecting the root item leaves the current item at the top of the expanded tree.
    FTree->setCurrentItem(top);
}
