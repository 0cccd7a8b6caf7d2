/*
 * Builds the tabs of the SMS window: a numbers memo that filters keys, the send page, the reply
 * and report query pages, and the account settings page. Every rule these widgets follow comes
 * from TSmsWindowModel's static helpers, including which key the memo takes, the captions, the
 * query panel's fields, the SQL and the count texts. The pages only lay out widgets and feed them
 * those results. A query page opens its SQL in its own TDataSet, which a TDataSetModel shows in
 * the grid. The settings page guards "激活帐号" with two flags, so filling the boxes in code does not
 * count as an edit.
 */
#include "messaging/Form_SMSPages.h"

#include "controls/BusyCursor.h"
#include "controls/QueryPanel.h"
#include "core/DataSet.h"
#include "core/DataSetModel.h"
#include "core/Log.h"
#include "messaging/SmsAccount.h"
#include "messaging/SmsWindowModel.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The room left of the query panel's boxes for their labels: 64 pixels, or what the
// longest label takes in the window's font.
int captionWidth(const QWidget* panel, const QStringList& captions)
{
    // Starts at 64 so short labels never shrink the column; each caption's advance plus 8 pixels
    // can only widen it, e.g. a caption 70 pixels wide gives 78.
    int width = 64;
    for (const QString& caption : captions)
        width = std::max(width, panel->fontMetrics().horizontalAdvance(caption) + 8);
    return width;
}

// Puts `inner` alone into `group` with small margins; the layout belongs to the group, so callers
// may ignore the return value.
QVBoxLayout* groupLayout(QGroupBox* group, QWidget* inner)
{
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(6, 4, 6, 6);
    layout->addWidget(inner);
    return layout;
}

}  // namespace

// ---------------------------------------------------------------------------
// numbers memo

TSmsNumbersMemo::TSmsNumbersMemo(QWidget* parent) : QPlainTextEdit(parent)
{
    // Tab moves focus out instead of typing a tab, and without wrapping each number keeps to one
    // visual line.
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
}

void TSmsNumbersMemo::keyPressEvent(QKeyEvent* event)
{
    const bool control = event->modifiers().testFlag(Qt::ControlModifier);
    const int column = textCursor().positionInBlock();
    // The model decides from the key, its text, Ctrl and the caret's column within the current
    // line; the column is what lets it break the line once a number is long enough.
    switch (TSmsWindowModel::NumberKey(event->key(), event->text(), control, column)) {
    // The key is accepted and never reaches the base editor, so nothing is typed.
    case TSmsWindowModel::TKeyAction::Drop:
        event->accept();
        return;
    // A line break goes in at the caret first, then the key is passed on to the base editor as
    // with Pass.
    case TSmsWindowModel::TKeyAction::BreakThenPass:
        textCursor().insertText(QStringLiteral("\n"));
        break;
    case TSmsWindowModel::TKeyAction::Pass:
        break;
    }
    QPlainTextEdit::keyPressEvent(event);
}

// ---------------------------------------------------------------------------
// send page

TSmsSendPage::TSmsSendPage(QWidget* parent)
    : QWidget(parent),
      FCount(new QLabel(QStringLiteral("可发送余额："), this)),
      FSend(new QPushButton(QStringLiteral("发送"), this)),
      FPhoneGroup(new QGroupBox(QStringLiteral("接收手机号码"), this)),
      FPhone(new TSmsNumbersMemo(FPhoneGroup)),
      FMessageGroup(new QGroupBox(QStringLiteral("短信内容："), this)),
      FMessage(new QPlainTextEdit(FMessageGroup)),
      FHint(nullptr)
{
    // These object names are how tests and callers can find each widget by name.
    setObjectName(QStringLiteral("TabSheet_Send"));
    FCount->setObjectName(QStringLiteral("Label_Count"));
    FSend->setObjectName(QStringLiteral("Button_Send"));
    FSend->setMinimumWidth(90);
    FPhoneGroup->setObjectName(QStringLiteral("GroupBox_Phone"));
    FPhone->setObjectName(QStringLiteral("Memo_Phone"));
    FMessageGroup->setObjectName(QStringLiteral("GroupBox_Message"));
    FMessage->setObjectName(QStringLiteral("Memo_Message"));
    auto* hintGroup = new QGroupBox(QStringLiteral("发送状态："), this);
    hintGroup->setObjectName(QStringLiteral("GroupBox_Hint"));
    FHint = new QPlainTextEdit(hintGroup);
    FHint->setObjectName(QStringLiteral("Memo_Hint"));
    FHint->setReadOnly(true);

    auto* top = new QGroupBox(this);
    top->setObjectName(QStringLiteral("GroupBox_Top"));
    auto* topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(8, 4, 8, 4);
    // The balance label takes the spare width, so the send button stays at its own size on the
    // right.
    topLayout->addWidget(FCount, 1);
    topLayout->addWidget(FSend);

    groupLayout(FPhoneGroup, FPhone);
    FPhoneGroup->setMinimumWidth(200);
    groupLayout(FMessageGroup, FMessage);
    groupLayout(hintGroup, FHint);
    // Message over send report in a 3:2 height ratio; the phone group keeps its minimum width and
    // the right column takes the rest.
    auto* right = new QVBoxLayout;
    right->addWidget(FMessageGroup, 3);
    right->addWidget(hintGroup, 2);
    auto* middle = new QHBoxLayout;
    middle->addWidget(FPhoneGroup, 0);
    middle->addLayout(right, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(top);
    layout->addLayout(middle, 1);

    // Each edit rewrites its group's caption, so the counts follow typing as well as SetNumbers.
    connect(FPhone, &QPlainTextEdit::textChanged, this, &TSmsSendPage::updatePhoneCaption);
    connect(FMessage, &QPlainTextEdit::textChanged, this, &TSmsSendPage::updateMessageCaption);
}

QStringList TSmsSendPage::Numbers() const
{
    // Numbers are the lines as MemoLines reads them; the phone caption counts these same lines.
    return TSmsWindowModel::MemoLines(FPhone->toPlainText());
}

void TSmsSendPage::SetNumbers(const QStringList& numbers)
{
    // Writes one number per line, the form Numbers reads back.
    FPhone->setPlainText(numbers.join(QLatin1Char('\n')));
    updatePhoneCaption();
}

void TSmsSendPage::updatePhoneCaption()
{
    FPhoneGroup->setTitle(TSmsWindowModel::NumbersCaption(int(Numbers().size())));
}

void TSmsSendPage::updateMessageCaption()
{
    FMessageGroup->setTitle(TSmsWindowModel::MessageCaption(FMessage->toPlainText()));
}

// ---------------------------------------------------------------------------
// reply and report pages

TSmsQueryPage::TSmsQueryPage(bool reply, QSqlDatabase db, const TDBClass* dialect, QWidget* parent)
    : QWidget(parent),
      FReply(reply),
      FPanel(new TQueryPanel(this)),
      FDownload(new QPushButton(reply ? QStringLiteral("下载回复") : QStringLiteral("下载发送状态"), this)),
      FQuery(new QPushButton(reply ? QStringLiteral("查询回复") : QStringLiteral("查询发送状态"), this)),
      FCount(new QLabel(this)),
      FGrid(new QTableView(this)),
      FQueryData(new TDataSet(db, this)),
      FModel(new TDataSetModel(FQueryData, this))
{
    // `reply` picks every name and caption here, and later the SQL and count text, so both pages
    // share this one class.
    setObjectName(reply ? QStringLiteral("TabSheet_Reply") : QStringLiteral("TabSheet_Report"));
    FPanel->setObjectName(reply ? QStringLiteral("QueryPanel_Reply") : QStringLiteral("QueryPanel_Report"));
    FPanel->SetDialect(dialect);
    // The model's setup gives the panel's columns, field names, types, captions, conditions and
    // values; the caption width is measured from its display names before Configure lays the boxes
    // out.
    const TSmsWindowModel::TPanelSetup setup = TSmsWindowModel::PanelSetup(reply);
    FPanel->SetCaptionWidth(captionWidth(FPanel, setup.DisplayNames));
    FPanel->SetFieldWidth(125);
    FPanel->SetFieldHeight(39);
    FPanel->SetBorderWidth(0);
    FPanel->Configure(setup.ColCount, setup.FieldNames, setup.DataTypes, setup.DisplayNames, setup.Conditions,
                      setup.Values);
    // Fixed at its hint size so the panel does not stretch with the window; the buttons column
    // takes the spare width.
    FPanel->setFixedSize(FPanel->sizeHint());
    FDownload->setObjectName(reply ? QStringLiteral("Button_DownloadReply") : QStringLiteral("Button_DownloadReport"));
    FQuery->setObjectName(reply ? QStringLiteral("Button_QueryReply") : QStringLiteral("Button_QueryReport"));
    FCount->setObjectName(reply ? QStringLiteral("Label_Reply") : QStringLiteral("Label_Report"));
    FQueryData->setObjectName(reply ? QStringLiteral("Query_Reply") : QStringLiteral("Query_Report"));
    FGrid->setObjectName(reply ? QStringLiteral("DBGrid_Reply") : QStringLiteral("DBGrid_Report"));
    FGrid->setModel(FModel);
    FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    FGrid->verticalHeader()->setDefaultSectionSize(22);
    FGrid->horizontalHeader()->setStretchLastSection(true);

    auto* buttons = new QVBoxLayout;
    // Only the report page gets the state box; on the reply page FState stays nullptr, which
    // RunQuery checks.
    if (!reply) {
        auto* stateRow = new QHBoxLayout;
        auto* stateLabel = new QLabel(QStringLiteral("发送状态"), this);
        FState = new QComboBox(this);
        FState->setObjectName(QStringLiteral("ComboBox_State"));
        FState->addItems(TSmsWindowModel::StateItems());
        FState->setCurrentIndex(0);
        stateLabel->setBuddy(FState);
        stateRow->addWidget(stateLabel);
        stateRow->addWidget(FState);
        buttons->addLayout(stateRow);
    }
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addWidget(FDownload);
    buttonRow->addWidget(FQuery);
    buttonRow->addStretch();
    buttons->addLayout(buttonRow);
    buttons->addWidget(FCount);
    buttons->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(FPanel, 0, Qt::AlignTop);
    top->addSpacing(12);
    top->addLayout(buttons, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(FGrid, 1);

    connect(FDownload, &QPushButton::clicked, this, &TSmsQueryPage::DownloadClicked);
    // Both the query button and the panel's own button run the same query; the download button is
    // only forwarded as DownloadClicked.
    connect(FQuery, &QPushButton::clicked, this, [this] { RunQuery(); });
    connect(FPanel, &TQueryPanel::OnButtonClickEvent, this, [this] { RunQuery(); });
}

int TSmsQueryPage::MaxColumnWidth(const QWidget* grid)
{
    // Thirteen zeros plus 8 pixels, but never under 80: if a digit is 6 pixels wide, 13*6+8 = 86
    // is the limit.
    return std::max(80, grid->fontMetrics().horizontalAdvance(QString(13, QLatin1Char('0'))) + 8);
}

bool TSmsQueryPage::Opened() const
{
    return FQueryData->Active();
}

bool TSmsQueryPage::RunQuery()
{
    // The busy cursor lasts until the method returns, on the failure path too.
    TBusyCursor busy;
    const QString filter = FPanel->GetWhere();
    // The reply page has no state box and passes 0; only ReportSql takes the state.
    const int state = FState ? FState->currentIndex() : 0;
    FQueryData->SetSQL(FReply ? TSmsWindowModel::ReplySql(filter) : TSmsWindowModel::ReportSql(filter, state));
    // On failure the error is logged under the page's object name, e.g. "TabSheet_Reply.Query: …",
    // and the count label is cleared.
    if (!FQueryData->Open()) {
        WriteLog(objectName() + QStringLiteral(".Query: ") + FQueryData->LastError());
        FCount->clear();
        return false;
    }
    const int rows = FQueryData->RecordCount();
    // FState is dereferenced only on the report branch, where the constructor created it; the
    // report count names the chosen state.
    FCount->setText(FReply ? TSmsWindowModel::ReplyCountText(rows)
                           : TSmsWindowModel::ReportCountText(rows, FState->currentText()));
    // Columns first fit their contents, then any wider than MaxColumnWidth are cut back to it, so
    // one long value cannot push the others out of view.
    FGrid->resizeColumnsToContents();
    const int limit = MaxColumnWidth(FGrid);
    for (int c = 0; c < FModel->columnCount(); ++c)
        if (FGrid->columnWidth(c) > limit)
            FGrid->setColumnWidth(c, limit);
    // the last column takes the rest of the width again
    FGrid->horizontalHeader()->setStretchLastSection(false);
    FGrid->horizontalHeader()->setStretchLastSection(true);
    return true;
}

// ---------------------------------------------------------------------------
// settings page

TSmsSettingsPage::TSmsSettingsPage(QWidget* parent)
    : QWidget(parent),
      FUserCode(new QLineEdit(this)),
      FPassword(new QLineEdit(this)),
      FActivate(new QPushButton(QStringLiteral("激活帐号"), this)),
      FInfo(new QPlainTextEdit(this))
{
    setObjectName(QStringLiteral("TabSheet_Setup"));
    FUserCode->setObjectName(QStringLiteral("ed_UserCode"));
    FPassword->setObjectName(QStringLiteral("ed_PassWord"));
    // The box shows stars, but its text is still the plain password until DigestPassword replaces
    // it.
    FPassword->setEchoMode(QLineEdit::Password);
    FActivate->setObjectName(QStringLiteral("Button_Activate"));
    FInfo->setObjectName(QStringLiteral("Memo_Info"));
    FInfo->setReadOnly(true);
    for (QLineEdit* e : {FUserCode, FPassword})
        e->setFixedWidth(200);

    auto* account = new QGroupBox(QStringLiteral("短信帐号"), this);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("帐号"), FUserCode);
    form->addRow(QStringLiteral("密码"), FPassword);
    auto* accountLayout = new QHBoxLayout(account);
    accountLayout->addLayout(form);
    accountLayout->addSpacing(16);
    accountLayout->addWidget(FActivate, 0, Qt::AlignBottom);
    accountLayout->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(account);
    layout->addWidget(FInfo, 1);

    // The filter catches the password box's focus-out; see eventFilter.
    FPassword->installEventFilter(this);
    for (QLineEdit* e : {FUserCode, FPassword})
        connect(e, &QLineEdit::textChanged, this, [this] {
            // Typing in either box re-enables "激活帐号" only when SetMayActivate allowed it and
            // SetAccount is not filling the boxes.
            if (!FFilling && FMayActivate)
                FActivate->setEnabled(true);
        });
}

void TSmsSettingsPage::SetAccount(const QString& userCode, const QString& password)
{
    // FFilling is raised around both setText calls so their textChanged signals do not enable
    // "激活帐号".
    FFilling = true;
    FUserCode->setText(userCode);
    FPassword->setText(password);
    FFilling = false;
}

void TSmsSettingsPage::DigestPassword()
{
    const QString digest = SmsAccount::StoredPassword(FPassword->text());
    // The text is replaced only when the digest differs; the replacement fires textChanged, which
    // can enable "激活帐号" as any edit does.
    if (digest != FPassword->text())
        FPassword->setText(digest);
}

bool TSmsSettingsPage::eventFilter(QObject* watched, QEvent* event)
{
    // The digest is taken on focus-out, and the base result is returned so the event still reaches
    // the box as usual.
    if (watched == FPassword && event->type() == QEvent::FocusOut)
        DigestPassword();
    return QWidget::eventFilter(watched, event);
}
