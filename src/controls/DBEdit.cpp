/*
 * Binds a QLineEdit to one dataset field through a TFieldDataLink. The link's dataChanged signal
 * reloads the text through load(). The first user edit runs onTextEdited, which puts the dataset
 * into edit state and sets FModified. UpdateRecord, also run on focus-out after OnExit, writes the
 * text back. While FModified is set, plain value changes leave the typed text alone, and Escape or
 * Reset drops it. FDateOnly hides midnight times and turns an emptied edit into NULL.
 */
#include "controls/DBEdit.h"

#include "controls/FieldDataLink.h"
#include "core/DataSet.h"
#include "core/DataSetValues.h"

#include <QKeyEvent>

TDBEdit::TDBEdit(QWidget* parent) : QLineEdit(parent), FLink(new TFieldDataLink(this))
{
    connect(FLink, &TFieldDataLink::dataChanged, this, &TDBEdit::onDataChanged);
    connect(this, &QLineEdit::textEdited, this, &TDBEdit::onTextEdited);
}

void TDBEdit::SetDataSource(TDataSet* dataset)
{
    FLink->SetDataSet(dataset);
}

TDataSet* TDBEdit::DataSource() const
{
    return FLink->DataSet();
}

void TDBEdit::SetDataField(const QString& field)
{
    FLink->SetField(field);
}

QString TDBEdit::DataField() const
{
    return FLink->Field();
}

QString TDBEdit::fieldText() const
{
    if (!FLink->Active())
        return QString();
    QString text = FLink->Text();
    // A 19-character text ending in " 00:00:00" loses those 9 characters, which leaves the
    // 10-character date part.
    if (FDateOnly && text.size() == 19 && text.endsWith(QLatin1String(" 00:00:00")))
        text.chop(9);
    return text;
}

void TDBEdit::load()
{
    FModified = false;
    const QString text = fieldText();
    // Setting the text only when it differs keeps the cursor and selection where they are after a
    // reload that changes nothing.
    if (text != QLineEdit::text()) {
        setText(text);
        if (!hasFocus())
            setCursorPosition(0);  // long texts show their beginning
    }
}

void TDBEdit::onDataChanged(bool reset)
{
    // A plain value change of the row reloads only when nothing is typed, so text in progress is
    // not overwritten.
    if (reset || !FModified)
        load();
}

void TDBEdit::onTextEdited()
{
    // Only the first edit after a load needs to enter edit state; later keystrokes return here.
    if (FModified)
        return;
    if (isReadOnly() || !FLink->CanModify() || !FLink->Edit()) {
        // The field cannot take typing: show its value again.
        const int pos = cursorPosition();
        load();
        // The reloaded text may be shorter than before, so the old cursor position is clamped to
        // it.
        setCursorPosition(qMin(pos, text().size()));
        return;
    }
    FModified = true;
}

void TDBEdit::SetModifiedText(const QString& text)
{
    setText(text);
    if (FLink->CanModify() && FLink->Edit())
        FModified = true;
}

bool TDBEdit::UpdateRecord()
{
    if (!FModified)
        return true;
    // A cleared date is no date (NULL), also where dates are kept as text.
    const QString typed = text().trimmed();
    const QVariant value = (FDateOnly && typed.isEmpty()) ? QVariant() : QVariant(text());
    // A refused date returns before Write, so FModified stays set and the typed text remains in
    // the edit.
    if (FDateOnly && !typed.isEmpty() && !TDataSetValues::ParseDateText(typed).isValid()) {
        FLastError = QStringLiteral("必须是合法的日期。");
        Q_EMIT writeFailed(FLastError);
        return false;
    }
    if (!FLink->Write(value)) {
        FLastError = FLink->LastError();
        Q_EMIT writeFailed(FLastError);
        return false;
    }
    FModified = false;
    // The reload shows the field's stored form of the value, for example a date with its midnight
    // time cut off.
    load();
    return true;
}

void TDBEdit::Reset()
{
    load();
}

bool TDBEdit::WriteValue(const QString& value)
{
    // Unlike UpdateRecord, this writes whether or not anything was typed and emits no writeFailed.
    if (!FLink->Write(value)) {
        FLastError = FLink->LastError();
        return false;
    }
    FModified = false;
    load();
    return true;
}

void TDBEdit::keyPressEvent(QKeyEvent* event)
{
    // Escape with nothing typed goes on to QLineEdit, so a parent can still handle it.
    if (event->key() == Qt::Key_Escape && FModified) {
        Reset();
        selectAll();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TDBEdit::focusOutEvent(QFocusEvent* event)
{
    // OnExit runs first so it can change the text that UpdateRecord then writes.
    if (OnExit)
        OnExit();
    UpdateRecord();
    QLineEdit::focusOutEvent(event);
}
