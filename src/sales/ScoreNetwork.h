#pragma once
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

class TQData;

// The introducer network of the member cards, built from the chains of tempnet (what
// the network scheme leaves behind): each chain runs from the furthest introducer
// (cm_introcard3) down to the member. Every card is one node of the tree; a card met
// again (in any case) is the node already made, and empty cards are skipped. A card
// first met at the top of a chain moves under its introducer when a later chain
// names one (unless that would make a ring), so the tree does not depend on the
// order of the chains.
class TScoreNetwork {
public:
    // A card with the cards it introduced.
    struct TNode {
        QString Card;
        std::vector<TNode> Children;
    };

    void Clear();
    bool IsEmpty() const { return FItems.isEmpty(); }
    // Adds one chain, from the furthest introducer down to the member.
    void AddChain(const QStringList& cards);
    // The chains of tempnet. False with LastError() (logged) when they cannot be read.
    bool Load(TQData* data);
    QString LastError() const { return FLastError; }

    bool Contains(const QString& card) const;
    QStringList Roots() const;  // cards without an introducer, in the order met
    // The part of the tree below `card`: the card and at most `depth` levels of the
    // cards it introduced, directly or through others. An unknown card stands alone.
    TNode Subtree(const QString& card, int depth = 4) const;
    // A node and its descendants one a line, indented by two spaces a level.
    static QStringList Outline(const TNode& node);

private:
    struct TItem {
        QString Card;
        int Parent = -1;
        QList<int> Children;
    };
    int find(const QString& card) const;
    bool isBelow(int item, int ancestor) const;  // `item` is `ancestor` or under it
    void attach(int item, int parent);
    TNode node(int item, int depth) const;

    QList<TItem> FItems;
    QHash<QString, int> FIndex;  // lower-case card → item
    QList<int> FRoots;
    QString FLastError;
};
