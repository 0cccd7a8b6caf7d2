/*
 * Builds a tabbed field chooser from TSelectFieldChoices, with one scrollable page per table and a
 * radio button per field. The handlers keep one field checked across all pages. The groups are
 * non-exclusive and auto-exclusivity is off, so every choice can be cleared. When a button is
 * checked, the idToggled handler unchecks the others in every group. Preset clears the choices and
 * checks the field that Find matches. Selection reads the checked button back as a table index,
 * field name and caption, but only when the dialog was accepted.
 */
#include "Form_SelectField.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
// Field f goes to row f / 5 and column f % 5; field 7 is at row 1, column 2.
constexpr int kColumns = 5;
}

TForm_SelectField::TForm_SelectField(TQData* data, const QStringList& tables, const QStringList& captions,
                                     QWidget* parent)
    : QDialog(parent)
{
    // The choices must be loaded before build, which reads them to make the pages.
    FChoices.Load(data, tables, captions);
    build();
}

TForm_SelectField::TForm_SelectField(const TSelectFieldChoices& choices, QWidget* parent)
    : QDialog(parent)
    , FChoices(choices)
{
    build();
}

void TForm_SelectField::build()
{
    setObjectName(QStringLiteral("Form_SelectField"));
    setWindowTitle(QStringLiteral("选择字段"));
    auto* layout = new QVBoxLayout(this);
    FPages = new QTabWidget(this);
    FPages->setObjectName(QStringLiteral("PageControl_Tables"));
    layout->addWidget(FPages, 1);
    for (const TSelectFieldChoices::TTable& table : FChoices.Tables()) {
        auto* scroll = new QScrollArea(FPages);
        scroll->setWidgetResizable(true);
        auto* page = new QWidget(scroll);
        page->setObjectName(QStringLiteral("Page_") + table.Name);
        auto* grid = new QGridLayout(page);
        auto* group = new QButtonGroup(this);
        group->setExclusive(false);  // so that Preset can clear all; one stays checked below
        for (int f = 0; f < table.Fields.size(); ++f) {
            auto* choice = new QRadioButton(table.Fields[f].Caption, page);
            choice->setObjectName(QStringLiteral("Choice_") + table.Name + QLatin1Char('_') + table.Fields[f].Name);
            // Radio buttons with the same parent are auto-exclusive by default, which would keep
            // one checked and block clearing.
            choice->setAutoExclusive(false);
            // The button id is the field's index in table.Fields, which Preset and Selection use
            // to find the field.
            group->addButton(choice, f);
            grid->addWidget(choice, f / kColumns, f % kColumns);
        }
        // An empty stretching row below the last one keeps the buttons at the top of the page.
        grid->setRowStretch(grid->rowCount(), 1);
        // One choice over all pages: checking one clears the others.
        connect(group, &QButtonGroup::idToggled, this, [this, group](int id, bool on) {
            if (!on)
                return;
            for (QButtonGroup* other : std::as_const(FGroups))
                for (QAbstractButton* b : other->buttons())
                    if (b != group->button(id) && b->isChecked())
                        b->setChecked(false);
        });
        // A click on a checked non-exclusive button unchecks it; checking it again here means a
        // click always selects.
        connect(group, &QButtonGroup::idClicked, this, [this, group](int id) {
            group->button(id)->setChecked(true);
        });
        // FGroups follows the tab order, so FGroups[p] belongs to page p and to
        // FChoices.Tables()[p].
        FGroups << group;
        scroll->setWidget(page);
        FPages->addTab(scroll, table.Caption);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("确定(&O)"), this);
    ok->setObjectName(QStringLiteral("BitBtn_OK"));
    ok->setDefault(true);
    auto* clear = new QPushButton(QStringLiteral("清空(&C)"), this);
    clear->setObjectName(QStringLiteral("BitBtn_Clear"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // "清空(&C)" rejects, so Selection gives nothing for it.
    connect(clear, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(ok);
    buttons->addWidget(clear);
    layout->addLayout(buttons);
    resize(640, 360);
}

void TForm_SelectField::clearChoices()
{
    for (QButtonGroup* group : std::as_const(FGroups))
        for (QAbstractButton* b : group->buttons())
            b->setChecked(false);
}

// When no field matches, every choice stays cleared and the current page does not change.
void TForm_SelectField::Preset(const QString& text)
{
    clearChoices();
    const TSelectFieldChoices::TMatch match = FChoices.Find(text.trimmed());
    if (!match.Found())
        return;
    FPages->setCurrentIndex(match.Page);
    // A null button, for a field id with no button, leaves the choices cleared.
    if (QAbstractButton* b = FGroups[match.Page]->button(match.Field)) {
        b->setChecked(true);
        b->setFocus();
    }
}

// The first checked button in page order wins. The table index stored in the choices is returned,
// not the page position.
std::optional<TForm_SelectField::TSelection> TForm_SelectField::Selection() const
{
    if (result() != QDialog::Accepted)
        return std::nullopt;
    for (int p = 0; p < FGroups.size(); ++p)
        for (QAbstractButton* b : FGroups[p]->buttons())
            if (b->isChecked()) {
                const TSelectFieldChoices::TTable& table = FChoices.Tables()[p];
                const TSelectFieldChoices::TField& field = table.Fields[FGroups[p]->id(b)];
                return TSelection{table.Index, field.Name, field.Caption};
            }
    return std::nullopt;
}
