#pragma once
#include "SMSBaseClass.h"

#include <QMap>

// The SMS gateway of the operator: request addresses below the configured base address
// (setting BaseAddress in section SETUP of "vexsms.ini", http or https), the shared
// account of t_parameter or a per-user one from the database routine p_GetSmsUser, and
// the records in smsinfo. Every number kind is accepted.
class TSMSClient : public TSMSBaseClass {
    Q_OBJECT
public:
    // `db`: the client's own connection; `accountKey`: the login name of the user.
    TSMSClient(QSqlDatabase db, const QString& accountKey, QObject* parent = nullptr);

    static QString PlaceholderName() { return QStringLiteral("*保存短信记录，请勿删除*"); }
    static QString DefaultBaseAddress() { return QStringLiteral("http://localhost:8088/"); }

    QString CurrentUser;
    QString RemoteIP;
    int PlaceholderId() const { return FPlaceholderId; }

    QString ClassName() const override { return QStringLiteral("TSMSClient"); }
    QUrl MakeSendURL(const QString& numbers, const QString& message) override;
    QUrl ReplyURL(const QDateTime& start, const QDateTime& end) override;
    QUrl ReportURL(const QDateTime& start, const QDateTime& end) override;
    QUrl ReportByIdURL(const QString& ids) override;
    void LoadAccount() override;
    QDateTime GetLastReportTime() override;
    void RecordSend(const QString& sender, const QString& number, const QString& outcome, const QString& message,
                    qint64 seqNo, int segments) override;
    void RecordReport(bool received, const QString& text, const TReportResult& report, const QString& detail) override;
    void RecordReply(const TReplyResult& reply) override;
    int BatchSize() override { return 50; }
    TSendResults DealSend(const QString& response, QString* error) override;

    // The entry of the SMS window and the command line: numbers and the customer
    // record ids (cm.id) they belong to, both as comma lists; a non-empty user code or
    // password replaces the stored one for this client.
    QString Send(const QString& userCode, const QString& password, const QString& recordIds, const QString& message,
                 const QString& numbers, const QString& remoteIp, const QString& currentUser, QString* error = nullptr);
    // The remaining balance as the gateway gives it, or "登录失败".
    QString GetSendCount(const QString& userCode = QString(), const QString& password = QString());
    // Fetches the replies since t_parameter.LastReplyTime and stores the new ones;
    // returns the raw response.
    QString GetReply();
    // Sets the shared account in t_parameter; the password is stored as its digest
    // (SmsAccount::StoredPassword), which is what the gateway receives.
    bool SaveAccount(const QString& host, const QString& userCode, const QString& password);

    // The customer of a record id: name, cm_id, cm_areaname; false when no cm row has it.
    struct TCustomer {
        QString Name;
        QString Code;
        QString Area;
    };
    bool FindCustomer(int id, const QString& number, TCustomer* customer);

private:
    QList<std::pair<QString, QString>> account(const QString& action) const;
    QVariant dateValue(const QDateTime& time) const;
    bool insert(const QString& table, const QStringList& columns, const QVariantList& values);
    void ensurePlaceholder();

    QString FAccountKey;
    QMap<QString, int> FNumberMap;
    int FPlaceholderId = 0;
};
