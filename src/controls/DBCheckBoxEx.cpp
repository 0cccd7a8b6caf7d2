/*
 * Binds a check box to one field through a TFieldDataLink. load() turns the field's value into a
 * check state with StateOfValue, and a user toggle sets FModified so that UpdateRecord, also run
 * when focus is lost, writes ValueOfState of the box back. Change notices from the link reload the
 * box only on a reset or while nothing is pending, so an unwritten toggle is not overwritten. Each
 * setter that changes how values map to states reloads the box at once.
 */
#include "controls/DBCheckBoxEx.h"

#include "controls/FieldDataLink.h"
#include "core/DataSet.h"

#include <QKeyEvent>

namespace {

bool inList(const QString& list, const QString& text)
{
    // Entries are compared case-insensitively, so with the default "True" a field text of "TRUE"
    // matches; ";;" yields an empty entry, which matches an empty text.
    const QStringList entries = list.split(QLatin1Char(';'));
    for (const QString& e : entries)
        if (e.compare(text, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString firstEntry(const QString& list)
{
    // The text before the first ';', or the whole list when it has none; "Y;Yes;1" gives "Y".
    return list.section(QLatin1Char(';'), 0, 0);
}

}  // namespace

TDBCheckBoxEx::TDBCheckBoxEx(QWidget* parent) : QCheckBox(parent), FLink(new TFieldDataLink(this))
{
    connect(FLink, &TFieldDataLink::dataChanged, this, &TDBCheckBoxEx::onDataChanged);
}

void TDBCheckBoxEx::SetDataSource(TDataSet* dataset)
{
    FLink->SetDataSet(dataset);
}

TDataSet* TDBCheckBoxEx::DataSource() const
{
    return FLink->DataSet();
}

void TDBCheckBoxEx::SetDataField(const QString& field)
{
    FLink->SetField(field);
}

QString TDBCheckBoxEx::DataField() const
{
    return FLink->Field();
}

void TDBCheckBoxEx::SetAllowGrayed(bool allow)
{
    FAllowGrayed = allow;
    // Tristate lets clicks cycle through grey; the reload then maps values to grey where allowed.
    setTristate(allow);
    load();
}

void TDBCheckBoxEx::SetValueChecked(const QString& values)
{
    FValueChecked = values;
    load();
}

void TDBCheckBoxEx::SetValueUnchecked(const QString& values)
{
    FValueUnchecked = values;
    load();
}

Qt::CheckState TDBCheckBoxEx::StateOfValue(const QVariant& value, bool booleanField) const
{
    // Fallback for NULL and for text found in neither list.
    const Qt::CheckState other = FAllowGrayed ? Qt::PartiallyChecked : Qt::Unchecked;
    if (value.isNull() || !value.isValid())
        return other;
    if (booleanField)
        return value.toBool() ? Qt::Checked : Qt::Unchecked;
    // Non-boolean values are matched by their formatted text with the checked list first, so a
    // text in both lists counts as checked.
    const QString text = TDataSet::FormatValue(value);
    if (inList(FValueChecked, text))
        return Qt::Checked;
    if (inList(FValueUnchecked, text))
        return Qt::Unchecked;
    return other;
}

QVariant TDBCheckBoxEx::ValueOfState(Qt::CheckState state, bool booleanField) const
{
    switch (state) {
    case Qt::Checked:
        return booleanField ? QVariant(true) : QVariant(firstEntry(FValueChecked));
    case Qt::Unchecked:
        return booleanField ? QVariant(false) : QVariant(firstEntry(FValueUnchecked));
    default:
        return QVariant();
    }
}

void TDBCheckBoxEx::load()
{
    // setCheckState below does not go through nextCheckState, so a loaded state never counts as a
    // user change.
    FModified = false;
    setCheckState(FLink->Active() ? StateOfValue(FLink->Value(), FLink->IsBoolean())
                                  : (FAllowGrayed ? Qt::PartiallyChecked : Qt::Unchecked));
}

void TDBCheckBoxEx::onDataChanged(bool reset)
{
    // A reset always reloads; other notices are skipped while a toggle is pending, until it is
    // written or reset.
    if (reset || !FModified)
        load();
}

bool TDBCheckBoxEx::canEdit()
{
    // Short-circuits, so Edit() on the link is tried only when box and field can be modified; a
    // read-only box never puts the dataset into edit state.
    return !FReadOnly && FLink->CanModify() && FLink->Edit();
}

void TDBCheckBoxEx::nextCheckState()
{
    // Click and Space both pass here, so refusing leaves the state unchanged for either.
    if (!canEdit())
        return;
    QCheckBox::nextCheckState();
    FModified = true;
}

void TDBCheckBoxEx::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Backspace:
        // Only tries to enter edit state; the check state stays as it is.
        canEdit();
        event->accept();
        return;
    case Qt::Key_Escape:
        Reset();
        event->accept();
        return;
    default:
        QCheckBox::keyPressEvent(event);
    }
}

bool TDBCheckBoxEx::UpdateRecord()
{
    if (!FModified)
        return true;
    if (!FLink->Write(ValueOfState(checkState(), FLink->IsBoolean()))) {
        // FModified stays set, so a later call retries, and the reason is kept for LastError().
        FLastError = FLink->LastError();
        return false;
    }
    FModified = false;
    return true;
}

void TDBCheckBoxEx::Reset()
{
    load();
}

void TDBCheckBoxEx::focusOutEvent(QFocusEvent* event)
{
    // The result is ignored; after a failed write the toggle stays pending with its error
    // readable.
    UpdateRecord();
    QCheckBox::focusOutEvent(event);
}
