#pragma once
#include <QDialog>

#include <memory>

class QLabel;
class QPlainTextEdit;
class TDataSet;
class TFormBuilder;
class TInputFollowEntry;
class TQData;

// "跟踪记录快速录入": one follow-up note of the main list's current customer, with
// the generated channel drop-down of follow.fbyway.
class TForm_InputFollow : public QDialog {
    Q_OBJECT
public:
    TForm_InputFollow(TQData* data, const QString& area, const QString& id, const QString& customerName,
                      QWidget* parent = nullptr);
    ~TForm_InputFollow() override;

    // The main window's entry (customer list with rows only). True when a note was added.
    static bool Execute(TQData* data, TDataSet* list, const QString& listTable, QWidget* parent = nullptr);

    TInputFollowEntry* Entry() const { return FEntry.get(); }
    QPlainTextEdit* Memo() const { return FMemo; }
    QString ChannelText() const;

    void accept() override;

private:
    TQData* FData;
    std::unique_ptr<TInputFollowEntry> FEntry;
    std::unique_ptr<TFormBuilder> FBuilder;
    QWidget* FPanel = nullptr;
    QPlainTextEdit* FMemo = nullptr;
};
