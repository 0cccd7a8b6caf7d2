#include "TestCli.h"

#include "admin/CliRunner.h"

#include <QBuffer>
#include <QTemporaryFile>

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
    // The password as a script should give it: in a file only its owner reads
    // (QTemporaryFile makes it 0600), not on the command line.
    QTemporaryFile passwordFile;
    if (!passwordFile.open() || passwordFile.write(password.toUtf8() + '\n') < 0 || !passwordFile.flush())
        return TCliResult{-1, QString(), QStringLiteral("cannot write the password file")};
    args << QStringLiteral("--user") << user << QStringLiteral("--password-file") << passwordFile.fileName() << command;
    TCliResult r;
    r.Code = runner.Run(args);
    r.Out = QString::fromUtf8(out.data());
    r.Err = QString::fromUtf8(err.data());
    return r;
}

}  // namespace TestDb
