#include "TestCli.h"

#include "admin/CliRunner.h"

#include <QBuffer>

namespace TestDb {

TCliResult RunCli(const TConnectionParams& params, const QStringList& command, const QString& user,
                  const QString& password, const QByteArray& input)
{
    QByteArray inputData = input;
    QBuffer in(&inputData);
    QBuffer out;
    QBuffer err;
    in.open(QIODevice::ReadOnly);
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    TCliRunner runner;
    runner.SetStreams(&in, &out, &err);
    QStringList args = params.FileMode ? QStringList{QStringLiteral("--db"), params.File}
                                       : QStringList{QStringLiteral("--pg"), params.ConnInfo};
    args << QStringLiteral("--user") << user << QStringLiteral("--password") << password << command;
    TCliResult r;
    r.Code = runner.Run(args);
    r.Out = QString::fromUtf8(out.data());
    r.Err = QString::fromUtf8(err.data());
    return r;
}

}  // namespace TestDb
