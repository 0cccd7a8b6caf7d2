#pragma once
#include <QDialog>

class QButtonGroup;
class QPushButton;
class QStackedWidget;
class TQData;
class TStockPageView;

// "库存管理向导": page 0 is the guide, where the user chooses what to do; pages 1–7
// (TStockPageView) show the stock, take stock, record goods in and out and list the
// history. "下一步 (&N)" opens the chosen page from the guide and, on another page,
// saves it (when it stores anything) and goes back to the guide; "上一步 (&P)" goes
// back without saving; "保存 (&S)" saves a storing page and stays on it.
class TForm_Stock : public QDialog {
    Q_OBJECT
public:
    explicit TForm_Stock(TQData* data, QWidget* parent = nullptr);

    // The main window's entry ("库存管理", F6).
    static void Execute(TQData* data, QWidget* parent = nullptr);

    int CurrentPage() const;
    // Shows page `page` (0–7); pages 1–7 run their query.
    void ShowPage(int page);
    // Saves the current page; false (with the message shown and the cell focused) when
    // it was refused or failed.
    bool SavePage();
    void Next();
    void ChoosePage(int page);  // the guide's radio button

    TStockPageView* PageView(int page) const;
    QPushButton* BackButton() const { return FBack; }
    QPushButton* NextButton() const { return FNext; }
    QPushButton* SaveButton() const { return FSave; }

private:
    void updateButtons();

    TQData* FData;
    QStackedWidget* FPages = nullptr;
    QButtonGroup* FChoice = nullptr;
    QPushButton* FBack = nullptr;
    QPushButton* FNext = nullptr;
    QPushButton* FSave = nullptr;
    QPushButton* FClose = nullptr;
};
