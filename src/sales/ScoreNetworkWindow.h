#pragma once
#include "sales/ScoreNetwork.h"

#include <QDialog>

class QTreeWidget;

// The score network of one member ("<card>的积分网络图"): the cards below the member,
// read-only and fully expanded.
class TScoreNetworkWindow : public QDialog {
    Q_OBJECT
public:
    explicit TScoreNetworkWindow(QWidget* parent = nullptr);

    void ShowTree(const TScoreNetwork::TNode& root);
    QTreeWidget* Tree() const { return FTree; }
    static QString Caption(const QString& card) { return card + QStringLiteral("的积分网络图"); }

private:
    QTreeWidget* FTree = nullptr;
};
