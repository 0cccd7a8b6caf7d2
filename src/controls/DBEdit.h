#pragma once
#include <QLineEdit>

#include <functional>

class TDataSet;
class TFieldDataLink;

// A single-line edit bound to one field of a TDataSet. Typing puts the dataset into
// edit state; the text is written to the field when the edit loses focus (or by
// UpdateRecord()); Escape brings back the field's value. A read-only field cannot be
// typed into.
//
// Text the field refuses (letters in a number, a day that does not exist in a date)
// stays in the edit, still marked as typed, until the user corrects it or presses
// Escape; the window asks IsModified() after UpdateRecord() and refuses to save.
class TDBEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TDBEdit(QWidget* parent = nullptr);

    void SetDataSource(TDataSet* dataset);
    TDataSet* DataSource() const;
    void SetDataField(const QString& field);
    QString DataField() const;
    TFieldDataLink* DataLink() const { return FLink; }

    // Date controls: dates whose time is midnight show as "yyyy-MM-dd", an emptied
    // edit writes NULL, and text that is no date is refused (also where dates are kept
    // as text).
    void SetDateOnly(bool dateOnly) { FDateOnly = dateOnly; }
    bool DateOnly() const { return FDateOnly; }

    // Text typed but not yet written to the field.
    bool IsModified() const { return FModified; }
    // Marks the text as typed, so the next UpdateRecord() writes it.
    void SetModifiedText(const QString& text);
    // Writes typed text to the field; true when there was nothing to write or the
    // field took it. When the field refuses it, the text stays typed and LastError()
    // says why.
    bool UpdateRecord();
    // Shows the field's value again and drops typed text.
    void Reset();
    // Writes a value to the field at once (drop-downs write through their hidden edit).
    bool WriteValue(const QString& value);
    QString LastError() const { return FLastError; }

    // Runs when the edit loses focus, before the text is written (date checks).
    std::function<void()> OnExit;

Q_SIGNALS:
    // The field refused the typed text (LastError() says why).
    void writeFailed(const QString& error);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void onDataChanged(bool reset);
    void onTextEdited();
    void load();
    QString fieldText() const;

    TFieldDataLink* FLink;
    bool FModified = false;
    bool FDateOnly = false;
    QString FLastError;
};
