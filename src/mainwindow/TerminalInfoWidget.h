#pragma once
#include <QWidget>

class QLineEdit;
class QPushButton;
class QScrollArea;
class TDataSet;
class TDataSetModel;
class TListGrid;
class TMainPresenter;
class TQData;

// The main window's "终端信息" page: the record form of the selected region's
// dept_info row, the form of the selected user and the grid of the region's users
// (never their passwords). Forms come from the dictionary. Only users with
// "SYS.OTHER.ADM" may edit and add users: a new user belongs to the region shown and
// is saved only with a password, which is stored as its hash (PasswordHash); a
// password typed for an existing user replaces its own. Pending edits are posted
// before the page shows another region and when the window leaves the page. The same
// administrators may clear the failed logins of the selected user ("解除登录锁定"), so
// that it may try again at once. Where the database keeps a server role per user
// (TServerRoleAccounts), a user's row, its password and his role change together.
class TTerminalInfoWidget : public QWidget {
    Q_OBJECT
public:
    TTerminalInfoWidget(TQData* data, TMainPresenter* presenter, QWidget* parent = nullptr);

    // Shows the region's row and users (builds the forms the first time).
    void ShowRegion(const QString& regionCode);
    // Posts typed values of both forms; false (logged "TForm_Main.<handler>: ", shown)
    // when a post fails.
    bool PostPending(const char* handler);
    TListGrid* UsersGrid() const { return FUsersGrid; }
    TDataSet* Users() const { return FEmpInfo; }
    QPushButton* UnlockButton() const { return FUnlockButton; }
    QLineEdit* PasswordEdit() const { return FPassword; }

    // "新增用户": a new row for a user of the region shown.
    bool AddUser();
    // "保存用户": posts the user and sets the password typed; false (shown) when it fails.
    bool SaveUser();

private:
    bool postPending(TDataSet* dataset, const char* handler);
    void buildForms(const QString& regionCode);
    void Button_UnlockLoginClick();
    bool userBeforePost(TDataSet& users);
    void userAfterPost(TDataSet& users);
    bool setPassword(const QVariant& userId, const QString& password);
    // The current user's row posted, or his password set, with his server role.
    bool postUser();
    bool savePassword(const QString& password);
    void updateUserButtons();

    TQData* FData;
    TMainPresenter* FPresenter;
    QString FRegionCode;
    TDataSet* FDeptInfo = nullptr;
    TDataSet* FEmpInfo = nullptr;
    TDataSetModel* FEmpModel = nullptr;
    TListGrid* FUsersGrid = nullptr;
    QPushButton* FUnlockButton = nullptr;
    QScrollArea* FDeptPanel = nullptr;
    QScrollArea* FEmpPanel = nullptr;
    QPushButton* FAddUser = nullptr;
    QPushButton* FSaveUser = nullptr;
    QLineEdit* FPassword = nullptr;
    bool FBuilt = false;
};
