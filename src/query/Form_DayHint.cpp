/*
 * Shows the tip-of-the-day dialog and keeps its show-at-start flag in the settings file. Execute
 * loads the tips, picks one at random and runs the dialog modally. The arrow buttons step through
 * a copy of TDayHints, and every way of closing passes through done, which writes the flag as the
 * opposite of the check box.
 */
#include "query/Form_DayHint.h"

#include "core/IniFile.h"
#include "core/Log.h"
#include "core/Paths.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Section and key of the show-at-start flag.
const QString kWindows = QStringLiteral("WINDOWS");
const QString kDayHint = QStringLiteral("DayHint");
}  // namespace

TForm_DayHint::TForm_DayHint(QWidget* parent)
    : QDialog(parent),
      FIniFile(Paths::IniFile()),
      FTitle(new QLabel(QStringLiteral("你知道吗？"), this)),
      FMemo(new QPlainTextEdit(this)),
      FPrevious(new QPushButton(QStringLiteral("<<"), this)),
      FNext(new QPushButton(QStringLiteral(">>"), this)),
      FClose(new QPushButton(QStringLiteral("关闭(&C)"), this)),
      FDontShow(new QCheckBox(QStringLiteral("下次不再显示"), this))
{
    setObjectName(QStringLiteral("Form_DayHint"));
    setWindowTitle(QStringLiteral("每日提示"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(440, 270);

    FTitle->setObjectName(QStringLiteral("Label_Title"));
    QFont big = FTitle->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    FTitle->setFont(big);
    FMemo->setObjectName(QStringLiteral("Memo_Hint"));
    FMemo->setReadOnly(true);
    // Read-only and unfocusable, so it cannot take keyboard focus away from the buttons.
    FMemo->setFocusPolicy(Qt::NoFocus);
    FPrevious->setObjectName(QStringLiteral("Button_Previous"));
    FNext->setObjectName(QStringLiteral("Button_Next"));
    FClose->setObjectName(QStringLiteral("Button_Close"));
    FClose->setDefault(true);
    FDontShow->setObjectName(QStringLiteral("Check_DontShow"));
    for (QPushButton* b : {FPrevious, FNext})
        b->setFixedWidth(48);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(FDontShow);
    buttons->addStretch();
    buttons->addWidget(FPrevious);
    buttons->addWidget(FNext);
    buttons->addSpacing(12);
    buttons->addWidget(FClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FTitle);
    layout->addWidget(FMemo, 1);
    layout->addLayout(buttons);

    connect(FPrevious, &QPushButton::clicked, this, &TForm_DayHint::ShowPrevious);
    connect(FNext, &QPushButton::clicked, this, &TForm_DayHint::ShowNext);
    connect(FClose, &QPushButton::clicked, this, &QDialog::accept);

    // The box shows what the settings file says now, so that opening the tips from the
    // menu does not turn them back on by itself.
    FDontShow->setChecked(!TIniFile(FIniFile).ReadBool(kWindows, kDayHint, true));
}

void TForm_DayHint::SetHints(const TDayHints& hints, int index)
{
    // The tips are copied, and the index is set on the copy before the first tip is shown.
    FHints = hints;
    FHints.SetIndex(index);
    showCurrent();
}

void TForm_DayHint::ShowPrevious()
{
    FHints.Previous();
    showCurrent();
}

void TForm_DayHint::ShowNext()
{
    FHints.Next();
    showCurrent();
}

void TForm_DayHint::showCurrent()
{
    FMemo->setPlainText(FHints.CurrentText());
}

void TForm_DayHint::done(int result)
{
    // Close, Esc and the title bar all end here, so the flag is written each time; a failed write
    // is only logged and the dialog still closes.
    TIniFile ini(FIniFile);
    if (!ini.WriteBool(kWindows, kDayHint, !FDontShow->isChecked()))
        WriteLog(QStringLiteral("TForm_DayHint.Button_CloseClick: ") + FIniFile);
    QDialog::done(result);
}

bool TForm_DayHint::Execute(QWidget* parent)
{
    TDayHints::InstallSample();
    TDayHints hints;
    hints.Load();
    if (hints.IsEmpty())
        return false;
    TForm_DayHint form(parent);
    // The random index chosen on the loaded tips is passed on, because SetHints sets the index on
    // its own copy.
    hints.ShowRandom();
    form.SetHints(hints, hints.Index());
    form.exec();
    return true;
}

void TForm_DayHint::ShowAtStart(QWidget* parent, bool dayHint)
{
    // With the setting off, nothing is scheduled; otherwise the call is queued with parent as its
    // context, so it is dropped if parent is destroyed first.
    if (!dayHint)
        return;
    // After the main window has shown itself.
    QTimer::singleShot(0, parent, [parent] { Execute(parent); });
}
