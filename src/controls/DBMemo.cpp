/*
 * A multi-line edit bound to a field, using the same link and FModified flow as the line edit.
 * FLoading marks text changes made by the code, so they do not count as typing. FLastSize keeps
 * the previous length, so cutToMaxLength can take back growth past FMaxLength. Unlike the line
 * edit, UpdateRecord neither reloads the text nor emits a signal.
 */
#include "controls/DBMemo.h"

#include "controls/FieldDataLink.h"

#include <QKeyEvent>
#include <QTextCursor>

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
    if (text != toPlainText()) {
        // setPlainText emits textChanged; FLoading makes onTextChanged ignore it.
        FLoading = true;
        setPlainText(text);
        FLoading = false;
    }
    // The new length is the baseline for the next cutToMaxLength.
    FLastSize = static_cast<int>(toPlainText().size());
}

void TDBMemo::onDataChanged(bool reset)
{
    if (reset || !FModified)
        load();
}

void TDBMemo::onTextChanged()
{
    if (FLoading)
        return;
    // Every change is capped, not only the first one that sets FModified.
    cutToMaxLength();
    if (FModified)
        return;
    if (isReadOnly() || !FLink->CanModify() || !FLink->Edit()) {
        load();
        return;
    }
    FModified = true;
}

// Typed or pasted text beyond the limit is taken back where it went in. (A longer
// text loaded from the field may stay, but it does not grow.)
void TDBMemo::cutToMaxLength()
{
    const int size = static_cast<int>(toPlainText().size());
    const int before = FLastSize;
    FLastSize = size;
    if (FMaxLength <= 0)
        return;
    // With a limit of 10, 8 characters before and 13 now, the excess is 3. If 12 were loaded
    // before, the bound is 12 and only growth past that counts.
    const int excess = size - qMax(FMaxLength, before);
    if (excess <= 0)
        return;
    QTextCursor cursor = textCursor();
    const int end = cursor.position();
    // The excess is removed just before the cursor, where the insert ended. A cursor nearer the
    // start than the excess cuts from FMaxLength instead.
    const int start = end >= excess ? end - excess : FMaxLength;
    cursor.setPosition(start);
    cursor.setPosition(start + excess, QTextCursor::KeepAnchor);
    // The removal emits textChanged again; FLoading keeps it from re-entering.
    FLoading = true;
    cursor.removeSelectedText();
    FLoading = false;
    setTextCursor(cursor);
    FLastSize = static_cast<int>(toPlainText().size());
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
