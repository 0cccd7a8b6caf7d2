/*
 * Supplies the shared parsing and reporting for norvale-cli commands. Run builds a fresh
 * QCommandLineParser with a help option plus the subclass's options, and parses the words. When
 * the subclass allows it, parsing is retried once with "--" inserted at the first unknown option.
 * Run then prints the help, turns the failure into a usage message, refuses stray positional
 * words, or calls Execute. The parser only reports bare option names, so FailureOf rebuilds which
 * written word broke the parse.
 */
#include "CliCommand.h"

#include "admin/CliContext.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>

namespace {

// "-x" and "--name", not "-" (standard input) nor a value.
bool isOptionWord(const QString& word)
{
    // For example, "-" and "x" are false, while "-x", "--to-db=a" and also "-5" are true.
    return word.size() > 1 && word.startsWith(QLatin1Char('-'));
}

// The option name of "--name=value", "--name" or "-n".
QString optionNameOf(const QString& word)
{
    const int dashes = word.startsWith(QLatin1String("--")) ? 2 : 1;
    // For example, "--to-db=a.db" gives "to-db", and "-vx" gives "vx", the whole cluster of short
    // options.
    return word.mid(dashes).section(QLatin1Char('='), 0, 0);
}

}  // namespace

TCliCommand::TCliCommand(const QString& name, const QString& description)
    : FName(name)
    , FDescription(description)
{
}

TCliCommand::~TCliCommand() = default;

QString TCliCommand::Usage() const
{
    QString text = QStringLiteral("  ") + Synopsis() + QLatin1Char('\n');
    for (const QString& line : FDescription.split(QLatin1Char('\n')))
        text += QStringLiteral("        ") + line + QLatin1Char('\n');
    return text;
}

bool TCliCommand::parse(QCommandLineParser& parser, QStringList* words) const
{
    const QString program = QStringLiteral("norvale-cli");
    // The parser treats its first word as the program name, so one is put in front of the
    // command's words.
    if (parser.parse(QStringList{program} + *words))
        return true;
    if (!ArgumentsStartAtUnknownOption())
        return false;
    // "--" before the word tells the parser that the arguments begin there.
    const TParseFailure failure = FailureOf(parser, *words);
    // When no written word matched the unknown option (at < 0), there is nowhere to put the marker
    // and the first failure stands.
    const qsizetype at = words->indexOf(failure.Argument);
    if (failure.Kind != TParseFailure::UnknownOption || at < 0)
        return false;
    // For example, {"--x", "y"} with an unknown x becomes {"--", "--x", "y"}, and both words parse
    // as positional. The change is made in place, so Run's later FailureOf sees the same list.
    words->insert(at, QStringLiteral("--"));
    return parser.parse(QStringList{program} + *words);
}

QString TCliCommand::helpText(const QCommandLineParser& parser) const
{
    // The parser names the program by its path; the command belongs after its name.
    QString text = parser.helpText();
    // Without an application instance there is no program path to look for, and the help text is
    // returned unchanged; only the first occurrence is replaced.
    const QString program = QCoreApplication::instance() ? QCoreApplication::arguments().value(0) : QString();
    const qsizetype at = program.isEmpty() ? -1 : text.indexOf(program);
    if (at >= 0)
        text.replace(at, program.size(), QStringLiteral("norvale-cli ") + FName);
    return text;
}

int TCliCommand::Run(TCliContext& context, const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(FDescription);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("显示这个命令的用法。"));
    parser.addOption(help);
    AddOptions(parser);
    QStringList words = arguments;
    const bool parsed = parse(parser, &words);
    // Help is checked before the parse result, so a "--help" that the parser recorded wins over
    // any usage error.
    if (parser.isSet(help)) {
        context.Out(helpText(parser));
        return ExitOk;
    }
    if (!parsed) {
        const TParseFailure failure = FailureOf(parser, words);
        return UsageError(context, failure.Kind == TParseFailure::MissingValue ? MissingValueText(failure.Argument)
                                                                                : UnknownArgumentText(failure.Argument));
    }
    // Only the first stray word is named in the message.
    if (!TakesArguments() && !parser.positionalArguments().isEmpty())
        return UsageError(context, UnknownArgumentText(parser.positionalArguments().constFirst()));
    return Execute(context, parser);
}

TCliCommand::TParseFailure TCliCommand::FailureOf(const QCommandLineParser& parser, const QStringList& arguments)
{
    TParseFailure failure;
    // Options end at "--".
    const QStringList words = arguments.mid(0, arguments.indexOf(QStringLiteral("--")));
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty()) {
        failure.Kind = TParseFailure::UnknownOption;
        const QString& name = unknown.constFirst();
        // This built form is kept when no written word matches; a one-letter name is taken as a
        // short option.
        failure.Argument = (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
        for (const QString& word : words) {
            const QString wordName = optionNameOf(word);
            const bool shortOptions = !word.startsWith(QLatin1String("--"));
            // A short option may sit inside a cluster: an unknown "x" is found in "-vx" (name
            // "vx"), so the message names "-vx" as written.
            if (isOptionWord(word) && (wordName == name || (shortOptions && wordName.contains(name)))) {
                failure.Argument = word;
                break;
            }
        }
        return failure;
    }
    // A switch given a value ("--sub-regions=1") holds no value of its own.
    for (const QString& word : words) {
        // A known option that was written with "=" but has no stored value is a switch that takes
        // none, for example "--replace=1".
        if (isOptionWord(word) && word.contains(QLatin1Char('=')) && parser.optionNames().contains(optionNameOf(word))
            && parser.values(optionNameOf(word)).isEmpty()) {
            failure.Kind = TParseFailure::UnexpectedValue;
            failure.Argument = word;
            return failure;
        }
    }
    // Otherwise the last argument is an option that wants a value.
    failure.Kind = TParseFailure::MissingValue;
    // When the list is empty, value(-1) gives an empty string.
    failure.Argument = arguments.value(arguments.size() - 1);
    return failure;
}

QString TCliCommand::UnknownArgumentText(const QString& argument) const
{
    return QStringLiteral("%1：未知的参数 %2").arg(FName, argument);
}

QString TCliCommand::MissingValueText(const QString& option) const
{
    return QStringLiteral("选项 %1 缺少值。").arg(option);
}

int TCliCommand::UsageError(TCliContext& context, const QString& message)
{
    context.Err(message + QLatin1Char('\n'));
    return ExitUsage;
}
