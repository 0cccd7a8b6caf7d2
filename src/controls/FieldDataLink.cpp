/*
 * Links a control to one field. It keeps the dataset in a QPointer, which becomes null when the
 * dataset is destroyed, and keeps its signal connections so it can drop them when the dataset
 * changes. It turns dataset signals into dataChanged(reset). Controls check Active and CanModify,
 * then call Edit or Write.
 */
#include "controls/FieldDataLink.h"

#include "core/DataSet.h"

TFieldDataLink::TFieldDataLink(QObject* parent) : QObject(parent) {}

void TFieldDataLink::SetDataSet(TDataSet* dataset)
{
    // Setting the same dataset again neither reconnects nor signals.
    if (FDataSet == dataset)
        return;
    for (const auto& c : std::as_const(FConnections))
        disconnect(c);
    FConnections.clear();
    FDataSet = dataset;
    connectDataSet();
    // The control is always told to reload, also when the link is cleared to null.
    Q_EMIT dataChanged(true);
}

TDataSet* TFieldDataLink::DataSet() const
{
    return FDataSet.data();
}

void TFieldDataLink::SetField(const QString& field)
{
    FField = field;
    Q_EMIT dataChanged(true);
}

void TFieldDataLink::connectDataSet()
{
    if (!FDataSet)
        return;
    // The current state is recorded so the first stateChanged compares against the right value.
    FLastState = FDataSet->State();
    FConnections << connect(FDataSet, &TDataSet::dataReset, this, [this] { Q_EMIT dataChanged(true); });
    FConnections << connect(FDataSet, &TDataSet::currentChanged, this, [this] { Q_EMIT dataChanged(true); });
    FConnections << connect(FDataSet, &TDataSet::rowChanged, this, [this](int row) {
        // Only changes to the current row matter, and they carry reset false, so typed text is
        // kept.
        if (FDataSet && row == FDataSet->RecNo())
            Q_EMIT dataChanged(false);
    });
    FConnections << connect(FDataSet, &TDataSet::stateChanged, this, [this](int state) {
        // Leaving edit or insert for browse (post or cancel), or closing, is a reset; entering
        // edit is not.
        const bool ended = (FLastState == TDataSet::dsEdit || FLastState == TDataSet::dsInsert) && state == TDataSet::dsBrowse;
        FLastState = state;
        if (ended || state == TDataSet::dsInactive)
            Q_EMIT dataChanged(true);
    });
}

bool TFieldDataLink::Active() const
{
    // An unknown field makes the link inactive, so Text gives "" and Value gives a null variant.
    return FDataSet && FDataSet->Active() && !FField.isEmpty() && FDataSet->HasField(FField);
}

bool TFieldDataLink::Editing() const
{
    return FDataSet && (FDataSet->State() == TDataSet::dsEdit || FDataSet->State() == TDataSet::dsInsert);
}

bool TFieldDataLink::FieldReadOnly() const
{
    return FDataSet && !FField.isEmpty() && FDataSet->IsReadOnly(FField);
}

bool TFieldDataLink::CanModify() const
{
    return Active() && !FieldReadOnly();
}

QVariant TFieldDataLink::Value() const
{
    return Active() ? FDataSet->Value(FField) : QVariant();
}

QString TFieldDataLink::Text() const
{
    return Active() ? FDataSet->AsString(FField) : QString();
}

bool TFieldDataLink::IsBoolean() const
{
    return Active() && FDataSet->FieldType(FField).id() == QMetaType::Bool;
}

bool TFieldDataLink::Edit()
{
    if (!Active())
        return false;
    // Only a browsing dataset is put into edit; the result is Editing(), so any other state gives
    // false.
    if (FDataSet->State() == TDataSet::dsBrowse && !FDataSet->Edit()) {
        FLastError = FDataSet->LastError();
        return false;
    }
    return Editing();
}

bool TFieldDataLink::Write(const QVariant& value)
{
    if (!CanModify()) {
        // The error message tells a read-only field apart from a control with no field bound.
        FLastError = Active() ? QStringLiteral("字段 %1 是只读的。").arg(FField) : QStringLiteral("控件没有绑定字段。");
        return false;
    }
    if (!Edit())
        return false;
    // Writing() is true while SetValue runs, including during any signals it emits.
    FWriting = true;
    const bool ok = FDataSet->SetValue(FField, value);
    FWriting = false;
    if (!ok)
        FLastError = FDataSet->LastError();
    return ok;
}
