/*
 * Checks how ConnectionInfo reads connection failures. Explain takes the connection params and the
 * error text and sorts them into a TFailure kind with a headline, advice and a detail. The rows
 * cover libpq messages in English and in a translated server language, plus the program's own
 * texts for a foreign, empty or unfinished database and a missing file. OpenFailure builds the
 * message for a failure met while opening, from an action text and a QSqlError, and openFailure
 * feeds that message back into Explain. Label and FullName render the params for display.
 */
#include "core/ConnectionInfo.h"

#include <QTest>

using ConnectionInfo::TFailure;
// Lets TFailure be a column type in QTest::addColumn and QFETCH.
Q_DECLARE_METATYPE(ConnectionInfo::TFailure)

// The failures of connecting told apart, from the texts libpq and the program give.
class TestConnectionInfo : public QObject {
    Q_OBJECT

    static QString server(const QString& libpq)
    {
        // The preamble ends with a full-width "）：", on which classify splits to recover the
        // driver's own text.
        return QStringLiteral("无法连接 PostgreSQL 服务器（PostgreSQL host=db dbname=crm user=clerk）：") + libpq;
    }

private Q_SLOTS:
    void classify_data()
    {
        QTest::addColumn<bool>("fileMode");
        QTest::addColumn<QString>("error");
        QTest::addColumn<TFailure>("kind");
        QTest::addColumn<QString>("headline");
        // A refused connection, an unknown host, a missing local socket and a timeout all share
        // one kind and one headline.
        const QString unreachable = QStringLiteral("无法连接数据库服务器");
        QTest::newRow("refused") << false
                                 << server(QStringLiteral("connection to server at \"db\" (10.0.0.5), port 5432 failed: "
                                                          "Connection refused\n\tIs the server running on that host?"))
                                 << TFailure::Unreachable << unreachable;
        QTest::newRow("unknown host") << false
                                      << server(QStringLiteral("could not translate host name \"dbx\" to address: "
                                                               "Name or service not known"))
                                      << TFailure::Unreachable << unreachable;
        QTest::newRow("no local server") << false
                                         << server(QStringLiteral("connection to server on socket \"/tmp/.s.PGSQL.5432\" "
                                                                  "failed: No such file or directory"))
                                         << TFailure::Unreachable << unreachable;
        QTest::newRow("timeout") << false << server(QStringLiteral("timeout expired")) << TFailure::Unreachable << unreachable;
        const QString missing = QStringLiteral("服务器上没有这个数据库");
        QTest::newRow("database missing")
            << false
            << server(QStringLiteral("connection to server at \"db\" (10.0.0.5), port 5432 failed: FATAL:  database "
                                     "\"crmm\" does not exist"))
            << TFailure::DatabaseMissing << missing;
        // The translated server message is recognised as the same kind as the English FATAL text.
        QTest::newRow("database missing, Chinese server")
            << false << server(QStringLiteral("致命错误:  数据库 \"crmm\" 不存在")) << TFailure::DatabaseMissing << missing;
        const QString password = QStringLiteral("密码不对，服务器拒绝登录");
        QTest::newRow("wrong password")
            << false
            << server(QStringLiteral("connection to server at \"db\" (10.0.0.5), port 5432 failed: FATAL:  password "
                                     "authentication failed for user \"clerk\""))
            << TFailure::WrongPassword << password;
        // A missing password and an unknown role are told as a wrong password too.
        QTest::newRow("no password") << false << server(QStringLiteral("fe_sendauth: no password supplied"))
                                     << TFailure::WrongPassword << password;
        QTest::newRow("unknown role") << false << server(QStringLiteral("FATAL:  role \"clerk\" does not exist"))
                                      << TFailure::WrongPassword << password;
        QTest::newRow("wrong password, Chinese server")
            << false << server(QStringLiteral("致命错误:  用户 \"clerk\" Password 认证失败")) << TFailure::WrongPassword
            << password;
        // These texts are the program's own, without the server() preamble, and are recognised in
        // both file and server mode.
        QTest::newRow("not ours") << false
                                  << QStringLiteral("这不是星岚数据库，未作任何修改：PostgreSQL host=db dbname=crm")
                                  << TFailure::NotNorvale << QStringLiteral("这不是星岚数据库");
        QTest::newRow("not ours, file") << true << QStringLiteral("这不是星岚数据库，未作任何修改：/data/x.db")
                                        << TFailure::NotNorvale << QStringLiteral("这不是星岚数据库");
        QTest::newRow("empty") << false << QStringLiteral("这个数据库是空的，还不是星岚数据库：PostgreSQL dbname=crm")
                               << TFailure::Empty << QStringLiteral("数据库是空的");
        QTest::newRow("unfinished") << false << QStringLiteral("数据库没有建立完整（建立时被中断，还没有任何用户）：x")
                                    << TFailure::Incomplete << QStringLiteral("数据库没有建立完整");
        QTest::newRow("file missing") << true << QStringLiteral("数据库文件不存在：/data/x.db") << TFailure::FileProblem
                                      << QStringLiteral("无法打开数据库");
        // A server text matching none of the patterns above falls to Other.
        QTest::newRow("other server failure") << false << server(QStringLiteral("SSL error: certificate verify failed"))
                                              << TFailure::Other << QStringLiteral("无法使用服务器上的数据库");
    }
    void classify()
    {
        QFETCH(bool, fileMode);
        QFETCH(QString, error);
        QFETCH(TFailure, kind);
        QFETCH(QString, headline);
        // The params only choose the mode; the path and connection string are the same for every
        // row.
        const TConnectionParams params = fileMode ? TConnectionParams::SQLite(QStringLiteral("/data/x.db"))
                                                  : TConnectionParams::Postgres(QStringLiteral("host=db dbname=crm user=clerk"));
        const ConnectionInfo::TExplained e = ConnectionInfo::Explain(params, error);
        QCOMPARE(e.Kind, kind);
        QCOMPARE(e.Headline, headline);
        // Every kind must carry some advice, though its wording is not pinned.
        QVERIFY(!e.Advice.isEmpty());
        // The driver's text stays whole in the detail, without the program's preamble.
        const QString driver = error.section(QStringLiteral("）："), 1);
        // Only server-side libpq failures lose the preamble. The "unfinished" row also contains
        // "）：" yet keeps its whole text as the detail, as do all file-mode rows.
        if (!fileMode && kind != TFailure::NotNorvale && kind != TFailure::Empty && kind != TFailure::Incomplete)
            QCOMPARE(e.Detail, driver.trimmed());
        else
            QCOMPARE(e.Detail, error);
    }

    // A failure of the connection itself while a database is opened says the server is
    // restarting or out of reach, never that the database is not ours; any other failure
    // keeps its own words, and an empty text is never put after a colon.
    void openFailure_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        // restart is the sentence a lost connection must begin with, detail introduces the
        // server's own words, and what is the action text passed to OpenFailure.
        const QString restart = QStringLiteral("数据库服务器正在重新启动或无法连接，请稍后再试。");
        const QString detail = QStringLiteral("\n\n数据库的原文：");
        const QString what = QStringLiteral("无法设置 standard_conforming_strings");
        // Each lost row expects the restart sentence, a blank line, a label and then the server's
        // text unchanged.
        auto lost = [&](const char* name, const char* code, const char* text) {
            QTest::newRow(name) << QString::fromLatin1(code) << QString::fromUtf8(text)
                                << restart + detail + QString::fromUtf8(text);
        };
        // Rows with a code show recognition by SQLSTATE (class 08 and 57P01 to 57P03); rows
        // without one rely on the text alone.
        lost("connection lost", "08006", "server closed the connection unexpectedly");
        lost("connection lost, no code", "", "server closed the connection unexpectedly\n\tThis probably means the server "
                                            "terminated abnormally");
        lost("no connection", "", "no connection to the server");
        lost("refused", "", "connection to server at \"db\" (10.0.0.5), port 5432 failed: Connection refused\n\tIs the "
                            "server running on that host and accepting TCP/IP connections?");
        lost("no local server", "", "connection to server on socket \"/tmp/.s.PGSQL.5432\" failed: No such file or "
                                    "directory\n\tIs the server running locally and accepting connections on that socket?");
        lost("timeout", "", "timeout expired");
        lost("class 08", "08001", "could not establish connection");
        lost("administrator shut down", "57P01", "terminating connection due to administrator command");
        lost("crash shutdown", "57P02", "terminating connection because of crash of another server process");
        lost("cannot connect now", "57P03", "FATAL:  the database system is not yet accepting connections");
        lost("starting up, text only", "", "FATAL:  the database system is starting up");
        lost("shutting down, text only", "", "FATAL:  the database system is shutting down");
        lost("in recovery, text only", "", "FATAL:  the database system is in recovery mode");
        lost("starting up, Chinese server", "", "致命错误:  数据库系统启动中");
        // Other SQLSTATEs are not connection failures, so the message is the action, a full-width
        // colon and the server text.
        QTest::newRow("wrong password") << "28P01" << "FATAL:  password authentication failed for user \"clerk\""
                                        << what + QStringLiteral("：FATAL:  password authentication failed for user \"clerk\"");
        QTest::newRow("database missing") << "3D000" << "FATAL:  database \"crmm\" does not exist"
                                          << what + QStringLiteral("：FATAL:  database \"crmm\" does not exist");
        QTest::newRow("statement cancelled") << "57014" << "canceling statement due to statement timeout"
                                             << what + QStringLiteral("：canceling statement due to statement timeout");
        QTest::newRow("no right") << "42501" << "permission denied for parameter standard_conforming_strings"
                                  << what + QStringLiteral("：permission denied for parameter standard_conforming_strings");
        // With no text, no colon is written, and a bracketed note ends the sentence instead.
        QTest::newRow("no text at all") << "" << "" << what + QStringLiteral("（数据库没有给出原因）。");
    }
    void openFailure()
    {
        QFETCH(QString, code);
        QFETCH(QString, text);
        QFETCH(QString, message);
        // Every row is a ConnectionError, so the error type alone cannot decide the result; the
        // code and the text do.
        const QSqlError error(text, QString(), QSqlError::ConnectionError, code);
        QCOMPARE(ConnectionInfo::OpenFailure(QSqlDatabase(), QStringLiteral("无法设置 standard_conforming_strings"), error),
                 message);
        // Whether a row counts as a restart is read from the expected message, so
        // IsConnectionFailure must agree with OpenFailure on every row.
        const bool restart = message.startsWith(ConnectionInfo::ServerUnavailableText);
        QCOMPARE(ConnectionInfo::IsConnectionFailure(code, text), restart);
        if (!restart)
            return;
        // The database chooser tells it as an unreachable server, the server's words as its detail.
        const TConnectionParams params = TConnectionParams::Postgres(QStringLiteral("host=db dbname=crm user=clerk"));
        // The finished message read back gives Unreachable, with the server text trimmed only at
        // its ends as the detail.
        const ConnectionInfo::TExplained e = ConnectionInfo::Explain(params, message);
        QCOMPARE(e.Kind, TFailure::Unreachable);
        QCOMPARE(e.Detail, text.trimmed());
    }

    void label_data()
    {
        QTest::addColumn<bool>("fileMode");
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("label");
        // File mode shows the file name without its directory.
        QTest::newRow("file") << true << "/home/a/shop.db" << "shop.db";
        // A port appears only when given, a host path starting with "/" is shown as the local
        // machine, and without a dbname the user name is used, as libpq does.
        QTest::newRow("server") << false << "host=crm.example dbname=shop user=clerk" << "服务器 crm.example/shop";
        QTest::newRow("other port") << false << "host=crm port=6543 dbname=shop" << "服务器 crm:6543/shop";
        QTest::newRow("local socket") << false << "host=/run/postgresql dbname=shop" << "服务器 本机/shop";
        QTest::newRow("database named after the user") << false << "user=clerk" << "服务器 本机/clerk";
    }
    void label()
    {
        QFETCH(bool, fileMode);
        QFETCH(QString, where);
        QFETCH(QString, label);
        const TConnectionParams params = fileMode ? TConnectionParams::SQLite(where) : TConnectionParams::Postgres(where);
        QCOMPARE(ConnectionInfo::Label(params), label);
        // For every row, the full name is required never to contain the word password.
        QVERIFY(!ConnectionInfo::FullName(params).contains(QStringLiteral("password")));
    }
};

QTEST_GUILESS_MAIN(TestConnectionInfo)
#include "tst_connectioninfo.moc"
