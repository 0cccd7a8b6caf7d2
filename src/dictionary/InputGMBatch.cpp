/*
 * Keeps one customer's purchase lines in an in-memory dataset, fills and recomputes them through
 * dataset hooks, and writes them to gm in one transaction. Open loads the products and opens an
 * empty gm result. The constructor's hooks refuse new or edited lines without place and
 * salesperson, give new lines defaults, recompute money and points on field changes and stamp
 * customer, salesperson, place and date on post. Save posts the pending line, merges lines per
 * product, rewrites the grid with them and inserts them. FRunning is the shared guard that keeps
 * the hooks from reacting to the batch's own writes.
 */
#include "dictionary/InputGMBatch.h"

#include "core/DataSet.h"
#include "core/IniFile.h"
#include "core/Log.h"
#include "core/MemberScore.h"
#include "core/Messages.h"
#include "core/Paths.h"
#include "core/QData.h"
#include "core/TableInfo.h"
#include "core/TransactionGuard.h"

#include <cmath>

namespace {

const QString kSetup = QStringLiteral("SETUP");

bool isField(const QString& field, const char* name)
{
    return field.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

}  // namespace

TInputGMBatch::TInputGMBatch(TQData* data, QObject* parent) : QObject(parent), FData(data)
{
    FLines = new TDataSet(data ? data->adocMain() : QSqlDatabase(), this);
    FLines->setObjectName(QStringLiteral("Query_GM"));
    FItems = new TDataSet(data ? data->adocMain() : QSqlDatabase(), this);
    FItems->setObjectName(QStringLiteral("Itemset"));
    // Default recomputation of the customer's totals; a caller may replace or clear it before
    // Save.
    Recompute = [data](const QString& area, const QString& id) {
        return TMemberScore(data).RecomputeByInstallation(area, id);
    };

    // Shows the warning and sets the dataset's last error so a refused insert or edit carries its
    // reason.
    auto refuse = [](TDataSet& ds, const QString& place, const QString& salesperson) {
        const QString why = LineRefusal(place, salesperson);
        if (why.isEmpty())
            return true;
        Messages::ShowWarning(why);
        ds.SetLastError(why);
        return false;
    };
    // While FRunning is set (defaults, recomputation, Save's rewrite) inserts and edits skip the
    // place and salesperson check.
    FLines->BeforeInsert = [this, refuse](TDataSet& ds) { return FRunning || refuse(ds, Place, Salesperson); };
    FLines->BeforeEdit = [this, refuse](TDataSet& ds) { return FRunning || refuse(ds, Place, Salesperson); };
    // FRunning is set while defaults are written so fieldChanged ignores them; during Save's
    // rewrite the guard skips the defaults, since the merged values are written instead.
    FLines->OnNewRecord = [this](TDataSet& ds) {
        if (FRunning)
            return;
        FRunning = true;
        ds.SetValue(QStringLiteral("fboug1"), QString());
        ds.SetValue(QStringLiteral("fqty"), 1);
        ds.SetValue(QStringLiteral("fprice"), 0);
        ds.SetValue(QStringLiteral("fcutrate"), FDiscount);
        ds.SetValue(QStringLiteral("fmoney"), 0);
        ds.SetValue(QStringLiteral("fgetmoney"), 0);
        ds.SetValue(QStringLiteral("fsend"), QString());
        ds.SetValue(QStringLiteral("fsendqty"), 0);
        FRunning = false;
    };
    FLines->OnFieldChange = [this](TDataSet& ds, const QString& field) { fieldChanged(ds, field); };
    // Header values are stamped at each post, and Save's rewrite posts again, so written lines
    // carry the header as it is at save time.
    FLines->BeforePost = [this](TDataSet& ds) {
        ds.SetValue(QStringLiteral("fcm_areaname"), FArea);
        ds.SetValue(QStringLiteral("fcm_id"), FId);
        ds.SetValue(QStringLiteral("femp"), Salesperson);
        ds.SetValue(QStringLiteral("fzgname"), Place);
        ds.SetValue(QStringLiteral("fdate"), Date);
        return true;
    };
}

TInputGMBatch::~TInputGMBatch() = default;

QString TInputGMBatch::OpenRefusal(const QString& listTable, TQData* data)
{
    // Only "cm", in any case and with surrounding spaces ignored, is accepted; anything else gets
    // a message naming the customer view.
    if (listTable.trimmed().compare(QLatin1String("cm"), Qt::CaseInsensitive) != 0)
        return QStringLiteral("请首先在主界面中切换到“") + CustomerViewCaption(data) + QStringLiteral("”。");
    return QString();
}

QString TInputGMBatch::CustomerViewCaption(TQData* data)
{
    TTableInfos* infos = data ? data->TableInfos() : nullptr;
    if (infos) {
        // The caption comes from the dictionary's table list entry for cm, then cm's display name,
        // then the fixed "客户资料".
        QString caption;
        for (int i = 0; i < infos->FTables.size() && caption.isEmpty(); ++i)
            if (isField(infos->FTables.at(i), "cm"))
                caption = infos->FTableCaptions.value(i).trimmed();
        if (caption.isEmpty())
            if (TTableInfo* info = infos->GetTableInfo(QStringLiteral("cm")))
                caption = info->FDisplayName.trimmed();
        if (!caption.isEmpty())
            return caption;
    }
    return QStringLiteral("客户资料");
}

bool TInputGMBatch::MayOpen(const QString& listTable, const TDataSet* list)
{
    // Example: list table "CM " with an open list that has rows gives true; an open but empty list
    // gives false.
    return OpenRefusal(listTable).isEmpty() && list && list->Active() && !list->IsEmpty();
}

void TInputGMBatch::SetCustomer(const QString& area, const QString& id, double discount)
{
    FArea = area;
    FId = id;
    FDiscount = discount;
}

bool TInputGMBatch::Open()
{
    // Every failing step sets FLastError and logs it; the products must open before the lines.
    if (!FData || !FData->Connected()) {
        FLastError = QStringLiteral("没有连接数据库。");
        WriteLog(QStringLiteral("TForm_InputGM.Open: ") + FLastError);
        return false;
    }
    FItems->SetSQL(QStringLiteral("select item_name, item_price, item_score from itemset"));
    if (!FItems->Open()) {
        FLastError = FItems->LastError();
        WriteLog(QStringLiteral("TForm_InputGM.Open: ") + FLastError + QStringLiteral("\r\n") + FItems->SQL());
        return false;
    }
    // The lines stay in memory until OK (no update table).
    FLines->SetSQL(QStringLiteral("select * from gm\r\nwhere 1<0"));
    if (!FLines->Open()) {
        FLastError = FLines->LastError();
        WriteLog(QStringLiteral("TForm_InputGM.Open: ") + FLastError + QStringLiteral("\r\n") + FLines->SQL());
        return false;
    }
    return true;
}

void TInputGMBatch::LoadSettings()
{
    const TIniFile ini(Paths::IniFile());
    Place = ini.ReadString(kSetup, QStringLiteral("FZGName"));
    Salesperson = ini.ReadString(kSetup, QStringLiteral("FEMP"));
}

void TInputGMBatch::SaveSettings() const
{
    TIniFile ini(Paths::IniFile());
    ini.WriteString(kSetup, QStringLiteral("FEMP"), Salesperson);
    ini.WriteString(kSetup, QStringLiteral("FZGName"), Place);
    ini.WriteString(kSetup, QStringLiteral("FDate"), Date.toString(QStringLiteral("yyyy-MM-dd")));
}

QString TInputGMBatch::SalespersonName(const QString& text)
{
    // Example: "007-Zhang" gives "Zhang", "A-B-C" gives "B-C", and text without a dash is returned
    // unchanged.
    const int dash = text.indexOf(QLatin1Char('-'));
    return dash < 0 ? text : text.mid(dash + 1);
}

QString TInputGMBatch::LineRefusal(const QString& place, const QString& salesperson)
{
    if (place.trimmed().isEmpty())
        return QStringLiteral("请输入购买地点");
    if (salesperson.trimmed().isEmpty())
        return QStringLiteral("请输入销售员姓名");
    return QString();
}

bool TInputGMBatch::LookupItem(const QString& name, double* price, double* score) const
{
    if (!FItems->Active())
        return false;
    // Linear scan of the product rows; item_name must match exactly and the first match wins.
    for (int r = 0; r < FItems->RecordCount(); ++r) {
        if (FItems->Value(r, 0).toString() != name)
            continue;
        if (price)
            *price = number(FItems->Value(r, 1));
        if (score)
            *score = number(FItems->Value(r, 2));
        return true;
    }
    return false;
}

double TInputGMBatch::number(const QVariant& v)
{
    // Null, invalid or non-numeric values count as 0: " 12.5 " gives 12.5, "abc" gives 0.
    if (v.isNull() || !v.isValid())
        return 0;
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    return ok ? d : 0;
}

void TInputGMBatch::fieldChanged(TDataSet& ds, const QString& field)
{
    // Lines without a product and the batch's own writes are ignored; only product, price, rate
    // and quantity changes lead to a recomputation.
    if (FRunning || ds.AsString(QStringLiteral("fboug1")).isEmpty())
        return;
    const bool product = isField(field, "fboug1");
    if (!product && !isField(field, "fprice") && !isField(field, "fcutrate") && !isField(field, "fqty"))
        return;
    FRunning = true;
    // A product missing from Itemset keeps its typed price.
    if (product) {
        double price = 0;
        double score = 0;
        if (LookupItem(ds.AsString(QStringLiteral("fboug1")), &price, &score)) {
            ds.SetValue(QStringLiteral("fprice"), price);
            ds.SetValue(QStringLiteral("fscore"), score);
        }
    }
    recompute(ds);
    FRunning = false;
}

void TInputGMBatch::recompute(TDataSet& ds)
{
    // Blank fields get defaults first (price 0, points 0, quantity 1, rate 1) so no factor below
    // is missing.
    auto fill = [&ds](const char* f, double value) {
        const QString name = QLatin1String(f);
        if (ds.AsString(name).trimmed().isEmpty())
            ds.SetValue(name, value);
    };
    fill("fprice", 0);
    fill("fscore", 0);
    fill("fqty", 1);
    fill("fcutrate", 1);
    const double price = number(ds.Value(QStringLiteral("fprice")));
    const double rate = number(ds.Value(QStringLiteral("fcutrate")));
    const double qty = number(ds.Value(QStringLiteral("fqty")));
    // Example: price 20, rate 0.9 and quantity 3 give money 54 in both fgetmoney and fmoney.
    const double money = price * rate * qty;
    ds.SetValue(QStringLiteral("fgetmoney"), money);
    ds.SetValue(QStringLiteral("fmoney"), money);
    double itemScore = 0;
    // Points are looked up again; 7 points × 3 gives 21, 2.5 × 3 gives trunc(7.5) = 7, and a
    // product missing from Itemset ends with 0 points.
    LookupItem(ds.AsString(QStringLiteral("fboug1")), nullptr, &itemScore);
    ds.SetValue(QStringLiteral("fscore"), std::trunc(itemScore * qty));
}

QList<QVariantMap> TInputGMBatch::MergedLines() const
{
    QList<QVariantMap> merged;
    QHash<QString, int> byProduct;
    const QStringList fields = FLines->FieldNames();
    for (int r = 0; r < FLines->RecordCount(); ++r) {
        QVariantMap line;
        for (int f = 0; f < fields.size(); ++f)
            line.insert(fields[f].toLower(), FLines->Value(r, f));
        const QString product = line.value(QStringLiteral("fboug1")).toString();
        // Lines are grouped by product text in order of first appearance; lines with an empty
        // product form one group too.
        const auto found = byProduct.constFind(product);
        if (found == byProduct.constEnd()) {
            byProduct.insert(product, merged.size());
            merged << line;
        } else {
            QVariantMap& first = merged[*found];
            // Only quantity is summed; price, rate and the other values of later lines are
            // dropped.
            first[QStringLiteral("fqty")] =
                number(first.value(QStringLiteral("fqty"))) + number(line.value(QStringLiteral("fqty")));
        }
    }
    for (QVariantMap& line : merged) {
        // gm_id is removed so neither the rewritten rows nor the inserts carry the old key.
        line.remove(QStringLiteral("gm_id"));
        const double qty = number(line.value(QStringLiteral("fqty")));
        const double money =
            number(line.value(QStringLiteral("fprice"))) * number(line.value(QStringLiteral("fcutrate"))) * qty;
        // Money uses the summed quantity before rounding. Example: quantities 1 and 2 of a product
        // priced 10 at rate 1 become one line of quantity 3 and money 30.
        line[QStringLiteral("fqty")] = qRound64(qty);
        line[QStringLiteral("fgetmoney")] = money;
        line[QStringLiteral("fmoney")] = money;
        double itemScore = 0;
        // A product missing from Itemset keeps the first line's points.
        if (LookupItem(line.value(QStringLiteral("fboug1")).toString(), nullptr, &itemScore))
            line[QStringLiteral("fscore")] = std::trunc(itemScore * qty);
    }
    return merged;
}

bool TInputGMBatch::Save()
{
    FLastError.clear();
    FSavedCount = 0;
    // Checked before anything is posted, so a missing value leaves the pending line unposted.
    if (Place.trimmed().isEmpty() || Salesperson.trimmed().isEmpty()) {
        Messages::ShowWarning(QStringLiteral("请输入购买地点和销售员。"));
        return false;
    }
    // A line still being edited is posted first, getting its header stamp; if that post fails Save
    // stops.
    if ((FLines->State() == TDataSet::dsEdit || FLines->State() == TDataSet::dsInsert) && !FLines->Post())
        return false;
    if (!FLines->Active() || FLines->IsEmpty()) {
        Messages::ShowWarning(QStringLiteral("没有数据。"));
        return false;
    }
    const QList<QVariantMap> merged = MergedLines();

    // The grid shows what is written.
    FRunning = true;
    // The grid's rows are replaced by the merged ones under FRunning, so no hook checks or
    // recomputes them; this happens before the transaction, so after a failed write the grid holds
    // the merged lines.
    while (!FLines->IsEmpty()) {
        FLines->First();
        FLines->Delete();
    }
    for (const QVariantMap& line : merged) {
        FLines->Append();
        for (auto it = line.constBegin(); it != line.constEnd(); ++it)
            if (!it.value().isNull() && it.value().isValid())
                FLines->SetValue(it.key(), it.value());
        FLines->Post();
    }
    FRunning = false;

    // All inserts run inside the transaction begun here; any failure returns before Commit.
    TTransactionGuard guard(FData->adocMain());
    auto fail = [this](const QString& error, const QString& sql) {
        FLastError = error;
        WriteLog(QStringLiteral("TForm_InputGM.Save: ") + error + QStringLiteral("\r\n") + sql);
        Messages::ShowError(QStringLiteral("数据保存失败。"), error);
        return false;
    };
    if (!guard.Begun())
        return fail(guard.LastError(), QString());
    // When gm's column list is known only its columns are inserted; an empty list means no
    // filtering.
    const QStringList columns = FData->TableColumns(QStringLiteral("gm"));
    for (int r = 0; r < FLines->RecordCount(); ++r) {
        QStringList names;
        QStringList marks;
        QVariantList values;
        for (int f = 0; f < FLines->FieldCount(); ++f) {
            const QString name = FLines->FieldName(f).toLower();
            const QVariant v = FLines->Value(r, f);
            // gm_id and null values are left out; dates are bound as yyyy-MM-dd text.
            if (name == QLatin1String("gm_id") || v.isNull() || !v.isValid()
                || (!columns.isEmpty() && !columns.contains(name)))
                continue;
            names << name;
            marks << QStringLiteral("?");
            values << (v.typeId() == QMetaType::QDate ? QVariant(v.toDate().toString(QStringLiteral("yyyy-MM-dd"))) : v);
        }
        TDataSet q(FData->adocMain());
        // Example: a row with fboug1, fqty and fdate gives "insert into gm (fboug1,fqty,fdate)
        // values (?,?,?)" with the values bound in that order.
        q.SetSQL(QStringLiteral("insert into gm (") + names.join(QLatin1Char(',')) + QStringLiteral(") values (")
                 + marks.join(QLatin1Char(',')) + QLatin1Char(')'));
        q.SetParams(values);
        if (!q.ExecSQL())
            return fail(q.LastError(), q.SQL());
    }
    if (!guard.Commit())
        return fail(guard.LastError(), QString());
    FSavedCount = FLines->RecordCount();
    // A failed recomputation is only logged; the save still counts as done.
    if (Recompute && !Recompute(FArea, FId))
        WriteLog(QStringLiteral("TForm_InputGM.Save: 重新统计失败 ") + FArea + QLatin1Char(' ') + FId);
    return true;
}
