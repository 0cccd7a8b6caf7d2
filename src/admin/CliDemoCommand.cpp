/*
 * Runs the demo command. Execute reads the customer count from --customers and the positional N,
 * plus an optional seed, and checks both before logging in as administrator. TDemoGenerator then
 * works on the main connection with the data module's file mode and customer codes, reporting
 * progress. Finally the generated counts and the elapsed seconds go to the error device.
 */
#include "CliDemoCommand.h"

#include "admin/CliContext.h"
#include "admin/DemoGenerator.h"
#include "core/QData.h"

#include <QCommandLineParser>
#include <QDateTime>

namespace {

const QString kCustomers = QStringLiteral("customers");
const QString kSeed = QStringLiteral("seed");

QString countError(const QString& value)
{
    return QStringLiteral("顾客数必须是不小于 0 的整数：%1").arg(value);
}

}  // namespace

TCliDemoCommand::TCliDemoCommand()
    : TCliCommand(QStringLiteral("demo"),
                  QStringLiteral("生成 N 个演示顾客（地区、员工、家庭成员、消费记录、跟踪记录），同一种子得到同样的数据。\n"
                                 "需要管理员权限；只能用于还没有顾客资料的数据库。"))
{
}

QString TCliDemoCommand::Synopsis() const
{
    return QStringLiteral("demo --customers N [--seed S]   （也可写 demo N）");
}

void TCliDemoCommand::AddOptions(QCommandLineParser& parser) const
{
    parser.addOption({kCustomers, QStringLiteral("演示顾客数"), QStringLiteral("N")});
    parser.addOption({kSeed, QStringLiteral("随机数种子"), QStringLiteral("S")});
    parser.addPositionalArgument(QStringLiteral("N"), QStringLiteral("演示顾客数（同 --customers）"), QStringLiteral("[N]"));
}

QString TCliDemoCommand::UnknownArgumentText(const QString& argument) const
{
    // "demo -5" reads like an option to the parser but is a (wrong) count.
    bool number = false;
    argument.toDouble(&number);
    if (number)
        return countError(argument);
    return QStringLiteral("demo：未知的参数 %1").arg(argument.section(QLatin1Char('='), 0, 0));
}

int TCliDemoCommand::Execute(TCliContext& context, const QCommandLineParser& parser)
{
    TDemoOptions options;
    // The count written as an argument counts like --customers; the last one given wins.
    const QStringList counts = parser.values(kCustomers) + parser.positionalArguments();
    for (const QString& value : counts) {
        bool ok = false;
        // "1.5" and "abc" fail to parse; "-3" parses but is refused as negative. Zero is accepted.
        options.Customers = value.toLongLong(&ok);
        if (!ok || options.Customers < 0)
            return UsageError(context, countError(value));
        if (options.Customers > TDemoOptions::MaxCustomers)
            return UsageError(context, QStringLiteral("顾客数不能超过 %1：%2").arg(TDemoOptions::MaxCustomers).arg(value));
    }
    for (const QString& value : parser.values(kSeed)) {
        bool ok = false;
        options.Seed = value.toULongLong(&ok);
        if (!ok)
            return UsageError(context, QStringLiteral("种子必须是非负整数：%1").arg(value));
    }
    // This check comes after both loops, so a bad seed is reported before a missing count.
    if (counts.isEmpty())
        return UsageError(context, QStringLiteral("demo：请用 --customers N 给出顾客数。"));
    const int logged = context.Login(true);
    if (logged != ExitOk)
        return logged;

    options.Progress = [&context](int percent) { context.Progress(QStringLiteral("生成演示数据"), percent); };
    TDemoGenerator generator(context.Data()->adocMain(), context.Data()->FileMode());
    generator.SetCustomerCodes(context.Data()->CustomerCodes());
    // The timing covers only Generate, not the login.
    const qint64 started = QDateTime::currentMSecsSinceEpoch();
    if (!generator.Generate(options)) {
        context.Err(QStringLiteral("生成演示数据失败：%1\n").arg(generator.LastError()));
        return ExitFailed;
    }
    // Shown with one decimal: 12345 ms gives "12.3".
    const double seconds = double(QDateTime::currentMSecsSinceEpoch() - started) / 1000.0;
    const TDemoCounts c = generator.Counts();
    context.Err(QStringLiteral("已生成：地区 %1 个，员工 %2 人，顾客 %3 人，家庭成员 %4 条，消费记录 %5 条，跟踪记录 %6 条；用时 %7 秒。\n")
                    .arg(c.Regions)
                    .arg(c.Staff)
                    .arg(c.Customers)
                    .arg(c.FamilyMembers)
                    .arg(c.SalesLines)
                    .arg(c.FollowUps)
                    .arg(seconds, 0, 'f', 1));
    return ExitOk;
}
