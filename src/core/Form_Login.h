#pragma once
#include "Login.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
class QWidget;
class TQData;

// "用户登录": the login name (a drop-down of the staff who may log in, free text
// allowed), the password, "确定", "取消", the toggle "修改密码" and its panel with the
// old password, the new one and its confirmation and "修  改".
//
// Ends with OK once the user is logged in (the user context of the data module is
// filled); ends with cancel on "取消" or after the third failed attempt. A login name
// that failed too often is told how long to wait; that attempt is not counted. A user
// without the right to use the program, or with contradicting code ranges, is told
// so and the dialog stays open for another login name.
//
// Keyboard: Enter in the login name moves to the password, Enter in the password
// logs in; in the panel Enter moves from the old password to the new one, to the
// confirmation and then changes the password.
class TForm_Login : public QDialog {
    Q_OBJECT
public:
    // `connectAs`: own server roles (TLoginService::ConnectAs); the database is not
    // connected yet, so the name list holds only the remembered name.
    explicit TForm_Login(TQData* data, QWidget* parent = nullptr, decltype(TLoginService::ConnectAs) connectAs = {});
    ~TForm_Login() override;

    // Shows the dialog modally; true when the user logged in.
    static bool Execute(TQData* data, QWidget* parent = nullptr, decltype(TLoginService::ConnectAs) connectAs = {});

    TLoginService* Service() { return &FService; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private Q_SLOTS:
    void Button_OKClick();
    void Button_ChangePwdToggled(bool checked);
    void Button_ModifyClick();

private:
    void showResult(const TLoginResult& result);

    TLoginService FService;
    QComboBox* ComboBox_User = nullptr;
    QLineEdit* Edit_Password = nullptr;
    QPushButton* Button_OK = nullptr;
    QPushButton* Button_Cancel = nullptr;
    QPushButton* Button_ChangePwd = nullptr;
    QWidget* Panel_ChangePwd = nullptr;
    QLineEdit* Edit_OldPwd = nullptr;
    QLineEdit* Edit_NewPwd = nullptr;
    QLineEdit* Edit_Confirm = nullptr;
    QPushButton* Button_Modify = nullptr;
};
