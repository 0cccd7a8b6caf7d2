#pragma once
#include <QCheckBox>
#include <QStringList>

class TDataSet;
class TFieldDataLink;

// A check box bound to one field of a TDataSet. ValueChecked and ValueUnchecked are
// lists of texts separated by ";": a field is checked when its text equals (without
// regard to case) an entry of ValueChecked, unchecked when it equals one of
// ValueUnchecked, and otherwise grey when AllowGrayed is set, else unchecked; a NULL
// field is grey when AllowGrayed is set, else unchecked. A boolean field is shown and
// stored as a boolean. Storing writes the first entry of ValueChecked or
// ValueUnchecked, or NULL for grey.
//
// Toggling (click, Space) and Backspace put the dataset into edit state, Escape shows
// the field's value again, and the new state is written when the box loses focus
// (or by UpdateRecord()).
class TDBCheckBoxEx : public QCheckBox {
    Q_OBJECT
public:
    explicit TDBCheckBoxEx(QWidget* parent = nullptr);

    void SetDataSource(TDataSet* dataset);
    TDataSet* DataSource() const;
    void SetDataField(const QString& field);
    QString DataField() const;
    TFieldDataLink* DataLink() const { return FLink; }

    void SetReadOnly(bool readOnly) { FReadOnly = readOnly; }
    bool ReadOnly() const { return FReadOnly; }
    void SetAllowGrayed(bool allow);
    bool AllowGrayed() const { return FAllowGrayed; }
    void SetValueChecked(const QString& values);
    QString ValueChecked() const { return FValueChecked; }
    void SetValueUnchecked(const QString& values);
    QString ValueUnchecked() const { return FValueUnchecked; }

    // The state the field's value gives.
    Qt::CheckState StateOfValue(const QVariant& value, bool booleanField) const;
    // The value stored for a state (NULL for grey).
    QVariant ValueOfState(Qt::CheckState state, bool booleanField) const;

    bool IsModified() const { return FModified; }
    bool UpdateRecord();
    void Reset();
    QString LastError() const { return FLastError; }

protected:
    void nextCheckState() override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void onDataChanged(bool reset);
    void load();
    bool canEdit();

    TFieldDataLink* FLink;
    bool FReadOnly = false;
    bool FAllowGrayed = false;
    QString FValueChecked = QStringLiteral("True");
    QString FValueUnchecked = QStringLiteral("False");
    bool FModified = false;
    QString FLastError;
};
