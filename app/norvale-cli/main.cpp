#include "admin/CliRunner.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("norvale-cli"));
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    TCliRunner runner;
    return runner.Run(arguments);
}
