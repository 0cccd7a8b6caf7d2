/*
 * Runs the login dialog: it collects a login name and password, passes them to the TLoginService
 * it owns, and turns the service's result step into a message and then either closing, accepting,
 * or moving focus to the field to correct. A checkable button shows a panel whose old, new and
 * confirmation passwords go through the same service and are handled by step in the same way. An
 * event filter on the five text fields gives Enter its own field-to-field order. The ConnectAs
 * callback, set first in the constructor, decides whether the name list is loaded.
 */
#include "Form_Login.h"

#include "Messages.h"
#include "QData.h"

#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// All five password fields share this setup: masked echo and a 50-character limit.
QLineEdit* passwordEdit(const QString& name, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setEchoMode(QLineEdit::Password);
    edit->setMaxLength(50);
    return edit;
}

// Only a key press of either Return key counts. Key releases and every other event give false and
// pass on unchanged.
bool isEnter(QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

}  // namespace

TForm_Login::TForm_Login(TQData* data, QWidget* parent, decltype(TLoginService::ConnectAs) connectAs)
    : QDialog(parent)
    , FService(data)
{
    // Set before anything else uses the service, because the constructor's last step tests it to
    // decide whether names are listed.
    FService.ConnectAs = std::move(connectAs);
    setObjectName(QStringLiteral("Form_Login"));
    setWindowTitle(QStringLiteral("用户登录"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // Every typed character shows as "*".
    setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));

    auto* title = new QLabel(QStringLiteral("星岚客户关系管理系统"), this);
    title->setObjectName(QStringLiteral("Label_Title"));
    QFont titleFont = title->font();
    titleFont.setPointSize(titleFont.pointSize() + 4);
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignCenter);

    ComboBox_User = new QComboBox(this);
    ComboBox_User->setObjectName(QStringLiteral("ComboBox_User"));
    ComboBox_User->setEditable(true);
    ComboBox_User->setInsertPolicy(QComboBox::NoInsert);
    ComboBox_User->setMinimumWidth(200);
    Edit_Password = passwordEdit(QStringLiteral("Edit_Password"), this);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("用户名"), ComboBox_User);
    form->addRow(QStringLiteral("密  码"), Edit_Password);

    Button_OK = new QPushButton(QStringLiteral("确定"), this);
    Button_OK->setObjectName(QStringLiteral("Button_OK"));
    Button_OK->setDefault(true);
    Button_Cancel = new QPushButton(QStringLiteral("取消"), this);
    Button_Cancel->setObjectName(QStringLiteral("Button_Cancel"));
    Button_ChangePwd = new QPushButton(QStringLiteral("修改密码"), this);
    Button_ChangePwd->setObjectName(QStringLiteral("Button_ChangePwd"));
    // Checkable, so its checked state is the panel's visibility; Button_ChangePwdToggled keeps the
    // two in step.
    Button_ChangePwd->setCheckable(true);
    // Not auto-default, so giving it focus never makes it the button that Enter presses in place
    // of OK.
    Button_ChangePwd->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button_ChangePwd);
    buttons->addStretch();
    buttons->addWidget(Button_OK);
    buttons->addWidget(Button_Cancel);

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel_ChangePwd"));
    panel->setFrameShape(QFrame::StyledPanel);
    Panel_ChangePwd = panel;
    Edit_OldPwd = passwordEdit(QStringLiteral("Edit_OldPwd"), panel);
    Edit_NewPwd = passwordEdit(QStringLiteral("Edit_NewPwd"), panel);
    Edit_Confirm = passwordEdit(QStringLiteral("Edit_Confirm"), panel);
    Button_Modify = new QPushButton(QStringLiteral("修  改"), panel);
    Button_Modify->setObjectName(QStringLiteral("Button_Modify"));
    Button_Modify->setAutoDefault(false);
    auto* panelForm = new QFormLayout(panel);
    panelForm->addRow(QStringLiteral("旧密码"), Edit_OldPwd);
    panelForm->addRow(QStringLiteral("新密码"), Edit_NewPwd);
    panelForm->addRow(QStringLiteral("确  认"), Edit_Confirm);
    auto* modifyRow = new QHBoxLayout;
    modifyRow->addStretch();
    modifyRow->addWidget(Button_Modify);
    panelForm->addRow(modifyRow);

    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);  // the dialog grows and shrinks with the panel
    layout->setContentsMargins(18, 14, 18, 14);
    layout->setSpacing(10);
    layout->addWidget(title);
    layout->addSpacing(6);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->addWidget(Panel_ChangePwd);
    // Starts hidden, so the dialog's first fixed size leaves the panel out.
    Panel_ChangePwd->hide();

    // The combo's own line edit is filtered, not the combo, since that is the widget receiving the
    // typed keys.
    for (QObject* o : std::initializer_list<QObject*>{ComboBox_User->lineEdit(), Edit_Password, Edit_OldPwd,
                                                      Edit_NewPwd, Edit_Confirm})
        o->installEventFilter(this);

    connect(Button_OK, &QPushButton::clicked, this, &TForm_Login::Button_OKClick);
    connect(Button_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button_ChangePwd, &QPushButton::toggled, this, &TForm_Login::Button_ChangePwdToggled);
    connect(Button_Modify, &QPushButton::clicked, this, &TForm_Login::Button_ModifyClick);

    // The name list is filled from the service only without a ConnectAs callback. Otherwise the
    // list stays empty.
    if (!FService.ConnectAs)
        ComboBox_User->addItems(FService.LoginNames());
    // setEditText fills the text whether or not the name is in the list.
    ComboBox_User->setEditText(TLoginService::RememberedUserName());
}

TForm_Login::~TForm_Login() = default;

bool TForm_Login::Execute(TQData* data, QWidget* parent, decltype(TLoginService::ConnectAs) connectAs)
{
    // Lives on the stack, so the dialog and its service end when Execute returns.
    TForm_Login dialog(data, parent, std::move(connectAs));
    return dialog.exec() == QDialog::Accepted;
}

void TForm_Login::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Focus goes to the password each time the dialog is shown, since the name field is already
    // filled with the remembered name.
    Edit_Password->setFocus();
}

bool TForm_Login::eventFilter(QObject* watched, QEvent* event)
{
    // Events other than Enter reach the base class untouched.
    if (!isEnter(event))
        return QDialog::eventFilter(watched, event);
    if (watched == ComboBox_User->lineEdit()) {
        Edit_Password->setFocus();
        Edit_Password->selectAll();
    } else if (watched == Edit_Password) {
        // Goes through click(), so the same clicked connection runs as for a mouse press.
        Button_OK->click();
    } else if (watched == Edit_OldPwd) {
        Edit_NewPwd->setFocus();
    } else if (watched == Edit_NewPwd) {
        Edit_Confirm->setFocus();
    } else if (watched == Edit_Confirm) {
        Button_Modify->click();
    } else {
        return QDialog::eventFilter(watched, event);
    }
    // Returning true consumes the Enter, so the default OK button does not also fire on it.
    return true;
}

void TForm_Login::showResult(const TLoginResult& result)
{
    // A result without a message shows no box. IsError picks between the error box and the
    // information box.
    if (result.Message.isEmpty())
        return;
    if (result.IsError())
        Messages::ShowError(result.Message);
    else
        Messages::ShowInfo(result.Message);
}

void TForm_Login::Button_OKClick()
{
    // currentText is read, so a typed name that is not in the list logs in as well.
    const TLoginResult result = FService.TryLogin(ComboBox_User->currentText(), Edit_Password->text());
    if (result.Accepted()) {
        accept();
        return;
    }
    showResult(result);
    // A closing result ends the dialog as cancelled, and only after its message was shown.
    if (result.Closing()) {
        reject();
        return;
    }
    // Other failing steps leave the focus where it was.
    if (result.Step == TLoginStep::EmptyName) {
        ComboBox_User->setFocus();
    } else if (result.Step == TLoginStep::WrongPassword || result.Step == TLoginStep::Throttled) {
        Edit_Password->selectAll();
        Edit_Password->setFocus();
    }
}

void TForm_Login::Button_ChangePwdToggled(bool checked)
{
    Panel_ChangePwd->setVisible(checked);
    if (checked)
        Edit_OldPwd->setFocus();
    else
        Edit_Password->setFocus();
}

void TForm_Login::Button_ModifyClick()
{
    // Takes the login name from the main form, so the name must be filled there before the panel
    // can change a password.
    const TLoginResult result = FService.ChangePassword(ComboBox_User->currentText(), Edit_OldPwd->text(),
                                                        Edit_NewPwd->text(), Edit_Confirm->text());
    showResult(result);
    if (result.Closing()) {
        reject();
        return;
    }
    switch (result.Step) {
    case TLoginStep::PasswordChanged:
        Edit_OldPwd->clear();
        Edit_NewPwd->clear();
        Edit_Confirm->clear();
        // Unchecking emits toggled, whose slot hides the panel and focuses the password before the
        // two lines below run.
        Button_ChangePwd->setChecked(false);  // hides the panel
        // The main password field is cleared too, so the user types the new password to log in.
        Edit_Password->clear();
        Edit_Password->setFocus();
        break;
    case TLoginStep::EmptyName:
        ComboBox_User->setFocus();
        break;
    case TLoginStep::ConfirmMismatch:
        Edit_Confirm->selectAll();
        Edit_Confirm->setFocus();
        break;
    case TLoginStep::WrongPassword:
    case TLoginStep::Throttled:
        Edit_OldPwd->selectAll();
        Edit_OldPwd->setFocus();
        break;
    // Remaining steps only show their message and keep focus where it was.
    default:
        break;
    }
}
