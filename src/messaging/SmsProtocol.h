#pragma once
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

// The gateway's requests and the response texts the client understands.
struct TSendResult {
    QString Mobile;
    qint64 SeqNo = 0;  // 0: none
    QString Text;
};
struct TReplyResult {
    QString First;  // first column of the line, not used further
    QString Mobile;
    QDateTime Time;
    QString Content;
};
struct TReportResult {
    qint64 SeqNo = 0;
    qint64 Second = 0;  // not used further
    QString Mobile;
    int State = 0;
    QString Status;
    QDateTime Time;
};
using TSendResults = QList<TSendResult>;
using TReplyResults = QList<TReplyResult>;
using TReportResults = QList<TReportResult>;

namespace SmsProtocol {

// The gateway's pages below the base address.
inline const QString GatewayPage = QStringLiteral("sms/SmsGateway/smsserver.asp");
inline const QString BalancePage = QStringLiteral("sms/SmsGateway/getusersendcount.asp");

// A request: base address + page + "?" + the items in order, every name and value
// percent-encoded (UTF-8), so "&", "#", "%", "+" and Chinese text arrive as written.
QUrl Request(const QString& base, const QString& page, const QList<std::pair<QString, QString>>& items);
// The same request for the log: the value of Password is written "***".
QString LogText(const QUrl& request);

// The lines of a response (CR LF, LF or CR).
QStringList Lines(const QString& response);

// A send response. `error` receives the refusal of the whole request (an error page
// without its markup, or the text of an error code from its fourth character on).
TSendResults DealSend(const QString& response, QString* error);
// The numbers behind the summary lines "#已经发送:", "#发送失败:" and "#重复未发送:".
struct TSendSummary {
    int Sent = 0;
    int Failed = 0;
    int Duplicate = 0;
};
TSendSummary SendSummary(const QString& response);
TReportResults DealReport(const QString& response, QString* error, const QDateTime& now = QDateTime::currentDateTime());
TReplyResults DealReply(const QString& response, QString* error, const QDateTime& now = QDateTime::currentDateTime());

// The results lined up with the numbers of a batch: a result without a mobile takes the
// number at its position; missing results repeat the last one for their own numbers.
void LineUp(TSendResults* results, const QStringList& numbers);

}  // namespace SmsProtocol
