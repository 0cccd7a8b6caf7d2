/*
 * Builds a dialog of four drop-downs that choose which customer-table fields fill the postcode,
 * address, work unit and recipient parts of an envelope, and previews the envelopes for bookmarked
 * rows. The constructor lays out the boxes and then calls fill(), which loads the display names
 * from the table info of "cm" and preselects the defaults. ChosenFields() maps the current box
 * texts back to field names on each call, so the choices live only in the combo boxes. Execute()
 * runs the dialog modally; on accept it builds and keeps the records, then previews them.
 */
#include "Form_Envelope.h"

#include "controls/EnvelopePrinter.h"
#include "core/QData.h"
#include "core/TableInfo.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TForm_Envelope::TForm_Envelope(TQData* data, QWidget* parent)
    : QDialog(parent)
    , FData(data)
{
    setObjectName(QStringLiteral("Form_Envelope"));
    setWindowTitle(QStringLiteral("设置"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("请设置要打印的字段："), this));
    auto* form = new QFormLayout;
    // Creates one named combo box, adds it as a row of the form with its caption, and returns it.
    const auto box = [&](const char* name, const QString& caption) {
        auto* c = new QComboBox(this);
        c->setObjectName(QLatin1String(name));
        c->setMinimumWidth(180);
        form->addRow(caption, c);
        return c;
    };
    FCode = box("ComboBox_Code", QStringLiteral("邮编："));
    FAddress = box("ComboBox_Address", QStringLiteral("地址："));
    FWorkUnit = box("ComboBox_WorkUnit", QStringLiteral("工作单位："));
    FName = box("ComboBox_Name", QStringLiteral("收件人："));
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("Button_OK"));
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("Button_Cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // fill() loads the four boxes created above, so it must run after them.
    fill();
}

TTableInfo* TForm_Envelope::customerInfo() const
{
    // Null when there is no data object, no table infos, or no info for "cm". fill() then offers
    // only the empty choice, and ChosenFields() returns empty fields.
    return FData && FData->TableInfos() ? FData->TableInfos()->GetTableInfo(QStringLiteral("cm")) : nullptr;
}

void TForm_Envelope::fill()
{
    const TTableInfo* info = customerInfo();
    const QStringList names = info ? Envelope::DisplayNames(*info) : QStringList();
    const TEnvelopeFields preset = info ? Envelope::DefaultDisplayNames(*info) : TEnvelopeFields();
    const auto load = [&](QComboBox* c, const QString& chosen) {
        c->clear();
        c->addItem(QString());  // nothing: that part stays empty
        c->addItems(names);
        // findText gives -1 when the preset name is not among the items, for example a field that
        // the dictionary no longer lists; std::max turns that into 0, the empty entry.
        c->setCurrentIndex(std::max(0, int(c->findText(chosen))));
    };
    load(FCode, preset.Code);
    load(FAddress, preset.Address);
    load(FWorkUnit, preset.WorkUnit);
    load(FName, preset.Name);
}

TEnvelopeFields TForm_Envelope::ChosenFields() const
{
    const TTableInfo* info = customerInfo();
    // Without the table info no display name can be mapped, so all four fields keep their
    // defaults.
    if (!info)
        return {};
    return {Envelope::FieldOfDisplayName(*info, FCode->currentText()),
            Envelope::FieldOfDisplayName(*info, FAddress->currentText()),
            Envelope::FieldOfDisplayName(*info, FWorkUnit->currentText()),
            Envelope::FieldOfDisplayName(*info, FName->currentText())};
}

bool TForm_Envelope::Execute(TDataSet& list, const QList<TDataSet::TBookmark>& bookmarks)
{
    // On cancel, FRecords keeps the records of the previous accept.
    if (exec() != QDialog::Accepted)
        return false;
    FRecords = Envelope::Records(list, bookmarks, ChosenFields());
    // The font size falls back to 12 when there is no data object to read the settings from.
    EnvelopePrinter::Preview(EnvelopePrinter::TLayout::List, FRecords, FData ? FData->Settings.EnvlopFontSize : 12,
                             parentWidget());
    return true;
}
