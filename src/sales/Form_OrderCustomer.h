#pragma once
#include "dictionary/FieldRules.h"

#include <QWidget>

#include <memory>

class QScrollArea;
class TCMInfoPresenter;
class TDataSet;
class TFormBuilder;
class TQData;

// Page "客户信息" of the order wizard: the customer's form generated from the
// dictionary. Saving runs the record editor's checks and field rules (TCMInfoPresenter
// on the customer alone).
class TOrderCustomerPage : public QWidget, public TFieldRulesView {
    Q_OBJECT
public:
    explicit TOrderCustomerPage(TQData* data, QWidget* parent = nullptr);
    ~TOrderCustomerPage() override;

    // Shows the current row of `customers` (a dataset on cm).
    bool ShowCustomer(TDataSet* customers);
    // Starts a new customer in `region` with the card number, telephone and name given
    // (empty ones are left as the new record has them).
    bool NewCustomer(const QString& region, const QString& cardNo, const QString& tel, const QString& name);
    // Validates and saves the customer; false when a check refused or the save failed
    // (the user has been told).
    bool Save();
    QString Area() const;
    QString Id() const;

    TCMInfoPresenter* Presenter() const { return FPresenter.get(); }
    QWidget* Panel() const { return FPanel; }
    TDataSet* Record() const;

    // --- TFieldRulesView ---
    void SetLunar(int month, int day) override;
    bool Lunar(int* month, int* day) const override;
    void SetPostCodeItems(const QStringList& items) override;

private:
    void buildForm();
    void focusField(const QString& field);
    void focusFirst();

    TQData* FData;
    std::unique_ptr<TCMInfoPresenter> FPresenter;
    std::unique_ptr<TFormBuilder> FBuilder;
    QScrollArea* FScroll = nullptr;
    QWidget* FPanel = nullptr;
    bool FBuilt = false;
};
