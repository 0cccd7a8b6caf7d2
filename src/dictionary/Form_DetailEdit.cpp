/*
 * Builds a dialog that hosts labelled edits added by its caller, each bound to a field of the
 * caller's dataset. AddField puts each caption and edit on the next grid row. OK first writes
 * every edit back into the record, then closes. The edits keep the dataset that was set when they
 * were added, so SetDataSource must come before AddField.
 */
#include "dictionary/Form_DetailEdit.h"

#include "controls/DBEdit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TForm_DetailEdit::TForm_DetailEdit(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form_DetailEdit"));
    setWindowTitle(QStringLiteral("字段值编辑"));
    auto* layout = new QVBoxLayout(this);
    FHost = new QWidget(this);
    FHost->setObjectName(QStringLiteral("Panel_Host"));
    FGrid = new QGridLayout(FHost);
    layout->addWidget(FHost, 1);
    auto* bar = new QHBoxLayout;
    bar->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("确定&C"), this);
    ok->setObjectName(QStringLiteral("Button_OK"));
    // With autoDefault off, a focused button ignores Return, so Return reaches keyPressEvent and
    // moves focus instead of pressing OK.
    ok->setAutoDefault(false);
    auto* cancel = new QPushButton(QStringLiteral("取消&E"), this);
    cancel->setObjectName(QStringLiteral("Button_Cancel"));
    cancel->setAutoDefault(false);
    bar->addWidget(ok);
    bar->addWidget(cancel);
    layout->addLayout(bar);
    connect(ok, &QPushButton::clicked, this, &TForm_DetailEdit::accept);
    connect(cancel, &QPushButton::clicked, this, &TForm_DetailEdit::reject);
}

TDBEdit* TForm_DetailEdit::AddField(const QString& caption, const QString& field)
{
    // The row is the number of edits already added, so the first field goes on row 0 and the third
    // on row 2.
    const int row = FEdits.size();
    auto* label = new QLabel(caption, FHost);
    auto* edit = new TDBEdit(FHost);
    edit->setObjectName(QStringLiteral("Edit_") + field);
    // The edit binds to the dataset held now; a later SetDataSource does not rebind edits already
    // added.
    edit->SetDataSource(FDataSet);
    edit->SetDataField(field);
    FGrid->addWidget(label, row, 0);
    FGrid->addWidget(edit, row, 1);
    FEdits << edit;
    return edit;
}

void TForm_DetailEdit::accept()
{
    // Typed text reaches the dataset only here; Cancel closes without calling UpdateRecord.
    for (TDBEdit* edit : std::as_const(FEdits))
        edit->UpdateRecord();
    QDialog::accept();
}

void TForm_DetailEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(event);  // Escape rejects
}
