/*
 * Hosts the customer form, generated from the dictionary for table cm inside a scroll area, while
 * TCMInfoPresenter owns the record dataset (its page 0) and the checks and saving. The controls
 * are built once, on the first ShowCustomer or NewCustomer, after the presenter has its data. The
 * presenter calls back into the page to commit typed text (CommitTyping), to focus a field a check
 * refused, and through the TFieldRulesView overrides for the lunar date and post code boxes.
 */
#include "sales/Form_OrderCustomer.h"
#include "dictionary/FormRulesControls.h"

#include "controls/DBCheckBoxEx.h"
#include "controls/DBDateEdit.h"
#include "controls/DBEdit.h"
#include "controls/DBMemo.h"
#include "core/DataSet.h"
#include "core/QData.h"
#include "dictionary/CMInfoPresenter.h"
#include "dictionary/FormBuilder.h"

#include <QComboBox>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {
// Prefix of control object names: field cm_name gives "CM_cm_name", or "CM_cm_name_COMBO" for its
// combo.
const QString kTable = QStringLiteral("CM");
}

TOrderCustomerPage::TOrderCustomerPage(TQData* data, QWidget* parent)
    : QWidget(parent), FData(data), FPresenter(std::make_unique<TCMInfoPresenter>(data))
{
    setObjectName(QStringLiteral("Page_Customer"));
    FPresenter->SetRulesView(this);
    // Pushes each data-aware control's text into the record; every control that refuses is
    // returned with its field, typed text and error, so an empty list means all were accepted.
    // Check boxes report no text.
    FPresenter->CommitTyping = [this](int) {
        QList<TTypedRefusal> refused;
        for (TDBEdit* e : FPanel->findChildren<TDBEdit*>())
            if (!e->UpdateRecord())
                refused.append({e->DataField(), e->text(), e->LastError()});
        for (TDBMemo* m : FPanel->findChildren<TDBMemo*>())
            if (!m->UpdateRecord())
                refused.append({m->DataField(), m->toPlainText(), m->LastError()});
        for (TDBCheckBoxEx* c : FPanel->findChildren<TDBCheckBoxEx*>())
            if (!c->UpdateRecord())
                refused.append({c->DataField(), QString(), c->LastError()});
        return refused;
    };
    connect(FPresenter.get(), &TCMInfoPresenter::focusField, this,
            [this](int page, const QString& field) {
                // This page shows only presenter page 0, so requests for other pages are ignored.
                if (page == 0)
                    focusField(field);
            });
    FScroll = new QScrollArea(this);
    FScroll->setObjectName(QStringLiteral("Scroll_Customer"));
    // The panel keeps the size buildForm gives it and scrolls when it is larger than the view.
    FScroll->setWidgetResizable(false);
    FPanel = new QWidget;
    FPanel->setObjectName(QStringLiteral("Panel_Customer"));
    FScroll->setWidget(FPanel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FScroll);
}

TOrderCustomerPage::~TOrderCustomerPage()
{
    // Runs before the members and child widgets are destroyed, so the presenter and the controls
    // bound to its data still exist while it closes.
    FPresenter->CloseAll();
}

TDataSet* TOrderCustomerPage::Record() const
{
    return FPresenter->PageDataSet(0);
}

void TOrderCustomerPage::buildForm()
{
    // Builds at most once, and not at all while the presenter has no page.
    if (FBuilt || FPresenter->PageCount() == 0)
        return;
    FBuilt = true;
    FBuilder = std::make_unique<TFormBuilder>(FPresenter->PageInfo(0), FData);
    const int height = FBuilder->CreateControls(FPanel, Record());
    // The panel is 3 × 196 + 16 = 604 pixels wide, and its height is what CreateControls returned
    // plus 16.
    FPanel->resize(3 * 196 + 16, height + 16);
}

bool TOrderCustomerPage::ShowCustomer(TDataSet* customers)
{
    if (FPresenter->PageCount() == 0)
        return false;
    FPresenter->SetCurrentPage(0);
    // Data is loaded before the form is built so the controls bind to a loaded record; the form is
    // built even when loading fails.
    const bool ok = FPresenter->InitData(customers, QStringLiteral("cm"));
    buildForm();
    return ok;
}

bool TOrderCustomerPage::NewCustomer(const QString& region, const QString& cardNo, const QString& tel,
                                     const QString& name)
{
    if (FPresenter->PageCount() == 0)
        return false;
    FPresenter->SetCurrentPage(0);
    // The region must be set before InitData and Add so the new record starts in it.
    FPresenter->FRegionCode = region;
    FPresenter->InitData(nullptr, QString());
    buildForm();
    if (!FPresenter->Add())
        return false;
    TDataSet* ds = Record();
    const QList<QPair<QString, QString>> values = {
        {QStringLiteral("cm_cardno"), cardNo}, {QStringLiteral("cm_tel"), tel}, {QStringLiteral("cm_name"), name}};
    for (const auto& [field, value] : values)
        if (!value.isEmpty() && ds->HasField(field))
            ds->SetValue(field, value);
    focusFirst();
    return true;
}

bool TOrderCustomerPage::Save()
{
    if (!FPresenter->IsEditing(0)) {
        // Typing not yet in the record starts the edit.
        TDataSet* ds = Record();
        if (ds && ds->Active() && !ds->IsEmpty()) {
            const QList<TTypedRefusal> refused = FPresenter->CommitTyping(0);
            // When all typing was accepted and still no edit began, nothing changed, and the step
            // succeeds only if the customer already has an id; refusals fall through to SavePage.
            if (refused.isEmpty() && !FPresenter->IsEditing(0))
                return !Id().isEmpty();
        }
    }
    // Success also requires that the save left the record out of edit state.
    return FPresenter->SavePage(0) && !FPresenter->IsEditing(0);
}

QString TOrderCustomerPage::Area() const
{
    TDataSet* ds = Record();
    // Without an active record the area (and likewise the id) is empty.
    return ds && ds->Active() ? ds->AsString(QStringLiteral("cm_areaname")) : QString();
}

QString TOrderCustomerPage::Id() const
{
    TDataSet* ds = Record();
    return ds && ds->Active() ? ds->AsString(QStringLiteral("cm_id")) : QString();
}

void TOrderCustomerPage::focusField(const QString& field)
{
    const QString name = kTable + QLatin1Char('_') + field;
    // A field's combo is preferred to its plain control, and a disabled control is never focused.
    QWidget* control = TFormBuilder::FindControl(FPanel, name + QStringLiteral("_COMBO"));
    if (!control)
        control = TFormBuilder::FindControl(FPanel, name);
    if (control && control->isEnabled())
        control->setFocus();
}

void TOrderCustomerPage::focusFirst()
{
    focusField(QStringLiteral("cm_name"));
}

void TOrderCustomerPage::SetLunar(int month, int day)
{
    TFormRulesControls::SetLunar(FPanel, month, day);
}

bool TOrderCustomerPage::Lunar(int* month, int* day) const
{
    return TFormRulesControls::Lunar(FPanel, month, day);
}

void TOrderCustomerPage::SetPostCodeItems(const QStringList& items)
{
    TFormRulesControls::SetPostCodeItems(FPanel, items);
}
