#pragma once
#include <QDialog>

#include <functional>

class QComboBox;
class QDateEdit;
class QPushButton;
class TQData;

// The composite analysis "综合分析": the region, the period, and two ways to start
// (with or without the query window's condition). The result goes, as record-set text,
// to the result window through ShowResult; the condition comes from the query window
// through AskCondition (both set by the main window).
class TForm_ColligateAnalyze : public QDialog {
    Q_OBJECT
public:
    explicit TForm_ColligateAnalyze(TQData* data, QWidget* parent = nullptr);

    // Runs the query window for a condition; false when the user cancelled it.
    std::function<bool(QString* condition)> AskCondition;
    // Shows a result (RecordsetToText) in the result window "分析结果".
    std::function<void(const QString& recordsetText, const QString& title)> ShowResult;

    // "开始分析(&S)" (no condition) and "分析条件(&Q)" (the query window's condition).
    // True when the result was handed on.
    bool StartAnalyze(const QString& condition = QString());
    bool AnalyzeWithCondition();

    static void Execute(TQData* data, QWidget* parent, std::function<bool(QString*)> askCondition,
                        std::function<void(const QString&, const QString&)> showResult);

private:
    TQData* FData;
    QComboBox* FRegion = nullptr;
    QDateEdit* FFrom = nullptr;
    QDateEdit* FTo = nullptr;
};
