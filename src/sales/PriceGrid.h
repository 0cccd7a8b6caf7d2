#pragma once
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

class TQData;

// The prices of the products per region (sales point), as the price window edits them:
// one row per region (dept_info, by code), one column per product (itemset, by id).
//
// A cell shows the price stored in dept_Itemset for its region and product, found by
// that pair (not by the position of the stored row); a pair with no stored row shows
// the product's Item_Price, and a stored empty price shows an empty cell. So products
// and regions added since the last save show their default prices, and the stored
// ones stay with their region and product.
class TPriceGrid {
public:
    struct TRegion {
        QString Name;
        QString Code;
    };
    struct TProduct {
        QString Name;
        qint64 Id = 0;
        QVariant Price;
    };

    static const QString SaveFailed;  // "本次修改无效！"

    explicit TPriceGrid(TQData* data);

    // The right to change prices: the product right SYS.MOD.ITEMSET, or administration
    // (SYS, SYS.OTHER.ADM). Without it Save and ResetToDefaults write nothing and
    // LastError() is the rights message.
    static bool MayWrite(const TQData* data);

    // Reads regions, products and the stored prices; false with LastError() (logged).
    bool Load();
    const QList<TRegion>& Regions() const { return FRegions; }
    const QList<TProduct>& Products() const { return FProducts; }

    // The text of a cell: the price with two decimals, or empty.
    QString Cell(int region, int product) const;
    void SetCell(int region, int product, const QString& text);
    // The product's default price as a cell shows it.
    QString DefaultText(int product) const;

    // Writes every cell in one transaction: a stored pair is updated, a missing one is
    // inserted; an empty cell stores null. A cell that is no number, or a failing
    // statement, rolls everything back: false with LastError(). The prices typed over
    // are entered in the system log ("修改销售点产品价格：" region/product:old→new …, opUpdate).
    bool Save();
    // Empties dept_Itemset: every cell shows its product's default price again (logged
    // "恢复销售点产品价格的缺省值", opUpdate).
    bool ResetToDefaults();

    QString LastError() const { return FLastError; }

private:
    using TKey = QPair<QString, qint64>;
    bool fail(const QString& where, const QString& error);

    TQData* FData;
    QList<TRegion> FRegions;
    QList<TProduct> FProducts;
    QHash<TKey, QVariant> FStored;  // (Dept_code, Item_id) → Price
    QHash<TKey, QString> FCells;    // the texts of the cells
    QString FLastError;
};
