/*
 * Keeps the introducer tree as a flat list of items linked by index, with a lower-case index for
 * lookups that ignore case and a root list in the order first met. AddChain alone creates or moves
 * items. Load clears everything and feeds it one chain per tempNet row. Subtree and Outline read
 * the result back as nested nodes and indented lines.
 */
#include "ScoreNetwork.h"

#include "core/DataSet.h"
#include "core/Log.h"
#include "core/QData.h"

void TScoreNetwork::Clear()
{
    FItems.clear();
    FIndex.clear();
    FRoots.clear();
    FLastError.clear();
}

int TScoreNetwork::find(const QString& card) const
{
    return FIndex.value(card.toLower(), -1);
}

bool TScoreNetwork::Contains(const QString& card) const
{
    return find(card.trimmed()) >= 0;
}

bool TScoreNetwork::isBelow(int item, int ancestor) const
{
    // Walks up the parent links; the loop ends because AddChain never links a card under one of
    // its own descendants.
    for (int i = item; i >= 0; i = FItems.at(i).Parent)
        if (i == ancestor)
            return true;
    return false;
}

void TScoreNetwork::attach(int item, int parent)
{
    FItems[item].Parent = parent;
    if (parent < 0)
        FRoots.append(item);
    else
        FItems[parent].Children.append(item);
}

void TScoreNetwork::AddChain(const QStringList& cards)
{
    int parent = -1;
    for (const QString& raw : cards) {
        const QString card = raw.trimmed();
        if (card.isEmpty())
            continue;
        // A known card moves only while it is still a root and the new parent is not below it; a
        // card that has an introducer keeps its first one. Chains [B,C] then [A,B] put B under A;
        // a later [C,A] leaves A a root, since C is below it. A repeated card such as [A,A] is
        // left alone for the same reason.
        int item = find(card);
        if (item < 0) {
            item = static_cast<int>(FItems.size());
            FItems.append({card, -1, {}});
            FIndex.insert(card.toLower(), item);
            attach(item, parent);
        } else if (parent >= 0 && FItems.at(item).Parent < 0 && !isBelow(parent, item)) {
            FRoots.removeOne(item);
            attach(item, parent);
        }
        // Empty cards never reach this line, so [A, empty, C] puts C directly under A.
        parent = item;
    }
}

bool TScoreNetwork::Load(TQData* data)
{
    // Clearing first means a failed read leaves an empty network, not the previous one.
    Clear();
    TDataSet chains(data->adocMain());
    chains.SetSQL(QStringLiteral("select distinct cm_cardno, cm_introcard, cm_introcard1, cm_introcard2, cm_introcard3 "
                                 "from tempNet order by cm_cardno"));
    if (!chains.Open()) {
        FLastError = chains.LastError();
        WriteLog(QStringLiteral("TScoreNetwork.Load: ") + FLastError + QLatin1Char(' ') + chains.SQL());
        return false;
    }
    chains.FetchAll();
    for (int r = 0; r < chains.RecordCount(); ++r) {
        // Columns are read back to front, so each chain starts at cm_introcard3 and ends at
        // cm_cardno.
        QStringList chain;
        for (int c = 4; c >= 0; --c)
            chain << chains.Value(r, c).toString();
        AddChain(chain);
    }
    return true;
}

QStringList TScoreNetwork::Roots() const
{
    QStringList cards;
    for (const int item : FRoots)
        cards << FItems.at(item).Card;
    return cards;
}

TScoreNetwork::TNode TScoreNetwork::node(int item, int depth) const
{
    TNode n{FItems.at(item).Card, {}};
    // Depth 0 gives the card alone; Subtree's default of 4 gives the card plus four levels below
    // it.
    if (depth > 0)
        for (const int child : FItems.at(item).Children)
            n.Children.push_back(node(child, depth - 1));
    return n;
}

TScoreNetwork::TNode TScoreNetwork::Subtree(const QString& card, int depth) const
{
    const int item = find(card.trimmed());
    return item < 0 ? TNode{card.trimmed(), {}} : node(item, depth);
}

QStringList TScoreNetwork::Outline(const TNode& node)
{
    QStringList lines{node.Card};
    for (const TNode& child : node.Children)
        for (const QString& line : Outline(child))
            lines << QStringLiteral("  ") + line;
    return lines;
}
