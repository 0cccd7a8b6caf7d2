/*
 * Turns connection parameters and error texts into what the user is told: a short label, a failure
 * kind found by matching known phrases, and a headline, advice and detail for each kind. The
 * driver's words may sit behind DatabaseErrorText::Marker or after the full-width colon of the
 * connect message, and driverText strips both before matching, so the program's own wording cannot
 * match a phrase. ServerUnavailable and OpenFailure build texts that start with
 * ServerUnavailableText, and Classify recognises those by that prefix.
 */
#include "ConnectionInfo.h"

#include "DatabaseErrorText.h"

#include <QFileInfo>

namespace ConnectionInfo {

namespace {

QString connInfoValue(const TConnectionParams& params, const char* key)
{
    // Returns the value of the first entry whose key matches exactly, case included, or an empty
    // string when there is none.
    for (const auto& kv : ParseConnInfo(params.ConnInfo))
        if (kv.first == QLatin1String(key))
            return kv.second;
    return QString();
}

bool containsAny(const QString& text, std::initializer_list<const char*> parts)
{
    for (const char* part : parts)
        if (text.contains(QString::fromUtf8(part), Qt::CaseInsensitive))
            return true;
    return false;
}

QString databaseName(const TConnectionParams& params)
{
    const QString name = connInfoValue(params, "dbname");
    // With no dbname the user name stands in, so user=shop without a dbname gives shop; with
    // neither, the name is empty.
    return name.isEmpty() ? connInfoValue(params, "user") : name;
}

// "无法连接 PostgreSQL 服务器（…）：<driver text>" or a message with the driver's text
// behind DatabaseErrorText::Marker: the driver's text alone.
QString driverText(const QString& error)
{
    QString message;
    QString detail;
    // A text split at the Marker gives its detail. Otherwise the part after the first "）：" is
    // taken, skipping both full-width characters, so "无法连接 PostgreSQL 服务器（x）：FATAL …" gives "FATAL
    // …". A text with no cut, or a cut at position 0, is kept whole.
    if (DatabaseErrorText::Split(error, &message, &detail))
        return detail.trimmed();
    const QString text = error.trimmed();
    const int cut = text.indexOf(QStringLiteral("）："));
    return cut > 0 ? text.mid(cut + 2).trimmed() : text;
}

}  // namespace

QString Label(const TConnectionParams& params)
{
    if (params.FileMode)
        return QFileInfo(params.File).fileName();
    QString host = connInfoValue(params, "host");
    // A host that starts with "/" names a socket directory and is shown as the local machine. Port
    // 5432 is left out, so host=db port=5433 dbname=shop gives "服务器 db:5433/shop".
    if (host.isEmpty() || host.startsWith(QLatin1Char('/')))
        host = QStringLiteral("本机");
    const QString port = connInfoValue(params, "port");
    if (!port.isEmpty() && port != QLatin1String("5432"))
        host += QLatin1Char(':') + port;
    const QString name = databaseName(params);
    return QStringLiteral("服务器 ") + host + QLatin1Char('/') + (name.isEmpty() ? QStringLiteral("（默认数据库）") : name);
}

QString FullName(const TConnectionParams& params)
{
    return params.FileMode ? params.File : params.Describe();
}

TFailure Classify(const TConnectionParams& params, const QString& text)
{
    // The program's own texts first: they hold the driver's words only as a quotation.
    if (text.contains(QStringLiteral("这不是星岚数据库")))
        return TFailure::NotNorvale;
    if (text.contains(QStringLiteral("这个数据库是空的")))
        return TFailure::Empty;
    if (text.contains(QStringLiteral("数据库没有建立完整")))
        return TFailure::Incomplete;
    // In file mode every other text is a file problem, so the server phrases below are matched
    // only for a server connection.
    if (params.FileMode)
        return TFailure::FileProblem;
    // Checked before driverText, which would cut the text down to the detail behind the Marker and
    // lose this prefix.
    if (text.startsWith(ServerUnavailableText))
        return TFailure::Unreachable;
    const QString error = driverText(text);
    // libpq (English, and the server's messages in Chinese where its lc_messages is).
    if ((error.contains(QLatin1String("database \"")) && error.contains(QLatin1String("does not exist")))
        || (error.contains(QStringLiteral("数据库")) && error.contains(QStringLiteral("不存在"))))
        return TFailure::DatabaseMissing;
    if (containsAny(error, {"password authentication failed", "no password supplied", "authentication failed",
                            "pg_hba.conf", "认证失败", "没有提供口令", "没有提供密码"})
        || (containsAny(error, {"role \""}) && error.contains(QLatin1String("does not exist")))
        || (error.contains(QStringLiteral("角色")) && error.contains(QStringLiteral("不存在"))))
        return TFailure::WrongPassword;
    // Network phrases come after the login ones, so a text that mentions both a refused login and
    // a connection counts as a login failure.
    if (containsAny(error, {"could not connect", "connection refused", "could not translate host name",
                            "timeout expired", "is the server running", "no route to host", "network is unreachable",
                            "server closed the connection", "name or service not known", "no such file or directory", "connection timed out",
                            "could not send", "could not receive", "无法连接", "拒绝连接", "超时"}))
        return TFailure::Unreachable;
    return TFailure::Other;
}

TExplained Explain(const TConnectionParams& params, const QString& error)
{
    TExplained e;
    e.Kind = Classify(params, error);
    // The driver's text is the detail; the program's own texts are kept whole.
    const bool own = params.FileMode || e.Kind == TFailure::NotNorvale || e.Kind == TFailure::Empty
        || e.Kind == TFailure::Incomplete;
    e.Detail = own ? error.trimmed() : driverText(error);
    const QString name = databaseName(params);
    const QString user = connInfoValue(params, "user");
    switch (e.Kind) {
    case TFailure::FileProblem:
        e.Headline = QStringLiteral("无法打开数据库");
        e.Advice = QStringLiteral("请选择一个星岚数据库文件，或者新建一个数据库。");
        break;
    case TFailure::Unreachable:
        e.Headline = QStringLiteral("无法连接数据库服务器");
        e.Advice = QStringLiteral("服务器没有应答。请检查服务器名、端口和网络，以及服务器上的 PostgreSQL 是否在运行，然后重试。");
        break;
    case TFailure::DatabaseMissing:
        e.Headline = QStringLiteral("服务器上没有这个数据库");
        e.Advice = QStringLiteral("服务器上没有名为“%1”的数据库。请检查设置文件中的数据库名（[Database] Database=），"
                                  "或者请管理员建立这个数据库。")
                       .arg(name);
        break;
    case TFailure::WrongPassword:
        e.Headline = QStringLiteral("密码不对，服务器拒绝登录");
        // When the conninfo names no user, the advice speaks of the current user instead of a
        // named role.
        e.Advice = QStringLiteral("服务器拒绝了%1的登录：密码不对，或者服务器上没有这个用户。"
                                  "请在下面输入密码后重试（只在本次运行中使用；也可写在 ~/.pgpass 或环境变量 PGPASSWORD 中）。")
                       .arg(user.isEmpty() ? QStringLiteral("本用户") : QStringLiteral("用户“%1”").arg(user));
        break;
    case TFailure::NotNorvale:
        e.Headline = QStringLiteral("这不是星岚数据库");
        e.Advice = QStringLiteral("这个数据库里有其他程序的数据表，没有作任何修改。请检查数据库名，或者改用别的数据库。");
        break;
    case TFailure::Empty:
        e.Headline = QStringLiteral("数据库是空的");
        e.Advice = QStringLiteral("这个数据库里还没有星岚的数据表。如果数据库名写错了，请改正设置文件中的数据库名；"
                                  "否则请在其中建立星岚数据库（norvale-cli init）。");
        break;
    case TFailure::Incomplete:
        e.Headline = QStringLiteral("数据库没有建立完整");
        e.Advice = QStringLiteral("建立数据库时被中断，还没有任何用户。请再运行一次 norvale-cli init 完成它。");
        break;
    case TFailure::Other:
        e.Headline = QStringLiteral("无法使用服务器上的数据库");
        e.Advice = QStringLiteral("请把下面的详细信息告诉管理员，或者改用一个数据库文件。");
        break;
    }
    return e;
}

bool IsConnectionFailure(const QString& code, const QString& text)
{
    const QString state = code.trimmed();
    // SQLSTATE class 08 is a connection exception, and 57P01 to 57P03 are administrator shutdown,
    // crash shutdown and cannot-connect-now. The code is trimmed before it is compared.
    if (state.startsWith(QLatin1String("08")) || state == QLatin1String("57P01") || state == QLatin1String("57P02")
        || state == QLatin1String("57P03"))
        return true;
    // libpq's own texts carry no code, and a server that is starting up or shutting
    // down refuses the login with a text only.
    return containsAny(text, {"could not connect", "connection refused", "timeout expired",
                              "is the server running", "no route to host", "network is unreachable",
                              "server closed the connection", "no connection to the server", "connection not open",
                              "connection timed out", "connection reset", "broken pipe", "could not send",
                              "could not receive", "could not translate host name", "name or service not known",
                              "the database system is", "terminating connection due to administrator command",
                              "无法连接", "拒绝连接", "连接超时", "数据库系统"});
}

QString ServerUnavailable(const QString& driverText)
{
    const QString detail = driverText.trimmed();
    // An empty driver text gives the bare sentence. Otherwise the Marker lets
    // DatabaseErrorText::Split, and driverText through it, recover the detail later.
    return detail.isEmpty() ? ServerUnavailableText : ServerUnavailableText + DatabaseErrorText::Marker + detail;
}

QString OpenFailure(const QSqlDatabase& db, const QString& what, const QSqlError& error)
{
    const QString text = error.text().trimmed();
    // ConnectionLost is consulted as well, so an error whose text holds no known phrase still
    // counts as a lost connection when the connection is found down.
    if (IsConnectionFailure(error.nativeErrorCode(), text) || ConnectionLost(db))
        return ServerUnavailable(text);
    if (text.isEmpty())
        return what + QStringLiteral("（数据库没有给出原因）。");
    return what + QStringLiteral("：") + text;
}

}  // namespace ConnectionInfo
