#pragma once
#include <QDialog>
#include <QStringList>
#include <QUrl>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// The error window "错误": an icon, the short text (text + CR + detail), the buttons
// "确定", "详细信息" (shows or hides the detail area and grows or shrinks the window by
// its height) and "发送错误报告" (a mailto: link to the support address with the detail
// lines), and the detail area, hidden at first:
//   程序: <program file>
//   版本: <version>
//   错误: <text>
//   描述: <detail>          (only when there is a detail)
// The support address is the installation option "SupportEmail" of the data module;
// without one the send button is disabled.
class TForm_Error : public QDialog {
    Q_OBJECT
public:
    TForm_Error(const QString& text, const QString& detail, QWidget* parent = nullptr);
    ~TForm_Error() override;

    QStringList DetailLines() const { return FDetailLines; }
    QString SupportAddress() const { return FSupportAddress; }
    void SetSupportAddress(const QString& address);
    // mailto: + address, subject "软件错误报告", body = each detail line + "%0d%0a".
    QUrl MailUrl() const;
    bool DetailVisible() const;

    // How the mail link is opened (tests replace it); default QDesktopServices::openUrl.
    static void SetUrlOpener(std::function<bool(const QUrl&)> opener);
    // The installation option that holds the support address.
    static QString SupportEmailOption();

private:
    void Button_DetailClick();
    void Button_SendClick();

    QStringList FDetailLines;
    QString FSupportAddress;
    QLabel* FIcon = nullptr;
    QPlainTextEdit* FMemoText = nullptr;
    QPlainTextEdit* FMemoDetail = nullptr;
    QPushButton* FButtonOK = nullptr;
    QPushButton* FButtonDetail = nullptr;
    QPushButton* FButtonSend = nullptr;
};
