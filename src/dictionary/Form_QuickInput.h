#pragma once
#include <QDialog>
#include <QList>
#include <QPair>
#include <QVariant>

#include <memory>

class TDataSet;
class TFieldRules;
class TFormBuilder;
class TQData;
class TTableInfo;

// "<table caption>快速录入": one record of a detail table (follow for "发送邀请"),
// built from the dictionary, which the main window then adds to every selected
// customer (TRecordOperations::AddInvitations with EnteredFields()).
// "保存" closes with OK once the field rules pass; "关闭" cancels.
class TForm_QuickInput : public QDialog {
    Q_OBJECT
public:
    TForm_QuickInput(TQData* data, const QString& table, QWidget* parent = nullptr);
    ~TForm_QuickInput() override;

    // The values entered (fields that are not null), in field order.
    QList<QPair<QString, QVariant>> EnteredFields() const;
    TDataSet* Record() const { return FRecord; }
    QWidget* Panel() const { return FPanel; }
    int FormHeight() const { return FFormHeight; }

    void accept() override;

private:
    TQData* FData;
    TTableInfo* FInfo = nullptr;
    TDataSet* FRecord = nullptr;
    std::unique_ptr<TFormBuilder> FBuilder;
    std::unique_ptr<TFieldRules> FRules;
    QWidget* FPanel = nullptr;
    int FFormHeight = 0;
};
