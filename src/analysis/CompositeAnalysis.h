#pragma once
#include <QDate>
#include <QString>

class TDataSet;
class TQData;

// What the composite analysis ("综合分析") is asked for: the region (its subtree),
// the period (both days included) and an optional condition built by the query window
// (program-built SQL over cm, never typed text).
struct TCompositeRequest {
    QString RegionCode;
    QDate From;
    QDate To;
    QString Condition;
};

// The installation's columns of the composite analysis: which sales column holds the
// group, which the store, which the money that was paid. Kept in t_option so that every
// workstation analyses alike.
struct TCompositeColumns {
    QString Group;
    QString Store;
    QString Money;
};

// The composite analysis without its dialog: per group, store and product the quantity
// sold in the period, plus one row "回款额" per group and store whose quantity is the
// money received. One SELECT (two grouped branches joined with UNION ALL), so nothing is
// written and workstations never share a work table.
class TCompositeAnalysis {
public:
    // t_option names and their defaults.
    static QString GroupOption() { return QStringLiteral("CompositeGroupColumn"); }   // femp
    static QString StoreOption() { return QStringLiteral("CompositeStoreColumn"); }   // fzgname
    static QString MoneyOption() { return QStringLiteral("CompositeMoneyColumn"); }   // fgetmoney
    static TCompositeColumns DefaultColumns();
    // The columns as the installation sets them (the defaults where it sets none).
    static TCompositeColumns Columns(TQData* data);

    // The caption of the extra row per group and store.
    static QString MoneyRowCaption() { return QStringLiteral("回款额"); }

    // The analysis as SQL; empty with *error when a column is not a plain name or gm
    // has no such column (the message names it), or the period is not valid.
    static QString BuildSql(TQData* data, const TCompositeColumns& columns, const TCompositeRequest& request,
                            QString* error);

    // Runs it into `result` (rows read in full): "组别", "药店名称", "产品名称", "数量",
    // ordered by group, store, the products (by name) and then the money row. Failures of
    // the database are logged with `logPrefix` + the message; *error is the text to show.
    static bool Run(TQData* data, const TCompositeRequest& request, TDataSet* result, QString* error,
                    const QString& logPrefix = QStringLiteral("TForm_ColligateAnalyze.BitBtn1Click: "));
};
