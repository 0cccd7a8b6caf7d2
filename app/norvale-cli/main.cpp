/*
 * Starts the command-line tool. It builds a console application and installs Qt's own Chinese
 * translations when they are found. It then registers each command kind and hands the arguments
 * after the program name to the runner, whose result is the exit code.
 */
#include "CliAnalyzeCommand.h"
#include "CliCardCommand.h"
#include "CliCheckCommand.h"
#include "CliLayoutCommand.h"
#include "CliMailCommand.h"
#include "CliMemberScoreCommand.h"
#include "CliOrderCommand.h"
#include "CliPivotCommand.h"
#include "CliServerRolesCommand.h"
#include "CliSmsCommand.h"
#include "CliStockCommand.h"
#include "admin/CliRunner.h"
#include "mainwindow/CliRecordCommands.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("norvale-cli"));
    // The headings of a command's help ("norvale-cli sql --help") in Chinese.
    QTranslator translator;
    // When no translation file loads, none is installed and help keeps Qt's untranslated headings.
    if (translator.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&translator);
    QStringList arguments = QCoreApplication::arguments();
    // The program's own path is dropped, so the runner sees the command word first.
    arguments.removeFirst();
    RegisterRecordCommands();
    TCliSmsCommand::Register();
    TCliMailCommand::Register();
    TCliMemberScoreCommand::Register();
    TCliOrderCommand::Register();
    TCliStockCommand::Register();
    TCliCardCommand::Register();
    TCliPivotCommand::Register();
    TCliAnalyzeCommand::Register();
    TCliLayoutCommand::Register();
    TCliServerRolesCommand::Register();
    TCliCheckCommand::Register();
    TCliRunner runner;
    return runner.Run(arguments);
}
