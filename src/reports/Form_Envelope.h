#pragma once
#include "controls/Envelope.h"
#include "core/DataSet.h"

#include <QDialog>

class QComboBox;
class TQData;
class TTableInfo;

// "设置": which customer fields the envelopes print. The four drop-downs list the
// display names of the customer table's dictionary, sorted; an empty choice leaves that
// part of the envelope empty. The main window creates the dialog once and keeps it, so
// the choices stay for the next envelopes.
class TForm_Envelope : public QDialog {
    Q_OBJECT
public:
    explicit TForm_Envelope(TQData* data, QWidget* parent = nullptr);

    // Asks for the fields; on "确定" previews one envelope per bookmarked row of the
    // list, in bookmark order. False when cancelled.
    bool Execute(TDataSet& list, const QList<TDataSet::TBookmark>& bookmarks);
    // The chosen display names mapped back to field names.
    TEnvelopeFields ChosenFields() const;
    // The records the last "确定" printed.
    const QList<TEnvelopeRecord>& Records() const { return FRecords; }

    QComboBox* CodeBox() const { return FCode; }
    QComboBox* AddressBox() const { return FAddress; }
    QComboBox* WorkUnitBox() const { return FWorkUnit; }
    QComboBox* NameBox() const { return FName; }

private:
    TTableInfo* customerInfo() const;
    void fill();

    TQData* FData;
    QComboBox* FCode = nullptr;
    QComboBox* FAddress = nullptr;
    QComboBox* FWorkUnit = nullptr;
    QComboBox* FName = nullptr;
    QList<TEnvelopeRecord> FRecords;
};
