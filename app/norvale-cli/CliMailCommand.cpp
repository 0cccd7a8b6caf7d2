/*
 * Implements the mail command. settings merges the given options into this machine's stored mail
 * settings and saves them once they pass validation. send checks the message options and gathers
 * recipients from --to or from a customer filter. It then loads the saved settings, hands a
 * TMailJob to TMailSender and reports notices, unsent batches and a summary. send refuses to run
 * until settings have been saved, so settings must be run first on a machine.
 */
#include "CliMailCommand.h"

#include "admin/CliContext.h"
#include "admin/CliRows.h"
#include "admin/CliRunner.h"
#include "core/DataSet.h"
#include "core/IniFile.h"
#include "core/Paths.h"
#include "core/QData.h"
#include "messaging/MailDraft.h"
#include "messaging/MailSender.h"

#include <QCommandLineParser>
#include <QFileInfo>

namespace {

const QString kTo = QStringLiteral("to");
const QString kSubject = QStringLiteral("subject");
const QString kText = QStringLiteral("text");
const QString kHtml = QStringLiteral("html");
const QString kAttach = QStringLiteral("attach");
const QString kField = QStringLiteral("field");
const QString kServer = QStringLiteral("server");
const QString kPort = QStringLiteral("port");
const QString kFrom = QStringLiteral("from");
const QString kLogin = QStringLiteral("login");
const QString kTls = QStringLiteral("tls");
const QString kSender = QStringLiteral("sender");
const QString kNotSend = QStringLiteral("not-send");
const QString kPasswordStdin = QStringLiteral("password-stdin");

// The recipient records (name|address|sex|cm_id|cm_areaname) of the customers a filter selects.
bool filteredRecipients(TCliContext& context, const QCommandLineParser& parser, QList<TMailRecipient>* recipients)
{
    const std::unique_ptr<TDataSet> found = TCliRows::ReadCustomers(context, parser, QStringLiteral("cm.cm_name, cm.cm_email, cm.cm_sex, cm.cm_id, cm.cm_areaname"));
    if (!found)
        return false;
    const TDataSet& list = *found;
    for (int row = 0; row < list.RecordCount(); ++row) {
        TMailRecipient r;
        r.Name = list.Value(row, 0).toString();
        r.Address = list.Value(row, 1).toString().trimmed();
        r.Sex = list.Value(row, 2).toString();
        r.CustomerId = list.Value(row, 3).toString();
        r.Region = list.Value(row, 4).toString();
        if (!r.Address.isEmpty())
            *recipients << r;
    }
    return true;
}

// Starts from the stored settings and overrides only the options that were set, so running
// settings with just --port keeps the server, account and password. Validation happens after all
// overrides, and nothing is saved unless every check passes.
int saveSettings(TCliContext& context, const QCommandLineParser& parser)
{
    TIniFile ini(Paths::IniFile());
    TMailSettings s = TMailSettings::Load(ini);
    if (parser.isSet(kServer))
        s.MailServer = parser.value(kServer).trimmed();
    if (parser.isSet(kPort))
        s.MailPort = parser.value(kPort).toInt();
    if (parser.isSet(kFrom))
        s.MailUser = parser.value(kFrom).trimmed();
    if (parser.isSet(kLogin))
        s.MailUserID = parser.value(kLogin).trimmed();
    if (parser.isSet(kTls)) {
        bool ok = false;
        const int tls = parser.value(kTls).toInt(&ok);
        // Only values from TlsWhenOffered to TlsPlainUnsafe are accepted. Text such as "x" fails
        // toInt and is refused the same way.
        if (!ok || tls < TMailSettings::TlsWhenOffered || tls > TMailSettings::TlsPlainUnsafe) {
            context.Err(QStringLiteral("--tls 只能是 0、1、2 或 3。\n"));
            return TCliCommand::ExitUsage;
        }
        s.MailTls = tls;
        if (tls == TMailSettings::TlsPlainUnsafe)
            context.Err(QStringLiteral("警告：服务器不支持加密时，密码将以明文发送。\n"));
    }
    if (parser.isSet(kSender))
        s.MailSender = parser.value(kSender);
    if (parser.isSet(kNotSend))
        s.NotSend = parser.values(kNotSend);
    if (parser.isSet(kPasswordStdin)) {
        // The password is one line of input, with trailing CR and LF removed, so "abc\r\n" becomes
        // "abc". Without an input stream the password is set empty.
        QByteArray line = context.In() ? context.In()->readLine() : QByteArray();
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        s.MailPass = QString::fromUtf8(line);
    }
    if (const QString problem = TMailDraft::SettingsProblem(s); !problem.isEmpty()) {
        context.Err(problem + QLatin1Char('\n'));
        return TCliCommand::ExitUsage;
    }
    if (s.MailPort <= 0 || s.MailPort > 65535) {
        context.Err(QStringLiteral("端口应为 1 到 65535。\n"));
        return TCliCommand::ExitUsage;
    }
    QString notice;
    if (!s.Save(ini, &notice)) {
        context.Err(QStringLiteral("设置保存失败。\n"));
        return TCliCommand::ExitFailed;
    }
    if (!notice.isEmpty())
        context.Err(notice + QLatin1Char('\n'));
    context.Out(QStringLiteral("设置保存成功。\n"));
    return TCliCommand::ExitOk;
}

}  // namespace

TCliMailCommand::TCliMailCommand()
    : TCliCommand(QStringLiteral("mail"),
                  QStringLiteral("电子邮件：保存本机的邮件设置；向地址或筛选出的客户发送文本或 HTML 邮件（含图片和附件），记入联系记录。"))
{
}

void TCliMailCommand::Register()
{
    TCliRunner::AddCommand([] { return std::make_unique<TCliMailCommand>(); });
}

QString TCliMailCommand::Synopsis() const
{
    return QStringLiteral(
        "mail settings [--server 服务器] [--port 端口] [--tls 0-3] [--from 邮箱] [--login 登录帐号] [--sender 落款]\n"
        "       [--not-send 地址…] [--password-stdin]\n"
        "  mail send --subject 主题 (--text 内容 | --html 网页文件) [--attach 文件…]\n"
        "       (--to 地址… | [--table 表] [--region 地区编码] [--sub-regions] --field 字段 [--op 比较] [--value 值]…)");
}

void TCliMailCommand::AddOptions(QCommandLineParser& parser) const
{
    parser.addPositionalArgument(QStringLiteral("操作"), QStringLiteral("settings 或 send"));
    parser.addOption({kTo, QStringLiteral("收件人地址（可多次给出）"), QStringLiteral("地址")});
    parser.addOption({kSubject, QStringLiteral("主题"), QStringLiteral("主题")});
    parser.addOption({kText, QStringLiteral("文本邮件的内容"), QStringLiteral("内容")});
    parser.addOption({kHtml, QStringLiteral("HTML 网页文件，其中的图片一并发送"), QStringLiteral("文件")});
    parser.addOption({kAttach, QStringLiteral("附件（可多次给出）"), QStringLiteral("文件")});
    TCliRows::AddCustomerOptions(parser);
    parser.addOption({kServer, QStringLiteral("邮件服务器"), QStringLiteral("服务器")});
    parser.addOption({kPort, QStringLiteral("SMTP 端口（缺省 25）"), QStringLiteral("端口")});
    parser.addOption({kFrom, QStringLiteral("邮箱帐号（发件人地址）"), QStringLiteral("邮箱")});
    parser.addOption({kLogin, QStringLiteral("登录帐号；缺省为邮箱帐号 @ 之前的部分"), QStringLiteral("登录帐号")});
    parser.addOption({kTls,
                      QStringLiteral("加密：0 服务器支持时加密（有密码时必须加密），1 必须加密(STARTTLS)，"
                                     "2 SSL/TLS，3 明文登录（不安全）"),
                      QStringLiteral("0-3")});
    parser.addOption({kSender, QStringLiteral("落款"), QStringLiteral("落款")});
    parser.addOption({kNotSend, QStringLiteral("不向该地址发送（可多次给出）"), QStringLiteral("地址")});
    parser.addOption({kPasswordStdin, QStringLiteral("从标准输入读邮箱密码（一行）")});
}

int TCliMailCommand::Execute(TCliContext& context, const QCommandLineParser& parser)
{
    const QStringList words = parser.positionalArguments();
    const QString action = words.value(0);
    // Exactly one positional word is allowed; extra words are refused even after a valid action.
    if (words.size() != 1 || (action != QLatin1String("settings") && action != QLatin1String("send")))
        return UsageError(context, QStringLiteral("请给出 settings 或 send 之一。"));
    if (action == QLatin1String("settings"))
        return saveSettings(context, parser);

    if (parser.value(kSubject).isEmpty())
        return UsageError(context, QStringLiteral("请用 --subject 给出主题。"));
    // Both or neither of --text and --html makes the two sides equal, which is refused: exactly
    // one must be set.
    if (parser.isSet(kText) == parser.isSet(kHtml))
        return UsageError(context, QStringLiteral("请用 --text 给出内容，或用 --html 给出网页文件（二者选一）。"));
    if (parser.isSet(kHtml) && !QFileInfo(parser.value(kHtml)).isFile())
        return UsageError(context, QStringLiteral("文件 ") + parser.value(kHtml) + QStringLiteral(" 不存在。"));
    QList<TMailRecipient> recipients;
    for (const QString& a : parser.values(kTo))
        recipients << TMailRecipient::FromRecord(a);
    // This refuses both neither --to nor --field and both together. With --to and no --field the
    // two sides are false and true, so the command goes on.
    if (recipients.isEmpty() == !parser.isSet(kField))
        return UsageError(context, QStringLiteral("请用 --to 给出地址，或用 --field 筛选客户（二者选一）。"));
    // The --to path logs in with Login(false) here, since the sender and its follow-up records use
    // context.Data().
    if (parser.isSet(kField)) {
        if (!filteredRecipients(context, parser, &recipients))
            return ExitFailed;
    } else if (const int login = context.Login(false); login != ExitOk) {
        return login;
    }
    const TMailSettings settings = TMailSettings::Load(TIniFile(Paths::IniFile()));
    if (settings.MailServer.isEmpty() || settings.MailUser.isEmpty()) {
        context.Err(QStringLiteral("没有邮件设置：请先运行 mail settings。\n"));
        return ExitFailed;
    }
    // An empty recipient list, possible when the filter finds no addresses, is reported as done
    // rather than as an error, and only after the settings check.
    if (recipients.isEmpty()) {
        context.Out(QStringLiteral("没有收件人。\n"));
        return ExitOk;
    }
    TMailSender sender(context.Data()->adocMain(), settings);
    // The percentage uses integer division, so 3 of 8 messages gives 37.
    sender.OnProgress = [&context](int done, int total) { context.Progress(QStringLiteral("发送"), done * 100 / total); };
    TMailJob job;
    job.Subject = parser.value(kSubject);
    job.Text = parser.value(kText);
    job.HtmlFile = parser.value(kHtml);
    job.Attachments = parser.values(kAttach);
    job.Recipients = recipients;
    const TMailOutcome outcome = sender.Send(job);
    for (const QString& notice : outcome.Notices)
        context.Err(notice + QLatin1Char('\n'));
    // Why a message did not go (the server's word, or a login that would go in clear).
    for (const TMailBatch& batch : outcome.Batches)
        if (!batch.Sent && !batch.Cancelled)
            context.Err(batch.Text() + QLatin1Char('\n'));
    context.Out(outcome.Summary() + QLatin1Char('\n'));
    if (!outcome.Failed.isEmpty())
        context.Out(QStringLiteral("未能发送邮件的地址：\n") + outcome.Failed.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    // The command fails only when nothing went out while outcome.Working is above zero. Partial
    // delivery, or no sending at all with Working at zero, ends with ExitOk.
    return outcome.Sent == 0 && outcome.Working > 0 ? ExitFailed : ExitOk;
}
