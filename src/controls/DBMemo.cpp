#include "controls/DBMemo.h"

#include "controls/FieldDataLink.h"

#include <QKeyEvent>

TDBMemo::TDBMemo(QWidget* parent) : QPlainTextEdit(parent), FLink(new TFieldDataLink(this))
{
    connect(FLink, &TFieldDataLink::dataChanged, this, &TDBMemo::onDataChanged);
    connect(this, &QPlainTextEdit::textChanged, this, &TDBMemo::onTextChanged);
}

void TDBMemo::SetDataSource(TDataSet* dataset)
{
    FLink->SetDataSet(dataset);
}

TDataSet* TDBMemo::DataSource() const
{
    return FLink->DataSet();
}

void TDBMemo::SetDataField(const QString& field)
{
    FLink->SetField(field);
}

QString TDBMemo::DataField() const
{
    return FLink->Field();
}

void TDBMemo::load()
{
    FModified = false;
    const QString text = FLink->Text();
    if (text == toPlainText())
        return;
    FLoading = true;
    setPlainText(text);
    FLoading = false;
}

void TDBMemo::onDataChanged(bool reset)
{
    if (reset || !FModified)
        load();
}

void TDBMemo::onTextChanged()
{
    if (FLoading || FModified)
        return;
    if (isReadOnly() || !FLink->CanModify() || !FLink->Edit()) {
        load();
        return;
    }
    FModified = true;
}

bool TDBMemo::UpdateRecord()
{
    if (!FModified)
        return true;
    if (!FLink->Write(toPlainText())) {
        FLastError = FLink->LastError();
        return false;
    }
    FModified = false;
    return true;
}

void TDBMemo::Reset()
{
    load();
}

void TDBMemo::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && FModified) {
        Reset();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TDBMemo::focusOutEvent(QFocusEvent* event)
{
    UpdateRecord();
    QPlainTextEdit::focusOutEvent(event);
}
