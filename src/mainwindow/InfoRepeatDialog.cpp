/*
 * Builds the duplicate search dialog from (field, caption) pairs: one check box per pair, plus a
 * box for searching within the current result. The caller runs the dialog and then reads
 * TickedColumns and WithinResult. "查重(&E)" accepts and "退出(&C)" rejects. FBoxes and FColumns share
 * one index, and that is how ticked boxes turn back into field names.
 */
#include "InfoRepeatDialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

namespace {
constexpr int kBoxStep = 24;  // one box every 24 pixels
constexpr int kBoxLeft = 24;
constexpr int kBelow = 8;     // room under the last box
}  // namespace

TInfoRepeatDialog::TInfoRepeatDialog(const QList<QPair<QString, QString>>& columns, QWidget* parent)
    : QDialog(parent)
    , FColumns(columns)
{
    setWindowTitle(QStringLiteral("信息查重"));
    setObjectName(QStringLiteral("TInfoRepeatDialog"));
    auto* layout = new QVBoxLayout(this);

    // The boxes stand at fixed places; the window grows by one step per box plus 8.
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel_Columns"));
    for (int i = 0; i < FColumns.size(); ++i) {
        // A blank caption falls back to the field name.
        auto* box = new QCheckBox(FColumns[i].second.isEmpty() ? FColumns[i].first : FColumns[i].second, panel);
        box->setObjectName(QStringLiteral("CheckBox_") + FColumns[i].first);
        // The boxes are placed by hand; with three columns they stand at y 8, 32 and 56.
        box->move(kBoxLeft, kBoxStep * i + kBelow);
        box->adjustSize();
        FBoxes << box;
    }
    // The panel asks for the height its placed boxes need, 3*24+8 = 80 for three columns, so the
    // layout does not clip them.
    panel->setMinimumSize(260, kBoxStep * int(FColumns.size()) + kBelow);
    layout->addWidget(panel);

    FWithin = new QCheckBox(QStringLiteral("在当前查询结果中查重"), this);
    FWithin->setObjectName(QStringLiteral("CheckBox_Within"));
    layout->addWidget(FWithin);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    FOk = new QPushButton(QStringLiteral("查重(&E)"), this);
    FOk->setObjectName(QStringLiteral("Button_Ok"));
    FOk->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("退出(&C)"), this);
    cancel->setObjectName(QStringLiteral("Button_Cancel"));
    buttons->addWidget(FOk);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(FOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QStringList TInfoRepeatDialog::TickedColumns() const
{
    QStringList out;
    // The result keeps settings order because FBoxes was filled in the order of FColumns.
    for (int i = 0; i < FBoxes.size(); ++i)
        if (FBoxes[i]->isChecked())
            out << FColumns[i].first;
    return out;
}

bool TInfoRepeatDialog::WithinResult() const
{
    return FWithin->isChecked();
}
