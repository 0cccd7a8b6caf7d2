/*
 * Holds the member-score page's work without any widgets. The constructor fixes the scheme from
 * option PointScheme. Run reads the settings from t_parameter, parses them for that scheme, and
 * lets TMemberPointSchemes compute the scores and read the rows within the user's ScopeFilter.
 * BuildFilter turns the panel's typed input either into a refusal message or into a readable text
 * plus an Accept predicate made of per-column tests. ApplyFilter installs that predicate on rows
 * already in memory.
 */
#include "MemberScoreViewQuery.h"

#include "core/DataSet.h"
#include "core/Log.h"
#include "core/QData.h"
#include "core/SqlText.h"
#include "sales/MemberPointSchemes.h"

#include <QStringList>

namespace {

// Names of the result columns that the filter tests; each must equal a column name of the rows, or
// that test keeps no row.
const QString kFourthWeek = QStringLiteral("第四周累计金额");
const QString kHasIntroduced = QStringLiteral("有转介绍会员");
const QString kMonth = QStringLiteral("月份");
const QString kCardNo = QStringLiteral("会员卡号");
const QString kName = QStringLiteral("姓名");

// One condition of the filter on a named column of the rows.
using TTest = std::function<bool(const QVariant& value)>;
struct TPart {
    QString Field;
    TTest Test;
};

// A case-insensitive substring test. A null value never matches, so a row without a name is
// dropped by any name filter.
TTest containsText(const QString& text)
{
    return [text](const QVariant& v) { return !v.isNull() && v.toString().contains(text, Qt::CaseInsensitive); };
}

}  // namespace

TMemberScoreViewQuery::TMemberScoreViewQuery(TQData* data)
    : FData(data)
    , FScheme(InstalledScheme(data))
{
}

TPointScheme TMemberScoreViewQuery::InstalledScheme(TQData* data)
{
    // The name is trimmed and lower-cased, so " Prize " and "PRIZE" both select the prize scheme;
    // a null data pointer or any other text gives None.
    const QString name = data ? data->Option(Options::PointScheme).trimmed().toLower() : QString();
    if (name == QLatin1String("prize"))
        return TPointScheme::Prize;
    if (name == QLatin1String("network"))
        return TPointScheme::Network;
    return TPointScheme::None;
}

int TMemberScoreViewQuery::ParseYear(const QString& text)
{
    // Exactly four characters, each an ASCII digit: "2024" gives 2024, while "24" or full-width
    // digits give 0. "0000" gives 0, which the view also refuses, and "0123" passes as 123.
    if (text.size() != 4)
        return 0;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    return text.toInt();
}

bool TMemberScoreViewQuery::Run(int year, TDataSet* rows)
{
    FLastError.clear();
    // The settings are read anew on every run, so a change saved in t_parameter applies without
    // reopening the page; the scope goes in trimmed as the customer condition.
    const TMemberScoreParams params = TMemberScoreParams::Parse(
        FData->OpenScalar(QStringLiteral("select MemberScoreSet from t_parameter")).toString(), FScheme);
    TMemberPointSchemes schemes(FData);
    if (schemes.Run(FScheme, year, params, rows, FData->ScopeFilter.trimmed()))
        return true;
    FLastError = schemes.LastError();
    WriteLog(QStringLiteral("exec dbo.ComputeMemberScore：") + FLastError);
    return false;
}

TMemberScoreFilter TMemberScoreViewQuery::BuildFilter(TPointScheme scheme, const TMemberScoreFilterInput& input)
{
    TMemberScoreFilter filter;
    QStringList texts;
    QList<TPart> parts;
    if (scheme == TPointScheme::Prize) {
        bool ok = false;
        // The amount is trimmed and must parse as an integer: "1600" passes, while "1600.5" and an
        // empty field are refused. The rows' amount is compared as a double.
        const int amount = input.Amount.trimmed().toInt(&ok);
        if (!ok) {
            filter.Message = QStringLiteral("金额应该是数值。");
            return filter;
        }
        texts << kFourthWeek + QStringLiteral(">=") + QString::number(amount);
        parts.append({kFourthWeek, [amount](const QVariant& v) { return !v.isNull() && v.toDouble() >= amount; }});
        if (input.WithIntroduced) {
            texts << kHasIntroduced + QStringLiteral("=1");
            // When ticked, only rows whose 有转介绍会员 value equals 1 pass.
            parts.append({kHasIntroduced, [](const QVariant& v) { return !v.isNull() && v.toInt() == 1; }});
        }
    }
    if (const QString month = input.Month.trimmed(); !month.isEmpty()) {
        bool ok = false;
        const int m = month.toInt(&ok);
        // Zero and non-numbers are refused, while an empty month field adds no month test at all.
        if (!ok || m == 0) {
            filter.Message = QStringLiteral("月份应该在0～12范围。");
            return filter;
        }
        texts << kMonth + QStringLiteral(" = ") + QString::number(m);
        parts.append({kMonth, [m](const QVariant& v) { return !v.isNull() && v.toInt() == m; }});
    }
    if (const QString card = input.CardNo.trimmed(); !card.isEmpty()) {
        // Text is only the readable form, written with LIKE wildcards. The test that actually
        // filters is containsText, which runs in memory.
        texts << kCardNo + QStringLiteral(" Like ") + SqlText::Quoted(QLatin1Char('%') + card + QLatin1Char('%'));
        parts.append({kCardNo, containsText(card)});
    }
    if (const QString name = input.Name.trimmed(); !name.isEmpty()) {
        texts << kName + QStringLiteral(" Like ") + SqlText::Quoted(QLatin1Char('%') + name + QLatin1Char('%'));
        parts.append({kName, containsText(name)});
    }
    filter.Text = texts.join(QStringLiteral(" and "));
    // With no parts, Accept stays empty and the data set keeps every row, as with the network
    // scheme and all edits blank.
    if (parts.isEmpty())
        return filter;
    // A column the rows lack keeps no row.
    filter.Accept = [parts](const TDataSet& rows, int rawRow) {
        for (const TPart& p : parts) {
            // Field positions are looked up by name on every row, so the tests do not depend on
            // the column order of either scheme.
            const int field = rows.FieldIndex(p.Field);
            if (field < 0 || !p.Test(rows.RawValue(rawRow, field)))
                return false;
        }
        return true;
    };
    return filter;
}

bool TMemberScoreViewQuery::ApplyFilter(TDataSet* rows, TPointScheme scheme, const TMemberScoreFilterInput& input,
                                        QString* message)
{
    TMemberScoreFilter filter = BuildFilter(scheme, input);
    // The message is handed back even when it is empty, so a caller can show it whenever false
    // comes back.
    if (message)
        *message = filter.Message;
    if (!filter.Message.isEmpty())
        return false;
    // All rows are read before the filter is set, so it applies to the whole result and not just
    // to the rows fetched so far.
    if (rows->Active())
        rows->FetchAll();
    rows->SetFilter(std::move(filter.Accept));
    return true;
}

void TMemberScoreViewQuery::RemoveFilter(TDataSet* rows)
{
    rows->SetFilter({});
}
