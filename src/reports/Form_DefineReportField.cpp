/*
 * Builds the item editor: a caption edit, a table combo whose choice refills the field combo from
 * the dictionary, spin boxes for the box position and width, and two font buttons that edit
 * FItem's copies of the fonts. The constructor splits the shown field at its first dot and
 * preselects table and field before connecting the combos, so preselecting does not emit through
 * those connections. Item() merges the widgets into a copy of FItem, ShownField() rebuilds the
 * dotted text, and accept() refuses an item with neither caption nor field.
 */
#include "Form_DefineReportField.h"

#include "core/Messages.h"
#include "reports/ReportData.h"
#include "reports/ReportPrinter.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

QSpinBox* spinBox(const char* name, int low, int high, int step, int value, QWidget* parent)
{
    auto* box = new QSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setRange(low, high);
    box->setSingleStep(step);
    box->setValue(value);
    return box;
}

}  // namespace

TForm_DefineReportField::TForm_DefineReportField(TReportDictionary* dictionary, const TReportItem& item,
                                                 const QString& shownField, QWidget* parent)
    : QDialog(parent)
    , FDictionary(dictionary)
    , FItem(item)
{
    setObjectName(QStringLiteral("Form_DefineReportField"));
    setWindowTitle(QStringLiteral("报表字段定义"));
    FCaption = new QLineEdit(item.Caption, this);
    FCaption->setObjectName(QStringLiteral("Edit_Caption"));
    FTable = new QComboBox(this);
    FTable->setObjectName(QStringLiteral("Combo_Table"));
    // A blank first entry stands for no table; ShownField() is then empty.
    FTable->addItem(QString());
    FTable->addItems(ReportBands::TableCaptions());
    FField = new QComboBox(this);
    FField->setObjectName(QStringLiteral("Combo_Field"));
    FLeft = spinBox("Spin_Left", 0, 800, 4, item.FieldLeft, this);
    FTop = spinBox("Spin_Top", 0, 600, 4, item.FieldTop, this);
    // A stored width of zero or less shows as 120; widths below 40 cannot be entered.
    FWidth = spinBox("Spin_Width", 40, 800, 10, item.FieldWidth > 0 ? item.FieldWidth : 120, this);
    FCaptionFont = new QPushButton(this);
    FCaptionFont->setObjectName(QStringLiteral("Panel_CaptionFont"));
    FFieldFont = new QPushButton(this);
    FFieldFont->setObjectName(QStringLiteral("Panel_FieldFont"));
    showFont(FItem.CaptionFont, FCaptionFont);
    showFont(FItem.FieldFont, FFieldFont);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("显示的标题"), FCaption);
    form->addRow(QStringLiteral("对应的表"), FTable);
    form->addRow(QStringLiteral("对应的字段"), FField);
    form->addRow(QStringLiteral("显示横坐标"), FLeft);
    form->addRow(QStringLiteral("显示纵坐标"), FTop);
    form->addRow(QStringLiteral("显示宽度"), FWidth);
    form->addRow(QStringLiteral("标题字体"), FCaptionFont);
    form->addRow(QStringLiteral("字段字体"), FFieldFont);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("Button_OK"));
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("Button_Cancel"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &TForm_DefineReportField::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(FCaptionFont, &QPushButton::clicked, this, [this] { chooseFont(&FItem.CaptionFont, FCaptionFont); });
    connect(FFieldFont, &QPushButton::clicked, this, [this] { chooseFont(&FItem.FieldFont, FFieldFont); });

    // the field box's text: table caption + "." + display name
    const qsizetype dot = shownField.indexOf(QLatin1Char('.'));
    // Text "T.F" gives caption "T" and display "F"; without a dot both are empty and match the
    // blank first entries, and qMax turns a failed findText (-1) into 0 as well.
    const QString caption = dot < 0 ? QString() : shownField.left(dot);
    const QString display = dot < 0 ? QString() : shownField.mid(dot + 1);
    FTable->setCurrentIndex(qMax(0, FTable->findText(caption)));
    // Called directly to fill the field list for the preselected table, because
    // currentIndexChanged is connected only afterwards.
    tableChanged();
    FField->setCurrentIndex(qMax(0, FField->findText(display)));
    connect(FTable, &QComboBox::currentIndexChanged, this, &TForm_DefineReportField::tableChanged);
    // activated fires only on a user choice, so the loaded caption is replaced only when the user
    // picks a non-empty field.
    connect(FField, &QComboBox::activated, this, [this] {
        if (!FField->currentText().isEmpty())
            FCaption->setText(FField->currentText());
    });
}

// The field list always starts with a blank entry, so switching tables resets the field choice.
void TForm_DefineReportField::tableChanged()
{
    FField->clear();
    FField->addItem(QString());
    if (!FTable->currentText().isEmpty())
        FField->addItems(FDictionary->DisplayNames(FTable->currentText()));
}

// The text shows the real size while the button's own font is bounded to 8..16 points: size 36 is
// labelled 36 but drawn at 16.
void TForm_DefineReportField::showFont(const TReportFont& font, QPushButton* panel)
{
    const QFont f = ReportPrinter::Font(font);
    panel->setText(f.family() + QLatin1Char(' ') + QString::number(font.Size));
    QFont shown = f;
    shown.setPointSize(qBound(8, font.Size, 16));
    panel->setFont(shown);
    QPalette p = panel->palette();
    p.setColor(QPalette::ButtonText, ReportPrinter::Color(font.Color));
    panel->setPalette(p);
}

// Edits the font in place inside FItem; cancelling keeps it. A chosen font without a point size
// keeps the old size, Style is rebuilt from the four flags alone, and Color is left as it was.
void TForm_DefineReportField::chooseFont(TReportFont* font, QPushButton* panel)
{
    QFont initial = ReportPrinter::Font(*font);
    initial.setPointSize(font->Size);
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, initial, this, QStringLiteral("字体"));
    if (!ok)
        return;
    font->Name = chosen.family();
    font->Size = chosen.pointSize() > 0 ? chosen.pointSize() : font->Size;
    font->Style = (chosen.bold() ? TReportFont::Bold : 0) | (chosen.italic() ? TReportFont::Italic : 0)
        | (chosen.underline() ? TReportFont::Underline : 0) | (chosen.strikeOut() ? TReportFont::StrikeOut : 0);
    showFont(*font, panel);
}

// With a table but a blank field this gives the table caption followed by a bare dot.
QString TForm_DefineReportField::ShownField() const
{
    if (FTable->currentText().isEmpty())
        return QString();
    return FTable->currentText() + QLatin1Char('.') + FField->currentText();
}

// Fonts come from FItem as chooseFont changed them; Field is the shown text, not a stored field
// name.
TReportItem TForm_DefineReportField::Item() const
{
    TReportItem item = FItem;
    item.Caption = FCaption->text();
    item.FieldLeft = FLeft->value();
    item.FieldTop = FTop->value();
    item.FieldWidth = FWidth->value();
    item.Field = ShownField();
    return item;
}

void TForm_DefineReportField::accept()
{
    // Refuses only when the trimmed caption and the field are both empty; the dialog stays open
    // after the warning.
    if (FCaption->text().trimmed().isEmpty() && FField->currentText().isEmpty()) {
        Messages::ShowWarning(QStringLiteral("显示标题和字段名称不能同时为空"));
        return;
    }
    QDialog::accept();
}
