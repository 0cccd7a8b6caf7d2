/*
 * Implements the card command, which needs no database. It checks that exactly two words were
 * given and that the number is all digits, then prints either MagCard::CardCheckCode or
 * MagCard::CardTrackData of that number.
 */
#include "CliCardCommand.h"

#include "admin/CliContext.h"
#include "admin/CliRunner.h"
#include "sales/MagCardProtocol.h"

#include <QCommandLineParser>
#include <QRegularExpression>

namespace {

const QString kUsage = QStringLiteral("card：请给出 code 或 track 和一个会员卡号（只含数字）。");

}  // namespace

TCliCardCommand::TCliCardCommand()
    : TCliCommand(QStringLiteral("card"),
                  QStringLiteral("会员卡：code 输出卡号的四位校验码，track 输出写卡时磁道上的内容（卡号=校验码）。\n"
                                 "不需要数据库。"))
{
}

void TCliCardCommand::Register()
{
    TCliRunner::AddCommand([] { return std::make_unique<TCliCardCommand>(); });
}

QString TCliCardCommand::Synopsis() const
{
    return QStringLiteral("card code|track 卡号");
}

void TCliCardCommand::AddOptions(QCommandLineParser& parser) const
{
    parser.addPositionalArgument(QStringLiteral("操作"), QStringLiteral("code 或 track"));
    parser.addPositionalArgument(QStringLiteral("卡号"), QStringLiteral("会员卡号（只含数字）"));
}

int TCliCardCommand::Execute(TCliContext& context, const QCommandLineParser& parser)
{
    const QStringList words = parser.positionalArguments();
    // A reader keeps only the digits of a card: a number with anything else could
    // never be read back.
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    // A wrong word count and a number with any non-digit, such as "12a4", both end with the same
    // usage message. An unknown action word falls through to it as well.
    if (words.size() != 2 || !digits.match(words[1]).hasMatch())
        return UsageError(context, kUsage);
    if (words[0] == QLatin1String("code"))
        context.Out(MagCard::CardCheckCode(words[1]) + QLatin1Char('\n'));
    else if (words[0] == QLatin1String("track"))
        context.Out(MagCard::CardTrackData(words[1]) + QLatin1Char('\n'));
    else
        return UsageError(context, kUsage);
    return ExitOk;
}
