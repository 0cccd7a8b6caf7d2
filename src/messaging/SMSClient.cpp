/*
 * Binds the base SMS workflow to one HTTP gateway and to the customer tables. The URL builders put
 * the action and the account fields into SmsProtocol::Request addresses. LoadAccount takes the
 * account from the INI file, from SmsAccount and, on PostgreSQL, from the routine p_getsmsuser,
 * and the Record operations insert and update smsinfo rows. Send fills FNumberMap from parallel
 * number and record-id lists before handing off to SendSMS, and RecordSend uses that map to find
 * each number's customer. A placeholder cm row with an empty area and id stands in for numbers
 * without a known customer.
 */
#include "SMSClient.h"

#include "SmsAccount.h"
#include "SmsHttp.h"
#include "SmsRules.h"

#include "core/IniFile.h"
#include "core/TransactionGuard.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// The fixed fallback time used when t_parameter holds no report or reply time; the request window
// then starts at it.
QDateTime zeroTime()
{
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0));
}

}  // namespace

TSMSClient::TSMSClient(QSqlDatabase db, const QString& accountKey, QObject* parent)
    : TSMSBaseClass(db, parent), FAccountKey(accountKey)
{
    // Init runs here, where the overrides exist, so the virtual LoadAccount of this class is
    // called. AcceptSwitches is set after it and applies to Send and SendSMS.
    Init();
    AcceptSwitches = SmsRules::AcceptAll;
    ensurePlaceholder();
}

void TSMSClient::ensurePlaceholder()
{
    // The row is looked up before inserting, so repeated construction reuses one placeholder. If
    // the insert fails, the second lookup finds nothing and FPlaceholderId stays unchanged.
    QSqlQuery q(Connection());
    const QString find = QStringLiteral("select id from cm where cm_areaname='' and cm_id=''");
    if (q.exec(find) && q.next()) {
        FPlaceholderId = q.value(0).toInt();
        return;
    }
    insert(QStringLiteral("cm"), {QStringLiteral("cm_areaname"), QStringLiteral("cm_id"), QStringLiteral("cm_name")},
           {QString(QLatin1String("")), QString(QLatin1String("")), PlaceholderName()});
    if (q.exec(find) && q.next())
        FPlaceholderId = q.value(0).toInt();
}

QList<std::pair<QString, QString>> TSMSClient::account(const QString& action) const
{
    // Every gateway request starts with the action and the account; Password is the value
    // LoadAccount read or Send was given.
    return {{QStringLiteral("Action"), action}, {QStringLiteral("UserCode"), UserCode}, {QStringLiteral("Password"), Password}};
}

QUrl TSMSClient::MakeSendURL(const QString& numbers, const QString& message)
{
    auto items = account(QStringLiteral("send"));
    // The request also carries the user and the IP that Send stored, and the current time as now.
    items << std::pair{QStringLiteral("Mobiles"), numbers} << std::pair{QStringLiteral("Messages"), message}
          << std::pair{QStringLiteral("CurrentUser"), CurrentUser} << std::pair{QStringLiteral("RemoteIP"), RemoteIP}
          << std::pair{QStringLiteral("now"), SmsRules::GatewayTime(QDateTime::currentDateTime())};
    return SmsProtocol::Request(BaseAddress, SmsProtocol::GatewayPage, items);
}

QUrl TSMSClient::ReplyURL(const QDateTime& start, const QDateTime& end)
{
    auto items = account(QStringLiteral("reply"));
    items << std::pair{QStringLiteral("StartTime"), SmsRules::GatewayTime(start)}
          << std::pair{QStringLiteral("EndTime"), SmsRules::GatewayTime(end)};
    return SmsProtocol::Request(BaseAddress, SmsProtocol::GatewayPage, items);
}

QUrl TSMSClient::ReportURL(const QDateTime& start, const QDateTime& end)
{
    auto items = account(QStringLiteral("report"));
    items << std::pair{QStringLiteral("StartTime"), SmsRules::GatewayTime(start)}
          << std::pair{QStringLiteral("EndTime"), SmsRules::GatewayTime(end)};
    return SmsProtocol::Request(BaseAddress, SmsProtocol::GatewayPage, items);
}

QUrl TSMSClient::ReportByIdURL(const QString& ids)
{
    auto items = account(QStringLiteral("reportbyid"));
    items << std::pair{QStringLiteral("IDList"), ids};
    return SmsProtocol::Request(BaseAddress, SmsProtocol::GatewayPage, items);
}

void TSMSClient::LoadAccount()
{
    BaseAddress = Settings()->ReadString(QStringLiteral("SETUP"), QStringLiteral("BaseAddress"), DefaultBaseAddress()).trimmed();
    // A trailing slash is added so that page names can follow, so gw becomes gw/.
    if (!BaseAddress.endsWith(QLatin1Char('/')))
        BaseAddress += QLatin1Char('/');
    // The account is cleared first so that a value SmsAccount does not supply cannot carry over
    // from an earlier load.
    UserCode.clear();
    Password.clear();
    SmsAccount::Read(Connection(), &UserCode, &Password);
    // A per-user account from the database routine, where the database has one
    // (server mode; a file database has no routines).
    if (Connection().driverName() != QLatin1String("QPSQL"))
        return;
    QSqlQuery p(Connection());
    // The routine is looked up in pg_proc first, so a database without it quietly keeps the
    // SmsAccount values.
    if (!p.exec(QStringLiteral("select 1 from pg_proc where proname = 'p_getsmsuser'")) || !p.next())
        return;
    p.prepare(QStringLiteral("select * from p_getsmsuser(?)"));
    p.addBindValue(FAccountKey);
    // A returned row replaces both fields, even with empty values. No row and no error leaves the
    // SmsAccount values in place; an error is logged.
    if (p.exec() && p.next()) {
        UserCode = p.value(QStringLiteral("usercode")).toString();
        Password = p.value(QStringLiteral("password")).toString();
    } else if (p.lastError().isValid()) {
        WriteLog(QStringLiteral("Open: p_GetSmsUser ** ") + p.lastError().text());
    }
}

QDateTime TSMSClient::GetLastReportTime()
{
    QSqlQuery q(Connection());
    // The database value is formatted and parsed again by ParseTime, with the zero time as
    // fallback. A failed query, no row or a null value also gives the zero time.
    if (q.exec(QStringLiteral("select lastreporttime from t_parameter")) && q.next() && !q.value(0).isNull())
        return SmsRules::ParseTime(q.value(0).toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), zeroTime());
    return zeroTime();
}

TSendResults TSMSClient::DealSend(const QString& response, QString* error)
{
    SmsProtocol::SendSummary(response);  // the totals of the gateway are not used further
    return TSMSBaseClass::DealSend(response, error);
}

QVariant TSMSClient::dateValue(const QDateTime& time) const
{
    // SQLite gets the text form yyyy-MM-dd HH:mm:ss and other drivers the QDateTime itself; the
    // same form is used for inserts and for the equality lookup in RecordReply.
    if (Connection().driverName() == QLatin1String("QSQLITE"))
        return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return time;
}

bool TSMSClient::insert(const QString& table, const QStringList& columns, const QVariantList& values)
{
    // A count mismatch is logged and no statement runs.
    if (columns.size() != values.size()) {
        WriteLog(QStringLiteral("AddData: 字段长度不对应"));
        return false;
    }
    // Table and column names are joined into the statement text, and the values are bound to one ?
    // each.
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    QSqlQuery q(Connection());
    q.prepare(QStringLiteral("insert into ") + table + QStringLiteral(" (") + columns.join(QLatin1Char(',')) + QStringLiteral(") values (")
              + marks.join(QLatin1Char(',')) + QLatin1Char(')'));
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (q.exec())
        return true;
    // On failure each value is logged as text together with the driver error.
    QStringList texts;
    for (const QVariant& v : values)
        texts << v.toString();
    WriteLog(QStringLiteral("AddData: ") + columns.join(QLatin1Char(',')) + QStringLiteral("\r\n") + texts.join(QLatin1Char(','))
             + QStringLiteral("\r\n") + q.lastError().text());
    return false;
}

bool TSMSClient::FindCustomer(int id, const QString& number, TCustomer* customer)
{
    QSqlQuery q(Connection());
    q.prepare(QStringLiteral("select cm_name, cm_id, cm_areaname, cm_tel from cm where id=?"));
    q.addBindValue(id);
    if (!q.exec()) {
        WriteLog(QStringLiteral("Open: ") + q.lastQuery() + QStringLiteral(" ** ") + q.lastError().text());
        return false;
    }
    // An unknown id returns false and leaves *customer untouched.
    if (!q.next())
        return false;
    // Code and area always come from the row; the placeholder row ends with an empty name.
    customer->Code = q.value(1).toString();
    customer->Area = q.value(2).toString();
    customer->Name.clear();
    if (id == FPlaceholderId)
        return true;
    customer->Name = q.value(0).toString();
    // The customer's name is kept when no number is given or cm_tel contains the number. Otherwise
    // a family member whose phone or mobile contains the number supplies the name; when none
    // matches, the customer's name stays.
    if (number.isEmpty() || q.value(3).toString().contains(number))
        return true;
    QSqlQuery f(Connection());
    f.prepare(QStringLiteral("select fname from t_familymember where fcm_areaname=? and fcm_id=? and (ftel like ? or fmobile like ?)"));
    f.addBindValue(customer->Area);
    f.addBindValue(customer->Code);
    const QString pattern = QLatin1Char('%') + number + QLatin1Char('%');
    f.addBindValue(pattern);
    f.addBindValue(pattern);
    if (f.exec() && f.next())
        customer->Name = f.value(0).toString();
    return true;
}

void TSMSClient::RecordSend(const QString& sender, const QString& number, const QString& outcome, const QString& message,
                            qint64 seqNo, int segments)
{
    // Send keyed FNumberMap by the number without semicolons, so the same stripping is done here.
    // An unknown number, or an id without a cm row, falls back to the placeholder customer.
    QString mobile = number;
    mobile.remove(QLatin1Char(';'));
    const int id = FNumberMap.value(mobile, FPlaceholderId);
    TCustomer c;
    if (!FindCustomer(id, mobile, &c))
        FindCustomer(FPlaceholderId, mobile, &c);
    insert(QStringLiteral("smsinfo"),
           {QStringLiteral("fcm_id"), QStringLiteral("fcm_areaname"), QStringLiteral("smscontent"), QStringLiteral("smsback"),
            QStringLiteral("smstime"), QStringLiteral("smssender"), QStringLiteral("smsusername"), QStringLiteral("smstype"),
            QStringLiteral("smsresult"), QStringLiteral("smsmobile"), QStringLiteral("smsstate"), QStringLiteral("seqno"),
            QStringLiteral("sendcount"), QStringLiteral("baseid")},
           {c.Code, c.Area, message, QString(QLatin1String("")), dateValue(QDateTime::currentDateTime()), sender, c.Name,
            QStringLiteral("软件发送"), outcome, mobile, seqNo == 0 ? -1 : 0, seqNo, segments, id});
}

void TSMSClient::RecordReport(bool received, const QString& text, const TReportResult& report, const QString& detail)
{
    // received is not stored; the state written comes from the report.
    Q_UNUSED(received);
    QSqlQuery q(Connection());
    // All rows with this mobile and sequence number are collected first, so the select has
    // finished before the updates run on the same connection.
    q.prepare(QStringLiteral("select id, smsstate from smsinfo where smsmobile=? and seqno=?"));
    q.addBindValue(report.Mobile);
    q.addBindValue(report.SeqNo);
    if (!q.exec()) {
        WriteLog(QStringLiteral("Open: ") + q.lastQuery() + QStringLiteral(" ** ") + q.lastError().text());
        return;
    }
    QList<QPair<int, QVariant>> rows;
    while (q.next())
        rows << qMakePair(q.value(0).toInt(), q.value(1));
    for (const auto& [id, state] : rows) {
        // Written only over the state read: a report another workstation recorded
        // meanwhile is kept (each report is recorded once).
        QSqlQuery u(Connection());
        // A null old state needs "is null" because "= ?" never matches NULL. The bind for the old
        // state is added only in the other case, which keeps the number of placeholders right.
        u.prepare(QStringLiteral("update smsinfo set smsresult=?, smsstate=? where id=? and ")
                  + (state.isNull() ? QStringLiteral("smsstate is null") : QStringLiteral("smsstate=?")));
        u.addBindValue(text + QLatin1Char(':') + detail);
        // A status equal to the text null stores state 0; any other status stores the report's
        // state.
        u.addBindValue(report.Status == QLatin1String("null") ? 0 : report.State);
        u.addBindValue(id);
        if (!state.isNull())
            u.addBindValue(state.toInt());
        if (!u.exec())
            WriteLog(QStringLiteral("UpdateData: smsresult,smsstate\r\n") + text + QLatin1Char(':') + detail
                     + QStringLiteral("\r\n") + u.lastError().text());
        else if (u.numRowsAffected() < 1)
            WriteLog(QStringLiteral("UpdateData: smsresult,smsstate\r\n") + text + QLatin1Char(':') + detail
                     + QStringLiteral("\r\n") + QStringLiteral("短信状态已经被其他工作站更新，未重复记录。"));
    }
}

void TSMSClient::RecordReply(const TReplyResult& reply)
{
    QSqlQuery q(Connection());
    // A reply already stored with the same mobile, time and content is skipped, so an overlapping
    // fetch window does not duplicate rows.
    q.prepare(QStringLiteral("select id from smsinfo where smsmobile=? and smstime=? and smsback=? limit 1"));
    q.addBindValue(reply.Mobile);
    q.addBindValue(dateValue(reply.Time));
    q.addBindValue(reply.Content);
    if (q.exec() && q.next())
        return;
    QString area;
    QString code;
    QString name;
    QSqlQuery last(Connection());
    // The customer comes from the latest smsinfo row of that mobile with a non-empty area.
    // Otherwise it comes from the placeholder, and the name stays empty.
    last.prepare(QStringLiteral("select fcm_areaname, fcm_id, smsusername from smsinfo where smsmobile=? and fcm_areaname <> ''"
                                " order by smstime desc limit 1"));
    last.addBindValue(reply.Mobile);
    if (last.exec() && last.next()) {
        area = last.value(0).toString();
        code = last.value(1).toString();
        name = last.value(2).toString();
    } else {
        TCustomer c;
        FindCustomer(FPlaceholderId, reply.Mobile, &c);
        area = c.Area;
        code = c.Code;
    }
    insert(QStringLiteral("smsinfo"),
           {QStringLiteral("fcm_id"), QStringLiteral("fcm_areaname"), QStringLiteral("smscontent"), QStringLiteral("smsback"),
            QStringLiteral("smstime"), QStringLiteral("smssender"), QStringLiteral("smsusername"), QStringLiteral("smstype"),
            QStringLiteral("smsresult"), QStringLiteral("smsmobile")},
           {code, area, QString(QLatin1String("")), reply.Content, dateValue(reply.Time), QString(QLatin1String("")), name,
            QStringLiteral("用户回复"), QStringLiteral("回复成功"), reply.Mobile});
}

QString TSMSClient::Send(const QString& userCode, const QString& password, const QString& recordIds, const QString& message,
                         const QString& numbers, const QString& remoteIp, const QString& currentUser, QString* error)
{
    // Numbers and ids are paired by position: the extra entries of the longer list are dropped, a
    // repeated number keeps its first id, and numbers the accept rules refuse get no entry.
    // Example: numbers "138;,139" and ids "7,9" map 138 to 7 and 139 to 9.
    const QStringList numberList = numbers.split(QLatin1Char(','));
    const QStringList idList = recordIds.split(QLatin1Char(','));
    FNumberMap.clear();
    for (qsizetype i = 0; i < numberList.size() && i < idList.size(); ++i) {
        QString number = numberList.at(i).trimmed();
        number.remove(QLatin1Char(';'));
        if (SmsRules::Accepted(number, AcceptSwitches) && !FNumberMap.contains(number))
            FNumberMap.insert(number, idList.at(i).trimmed().toInt());
    }
    CurrentUser = currentUser;
    RemoteIP = remoteIp;
    // Empty arguments keep the account that LoadAccount loaded.
    if (!userCode.isEmpty())
        UserCode = userCode;
    if (!password.isEmpty())
        Password = password;
    // CurrentUser is also the sender, so an empty currentUser yields the login error from SendSMS.
    return SendSMS(CurrentUser, numbers, message, error);
}

QString TSMSClient::GetSendCount(const QString& userCode, const QString& password)
{
    const QString user = userCode.isEmpty() ? UserCode : userCode;
    const QString pass = password.isEmpty() ? Password : password;
    QCoreApplication::processEvents();
    const QUrl url = SmsProtocol::Request(BaseAddress, SmsProtocol::BalancePage,
                                          {{QStringLiteral("UserCode"), user},
                                           {QStringLiteral("Password"), pass},
                                           {QStringLiteral("now"), SmsRules::GatewayTime(QDateTime::currentDateTime())}});
    const QString response = Fetch(url).trimmed();
    bool number = false;
    // A response that parses as a number is the balance and is returned as is; anything else is
    // logged and reported as 登录失败.
    response.toDouble(&number);
    if (number)
        return response;
    // the log names the account, never any part of its password
    QString logged = response;
    if (pass.size() >= 4)
        logged.replace(pass, QStringLiteral("***"));
    WriteLog(QStringLiteral("GetSendCount:") + logged + QLatin1Char(':') + user);
    return QStringLiteral("登录失败");
}

QString TSMSClient::GetReply()
{
    ClearLists();
    // Unlike GetReplyResult, the window starts at lastreplytime from t_parameter, or at the zero
    // time when none is stored; this method only reads that time.
    QDateTime last = zeroTime();
    QSqlQuery q(Connection());
    if (q.exec(QStringLiteral("select lastreplytime from t_parameter")) && q.next() && !q.value(0).isNull())
        last = SmsRules::ParseTime(q.value(0).toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), zeroTime());
    const QString response = Fetch(ReplyURL(last, QDateTime::currentDateTime()));
    QString error;
    const TReplyResults results = SmsProtocol::DealReply(response, &error);
    // All replies are recorded in one transaction, and SentList again holds the numbers that
    // replied.
    TTransactionGuard guard(Connection());
    for (const TReplyResult& r : results) {
        FSentList << r.Mobile;
        RecordReply(r);
    }
    if (!guard.Commit())
        WriteLog(ClassName() + QStringLiteral(".GetReply: ") + guard.LastError());
    // The raw response is returned, not the parsed results.
    return response;
}

bool TSMSClient::SaveAccount(const QString& host, const QString& userCode, const QString& password)
{
    // The account members of this object are not changed here; they change only on the next
    // LoadAccount.
    return SmsAccount::Save(Connection(), host, userCode, password);
}
