/*
 * Shows a modal error dialog. The message appears at the top; a hidden detail area holds the
 * program path, the version, the error and any description; and a button opens a mail message to
 * the support address. The address comes from the SupportEmail option when the database is
 * connected, and without one the send button stays disabled. Mail is opened through a function
 * kept in urlOpener, which all dialogs share, so SetUrlOpener changes what every later send does.
 */
#include "Form_Error.h"

#include "Log.h"
#include "QData.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

std::function<bool(const QUrl&)>& urlOpener()
{
    // As a function-local static, the default is built on first use, and a replacement set by
    // SetUrlOpener lasts until it is replaced again.
    static std::function<bool(const QUrl&)> opener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return opener;
}

// Texts come with CR LF (or CR) line breaks; the text areas break on LF.
QString shownText(QString text)
{
    // CR LF is replaced before a lone CR, so each break becomes exactly one LF.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

constexpr int kDetailHeight = 140;

}  // namespace

TForm_Error::TForm_Error(const QString& text, const QString& detail, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("Form_Error"));
    setWindowTitle(QStringLiteral("错误"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(true);

    FDetailLines << QStringLiteral("程序: ") + QCoreApplication::applicationFilePath()
                 << QStringLiteral("版本: ") + Log::ProgramVersion() << QStringLiteral("错误: ") + text;
    if (!detail.isEmpty())
        FDetailLines << QStringLiteral("描述: ") + detail;

    FIcon = new QLabel(this);
    FIcon->setObjectName(QStringLiteral("Image_Icon"));
    FIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(32, 32));
    FIcon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    FMemoText = new QPlainTextEdit(this);
    FMemoText->setObjectName(QStringLiteral("Memo_Text"));
    FMemoText->setReadOnly(true);
    FMemoText->setFrameShape(QFrame::NoFrame);
    // The CR joining text and detail becomes a line break through shownText; trimmed drops it
    // again when the detail is empty.
    FMemoText->setPlainText(shownText(text + QLatin1Char('\r') + detail).trimmed());
    FMemoText->setFixedSize(330, 72);
    QPalette p = FMemoText->palette();
    // Giving the memo the window's background makes it read like a label rather than an edit box.
    p.setColor(QPalette::Base, palette().color(QPalette::Window));
    FMemoText->setPalette(p);

    FButtonOK = new QPushButton(QStringLiteral("确定"), this);
    FButtonOK->setObjectName(QStringLiteral("Button_OK"));
    FButtonOK->setDefault(true);
    FButtonDetail = new QPushButton(QStringLiteral("详细信息"), this);
    FButtonDetail->setObjectName(QStringLiteral("Button_Detail"));
    FButtonDetail->setAutoDefault(false);
    FButtonSend = new QPushButton(QStringLiteral("发送错误报告"), this);
    FButtonSend->setObjectName(QStringLiteral("Button_Send"));
    FButtonSend->setAutoDefault(false);

    FMemoDetail = new QPlainTextEdit(this);
    FMemoDetail->setObjectName(QStringLiteral("Memo_Detail"));
    FMemoDetail->setReadOnly(true);
    FMemoDetail->setPlainText(shownText(FDetailLines.join(QLatin1Char('\n'))));
    FMemoDetail->setFixedHeight(kDetailHeight);
    FMemoDetail->hide();

    auto* top = new QHBoxLayout;
    top->addWidget(FIcon, 0, Qt::AlignTop);
    top->addWidget(FMemoText, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(FButtonOK);
    buttons->addWidget(FButtonDetail);
    buttons->addWidget(FButtonSend);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    layout->addWidget(FMemoDetail);
    // The window is as large as its contents: showing the detail area grows it by the
    // area's height, hiding it shrinks it again; the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(FButtonOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(FButtonDetail, &QPushButton::clicked, this, &TForm_Error::Button_DetailClick);
    connect(FButtonSend, &QPushButton::clicked, this, &TForm_Error::Button_SendClick);

    QString address;
    // With no instance or no connection the address stays empty, so sending is disabled.
    if (TQData* data = TQData::Instance(); data && data->Connected())
        address = data->Option(SupportEmailOption()).trimmed();
    SetSupportAddress(address);
}

TForm_Error::~TForm_Error() = default;

QString TForm_Error::SupportEmailOption()
{
    return QStringLiteral("SupportEmail");
}

void TForm_Error::SetSupportAddress(const QString& address)
{
    FSupportAddress = address;
    FButtonSend->setEnabled(!address.isEmpty());
}

bool TForm_Error::DetailVisible() const
{
    return !FMemoDetail->isHidden();
}

QUrl TForm_Error::MailUrl() const
{
    // The address keeps its "@" unescaped. The subject and every detail line are percent-encoded,
    // and each line is followed by an encoded CR LF.
    QByteArray url = "mailto:" + QUrl::toPercentEncoding(FSupportAddress, "@") + "?subject="
        + QUrl::toPercentEncoding(QStringLiteral("软件错误报告")) + "&body=";
    for (const QString& line : FDetailLines)
        url += QUrl::toPercentEncoding(shownText(line)) + "%0d%0a";
    return QUrl::fromEncoded(url);
}

void TForm_Error::SetUrlOpener(std::function<bool(const QUrl&)> opener)
{
    // An empty function restores the QDesktopServices default, so there is always something to
    // call.
    urlOpener() = opener ? std::move(opener) : [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

void TForm_Error::Button_DetailClick()
{
    FMemoDetail->setVisible(FMemoDetail->isHidden());
}

void TForm_Error::Button_SendClick()
{
    if (FSupportAddress.isEmpty())
        return;
    // A failed open is only logged, and the dialog stays as it was.
    if (!urlOpener()(MailUrl()))
        WriteLog(QStringLiteral("TForm_Error.Button_SendClick: 无法打开邮件程序"));
}
