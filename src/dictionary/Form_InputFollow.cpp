/*
 * Shows a quick-entry window for one follow-up note of a customer. It has a caption, the generated
 * channel drop-down for follow.fbyway bound to the entry's record, a memo and OK/exit buttons. The
 * static Execute checks the list table and its current row through TInputGMBatch before it builds
 * the window. On OK the bound controls are written to the record, the channel is taken and the
 * note is added; a failed add keeps the window open. The destructor hands the channel text to
 * RememberChannel however the window closes.
 */
#include "dictionary/Form_InputFollow.h"

#include "core/DataSet.h"
#include "core/Messages.h"
#include "core/QData.h"
#include "core/TableInfo.h"
#include "dictionary/FormBuilder.h"
#include "dictionary/InputFollowEntry.h"
#include "dictionary/InputGMBatch.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TForm_InputFollow::TForm_InputFollow(TQData* data, const QString& area, const QString& id,
                                     const QString& customerName, QWidget* parent)
    : QDialog(parent), FData(data), FEntry(std::make_unique<TInputFollowEntry>(data))
{
    setObjectName(QStringLiteral("Form_InputFollow"));
    setWindowTitle(QStringLiteral("跟踪记录快速录入"));
    // The entry gets its customer and is opened before the drop-down below binds to
    // FEntry->Record().
    FEntry->SetCustomer(area, id);
    FEntry->Open();

    auto* layout = new QVBoxLayout(this);
    FPanel = new QWidget(this);
    FPanel->setObjectName(QStringLiteral("Panel_Top"));
    FPanel->setFixedHeight(37);
    auto* label = new QLabel(QStringLiteral("当前记录：") + customerName, FPanel);
    label->setObjectName(QStringLiteral("Label_Customer"));
    label->setGeometry(8, 12, 100, 17);
    label->adjustSize();
    // Without data or a follow table no builder or drop-down exists; ChannelText then falls back
    // to FEntry->Channel().
    TTableInfos* infos = data ? data->TableInfos() : nullptr;
    TTableInfo* follow = infos ? infos->GetTableInfo(QStringLiteral("follow")) : nullptr;
    if (follow) {
        FBuilder = std::make_unique<TFormBuilder>(follow, data);
        // Only a drop-down the builder actually created is bound to the entry's record.
        if (FBuilder->GetFormControl(FPanel, QStringLiteral("fbyway"), 21, 129, 8, 184))
            FBuilder->BindControl(this, QStringLiteral("fbyway"), FEntry->Record());
    }
    layout->addWidget(FPanel);
    FMemo = new QPlainTextEdit(this);
    FMemo->setObjectName(QStringLiteral("Memo_Follow"));
    layout->addWidget(FMemo, 1);

    auto* buttons = new QDialogButtonBox(this);
    auto* ok = buttons->addButton(QStringLiteral("确定(&O)"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("Button_OK"));
    auto* cancel = buttons->addButton(QStringLiteral("退出(&C)"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("Button_Cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TForm_InputFollow::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TForm_InputFollow::reject);
    layout->addWidget(buttons);
    resize(420, 260);
}

TForm_InputFollow::~TForm_InputFollow()
{
    // This runs after both OK and exit, so the channel shown at close is always passed on.
    FEntry->RememberChannel(ChannelText());
}

QString TForm_InputFollow::ChannelText() const
{
    // The control is found by object name; the const_cast is needed because the builder helpers
    // take a non-const widget.
    QWidget* combo = TFormBuilder::FindControl(const_cast<TForm_InputFollow*>(this), QStringLiteral("FOLLOW_fbyway_COMBO"));
    return combo ? TFormBuilder::GetControlValue(const_cast<TForm_InputFollow*>(this), QStringLiteral("FOLLOW_fbyway_COMBO"))
                 : FEntry->Channel();
}

bool TForm_InputFollow::Execute(TQData* data, TDataSet* list, const QString& listTable, QWidget* parent)
{
    const QString refusal = TInputGMBatch::OpenRefusal(listTable, data);
    if (!refusal.isEmpty()) {
        Messages::ShowInfo(refusal);
        return false;
    }
    if (!TInputGMBatch::MayOpen(listTable, list))
        return false;
    // Area, id and name come from the list's current row, which MayOpen has just accepted.
    TForm_InputFollow form(data, list->AsString(QStringLiteral("cm_areaname")), list->AsString(QStringLiteral("cm_id")),
                           list->AsString(QStringLiteral("cm_name")), parent);
    // True only when the user pressed OK and the entry reports that a note was added.
    return form.exec() == QDialog::Accepted && form.Entry()->Added();
}

void TForm_InputFollow::accept()
{
    // Generated controls are written to the record before the channel and the memo text are taken.
    TFormBuilder::UpdateRecords(this);
    FEntry->SetChannel(ChannelText());
    // On a failed add the method returns without closing, so the typed note is not lost.
    if (!FEntry->Add(FMemo->toPlainText())) {
        // The note stays in the window; the user learns why it was not saved.
        Messages::ShowError(QStringLiteral("数据保存失败。"), FEntry->Record()->LastError());
        return;
    }
    QDialog::accept();
}
