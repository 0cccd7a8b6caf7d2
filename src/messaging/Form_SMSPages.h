#pragma once
#include <QPlainTextEdit>
#include <QSqlDatabase>
#include <QWidget>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class TDataSet;
class TDataSetModel;
class TDBClass;
class TQueryPanel;

// The numbers memo: one number a line. Digits go in; at the twelfth character of a
// line the next key starts a new line (TSmsWindowModel::NumberKey).
class TSmsNumbersMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TSmsNumbersMemo(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// "短信发送": the balance and "发送" at the top, the numbers at the left, the message
// and the send report at the right. The group captions count numbers and characters.
class TSmsSendPage : public QWidget {
    Q_OBJECT
public:
    explicit TSmsSendPage(QWidget* parent = nullptr);

    QLabel* CountLabel() const { return FCount; }
    QPushButton* SendButton() const { return FSend; }
    QGroupBox* PhoneGroup() const { return FPhoneGroup; }
    TSmsNumbersMemo* PhoneMemo() const { return FPhone; }
    QGroupBox* MessageGroup() const { return FMessageGroup; }
    QPlainTextEdit* MessageMemo() const { return FMessage; }
    QPlainTextEdit* HintMemo() const { return FHint; }

    // The memo's lines and its caption.
    QStringList Numbers() const;
    void SetNumbers(const QStringList& numbers);

private:
    void updatePhoneCaption();
    void updateMessageCaption();

    QLabel* FCount;
    QPushButton* FSend;
    QGroupBox* FPhoneGroup;
    TSmsNumbersMemo* FPhone;
    QGroupBox* FMessageGroup;
    QPlainTextEdit* FMessage;
    QPlainTextEdit* FHint;
};

// "回复管理" and "发送状态": the query panel over smsinfo, the download and query
// buttons, the count and the grid; the report page also has the state box.
class TSmsQueryPage : public QWidget {
    Q_OBJECT
public:
    // `reply`: the reply page; otherwise the report page.
    TSmsQueryPage(bool reply, QSqlDatabase db, const TDBClass* dialect, QWidget* parent = nullptr);

    TQueryPanel* Panel() const { return FPanel; }
    QComboBox* StateBox() const { return FState; }  // nullptr on the reply page
    QPushButton* DownloadButton() const { return FDownload; }
    QPushButton* QueryButton() const { return FQuery; }
    QLabel* CountLabel() const { return FCount; }
    QTableView* Grid() const { return FGrid; }
    TDataSet* Query() const { return FQueryData; }

    // The grids show many columns side by side: none wider than 80 pixels at the classic
    // 9-point font, that is thirteen digits; a larger font widens the limit with it.
    static int MaxColumnWidth(const QWidget* grid);
    // The query of the panel's filter (and the state box); false when it failed (logged).
    bool RunQuery();
    bool Opened() const;

signals:
    void DownloadClicked();

private:
    bool FReply;
    TQueryPanel* FPanel;
    QComboBox* FState = nullptr;
    QPushButton* FDownload;
    QPushButton* FQuery;
    QLabel* FCount;
    QTableView* FGrid;
    TDataSet* FQueryData;
    TDataSetModel* FModel;
};

// "短信系统设置": the account, "激活帐号" and the memo of the download results. The
// password box shows stars and holds the digest once the caret leaves it.
class TSmsSettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit TSmsSettingsPage(QWidget* parent = nullptr);

    QLineEdit* UserCodeEdit() const { return FUserCode; }
    QLineEdit* PasswordEdit() const { return FPassword; }
    QPushButton* ActivateButton() const { return FActivate; }
    QPlainTextEdit* InfoMemo() const { return FInfo; }
    // Puts the account in the boxes without counting it as a change.
    void SetAccount(const QString& userCode, const QString& password);
    // The password box's text replaced by its digest (what leaving the box does).
    void DigestPassword();
    // Whether a change of the boxes enables "激活帐号" again (the administrator's right).
    void SetMayActivate(bool may) { FMayActivate = may; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* FUserCode;
    QLineEdit* FPassword;
    QPushButton* FActivate;
    QPlainTextEdit* FInfo;
    bool FMayActivate = false;
    bool FFilling = false;
};
