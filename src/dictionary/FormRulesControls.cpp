/*
 * Reach the lunar birthday and the post-code list of a built customer form by their fixed control
 * names, and do nothing when the control is absent.
 */
#include "dictionary/FormRulesControls.h"

#include "controls/DBDateEdit.h"
#include "dictionary/FormBuilder.h"

#include <QComboBox>
#include <QSignalBlocker>

namespace {

TDBDateEdit* birthDate(QWidget* form)
{
    return qobject_cast<TDBDateEdit*>(TFormBuilder::FindControl(form, QStringLiteral("CM_cm_birtdate_PANEL")));
}

} // namespace

void TFormRulesControls::SetLunar(QWidget* form, int month, int day)
{
    // Encoded as month × 100 + day: month 8, day 15 gives 815. If either part is 0, the stored
    // value is 0.
    if (TDBDateEdit* date = birthDate(form))
        date->SetLunarDate(month > 0 && day > 0 ? month * 100 + day : 0);
}

bool TFormRulesControls::Lunar(QWidget* form, int* month, int* day)
{
    const TDBDateEdit* date = birthDate(form);
    // With no date box, both outputs are 0 and the result is false. 815 reads back as month 8, day
    // 15.
    const int lunar = date ? date->LunarDate() : 0;
    *month = lunar / 100;
    *day = lunar % 100;
    return lunar > 0;
}

void TFormRulesControls::SetPostCodeItems(QWidget* form, const QStringList& items)
{
    auto* box = qobject_cast<QComboBox*>(TFormBuilder::FindControl(form, QStringLiteral("CM_cm_post_COMBO")));
    if (!box)
        return;
    // Blocks signals while the list is rebuilt, so clearing it fires no change handlers.
    const QSignalBlocker block(box);
    const QString text = box->currentText();
    box->clear();
    box->addItems(items);
    box->setEditText(text);
}
