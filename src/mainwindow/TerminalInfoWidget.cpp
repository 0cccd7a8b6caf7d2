/*
 * Runs the terminal page. Two datasets on the main connection hold the region's dept_info row and
 * its emp_info users; each has a dictionary-built form in a scroll panel, and the users also fill
 * a grid whose current row moves the user dataset. User rows are written through postPending,
 * which hands emp_info to postUser. BeforePost checks the login name, region and bounds, and
 * AfterPost stores the typed password as a hash. Where server role accounts are active, the row,
 * the password and the role change share one transaction.
 */
#include "TerminalInfoWidget.h"

#include "admin/ServerRoleAccounts.h"
#include "admin/UserBounds.h"
#include "controls/ListGrid.h"
#include "core/DataSet.h"
#include "core/DataSetModel.h"
#include "core/Log.h"
#include "core/Login.h"
#include "core/Messages.h"
#include "core/PasswordHash.h"
#include "core/QData.h"
#include "core/SqlText.h"
#include "core/TableInfo.h"
#include "core/TransactionGuard.h"
#include "dictionary/FormBuilder.h"
#include "mainwindow/MainPresenter.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

TTerminalInfoWidget::TTerminalInfoWidget(TQData* data, TMainPresenter* presenter, QWidget* parent)
    : QWidget(parent)
    , FData(data)
    , FPresenter(presenter)
{
    setObjectName(QStringLiteral("TabSheet_Terminal"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    FDeptInfo = new TDataSet(FData->adocMain(), this);
    // Edits of each dataset post back to its own table, keyed by id.
    FDeptInfo->SetUpdateTable(QStringLiteral("dept_info"), {QStringLiteral("id")}, QStringLiteral("id"));
    FEmpInfo = new TDataSet(FData->adocMain(), this);
    FEmpInfo->SetUpdateTable(QStringLiteral("emp_info"), {QStringLiteral("id")}, QStringLiteral("id"));
    // A new user belongs to the region shown.
    FEmpInfo->OnNewRecord = [this](TDataSet& ds) { ds.SetValue(QStringLiteral("emp_deptcode"), FRegionCode); };
    // BeforePost refuses a row by setting LastError and returning false. AfterPost follows a
    // written row, so the password is set against a stored user.
    FEmpInfo->BeforePost = [this](TDataSet& ds) { return userBeforePost(ds); };
    FEmpInfo->AfterPost = [this](TDataSet& ds) { userAfterPost(ds); };
    FEmpModel = new TDataSetModel(FEmpInfo, this);
    // The grid only selects. Users are edited in the form panel, which works on the same FEmpInfo.
    FEmpModel->SetEditable(false);
    for (QScrollArea** panel : {&FDeptPanel, &FEmpPanel}) {
        *panel = new QScrollArea(this);
        (*panel)->setWidgetResizable(true);
        (*panel)->setFrameShape(QFrame::StyledPanel);
        layout->addWidget(*panel);
    }
    FDeptPanel->setObjectName(QStringLiteral("Panel_Dept"));
    FEmpPanel->setObjectName(QStringLiteral("Panel_Emp"));
    auto* userBar = new QHBoxLayout;
    FAddUser = new QPushButton(QStringLiteral("新增用户"), this);
    FAddUser->setObjectName(QStringLiteral("Button_AddUser"));
    FPassword = new QLineEdit(this);
    FPassword->setObjectName(QStringLiteral("Edit_Password"));
    FPassword->setEchoMode(QLineEdit::Password);
    FPassword->setMaximumWidth(160);
    FSaveUser = new QPushButton(QStringLiteral("保存用户"), this);
    FSaveUser->setObjectName(QStringLiteral("Button_SaveUser"));
    userBar->addWidget(FAddUser);
    userBar->addWidget(new QLabel(QStringLiteral("密码："), this));
    userBar->addWidget(FPassword);
    userBar->addWidget(FSaveUser);
    userBar->addStretch(1);
    layout->addLayout(userBar);
    connect(FAddUser, &QPushButton::clicked, this, [this] { AddUser(); });
    connect(FSaveUser, &QPushButton::clicked, this, [this] { SaveUser(); });
    FUsersGrid = new TListGrid(this);
    FUsersGrid->setObjectName(QStringLiteral("DBGrid_Users"));
    FUsersGrid->setModel(FEmpModel);
    FUsersGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    FUsersGrid->verticalHeader()->hide();
    layout->addWidget(FUsersGrid, 1);
    FUnlockButton = new QPushButton(QStringLiteral("解除登录锁定"), this);
    FUnlockButton->setObjectName(QStringLiteral("Button_UnlockLogin"));
    FUnlockButton->setToolTip(QStringLiteral("清除所选用户的登录失败次数，使其可以立即再次登录"));
    // Visibility is set here and set again in updateUserButtons each time a region is shown.
    FUnlockButton->setVisible(TLoginService(FData).MayUnlockLogins());
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(FUnlockButton);
    layout->addLayout(buttons);
    connect(FUnlockButton, &QPushButton::clicked, this, &TTerminalInfoWidget::Button_UnlockLoginClick);
    connect(FUsersGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& i) {
        // Moving to another grid row first posts pending user edits. If that post fails, SetRecNo
        // is skipped and the dataset stays on the edited record.
        if (i.isValid() && FEmpInfo->Active() && postPending(FEmpInfo, "DBGrid_UsersScroll"))
            FEmpInfo->SetRecNo(i.row());
    });
}

bool TTerminalInfoWidget::postPending(TDataSet* dataset, const char* handler)
{
    // A null dataset, or one that is neither edited nor inserted, needs nothing and counts as
    // success.
    if (!dataset || (dataset->State() != TDataSet::dsEdit && dataset->State() != TDataSet::dsInsert))
        return true;
    // Copies what is typed in the form controls into the datasets before Modified is checked, so a
    // value still in a control counts as a change.
    TFormBuilder::UpdateRecords(this);
    // An edit or insert with nothing changed is cancelled, not posted.
    if (!dataset->Modified()) {
        dataset->Cancel();
        return true;
    }
    // User rows go through postUser so that the role change can share the transaction; the
    // department row posts directly.
    if (dataset == FEmpInfo ? postUser() : dataset->Post())
        return true;
    WriteLog(QStringLiteral("TForm_Main.") + QLatin1String(handler) + QStringLiteral(": ") + dataset->LastError());
    Messages::ShowWarning(dataset->LastError());
    return false;
}

bool TTerminalInfoWidget::PostPending(const char* handler)
{
    // Both posts run before their results are combined, so a failed department post does not skip
    // posting the user.
    const bool dept = postPending(FDeptInfo, handler);
    const bool emp = postPending(FEmpInfo, handler);
    return dept && emp;
}

void TTerminalInfoWidget::buildForms(const QString& regionCode)
{
    TTableInfos* infos = FData->TableInfos();
    // Runs once. Without TableInfos nothing is marked as built, so a later call tries again.
    if (FBuilt || !infos)
        return;
    FBuilt = true;
    // Each form is at most 208 pixels high: its content and 8 below, up to 201.
    const auto build = [this](QScrollArea* area, TTableInfo* info, TDataSet* ds, const QStringList& leaveOut) {
        auto* panel = new QWidget;
        panel->setMinimumWidth(600);
        area->setWidget(panel);
        if (!info)
            return;
        QStringList order = info->FInputOrder;
        // Left-out fields are blanked in a copy of the input order, not removed, and the
        // dictionary's own order stays unchanged.
        for (QString& cell : order)
            if (leaveOut.contains(cell.trimmed(), Qt::CaseInsensitive))
                cell.clear();
        TFormBuilder builder(info, FData);
        const int bottom = builder.CreateControls(panel, ds, nullptr, &order);
        panel->setMinimumHeight(bottom + 8);
        // Content ending at 150 gives 158 plus twice the frame width. At 201 or more the area is
        // fixed at 208, and the panel's minimum height makes it scroll.
        area->setFixedHeight(bottom < 201 ? bottom + 8 + 2 * area->frameWidth() : 208);
    };
    // The datasets are opened here so that the forms are built on open datasets; ShowRegion
    // reopens them with the same SQL right after.
    FDeptInfo->SetSQL(TMainPresenter::DeptInfoSql(regionCode));
    FDeptInfo->Open();
    FEmpInfo->SetSQL(FPresenter->UsersSql(regionCode));
    FEmpInfo->Open();
    build(FDeptPanel, infos->GetTableInfo(QStringLiteral("dept_info")), FDeptInfo, {});
    // The password is never shown: the users window sets it as a hash.
    build(FEmpPanel, infos->GetTableInfo(QStringLiteral("emp_info")), FEmpInfo, {QStringLiteral("emp_pwd")});
}

void TTerminalInfoWidget::Button_UnlockLoginClick()
{
    TLoginService service(FData);
    // Does nothing without the unlock right or without a user row.
    if (!service.MayUnlockLogins() || !FEmpInfo->Active() || FEmpInfo->IsEmpty())
        return;
    // The login name in emp_code says whose failed logins are cleared. The service fills the
    // message whether it succeeds or fails.
    const QString name = FEmpInfo->AsString(QStringLiteral("emp_code"));
    QString message;
    if (service.UnlockLogin(name, nullptr, &message))
        Messages::ShowInfo(message);
    else
        Messages::ShowWarning(message);
}

void TTerminalInfoWidget::ShowRegion(const QString& regionCode)
{
    buildForms(regionCode);
    // The result is not used: the datasets are reopened below either way.
    PostPending("ShowTerminal");
    // Set after the pending post, because OnNewRecord and userBeforePost stamp new users with this
    // region.
    FRegionCode = regionCode;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    FDeptInfo->SetSQL(TMainPresenter::DeptInfoSql(regionCode));
    if (!FDeptInfo->Open())
        WriteLog(QStringLiteral("TForm_Main.ShowTerminal: ") + FDeptInfo->LastError() + QStringLiteral("\r\n") + FDeptInfo->SQL());
    // The region's code and parent stay read-only in the form.
    for (const QString& locked : {QStringLiteral("dept_code"), QStringLiteral("dept_fatherid")})
        FDeptInfo->SetReadOnly(locked, true);
    FEmpInfo->SetSort(QString());
    FUsersGrid->ClearSortMarker();
    FEmpInfo->SetSQL(FPresenter->UsersSql(regionCode));
    if (!FEmpInfo->Open())
        WriteLog(QStringLiteral("TForm_Main.ShowTerminal: ") + FEmpInfo->LastError() + QStringLiteral("\r\n") + FEmpInfo->SQL());
    QApplication::restoreOverrideCursor();
    // A password typed for the old region's user is cleared so that it is not applied to a user of
    // the new region.
    FPassword->clear();
    updateUserButtons();
    TTableInfos* infos = FData->TableInfos();
    // Grid columns are set from the dictionary on every call, and the grid keeps its hidden state.
    if (TTableInfo* info = infos ? infos->GetTableInfo(QStringLiteral("emp_info")) : nullptr) {
        TFormBuilder builder(info, FData);
        const bool hidden = FUsersGrid->isHidden();
        builder.SetupGridColumns(FUsersGrid);
        FUsersGrid->setHidden(hidden);
    }
}

void TTerminalInfoWidget::updateUserButtons()
{
    // Editing needs the SystemManagement right and an open user list. The form is enabled only
    // while adding or when a user row exists.
    const bool mayEdit = FData->HasOtherRight(TOtherRight::SystemManagement) && FEmpInfo->Active();
    const bool adding = FEmpInfo->State() == TDataSet::dsInsert;
    FEmpPanel->setEnabled(mayEdit && (adding || !FEmpInfo->IsEmpty()));
    FUnlockButton->setVisible(TLoginService(FData).MayUnlockLogins());
    // Unlocking works on a stored user, so the button is disabled while a new row is being added.
    FUnlockButton->setEnabled(FEmpInfo->Active() && !FEmpInfo->IsEmpty() && !adding);
    FAddUser->setEnabled(mayEdit && !FRegionCode.isEmpty());
    FSaveUser->setEnabled(mayEdit);
    FPassword->setEnabled(mayEdit);
}

bool TTerminalInfoWidget::AddUser()
{
    // Needs the right, an open list and a region, because the new row takes FRegionCode.
    if (!FData->HasOtherRight(TOtherRight::SystemManagement) || !FEmpInfo->Active() || FRegionCode.isEmpty())
        return false;
    // An unsaved user is posted first; if that post fails, no row is appended.
    if (!postPending(FEmpInfo, "Button_AddUserClick"))
        return false;
    if (!FEmpInfo->Append()) {
        WriteLog(QStringLiteral("TForm_Main.Button_AddUserClick: ") + FEmpInfo->LastError());
        return false;
    }
    // Cleared so that a password typed for the previous user does not go to the new one.
    FPassword->clear();
    updateUserButtons();
    return true;
}

bool TTerminalInfoWidget::SaveUser()
{
    if (!FData->HasOtherRight(TOtherRight::SystemManagement) || !FEmpInfo->Active())
        return false;
    TFormBuilder::UpdateRecords(this);
    const bool editing = FEmpInfo->State() == TDataSet::dsEdit || FEmpInfo->State() == TDataSet::dsInsert;
    bool ok = true;
    // For a changed or new row, the post saves the row. Otherwise an unchanged edit is cancelled
    // and only a typed password is saved, on the current row.
    if (editing && (FEmpInfo->Modified() || FEmpInfo->State() == TDataSet::dsInsert)) {
        ok = postPending(FEmpInfo, "Button_SaveUserClick");  // the password follows the post
    } else {
        if (editing)
            FEmpInfo->Cancel();
        // Nothing happens when the box is empty or the list has no rows. The box is cleared only
        // after the password was stored.
        if (!FPassword->text().isEmpty() && !FEmpInfo->IsEmpty()) {
            ok = savePassword(FPassword->text());
            if (ok)
                FPassword->clear();
        }
    }
    updateUserButtons();
    return ok;
}

bool TTerminalInfoWidget::userBeforePost(TDataSet& users)
{
    // A new or changed login name must be one the server could make a role of.
    const QString code = users.AsString(QStringLiteral("emp_code"));
    // The name is checked only for a new row, or when it differs from the stored value compared as
    // formatted text.
    if (users.State() == TDataSet::dsInsert || code != TDataSet::FormatValue(users.OldValue(QStringLiteral("emp_code")))) {
        // LoginNameError receives the column length of emp_code, so the check can take the
        // column's size into account.
        const QString refusal =
            LoginNameError(code, FData->GetColumnLength(QStringLiteral("emp_info"), QStringLiteral("emp_code")));
        if (!refusal.isEmpty()) {
            users.SetLastError(refusal);
            return false;
        }
    }
    // A new user belongs to the region shown and cannot log in without a password.
    if (users.State() == TDataSet::dsInsert) {
        // Setting it again here overrides any region typed into the form after OnNewRecord.
        users.SetValue(QStringLiteral("emp_deptcode"), FRegionCode);
        if (FPassword->text().isEmpty()) {
            users.SetLastError(QStringLiteral("请输入新用户的密码。"));
            return false;
        }
    }
    QString refusal;
    // TUserBounds decides last. Its refusal text becomes the dataset's error, which postPending
    // logs and shows.
    if (TUserBounds(FData).MaySave(users, &refusal))
        return true;
    users.SetLastError(refusal);
    return false;
}

void TTerminalInfoWidget::userAfterPost(TDataSet& users)
{
    // With no password typed, a post changes only the row.
    if (FPassword->text().isEmpty())
        return;
    QVariant id = users.Value(QStringLiteral("id"));
    // A new row may lack its id after the post; the highest id with the same emp_code is read
    // instead. For example, rows named "abc" with ids 7 and 12 give 12.
    if (TDataSet::FormatValue(id).isEmpty())
        id = FData->OpenScalar(QStringLiteral("select max(id) from emp_info where emp_code=")
                               + SqlText::Quoted(users.AsString(QStringLiteral("emp_code"))));
    // Clearing the box on success is what postUser reads as "password written".
    if (setPassword(id, FPassword->text()))
        FPassword->clear();
}

bool TTerminalInfoWidget::setPassword(const QVariant& userId, const QString& password)
{
    TDataSet update(FData->adocMain());
    update.SetSQL(QStringLiteral("update emp_info set emp_pwd=? where id=?"));
    // Only the hash is stored. Exactly one affected row counts as success, so an id matching no
    // row is reported as "密码没有保存。".
    update.SetParams({PasswordHash::Make(password), userId.toLongLong()});
    if (update.ExecSQL() && update.RowsAffected() == 1)
        return true;
    const QString error = update.LastError().isEmpty() ? QStringLiteral("密码没有保存。") : update.LastError();
    WriteLog(QStringLiteral("TForm_Main.SetPassword: ") + error);
    Messages::ShowWarning(error);
    return false;
}

// Where the database keeps a server role per user, the row, its password and the role
// change in one transaction; a refused or failed role change leaves the row unsaved.
bool TTerminalInfoWidget::postUser()
{
    const TServerRoleAccounts roles(FData->adocMain());
    // Without server roles the row is posted plainly, and userAfterPost writes the password.
    if (!roles.Active())
        return FEmpInfo->Post();
    // The change is built from the row and the typed password, then checked before any transaction
    // begins.
    const TUserRoleChange change = TServerRoleAccounts::ChangeOf(*FEmpInfo, FPassword->text());
    QString error;
    if (!roles.CheckUser(change, &error)) {
        FEmpInfo->SetLastError(error);
        return false;
    }
    TTransactionGuard guard(FData->adocMain());
    if (!guard.Begun()) {
        FEmpInfo->SetLastError(guard.LastError());
        return false;
    }
    // The role step is attached only for this one post and detached right after, so later posts do
    // not repeat it.
    FEmpInfo->AfterWrite = roles.AfterUserWrite(change);
    const bool posted = FEmpInfo->Post();
    FEmpInfo->AfterWrite = nullptr;
    // The password is written after the post and cleared once written.
    const bool passwordWritten = change.Password.isEmpty() || FPassword->text().isEmpty();
    // A commit needs the row posted and, when a password was given, the box cleared by
    // userAfterPost. A failed setPassword leaves the box filled, so everything is rolled back.
    if (posted && passwordWritten && guard.Commit())
        return true;
    error = posted ? guard.LastError() : FEmpInfo->LastError();
    guard.Rollback();
    if (posted)
        FEmpInfo->Open();  // the dataset took a row that the database gave back: read them again
    FEmpInfo->SetLastError(error.isEmpty() ? QStringLiteral("用户没有保存。") : error);
    return false;
}

bool TTerminalInfoWidget::savePassword(const QString& password)
{
    const QVariant id = FEmpInfo->Value(QStringLiteral("id"));
    QString refusal;
    // Setting a password needs the same row rights as changing the row; a refusal is shown at
    // once.
    if (!TUserBounds(FData).MayChangeRow(*FEmpInfo, &refusal)) {
        Messages::ShowWarning(refusal);
        return false;
    }
    const TServerRoleAccounts roles(FData->adocMain());
    if (!roles.Active())
        return setPassword(id, password);
    TUserRoleChange change;
    // The login stays the same; only the role's password changes.
    change.OldLogin = change.Login = FEmpInfo->AsString(QStringLiteral("emp_code"));
    change.Password = password;
    QString error;
    TTransactionGuard guard(FData->adocMain());
    // The steps run in order: check, begin, store the hash, update the role, commit. The first
    // failure skips the rest and everything is rolled back.
    if (!roles.CheckUser(change, &error) || !guard.Begun() || !setPassword(id, password)
        || !roles.UserSaved(change, &error) || !guard.Commit()) {
        // setPassword shows its own warning and leaves error empty. If the guard has no error
        // either, nothing more is shown.
        if (error.isEmpty() && !guard.LastError().isEmpty())
            error = guard.LastError();
        guard.Rollback();
        if (!error.isEmpty()) {
            WriteLog(QStringLiteral("TForm_Main.SetPassword: ") + error);
            Messages::ShowWarning(error);
        }
        return false;
    }
    return true;
}
