/*
 * Builds a modal text-input dialog whose geometry is computed in dialog units of its own 9-point
 * font, with an editable drop-down laid over the edit when choices are given. InputComboDialog
 * centres it on the primary screen, runs it, and copies the entered text back only on OK. The
 * constructor lays out from top to bottom: the prompt, then the input below the prompt's wrapped
 * height, then the buttons below the input, and finally the window height from the buttons'
 * bottom. Each position therefore depends on the one laid out before it.
 */
#include "Form_InputCombo.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace {

// Applied both to the plain edit and to the drop-down's line edit, so Value() never returns more
// than 255 characters.
constexpr int kMaxLength = 255;

// Dialog units: a quarter of the average character width, an eighth of the height.
struct TDialogUnits {
    explicit TDialogUnits(const QFont& font)
    {
        const QFontMetrics fm(font);
        const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
        // The average letter width, rounded to the nearest pixel: 52 letters measuring 364 pixels
        // give (364+26)/52 = 7. qMax keeps the unit at least 1 for a degenerate font.
        FCharWidth = qMax(1, (fm.horizontalAdvance(letters) + 26) / 52);
        FCharHeight = qMax(1, fm.height());
    }
    // Rounds to the nearest pixel: with a 7-pixel character width, X(164) = (1148+2)/4 = 287.
    int X(int units) const { return (units * FCharWidth + 2) / 4; }
    // With a 16-pixel line height, Y(14) = (224+4)/8 = 28, which is the button height used below.
    int Y(int units) const { return (units * FCharHeight + 4) / 8; }

private:
    int FCharWidth = 1;
    int FCharHeight = 1;
};

}  // namespace

TForm_InputCombo::TForm_InputCombo(const QString& title, const QString& prompt, const QString& value,
                                   const QStringList& choices, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("Form_InputCombo"));
    setWindowTitle(title);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    QFont f = QApplication::font();
    f.setFamilies({QStringLiteral("SimSun"), QStringLiteral("宋体"), QApplication::font().family()});
    f.setPointSize(9);
    setFont(f);
    // Measured from the same font the dialog is given, so every later position scales with it.
    const TDialogUnits du(f);

    QString shownPrompt = prompt;
    // Collapses CR LF to a single newline so the label shows one line break and not two.
    shownPrompt.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    FPrompt = new QLabel(shownPrompt, this);
    FPrompt->setObjectName(QStringLiteral("Label_Prompt"));
    FPrompt->setWordWrap(true);
    FPrompt->move(du.X(8), du.Y(8));
    // The width is fixed first so word wrap computes the height against 164 units. It is then
    // narrowed to the text's own hint when the text is shorter, and adjustSize recomputes the
    // height for that width.
    FPrompt->setFixedWidth(du.X(164));
    FPrompt->adjustSize();
    FPrompt->setFixedWidth(qMin(du.X(164), FPrompt->sizeHint().width()));
    FPrompt->adjustSize();

    // The edit sits 5 pixels below the prompt's wrapped bottom, so a multi-line prompt pushes
    // everything below it down.
    const int editTop = FPrompt->y() + FPrompt->height() + 5;
    FEdit = new QLineEdit(value, this);
    FEdit->setObjectName(QStringLiteral("Edit_Value"));
    FEdit->setMaxLength(kMaxLength);
    FEdit->setGeometry(du.X(8), editTop, du.X(164), FEdit->sizeHint().height());
    // The initial value starts selected, so typing replaces it.
    FEdit->selectAll();
    QWidget* input = FEdit;
    if (!choices.isEmpty()) {
        // The drop-down lies exactly over the edit.
        FCombo = new QComboBox(this);
        FCombo->setObjectName(QStringLiteral("Combo_Value"));
        FCombo->setEditable(true);
        // NoInsert keeps typed text out of the choice list. Value() still returns the typed text
        // through currentText.
        FCombo->setInsertPolicy(QComboBox::NoInsert);
        FCombo->addItems(choices);
        FCombo->lineEdit()->setMaxLength(kMaxLength);
        FCombo->setEditText(value);
        FCombo->lineEdit()->selectAll();
        // Copies the edit's geometry after it was set, so the drop-down takes exactly its place.
        // The edit stays hidden and is not read.
        FCombo->setGeometry(FEdit->geometry());
        FEdit->hide();
        input = FCombo;
    }

    // Measured from whichever input is shown.
    const int buttonTop = input->y() + input->height() + 15;
    FButtonOK = new QPushButton(QStringLiteral("确定"), this);
    FButtonOK->setObjectName(QStringLiteral("Button_OK"));
    FButtonOK->setDefault(true);
    FButtonOK->setGeometry(du.X(38), buttonTop, du.X(50), du.Y(14));
    FButtonCancel = new QPushButton(QStringLiteral("取消"), this);
    FButtonCancel->setObjectName(QStringLiteral("Button_Cancel"));
    FButtonCancel->setAutoDefault(false);
    FButtonCancel->setGeometry(du.X(92), buttonTop, du.X(50), du.Y(14));
    connect(FButtonOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(FButtonCancel, &QPushButton::clicked, this, &QDialog::reject);

    // 180 units is the 8-unit margin on each side of the 164-unit prompt and input. The height
    // ends 13 pixels below the buttons.
    setFixedSize(du.X(180), buttonTop + du.Y(14) + 13);
    input->setFocus();
}

TForm_InputCombo::~TForm_InputCombo() = default;

QString TForm_InputCombo::Value() const
{
    // FCombo exists only when choices were given, so its presence picks the source of the text.
    return FCombo ? FCombo->currentText() : FEdit->text();
}

bool InputComboDialog(const QString& title, const QString& prompt, QString& value, const QStringList& choices)
{
    TForm_InputCombo dialog(title, prompt, value, choices, QApplication::activeWindow());
    // Centres the dialog on the primary screen's available area, not on the parent. Without a
    // reported screen, it stays where Qt places it.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        dialog.move(area.center() - QPoint(dialog.width() / 2, dialog.height() / 2));
    }
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The caller's value is overwritten only on accept.
    value = dialog.Value();
    return true;
}
