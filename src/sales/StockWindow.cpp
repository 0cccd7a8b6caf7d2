/*
 * Builds the stock wizard dialog: a stacked widget whose index equals the page number, with the
 * guide at index 0, one TStockPageView for each page 1–7, and four buttons below. The guide's
 * radio buttons use their page numbers as button-group ids, so Next can show checkedId directly.
 * SavePage hands the current view's rows to TStockSave and turns the result into a warning, a
 * focused cell or an error. updateButtons follows each page change in ShowPage, so Back and Save
 * match the page shown.
 */
#include "StockWindow.h"

#include "core/Messages.h"
#include "core/QData.h"
#include "sales/StockPageView.h"
#include "sales/StockPages.h"
#include "sales/StockSave.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

TForm_Stock::TForm_Stock(TQData* data, QWidget* parent)
    : QDialog(parent), FData(data)
{
    setObjectName(QStringLiteral("Form_Stock"));
    setWindowTitle(QStringLiteral("库存管理向导"));
    resize(900, 600);
    auto* layout = new QVBoxLayout(this);
    FPages = new QStackedWidget(this);
    layout->addWidget(FPages, 1);

    // Page 0: the guide.
    const TStockPage& guide = TStockPages::Page(TStockPages::GuidePage);
    auto* guidePage = new QWidget(FPages);
    guidePage->setObjectName(QStringLiteral("StockPage0"));
    auto* guideLayout = new QVBoxLayout(guidePage);
    auto* caption = new QLabel(guide.Caption, guidePage);
    QFont bold = caption->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    caption->setFont(bold);
    guideLayout->addWidget(caption);
    guideLayout->addWidget(new QLabel(guide.Hint, guidePage));
    auto* group = new QGroupBox(QStringLiteral("要做的操作"), guidePage);
    group->setObjectName(QStringLiteral("RadioGroup_Action"));
    auto* groupLayout = new QVBoxLayout(group);
    FChoice = new QButtonGroup(this);
    // The radio ids 1–7 equal the stack indexes, because the guide is added first and the views
    // follow in page order.
    for (int page = 1; page <= TStockPages::LastPage; ++page) {
        // The hints separate lines with CR LF, and the radio text needs plain line feeds.
        auto* radio = new QRadioButton(TStockPages::GuideText(page).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), group);
        radio->setObjectName(QStringLiteral("Radio_Page%1").arg(page));
        FChoice->addButton(radio, page);
        groupLayout->addWidget(radio);
    }
    // Checking page 1 gives checkedId a page on the first Next.
    FChoice->button(1)->setChecked(true);
    guideLayout->addWidget(group);
    guideLayout->addStretch(1);
    FPages->addWidget(guidePage);
    for (int page = 1; page <= TStockPages::LastPage; ++page)
        FPages->addWidget(new TStockPageView(data, page, FPages));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    FBack = new QPushButton(QStringLiteral("上一步 (&P)"), this);
    FBack->setObjectName(QStringLiteral("Button_Prior"));
    FNext = new QPushButton(QStringLiteral("下一步 (&N)"), this);
    FNext->setObjectName(QStringLiteral("Button_Next"));
    FSave = new QPushButton(QStringLiteral("保存 (&S)"), this);
    FSave->setObjectName(QStringLiteral("Button_Save"));
    FClose = new QPushButton(QStringLiteral("关闭 (&X)"), this);
    FClose->setObjectName(QStringLiteral("Button_Close"));
    // With auto-default off, Enter in a grid cell does not press a button.
    for (QPushButton* b : {FBack, FNext, FSave, FClose}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);

    connect(FBack, &QPushButton::clicked, this, [this] { ShowPage(TStockPages::GuidePage); });
    connect(FNext, &QPushButton::clicked, this, [this] { Next(); });
    // The page is queried again only after a successful save, so a refused grid keeps what was
    // typed.
    connect(FSave, &QPushButton::clicked, this, [this] {
        if (SavePage())
            PageView(CurrentPage())->Query();
    });
    connect(FClose, &QPushButton::clicked, this, &QDialog::reject);
    updateButtons();
}

void TForm_Stock::Execute(TQData* data, QWidget* parent)
{
    TForm_Stock form(data, parent);
    form.exec();
}

int TForm_Stock::CurrentPage() const
{
    return FPages->currentIndex();
}

TStockPageView* TForm_Stock::PageView(int page) const
{
    // Index 0 and out-of-range numbers give null; qobject_cast also gives null for a widget of
    // another type.
    return page >= 1 && page <= TStockPages::LastPage ? qobject_cast<TStockPageView*>(FPages->widget(page)) : nullptr;
}

void TForm_Stock::ShowPage(int page)
{
    // qBound clamps the number: -1 shows the guide, 9 shows page 7.
    FPages->setCurrentIndex(qBound(0, page, TStockPages::LastPage));
    updateButtons();
    if (TStockPageView* view = PageView(CurrentPage()))
        view->Query();
}

void TForm_Stock::ChoosePage(int page)
{
    if (QAbstractButton* radio = FChoice->button(page))
        radio->setChecked(true);
}

bool TForm_Stock::SavePage()
{
    const int page = CurrentPage();
    TStockPageView* view = PageView(page);
    // The guide and non-storing pages count as saved, so Next moves on from them.
    if (!view || !TStockPages::Page(page).Stores())
        return true;
    TStockSave save(FData);
    const TStockSaveResult result = save.Save(page, view->EntryRows());
    if (result.Ok)
        return true;
    // A rights refusal has Row -1 and only warns. A refused row warns and focuses its cell, and
    // any other failure is shown as an error.
    if (result.Refused) {
        Messages::ShowWarning(result.Message);
    } else if (result.Row >= 0) {
        Messages::ShowWarning(result.Message);
        view->FocusEntry(result.Row, result.Column);
    } else {
        Messages::ShowError(result.Message);
    }
    return false;
}

void TForm_Stock::Next()
{
    if (CurrentPage() == TStockPages::GuidePage) {
        ShowPage(FChoice->checkedId());
        return;
    }
    // A failed save stays on the page so the entries can be corrected.
    if (SavePage())
        ShowPage(TStockPages::GuidePage);
}

void TForm_Stock::updateButtons()
{
    const int page = CurrentPage();
    FBack->setEnabled(page != TStockPages::GuidePage);
    FSave->setEnabled(TStockPages::Page(page).Stores());
}
