/*
 * Derives dependent field values while a dataset row is being edited, and validates typed values
 * against the table's dictionary. Attach chains onto the dataset's OnFieldChange and AfterCancel
 * handlers. A change to a field listed in FChangeFields goes through FieldDataChange to runRule,
 * which picks one rule by field name, and for purchase lines and courses also by table. Each rule
 * reads the row, may query through the shared FQuery, and writes other fields with setField.
 * FRunning keeps values written by a rule from running further rules. Service end dates of other
 * purchase lines become pending updates, which PostWithPendingUpdates writes in one transaction
 * with the row's post.
 */
#include "FieldRules.h"

#include "core/LunarCalendar.h"
#include "LunarLookup.h"
#include "core/DBClass.h"
#include "core/DataSet.h"
#include "core/DataSetValues.h"
#include "core/Log.h"
#include "core/TransactionGuard.h"
#include "core/QData.h"
#include "core/SqlText.h"
#include "core/TableInfo.h"
#include "core/ToolLib.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>

#include <algorithm>
#include <cmath>

namespace {

// Compared with tableName(), which upper-cases the table name, so a table named "gm" matches too.
const QString kGm = QStringLiteral("GM");

// Fields of a purchase line whose change runs the line arithmetic.
bool isPurchaseLineField(const QString& field)
{
    static const QSet<QString> fields{QStringLiteral("fboug1"),   QStringLiteral("fcutrate"),
                                      QStringLiteral("fprice"),   QStringLiteral("fqty"),
                                      QStringLiteral("fdate"),    QStringLiteral("gm_new_column_zhuanmaikoulv"),
                                      QStringLiteral("fzgname"),  QStringLiteral("fgetmoney")};
    return fields.contains(field);
}

// Two amounts of money are the same when they agree to the cent.
bool sameMoney(double a, double b)
{
    // A difference under half a cent counts as equal: 10.004 and 10.0 are the same, while 10.006
    // and 10.0 are not.
    return std::fabs(a - b) < 0.005;
}

// Cuts text at the first `separator`: the text before it, and the rest after it
// (empty when the separator is missing).
QPair<QString, QString> cutAt(const QString& text, QChar separator)
{
    // Cutting "单:1-99" at ':' gives ("单", "1-99"); cutting "1-99" at ':' gives ("1-99", "").
    const int i = text.indexOf(separator);
    if (i < 0)
        return {text, QString()};
    return {text.left(i), text.mid(i + 1)};
}

// Accepts ASCII digits only and rejects empty text, so a missing house number or code suffix never
// reads as 0.
bool isDigits(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// A flag column of the metadata: true for a non-zero number, true, or "1"/"T"/"Y"/"true"/"是".
bool isTrue(const QVariant& v)
{
    // A numeric string is judged by its value, so "0.0" is false and "2" is true. Other strings go
    // through CheckDisplayText, so "Y", "T" and "true" are true. An invalid or null variant is
    // false, and any other type uses QVariant::toBool.
    if (!v.isValid() || v.isNull())
        return false;
    if (v.metaType().id() == QMetaType::QString) {
        const QString t = v.toString().trimmed();
        bool ok = false;
        const double d = t.toDouble(&ok);
        if (ok)
            return d != 0;
        return TFieldRules::CheckDisplayText(t) == QStringLiteral("是");
    }
    return v.toBool();
}

// Restores a flag when a rule ends, however it ends.
class TRunningGuard {
public:
    // The flag is set on construction and cleared in the destructor, so every way out of
    // FieldDataChange, including a failed rule, releases it. Copying is deleted so that a single
    // guard owns the flag.
    explicit TRunningGuard(bool* flag) : FFlag(flag) { *FFlag = true; }
    ~TRunningGuard() { *FFlag = false; }
    TRunningGuard(const TRunningGuard&) = delete;
    TRunningGuard& operator=(const TRunningGuard&) = delete;

private:
    bool* FFlag;
};

}  // namespace

// Without explicit data the table info's own data module is used; both pointers may still end up
// null.
TFieldRules::TFieldRules(TTableInfo* info, TQData* data)
    : FInfo(info), FData(data ? data : (info ? info->Data() : nullptr))
{
    // Options are read at construction. ReloadOptions changes nothing while there is no
    // connection, so the flags then keep their previous values.
    ReloadOptions();
}

TFieldRules::~TFieldRules()
{
    Detach();
    delete FQuery;
}

QDate TFieldRules::Today() const
{
    // A valid FToday replaces the current date; Today() feeds the age and the year in course
    // codes.
    return FToday.isValid() ? FToday : QDate::currentDate();
}

QString TFieldRules::tableName() const
{
    // The upper-cased name is what runRule compares with "GM" and "SUBJECT".
    return FInfo ? FInfo->FTableName.toUpper() : QString();
}

void TFieldRules::ReloadOptions()
{
    if (!FData || !FData->Connected())
        return;
    FSellerPrice = FData->OptionOn(Options::SellerPriceRule);
    FPostCode = FData->OptionOn(Options::PostCodeRule);
    FColumnProduct = FData->OptionOn(Options::ColumnProductRule);
    FDayTotalPoints = FData->OptionOn(Options::DayTotalPointsRule);
}

// ---------------------------------------------------------------------------
// attaching to a dataset

void TFieldRules::Attach(TDataSet* dataset)
{
    // Detaching first restores the handlers of any previously attached dataset. Without it, the
    // new dataset's previous handler would be captured as this object's own lambda and would call
    // itself.
    Detach();
    if (!dataset)
        return;
    FDataSet = dataset;
    FPrevFieldChange = dataset->OnFieldChange;
    FPrevAfterCancel = dataset->AfterCancel;
    // The saved handler always runs first. Rules then run only for fields named in FChangeFields,
    // compared in lower case.
    dataset->OnFieldChange = [this](TDataSet& ds, const QString& field) {
        if (FPrevFieldChange)
            FPrevFieldChange(ds, field);
        // While a rule runs the trigger fields are detached: values it writes run no rule.
        if (FRunning || !FInfo)
            return;
        if (FInfo->FChangeFields.contains(field.toLower()))
            FieldDataChange(&ds, field);
    };
    // After a cancel, the pending end dates and the cached product describe edits that no longer
    // exist, so both are dropped.
    dataset->AfterCancel = [this](TDataSet& ds) {
        if (FPrevAfterCancel)
            FPrevAfterCancel(ds);
        ClearPendingUpdates();
        FItem = TItemCache();
    };
    // Each attach starts with an empty cache and no pending updates, and reloads the options
    // because a connection may exist only now.
    FItem = TItemCache();
    ClearPendingUpdates();
    ReloadOptions();
}

void TFieldRules::Detach()
{
    if (FDataSet) {
        // The handlers saved by Attach are put back, so the dataset calls no lambda of this object
        // after it is detached.
        FDataSet->OnFieldChange = FPrevFieldChange;
        FDataSet->AfterCancel = FPrevAfterCancel;
    }
    FDataSet = nullptr;
    FPrevFieldChange = nullptr;
    FPrevAfterCancel = nullptr;
}

// ---------------------------------------------------------------------------
// validation

QString TFieldRules::CheckDisplayText(const QVariant& value)
{
    // Flag values map to "是" or "否" and anything else maps to an empty string. The comparison
    // ignores case, so "t" and "TRUE" give "是", while "2" gives an empty string.
    if (!value.isValid() || value.isNull())
        return QString();
    const int type = value.metaType().id();
    if (type == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("是") : QStringLiteral("否");
    const QString t = value.toString().trimmed();
    static const QStringList checked{QStringLiteral("1"), QStringLiteral("T"), QStringLiteral("Y"), QStringLiteral("是"),
                                     QStringLiteral("true")};
    static const QStringList unchecked{QStringLiteral("0"), QStringLiteral("F"), QStringLiteral("N"),
                                       QStringLiteral("否"), QStringLiteral("false")};
    if (checked.contains(t, Qt::CaseInsensitive))
        return QStringLiteral("是");
    if (unchecked.contains(t, Qt::CaseInsensitive))
        return QStringLiteral("否");
    return QString();
}

bool TFieldRules::IsCheckField(const QString& field) const
{
    // Only a dictionary DataType of exactly "check" counts as a check field.
    return FInfo && FInfo->DataType(field) == QLatin1String("check");
}

bool TFieldRules::IsIntegerText(const QString& text)
{
    // The pattern allows a sign and trimmed spaces, and toInt then rejects text that fits the
    // pattern but overflows int, such as "99999999999".
    static const QRegularExpression re(QStringLiteral("^[+-]?[0-9]+$"));
    const QString t = text.trimmed();
    if (!re.match(t).hasMatch())
        return false;
    bool ok = false;
    t.toInt(&ok);
    return ok;
}

bool TFieldRules::IsNumberText(const QString& text)
{
    // Accepts "1.", ".5" and "1e3". Rejects "1,000", empty text, and text whose value is infinite,
    // such as "1e999".
    static const QRegularExpression re(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    const QString t = text.trimmed();
    if (!re.match(t).hasMatch())
        return false;
    bool ok = false;
    const double d = t.toDouble(&ok);
    return ok && std::isfinite(d);
}

double TFieldRules::NumberOf(const QString& text)
{
    // Empty or non-numeric text counts as 0, so rules compute with zero instead of failing.
    if (!IsNumberText(text))
        return 0;
    return text.trimmed().toDouble();
}

QString TFieldRules::NumberText(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("0");
    // Nine decimals drop the noise of binary fractions (0.8 * 99.9 * 3) and keep any
    // real fraction of money or points.
    QString s = QString::number(value, 'f', 9);
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    // A tiny negative value such as -1e-10 formats as "-0.000000000" and is trimmed to "-0", which
    // becomes "0".
    if (s == QLatin1String("-0"))
        s = QStringLiteral("0");
    return s;
}

TFieldCheckResult TFieldRules::CheckFieldValues(TDataSet* dataset, const QStringList& fields,
                                                const std::function<QString(const QString&)>& valueOf,
                                                const QHash<QString, QString>& typed) const
{
    TFieldCheckResult result;
    // Without an active dictionary the result is returned as it was constructed.
    if (!FInfo || !FInfo->FDictionary || !FInfo->FDictionary->Active())
        return result;
    QSet<QString> wanted;
    // An empty field list checks every field in FInputOrder. Names are compared trimmed and in
    // lower case.
    for (const QString& f : fields.isEmpty() ? FInfo->FInputOrder : fields)
        if (!f.trimmed().isEmpty())
            wanted.insert(f.trimmed().toLower());

    // The Dictionary rows are read by index, so its current row (and any control bound
    // to it) does not move.
    const TDataSet* dict = FInfo->FDictionary;
    const int iField = dict->FieldIndex(QStringLiteral("FieldName"));
    const int iType = dict->FieldIndex(QStringLiteral("DataType"));
    const int iCaption = dict->FieldIndex(QStringLiteral("DisplayName"));
    const int iNotNull = dict->FieldIndex(QStringLiteral("NotNull"));
    if (iField < 0)
        return result;
    // Dictionary order decides which failure is reported, and only the first failing field is
    // returned.
    for (int r = 0; r < dict->RecordCount(); ++r) {
        const QString field = dict->Value(r, iField).toString().trimmed();
        if (!wanted.contains(field.toLower()))
            continue;
        QString v;
        // A value is taken from the typed map first (keyed in lower case), then from the dataset,
        // where fields it lacks are skipped, then from the callback. With none of these the value
        // stays empty, so only NotNull can fail.
        if (const auto t = typed.constFind(field.toLower()); t != typed.constEnd()) {
            v = *t;
        } else if (dataset) {
            if (!dataset->HasField(field))
                continue;
            v = dataset->AsString(field);
        } else if (valueOf) {
            v = valueOf(field);
        }
        const QString type = iType >= 0 ? dict->Value(r, iType).toString().trimmed().toLower() : QString();
        const bool notNull = iNotNull >= 0 && isTrue(dict->Value(r, iNotNull));
        const bool empty = v.trimmed().isEmpty();
        QString reason;
        // Type tests apply to non-empty text only, so an empty value fails only through NotNull.
        // For example, "12a" in an int field gives "必须是整数。", and an empty NotNull numeric field
        // gives "不能为空。".
        if (type == QLatin1String("int") && !empty && !IsIntegerText(v))
            reason = QStringLiteral("必须是整数。");
        else if (type == QLatin1String("numeric") && !empty && !IsNumberText(v))
            reason = QStringLiteral("必须是数字。");
        else if (type == QLatin1String("date") && !empty && !TDataSetValues::ParseDateText(v).isValid())
            reason = QStringLiteral("必须是合法的日期。");
        else if (notNull && empty)
            reason = QStringLiteral("不能为空。");
        if (!reason.isEmpty()) {
            const QString caption = iCaption >= 0 ? dict->Value(r, iCaption).toString() : field;
            result.ok = false;
            result.field = field;
            result.message = QStringLiteral("[") + caption + QStringLiteral("] ") + reason;
            // The message is also kept as the last error, even though this method is const.
            FLastError = result.message;
            return result;
        }
    }
    return result;
}

// ---------------------------------------------------------------------------
// derived values: plumbing

void TFieldRules::FieldDataChange(const QString& field)
{
    FieldDataChange(FDataSet, field);
}

void TFieldRules::FieldDataChange(TDataSet* dataset, const QString& field)
{
    // Rules run only while the row is in edit or insert state and no rule is running already.
    if (!dataset || FRunning)
        return;
    if (dataset->State() != TDataSet::dsEdit && dataset->State() != TDataSet::dsInsert)
        return;
    TRunningGuard guard(&FRunning);
    FError.clear();
    // The field name is trimmed and lower-cased for dispatch. A failed rule is logged and kept in
    // FLastError, and the edit itself goes on.
    if (!runRule(dataset, field.trimmed().toLower())) {
        FLastError = FError;
        WriteLog(QStringLiteral("FieldDataChange:") + FError);
    }
}

// Stores the message and returns false, so a rule can end with "return fail(…)".
bool TFieldRules::fail(const QString& error)
{
    FError = error;
    return false;
}

bool TFieldRules::setField(TDataSet* ds, const QString& field, const QString& text)
{
    // A field the dataset lacks is not an error: the write is skipped and the rule carries on, so
    // rules work on datasets without some columns.
    if (!ds->HasField(field))
        return true;
    if (!ds->SetValue(field, text))
        return fail(ds->LastError());
    return true;
}

QString TFieldRules::text(TDataSet* ds, const QString& field) const
{
    // A field the dataset lacks reads as empty, and number() therefore reads it as 0.
    return ds->HasField(field) ? ds->AsString(field) : QString();
}

double TFieldRules::number(TDataSet* ds, const QString& field) const
{
    return NumberOf(text(ds, field));
}

bool TFieldRules::query(const QString& sql, const QVariantList& params)
{
    if (!FData || !FData->Connected())
        return fail(QStringLiteral("没有连接数据库") + QStringLiteral("\r\n") + sql);
    // One FQuery is reused and rebound to the main connection on every call. Each query therefore
    // discards the previous result, so a rule must read FQuery before it queries again.
    if (!FQuery)
        FQuery = new TDataSet(FData->adocMain());
    else
        FQuery->SetConnection(FData->adocMain());
    FQuery->Close();
    FQuery->SetSQL(sql);
    if (!params.isEmpty())
        FQuery->SetParams(params);
    // The error message carries the SQL text after a line break.
    if (!FQuery->Open())
        return fail(FQuery->LastError() + QStringLiteral("\r\n") + sql);
    return true;
}

bool TFieldRules::runRule(TDataSet* ds, const QString& field)
{
    const QString table = tableName();
    // cm_identity is handled for any table, purchase-line fields only for GM, and fitemname only
    // for SUBJECT. Any other field succeeds without change.
    if (field == QLatin1String("cm_identity"))
        return identityRule(ds);
    if (table == kGm && isPurchaseLineField(field))
        return purchaseLineRule(ds, field);
    // When the option is off the rule reports success and changes nothing; the post-code rule
    // behaves the same way.
    if (field == QLatin1String("gm_new_column_15") || field == QLatin1String("gm_new_column_16"))
        return FColumnProduct ? columnProductRule(ds) : true;
    if (field == QLatin1String("siname"))
        return scoreRule(ds, false);
    if (field == QLatin1String("ainame"))
        return scoreRule(ds, true);
    if (field == QLatin1String("cm_birtdate"))
        return birthdayRule(ds);
    if (field == QLatin1String("cm_age"))
        return ageRule(ds);
    if (field == QLatin1String("cm_address"))
        return FPostCode ? postCodeRule(ds) : true;
    if (field == QLatin1String("cm_introcard"))
        return introducerRule(ds);
    if (field == QLatin1String("fitemname") && table == QLatin1String("SUBJECT"))
        return courseCodeRule(ds);
    if (field == QLatin1String("cm_zgname") || field == QLatin1String("cm_areaname"))
        return customerCodeRule(ds);
    return true;
}

// ---------------------------------------------------------------------------
// identity number

bool TFieldRules::IdentityBirthday(const QString& identity, QString* birthday, QString* sex)
{
    const QString v = identity.trimmed();
    QString day;
    QChar sexChar;
    if (v.size() == 15) {
        // A 15-character number takes year "19"+positions 6–7, month 8–9, day 10–11 and the sex
        // digit at 14. An 18-character number takes year 6–9, month 10–11, day 12–13 and the sex
        // digit at 16. Any other length returns false.
        day = QStringLiteral("19") + v.mid(6, 2) + QLatin1Char('-') + v.mid(8, 2) + QLatin1Char('-') + v.mid(10, 2);
        sexChar = v.at(14);
    } else if (v.size() == 18) {
        day = v.mid(6, 4) + QLatin1Char('-') + v.mid(10, 2) + QLatin1Char('-') + v.mid(12, 2);
        sexChar = v.at(16);
    } else {
        return false;
    }
    // Only a real date is taken as the birthday; a number with letters or an impossible
    // date in that place gives none.
    const QDate date = QDate::fromString(day, QStringLiteral("yyyy-MM-dd"));
    if (birthday)
        *birthday = date.isValid() ? day : QString();
    // An even sex digit gives "女" and an odd one "男"; a non-digit in that place gives no sex.
    if (sex) {
        sex->clear();
        if (sexChar >= QLatin1Char('0') && sexChar <= QLatin1Char('9'))
            *sex = (sexChar.digitValue() % 2 == 0) ? QStringLiteral("女") : QStringLiteral("男");
    }
    // A number of the right length returns true even when neither the birthday nor the sex could
    // be read.
    return true;
}

bool TFieldRules::identityRule(TDataSet* ds)
{
    QString birthday, sex;
    // A number of the wrong length is not an error; the row stays unchanged.
    if (!IdentityBirthday(text(ds, QStringLiteral("cm_identity")), &birthday, &sex))
        return true;
    // Only values actually found are written, so an unreadable birthday leaves the typed date in
    // place.
    if (!birthday.isEmpty() && !setField(ds, QStringLiteral("cm_birtdate"), birthday))
        return false;
    if (!sex.isEmpty() && !setField(ds, QStringLiteral("cm_sex"), sex))
        return false;
    return true;
}

// ---------------------------------------------------------------------------
// purchase line

bool TFieldRules::purchaseLineRule(TDataSet* ds, const QString& field)
{
    // Other lines' end dates computed before are recomputed below, or dropped.
    ClearPendingUpdates();
    // 1. The product: its price (when the product itself changed), score and use count.
    // The score and use count of the product last looked up are kept for the same row.
    const QString product = text(ds, QStringLiteral("fboug1"));
    // The bookmark ties the cache to one row, so moving to another line looks the product up
    // again.
    const qint64 row = ds->GetBookmark();
    const bool productChanged = field == QLatin1String("fboug1");
    // The product is looked up again when the product field changed, when there is no valid cache,
    // or when the product or row differs. Otherwise the cached score and use count are reused
    // without a query.
    if (productChanged || !FItem.valid || FItem.name != product || FItem.row != row) {
        FItem = TItemCache();
        FItem.name = product;
        FItem.row = row;
        FItem.valid = true;
        // An empty product runs no query and leaves the fresh cache marked valid.
        if (!product.isEmpty()) {
            if (!query(QStringLiteral("select * from itemset where item_name=?"), {product})) {
                // A failed lookup marks the cache invalid, so the next change tries the query
                // again.
                FItem.valid = false;
                return false;
            }
            if (!FQuery->IsEmpty()) {
                FItem.score = NumberOf(FQuery->AsString(QStringLiteral("Item_Score")));
                FItem.useTimes = NumberOf(FQuery->AsString(QStringLiteral("Item_UseTimes")));
                // The price is written only when the product itself changed, so a price the user
                // typed survives edits to other fields.
                if (productChanged
                    && !setField(ds, QStringLiteral("fprice"), NumberText(NumberOf(FQuery->AsString(QStringLiteral("Item_Price"))))))
                    return false;
            }
        }
    }

    // 2.–4. Money: the received sum follows the computed sum until the user makes them differ.
    const double rate = number(ds, QStringLiteral("fcutrate"));
    const double price = number(ds, QStringLiteral("fprice"));
    const double qty = number(ds, QStringLiteral("fqty"));
    const double money = number(ds, QStringLiteral("fmoney"));
    const double received = number(ds, QStringLiteral("fgetmoney"));
    // For example, rate 0.8, price 99.9 and qty 3 give 239.76.
    const double amount = rate * price * qty;
    // fgetmoney follows only while it equals the old fmoney to the cent and the new amount is
    // non-zero. If both were 100 and the amount becomes 150, both become 150. If the user had
    // typed 90, the sums differ and fgetmoney stays.
    if (sameMoney(received, money) && amount != 0
        && !setField(ds, QStringLiteral("fgetmoney"), NumberText(amount)))
        return false;
    // When the user edited fgetmoney itself, fmoney is left alone; after any other change fmoney
    // is set to the amount.
    if (field != QLatin1String("fgetmoney") && !setField(ds, QStringLiteral("fmoney"), NumberText(amount)))
        return false;

    // 5. Points.
    double points = 0;
    // The day-total rule reads fgetmoney after the update above, so it works from the received sum
    // as it now stands.
    if (FDayTotalPoints) {
        if (!dayTotalPoints(ds, number(ds, QStringLiteral("fgetmoney")), &points))
            return false;
    } else {
        // With a price, the points are rate × score × qty; a zero price ignores the rate. For
        // score 10, qty 2 and rate 0.8 this gives 16 with a price and 20 without.
        points = price != 0 ? rate * FItem.score * qty : FItem.score * qty;
    }
    if (!setField(ds, QStringLiteral("fscore"), NumberText(points)))
        return false;

    // 6. Seller price.
    if (FSellerPrice && !sellerPriceRule(ds, rate, qty))
        return false;

    // 7. Service end dates.
    if (FItem.useTimes > 0 && !text(ds, QStringLiteral("fdate")).isEmpty())
        return serviceEndDates(ds, qty);
    return true;
}

bool TFieldRules::sellerPriceRule(TDataSet* ds, double rate, double qty)
{
    // The seller's own price is looked up first, so the settlement sum shown next to it
    // is computed from the rate that is shown.
    if (!query(QStringLiteral("select price from item_price where zg_id=? and item_id=?"),
               {text(ds, QStringLiteral("fzgname")), text(ds, QStringLiteral("fboug1"))}))
        return false;
    // A null price writes an empty rate. When no row matches, the field is not touched, so a rate
    // the user typed remains.
    if (!FQuery->IsEmpty()) {
        const QString price = FQuery->IsNull(QStringLiteral("price")) ? QString()
                                                                      : NumberText(FQuery->AsFloat(QStringLiteral("price")));
        if (!setField(ds, QStringLiteral("gm_new_column_zhuanmaikoulv"), price))
            return false;
    }
    const double sellerRate = number(ds, QStringLiteral("gm_new_column_zhuanmaikoulv"));
    // For example, seller rate 0.3, rate 0.8 and qty 2 give 0.48.
    return setField(ds, QStringLiteral("gm_new_column_zhuanmaihuikuan"), NumberText(sellerRate * rate * qty));
}

// Points of a line under the day-total rule: the whole fifties of the day's received
// money, less the points the customer's other lines of that day already carry. The
// edited line's own stored row is not one of the other lines (it would count twice).
bool TFieldRules::dayTotalPoints(TDataSet* ds, double received, double* points)
{
    const QDate day = ds->AsDate(QStringLiteral("fdate"));
    double otherMoney = 0, otherPoints = 0;
    qint64 others = 0;
    // With an invalid date nothing is queried and others stays 0, so the points are floor(received
    // / 50).
    if (day.isValid()) {
        TDBClass* dialect = FData ? FData->Dialect() : nullptr;
        if (!dialect)
            return fail(QStringLiteral("没有连接数据库"));
        // IsNullExpr turns the sums of a day without other lines into 0. The half-open range from
        // the day to the next day includes lines with a time on that day.
        QString sql = QStringLiteral("select ") + dialect->IsNullExpr(QStringLiteral("sum(fgetmoney)"), QStringLiteral("0"))
            + QStringLiteral(", ") + dialect->IsNullExpr(QStringLiteral("sum(fscore)"), QStringLiteral("0"))
            + QStringLiteral(", count(*) from gm where fcm_areaname=? and fcm_id=? and fdate>=")
            + dialect->DateLiteral(day.toString(QStringLiteral("yyyy-MM-dd"))) + QStringLiteral(" and fdate<")
            + dialect->DateLiteral(day.addDays(1).toString(QStringLiteral("yyyy-MM-dd")));
        QVariantList params{text(ds, QStringLiteral("fcm_areaname")), text(ds, QStringLiteral("fcm_id"))};
        const QVariant ownId = ds->HasField(QStringLiteral("gm_id")) ? ds->Value(QStringLiteral("gm_id")) : QVariant();
        // A stored line excludes its own row by gm_id. A new line has no stored row to exclude.
        if (!ownId.isNull() && ownId.isValid()) {
            sql += QStringLiteral(" and gm_id<>?");
            params << ownId;
        }
        if (!query(sql, params))
            return false;
        otherMoney = NumberOf(TDataSet::FormatValue(FQuery->Value(0, 0)));
        otherPoints = NumberOf(TDataSet::FormatValue(FQuery->Value(0, 1)));
        others = FQuery->Value(0, 2).toLongLong();
    }
    // For example, other lines with 120 received and 2 points plus this line's 80 give floor(200 /
    // 50) − 2 = 2. With no other lines, 80 gives floor(80 / 50) = 1.
    if (others > 0)
        *points = std::floor((otherMoney + received) / 50.0) - otherPoints;
    else
        *points = std::floor(received / 50.0);
    return true;
}

// End dates of a service product: the customer's lines of the product form a chain in
// date order, each line's service starting when it was bought or when the one before
// ends, whichever is later. The edited line's end goes into its edit buffer; the other
// lines' ends become pending updates, written with the edited line's post.
bool TFieldRules::serviceEndDates(TDataSet* ds, double qty)
{
    // Without a valid date on the edited line there is no chain to compute.
    const QDate ownDate = ds->AsDate(QStringLiteral("fdate"));
    if (!ownDate.isValid())
        return true;
    QString sql = QStringLiteral(
        "select gm_id, fdate, fqty from gm where fcm_areaname=? and fcm_id=? and fboug1=? and fdate is not null");
    QVariantList params{text(ds, QStringLiteral("fcm_areaname")), text(ds, QStringLiteral("fcm_id")),
                        text(ds, QStringLiteral("fboug1"))};
    const QVariant ownId = ds->HasField(QStringLiteral("gm_id")) ? ds->Value(QStringLiteral("gm_id")) : QVariant();
    // The edited line's stored row is left out so it is placed by its edited date and quantity
    // instead.
    if (!ownId.isNull() && ownId.isValid()) {
        sql += QStringLiteral(" and gm_id<>?");
        params << ownId;
    }
    sql += QStringLiteral(" order by fdate, gm_id");
    if (!query(sql, params))
        return false;

    struct Line {
        QVariant id;  // null: the edited line
        QDate date;
        double qty;
    };
    QList<Line> lines;
    for (int r = 0; r < FQuery->RecordCount(); ++r) {
        // Rows whose date cannot be read are left out of the chain.
        const QDate d = TDataSet::ToDateTime(FQuery->Value(r, 1)).date();
        if (!d.isValid())
            continue;
        lines.append({FQuery->Value(r, 0), d, NumberOf(TDataSet::FormatValue(FQuery->Value(r, 2)))});
    }
    // Sorting by date alone, stably, keeps the gm_id order the query gave to lines of the same
    // day.
    std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.date < b.date; });
    // The edited line comes after every line dated on or before its date.
    int position = 0;
    // With other lines on days 1, 5, 5 and 9 and the edited line on day 5, the position is 3,
    // after both day-5 lines.
    while (position < lines.size() && lines[position].date <= ownDate)
        ++position;
    lines.insert(position, {QVariant(), ownDate, qty});

    // The use count comes from the product cache that purchaseLineRule filled just before.
    const double useTimes = FItem.useTimes;
    // The early starting value makes the first line begin on its own date.
    QDate running(1900, 1, 1);
    QList<TPendingUpdate> pending;
    QString ownEnd;
    for (const Line& line : lines) {
        const QDate start = std::max(line.date, running);
        // Days are floor(qty × useTimes), and the added 1e-9 lets a product such as
        // 2.9999999999999996 count as 3. With 30 uses, line A on day d with qty 1 ends at d+30.
        // Line B bought at d+10 with qty 2 starts at d+30 and ends at d+90.
        const qint64 days = static_cast<qint64>(std::floor(line.qty * useTimes + 1e-9));
        running = start.addDays(days);
        const QString endText = running.toString(QStringLiteral("yyyy-MM-dd"));
        // The null id marks the edited line; its end goes into the edit buffer instead of a
        // pending update.
        if (line.id.isNull())
            ownEnd = endText;
        else
            pending.append({QStringLiteral("gm"), QStringLiteral("gm_id"), line.id, QStringLiteral("fenddate"), endText});
    }
    if (!setField(ds, QStringLiteral("fenddate"), ownEnd))
        return false;
    // The pending list is replaced as a whole and tied to this dataset and row, so
    // PostWithPendingUpdates can tell when it is stale.
    FPending = pending;
    FPendingDataSet = ds;
    FPendingRow = ds->GetBookmark();
    return true;
}

// ---------------------------------------------------------------------------
// score rows

bool TFieldRules::scoreRule(TDataSet* ds, bool award)
{
    const QString name = text(ds, award ? QStringLiteral("ainame") : QStringLiteral("siname"));
    const QString sql = award ? QStringLiteral("select AwardScore from AwardSet where AwardName=?")
                              : QStringLiteral("select StyleScore from ScoreStyle where StyleName=?");
    if (!query(sql, {name}))
        return false;
    QString value = QStringLiteral("0");
    // When no row matches or the score is null, 0 is written. Otherwise the stored sign is
    // dropped: an award is always negative and a style score always positive.
    if (!FQuery->IsEmpty() && !FQuery->Value(0, 0).isNull()) {
        const double score = std::fabs(NumberOf(TDataSet::FormatValue(FQuery->Value(0, 0))));
        value = NumberText(award ? -score : score);
    }
    return setField(ds, award ? QStringLiteral("aiScore") : QStringLiteral("siScorce"), value);
}

// ---------------------------------------------------------------------------
// birthday, age and lunar birthday

bool TFieldRules::birthdayRule(TDataSet* ds)
{
    const QDateTime birth = TDataSetValues::ParseDateText(text(ds, QStringLiteral("cm_birtdate")));
    if (!birth.isValid())
        return true;
    // The lunar result is handed to the view split as lunar / 100 and lunar % 100.
    const int lunar = TLunarCalendar::LunarOfDate(birth.date());
    if (FView)
        FView->SetLunar(lunar / 100, lunar % 100);
    // The age is the difference in years only, whether or not the birthday has passed this year.
    return setField(ds, QStringLiteral("cm_age"), QString::number(Today().year() - birth.date().year()));
}

bool TFieldRules::ageRule(TDataSet* ds)
{
    const int age = static_cast<int>(number(ds, QStringLiteral("cm_age")));
    int month = 0, day = 0;
    // A birthday is derived only when the view gives a lunar month and day of at least 1 and the
    // age is at least 1; otherwise the row stays unchanged.
    if (!FView || !FView->Lunar(&month, &day) || month < 1 || day < 1 || age < 1)
        return true;
    // The lunar date is passed as month × 100 + day; for example, month 3 and day 15 give 315.
    const QDate birthday = BirthdayFromLunar(age, month * 100 + day);
    if (!birthday.isValid())
        return true;
    return setField(ds, QStringLiteral("cm_birtdate"), birthday.toString(QStringLiteral("yyyy-MM-dd")));
}

QDate TFieldRules::BirthdayFromLunar(int age, int lunarDate)
{
    return ::BirthdayFromLunar(FData, age, lunarDate);
}

// ---------------------------------------------------------------------------
// post code

bool TFieldRules::TPostRule::Admits(qint64 houseNumber) const
{
    // "单" admits only odd numbers, "双" only even ones, and any other parity admits both. The range
    // is inclusive, so "单" with 1–99 admits 37 but neither 38 nor 101.
    if (parity == QStringLiteral("单") && houseNumber % 2 == 0)
        return false;
    if (parity == QStringLiteral("双") && houseNumber % 2 != 0)
        return false;
    return from <= houseNumber && houseNumber <= to;
}

// Rules are separated by '|' and written "parity:from-to=post@zone". For example,
// "单:1-99=100001@2" gives parity "单", from 1, to 99, post "100001" and zone 2.
QList<TFieldRules::TPostRule> TFieldRules::ParsePostRules(const QString& postTexts)
{
    QList<TPostRule> rules;
    const QStringList parts = postTexts.split(QLatin1Char('|'));
    for (const QString& raw : parts) {
        const QString part = raw.trimmed();
        if (part.isEmpty())
            continue;
        TPostRule rule;
        static const QRegularExpression separators(QStringLiteral("[:\\-=@]"));
        // A part with none of the four separators is a bare post code that admits every house
        // number.
        if (!part.contains(separators)) {
            // A bare post code holds for every house number.
            rule.post = part;
            rules.append(rule);
            continue;
        }
        // Each cut keeps the text before its separator and passes the rest on to the next cut.
        const auto [parity, rest1] = cutAt(part, QLatin1Char(':'));
        const auto [from, rest2] = cutAt(rest1, QLatin1Char('-'));
        const auto [to, rest3] = cutAt(rest2, QLatin1Char('='));
        const auto [post, zone] = cutAt(rest3, QLatin1Char('@'));
        rule.parity = parity.trimmed();
        bool ok = false;
        // An unreadable from becomes 0, an unreadable to becomes 2147483647 and an unreadable zone
        // becomes 0, so a missing bound leaves that side of the range open.
        const qint64 f = from.trimmed().toLongLong(&ok);
        rule.from = ok ? f : 0;
        const qint64 t = to.trimmed().toLongLong(&ok);
        rule.to = ok ? t : 2147483647;
        rule.post = post.trimmed();
        const int z = zone.trimmed().toInt(&ok);
        rule.zone = ok ? z : 0;
        rules.append(rule);
    }
    return rules;
}

qint64 TFieldRules::HouseNumber(const QString& address, const QString& wardAddress)
{
    // The house number is the text after the first occurrence of the ward address. For ward
    // address "X Road", "X Road 38" gives 38, while "X Road 38A" and an address without "X Road"
    // give -1.
    const int at = address.indexOf(wardAddress);
    if (at < 0)
        return -1;
    const QString rest = address.mid(at + wardAddress.size()).trimmed();
    // More than 18 digits could overflow qint64, so such text gives -1 as well.
    if (!isDigits(rest) || rest.size() > 18)
        return -1;
    return rest.toLongLong();
}

bool TFieldRules::postCodeRule(TDataSet* ds)
{
    const QString address = text(ds, QStringLiteral("cm_address"));
    if (address.isEmpty())
        return true;
    TDBClass* dialect = FData ? FData->Dialect() : nullptr;
    if (!dialect)
        return fail(QStringLiteral("没有连接数据库"));
    // The wards whose address text lies inside the customer's address.
    const QString sql = QStringLiteral("select address, post from Ward where ? LIKE (")
        + dialect->ConcatExpr({QStringLiteral("'%'"), QStringLiteral("address"), QStringLiteral("'%'")})
        + QStringLiteral(") order by id");
    if (!query(sql, {address}))
        return false;
    // When no ward matches, the view's list is emptied and the post code is cleared.
    if (FQuery->IsEmpty()) {
        if (FView)
            FView->SetPostCodeItems(QStringList());
        return setField(ds, QStringLiteral("cm_post"), QString());
    }
    // The first ward by id supplies the address used to read the house number, while the post
    // rules of every matching ward are joined.
    const QString wardAddress = FQuery->Value(0, 0).toString();
    QStringList posts;
    for (int r = 0; r < FQuery->RecordCount(); ++r)
        posts << FQuery->Value(r, 1).toString();
    const QList<TPostRule> rules = ParsePostRules(posts.join(QLatin1Char('|')));
    const qint64 house = HouseNumber(address, wardAddress);

    QList<TPostRule> matching;
    // An unknown house number (-1) admits every rule.
    for (const TPostRule& rule : rules)
        if (house < 0 || rule.Admits(house))
            matching.append(rule);

    // Zone names are cached by id, so each zone is queried once. The ward rows were already read
    // into posts, so reusing FQuery here loses nothing.
    QHash<int, QString> zones;
    QStringList items;
    for (const TPostRule& rule : matching) {
        if (!zones.contains(rule.zone)) {
            if (!query(QStringLiteral("select Zone from Zone where id=?"), {rule.zone}))
                return false;
            zones.insert(rule.zone, FQuery->IsEmpty() ? QString() : FQuery->Value(0, 0).toString());
        }
        items << rule.post + QStringLiteral(" (") + zones.value(rule.zone) + QLatin1Char(')');
    }
    // The view's items are sorted and deduplicated case-insensitively. The post written to the row
    // still follows rule order, not this sorted list.
    std::sort(items.begin(), items.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    items.erase(std::unique(items.begin(), items.end(),
                            [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }),
                items.end());
    if (FView)
        FView->SetPostCodeItems(items);
    // The post is the first matching rule's, or else the first rule's. For house 38 with an odd
    // rule before an even one, the even rule's post is written.
    const QString post = !matching.isEmpty() ? matching.first().post : (!rules.isEmpty() ? rules.first().post : QString());
    return setField(ds, QStringLiteral("cm_post"), post);
}

// ---------------------------------------------------------------------------
// introducer, course code, customer code, column product

bool TFieldRules::introducerRule(TDataSet* ds)
{
    const QString card = text(ds, QStringLiteral("cm_introcard"));
    // Only an empty recommender name is filled; a name already typed is kept.
    if (card.isEmpty() || !text(ds, QStringLiteral("cm_commendname")).isEmpty())
        return true;
    TDBClass* dialect = FData ? FData->Dialect() : nullptr;
    if (!dialect)
        return fail(QStringLiteral("没有连接数据库"));
    // When several customers share the card number, the one with the lowest id gives the name.
    if (!query(QStringLiteral("select cm_name from cm where cm_cardno=? order by id") + dialect->LimitClause(1), {card}))
        return false;
    if (FQuery->IsEmpty())
        return true;
    return setField(ds, QStringLiteral("cm_commendname"), FQuery->Value(0, 0).toString());
}

bool TFieldRules::courseCodeRule(TDataSet* ds)
{
    const QString name = text(ds, QStringLiteral("fitemname"));
    if (name.isEmpty() || !text(ds, QStringLiteral("fitemcode")).isEmpty())
        return true;
    // The prefix is the first two pinyin initials of the name followed by the two-digit year from
    // Today().
    const QString prefix = ToolLib::PinyinInitials(name).left(2) + Today().toString(QStringLiteral("yy"));
    if (!query(QStringLiteral("select fitemcode from Subject where fitemcode like ?"), {prefix + QLatin1Char('%')}))
        return false;
    // The highest number after the prefix (compared as numbers, so 100 follows 99).
    qint64 highest = 0;
    bool any = false;
    for (int r = 0; r < FQuery->RecordCount(); ++r) {
        const QString code = FQuery->Value(r, 0).toString();
        if (!code.startsWith(prefix))
            continue;
        const QString rest = code.mid(prefix.size());
        // Suffixes that are not all digits, or longer than 17 digits, are ignored.
        if (!isDigits(rest) || rest.size() > 17)
            continue;
        highest = std::max(highest, rest.toLongLong());
        any = true;
    }
    // The next number is padded to at least two digits: the highest 7 gives "<prefix>08", 99 gives
    // "<prefix>100", and no existing code gives "<prefix>01".
    const QString code = prefix + (any ? QStringLiteral("%1").arg(highest + 1, 2, 10, QLatin1Char('0')) : QStringLiteral("01"));
    return setField(ds, QStringLiteral("fitemcode"), code);
}

bool TFieldRules::customerCodeRule(TDataSet* ds)
{
    if (!FData)
        return fail(QStringLiteral("没有连接数据库"));
    const QString staff = text(ds, QStringLiteral("cm_zgname"));
    const QString region = text(ds, QStringLiteral("cm_areaname"));
    if (!query(FData->EmpInfoSql(QStringLiteral("leadcus_code"), QStringLiteral("Emp_Name=") + SqlText::Quoted(staff)), {}))
        return false;
    QString lead = FQuery->IsEmpty() ? QString() : FQuery->Value(0, 0).toString();
    // Every non-digit becomes '0' before the first three characters are taken. "A12" gives "012".
    // A lead code shorter than three characters, or one that reads "000", gives "001".
    for (QChar& c : lead)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            c = QLatin1Char('0');
    QString prefix = lead.left(3).trimmed();
    if (prefix.size() != 3 || prefix == QLatin1String("000"))
        prefix = QStringLiteral("001");

    const QString current = text(ds, QStringLiteral("cm_id"));
    // The serial is the last 10 characters of the current code, or the whole code when it is
    // shorter.
    const QString serial = current.size() >= 10 ? current.right(10) : current;
    const QString proposed = prefix + serial;
    // A stored customer whose code already reads this way keeps it: the code is its
    // own, not one taken by another customer.
    const bool ownCode = ds->State() == TDataSet::dsEdit && current.size() == 13 && proposed == current
        && region == TDataSet::FormatValue(ds->OldValue(QStringLiteral("cm_areaname")));
    // Otherwise NewCustomerCode decides the code from region, proposal and date. An empty result
    // leaves cm_id unchanged.
    if (!ownCode) {
        const QString code = FData->NewCustomerCode(region, proposed, 0, Today());
        if (!code.isEmpty() && !setField(ds, QStringLiteral("cm_id"), code))
            return false;
    }
    // The region's display name is written after either branch.
    return setField(ds, QStringLiteral("cm_area"), FData->RegionDisplayName(region));
}

bool TFieldRules::columnProductRule(TDataSet* ds)
{
    // The product of two columns goes into gm_NEW_COLUMN_17, with NumberText trimming noise from
    // the product.
    return setField(ds, QStringLiteral("gm_NEW_COLUMN_17"),
                    NumberText(number(ds, QStringLiteral("gm_new_column_15")) * number(ds, QStringLiteral("gm_new_column_16"))));
}

// ---------------------------------------------------------------------------
// pending updates and the post

void TFieldRules::ClearPendingUpdates()
{
    FPending.clear();
    FPendingDataSet = nullptr;
    FPendingRow = -1;
}

bool TFieldRules::ApplyPendingUpdates()
{
    // With nothing pending the call succeeds without needing a connection.
    if (FPending.isEmpty())
        return true;
    if (!FData || !FData->Connected()) {
        FLastError = QStringLiteral("没有连接数据库");
        WriteLog(QStringLiteral("TFieldRules.ApplyPendingUpdates: ") + FLastError);
        return false;
    }
    TDataSet q(FData->adocMain());
    // Updates run in list order and the first failure stops the loop, keeping its error and SQL in
    // the log.
    for (const TPendingUpdate& u : std::as_const(FPending)) {
        // Table, field and key names come from the pending entries written by serviceEndDates;
        // value and key are bound as parameters.
        q.SetSQL(QStringLiteral("update ") + u.table + QStringLiteral(" set ") + u.field + QStringLiteral("=? where ")
                 + u.keyField + QStringLiteral("=?"));
        q.SetParams({u.value, u.key});
        if (!q.ExecSQL()) {
            FLastError = q.LastError();
            WriteLog(QStringLiteral("TFieldRules.ApplyPendingUpdates: ") + FLastError + QStringLiteral("\r\n") + q.SQL());
            return false;
        }
    }
    return true;
}

bool TFieldRules::PostWithPendingUpdates(TDataSet* dataset)
{
    if (!dataset)
        return false;
    if (!FData || !FData->Connected()) {
        FLastError = QStringLiteral("没有连接数据库");
        WriteLog(QStringLiteral("TFieldRules.PostWithPendingUpdates: ") + FLastError);
        return false;
    }
    // Updates computed for another row (or a dataset since closed) are stale.
    if (FPendingDataSet.data() != dataset || FPendingRow != dataset->GetBookmark())
        ClearPendingUpdates();
    QSqlDatabase db = FData->adocMain();
    // The dataset must use the main connection, so that its post and the pending updates fall
    // within the same transaction.
    if (dataset->Connection().connectionName() != db.connectionName()) {
        FLastError = QStringLiteral("数据集不在数据模块的连接上。");
        WriteLog(QStringLiteral("TFieldRules.PostWithPendingUpdates: ") + FLastError);
        return false;
    }
    TTransactionGuard transaction(db);
    if (!transaction.Begun()) {
        FLastError = transaction.LastError();
        WriteLog(QStringLiteral("TFieldRules.PostWithPendingUpdates: ") + FLastError);
        return false;
    }
    // The after-post handler runs once the transaction is committed.
    const std::function<void(TDataSet&)> afterPost = dataset->AfterPost;
    dataset->AfterPost = nullptr;
    const bool updated = ApplyPendingUpdates();
    // The row is posted only after every pending update succeeded.
    const bool posted = updated && dataset->Post();
    dataset->AfterPost = afterPost;
    // After a failed update FLastError already holds that error; only a failed post takes the
    // dataset's error.
    if (!posted) {
        if (updated)
            FLastError = dataset->LastError();
        return false;
    }
    if (!transaction.Commit()) {
        FLastError = transaction.LastError();
        WriteLog(QStringLiteral("TFieldRules.PostWithPendingUpdates: ") + FLastError);
        return false;
    }
    // Pending updates are cleared only after the commit, so a failed post keeps them for another
    // attempt.
    ClearPendingUpdates();
    if (afterPost)
        afterPost(*dataset);
    return true;
}
