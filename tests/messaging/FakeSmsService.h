#pragma once
#include "FakeGateway.h"

#include "core/IniFile.h"
#include "messaging/SMSBaseClass.h"

#include <QDateTime>
#include <QStringList>
#include <QUrlQuery>

// A whole SMS service on the fake gateway: the account "gw" with the password digest
// `Password` has a balance of 1000; a send accepts every number except those ending
// in 9 (answered "号码无效") and hands out sequence numbers; reports say the first
// number accepted was received, the second is in transit and any later one failed
// (MK:0001); the first number accepted replies "好的".
class TFakeSmsService {
public:
    // Points the settings file of the SMS client at the gateway.
    static bool UseGateway(const TFakeGateway& gateway)
    {
        TIniFile ini(TSMSBaseClass::SettingsFile());
        return ini.WriteString("SETUP", "BaseAddress", gateway.Base()) && ini.WriteInteger("SETUP", "TimeoutSeconds", 5);
    }

    explicit TFakeSmsService(TFakeGateway* gateway, const QString& password) : Password(password), FGateway(gateway)
    {
        gateway->SetHandler([this](const QUrl& url) { return answer(url); });
    }
    ~TFakeSmsService() { FGateway->SetHandler({}); }
    QString Password;
    QList<std::pair<qint64, QString>> Accepted;  // sequence number, mobile
    QStringList Messages;                          // the texts sent, decoded

private:
    static QByteArray time(int second)
    {
        return QDateTime::currentDateTime().addSecs(second - 60).toString("yyyyMMddHHmmss").toUtf8();
    }
    TFakeGateway::TAnswer answer(const QUrl& url)
    {
        const QUrlQuery q(url);
        const auto item = [&q](const char* name) { return q.queryItemValue(QLatin1String(name), QUrl::FullyDecoded); };
        const QString action = item("Action");
        if (item("UserCode") != QLatin1String("gw") || item("Password") != Password)
            return {200, "登录失败"};
        if (url.path().endsWith("getusersendcount.asp"))
            return {200, "1000"};
        QByteArray body = "100";
        if (action == QLatin1String("send")) {
            Messages << item("Messages");
            for (const QString& m : item("Mobiles").split(',')) {
                if (m.endsWith('9')) {
                    body += "\r\n号码无效," + m.toUtf8();
                    continue;
                }
                Accepted << std::pair{qint64(7001 + Accepted.size()), m};
                body += "\r\n" + QByteArray::number(Accepted.last().first) + "," + m.toUtf8();
            }
        } else if (action == QLatin1String("report")) {
            for (qsizetype i = 0; i < Accepted.size(); ++i) {
                const QByteArray state = i == 0 ? "2,DELIVRD" : (i == 1 ? "1,null" : "3,MK:0001");
                body += "\r\n" + QByteArray::number(Accepted[i].first) + ",0," + Accepted[i].second.toUtf8() + ","
                        + state + "," + time(int(i));
            }
        } else if (action == QLatin1String("reply") && !Accepted.isEmpty()) {
            body += "\r\n0," + Accepted.first().second.toUtf8() + "," + time(30) + ",好的";
        }
        return {200, body};
    }
    TFakeGateway* FGateway;
};
