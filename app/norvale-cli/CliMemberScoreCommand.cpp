/*
 * Implements member-score. It maps --scheme to a TPointScheme, checks the year, opens the customer
 * view and reads the scheme's parameters from t_parameter. TMemberPointSchemes then fills a data
 * set that TCliRows::Deliver writes out. The row restriction passed to Run combines the user's
 * scope filter with the chosen region.
 */
#include "CliMemberScoreCommand.h"

#include "admin/CliContext.h"
#include "admin/CliRows.h"
#include "admin/CliRunner.h"
#include "core/DataSet.h"
#include "core/ParamsSet.h"
#include "core/QData.h"
#include "sales/MemberPointSchemes.h"

#include <QCommandLineParser>
#include <QRegularExpression>

namespace {

const QString kScheme = QStringLiteral("scheme");
const QString kYear = QStringLiteral("year");
const QString kRegion = QStringLiteral("region");
const QString kOut = QStringLiteral("out");

}  // namespace

TCliMemberScoreCommand::TCliMemberScoreCommand()
    : TCliCommand(QStringLiteral("member-score"),
                  QStringLiteral("会员积分统计：按积分方案（brightmoor 奖金方案、stonereach 网络方案）统计一年中各会员每月的积分，"
                                 "第一行是列名。"))
{
}

void TCliMemberScoreCommand::Register()
{
    TCliRunner::AddCommand([] { return std::make_unique<TCliMemberScoreCommand>(); });
}

QString TCliMemberScoreCommand::Synopsis() const
{
    return QStringLiteral("member-score --scheme brightmoor|stonereach --year 年份 [--region 地区编码] [--out 文件]");
}

void TCliMemberScoreCommand::AddOptions(QCommandLineParser& parser) const
{
    parser.addOption({kScheme, QStringLiteral("积分方案：brightmoor（奖金方案）或 stonereach（网络方案）"), QStringLiteral("方案")});
    parser.addOption({kYear, QStringLiteral("要统计的年份（四位整数）"), QStringLiteral("年份")});
    parser.addOption({kRegion, QStringLiteral("只列出这个地区（含下级）的会员"), QStringLiteral("地区编码")});
    parser.addOption({kOut, QStringLiteral("输出文件：.csv、.xlsx 或制表符分隔的文本；缺省为标准输出"), QStringLiteral("文件")});
}

int TCliMemberScoreCommand::Execute(TCliContext& context, const QCommandLineParser& parser)
{
    // Matching is case-insensitive after trimming, so "BrightMoor" selects Prize. Any other text,
    // including none, gives None and a usage error.
    const QString schemeName = parser.value(kScheme).trimmed().toLower();
    const TPointScheme scheme = schemeName == QLatin1String("brightmoor") ? TPointScheme::Prize
        : schemeName == QLatin1String("stonereach")                       ? TPointScheme::Network
                                                                          : TPointScheme::None;
    if (scheme == TPointScheme::None)
        return UsageError(context, QStringLiteral("请用 --scheme 给出 brightmoor 或 stonereach。"));
    // As the view asks for it: a positive number of exactly four characters.
    const QString yearText = parser.value(kYear).trimmed();
    static const QRegularExpression fourDigits(QStringLiteral("^[0-9]{4}$"));
    // The year must be exactly four digits and not zero: "0000" is refused, while "0042" passes
    // and runs for year 42.
    if (!fourDigits.match(yearText).hasMatch() || yearText.toInt() <= 0)
        return UsageError(context, QStringLiteral("非法输入。"));
    const QString region = parser.value(kRegion).trimmed();
    TCliRows::TView view;
    if (const int opened = TCliRows::LogInToView(context, region, QStringLiteral("cm"), &view); opened != ExitOk)
        return opened;
    TQData* data = context.Data();
    // The stored MemberScoreSet text is parsed for the chosen scheme only.
    const TMemberScoreParams params =
        TMemberScoreParams::Parse(data->OpenScalar(QStringLiteral("select MemberScoreSet from t_parameter")).toString(), scheme);

    QStringList terms;
    if (!data->ScopeFilter.trimmed().isEmpty())
        terms << QLatin1Char('(') + data->ScopeFilter.trimmed() + QLatin1Char(')');
    // Each term is wrapped in parentheses before joining with " and ", so scope A and region B
    // give "(A) and (B)". With neither, Run gets an empty restriction.
    if (const QString inRegion = region.isEmpty() ? QString() : TQData::RegionFilter(region, true).trimmed();
        !inRegion.isEmpty())
        terms << QLatin1Char('(') + inRegion + QLatin1Char(')');

    TMemberPointSchemes schemes(data);
    TDataSet rows(data->adocMain());
    if (!schemes.Run(scheme, yearText.toInt(), params, &rows, terms.join(QStringLiteral(" and ")))) {
        context.Err(schemes.LastError() + QLatin1Char('\n'));
        return ExitFailed;
    }
    // Deliver writes the rows to --out, or to standard output when it is empty, and its failure
    // gives ExitFailed.
    return TCliRows::Deliver(context, &rows, parser.value(kOut), view) ? ExitOk : ExitFailed;
}
