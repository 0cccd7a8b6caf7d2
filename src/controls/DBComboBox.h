#pragma once
#include <QComboBox>
#include <QPointer>
#include <QStringList>

#include "controls/DBEdit.h"
class TQData;

// The visible drop-down of a list field. The field is bound to a hidden TDBEdit; the
// drop-down shows the display items of a numbered list and writes the stored value
// (or its own text) through that edit.
//
// On a change by the user (typing or choosing) the value written is:
//   - for a user list (list code > 0) and a text that is an integer n with
//     0 ≤ n < item count: item n when the text has 1 digit and the list fewer than 11
//     items, 2 digits and at most 100 items, or 3 digits and at most 1000 items; in
//     every other case of such a number nothing is written;
//   - otherwise the stored value of the item equal to the text when the list has stored
//     values and the field is not cm_zgname, else the text.
// A read-only field is not written; the drop-down shows the field's value again.
// When the hidden edit changes, the drop-down shows the display item of the stored
// value, else the item equal to the value, else the value itself.
//
// The list code is kept in the dynamic property "tag". Code -1 makes a pick-only list;
// the colour list (code -9) paints each item in its colour.
class TDBComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TDBComboBox(QWidget* parent = nullptr);

    void SetListCode(int code);
    int ListCode() const;
    // Display items and stored values (empty for user lists: the text is stored).
    void SetLists(const QStringList& items, const QStringList& values);
    // With a data module the stored values are read from it (GetListValues of the list
    // code) each time, so they follow lists refreshed by RefreshCombos.
    void SetData(TQData* data) { FData = data; }
    QStringList Items() const;  // the items the drop-down holds
    QStringList Values() const;
    void SetPickOnly(bool pickOnly);
    void SetColourList(bool colours);
    bool IsColourList() const { return FColours; }

    void SetEdit(TDBEdit* hiddenEdit);
    TDBEdit* Edit() const { return FEdit; }

    // Shows the value of the hidden edit (done by itself when the edit changes).
    void SyncFromEdit();
    // Runs the change handler for the current text, as after a change by the user.
    void ApplyText();

    // The mouse wheel over a drop-down that has not got the focus scrolls the form
    // around it instead of choosing another item (and the wheel gives no focus), so
    // turning the wheel over a record never changes its values. Done for every
    // TDBComboBox; for other drop-downs of record forms call it.
    static void KeepWheelForFocused(QComboBox* box);

    // The sixteen colours of the colour list, in list order ("1" to "16").
    static QColor ListColour(int index);
    static bool DarkTextOn(int index);

    void showPopup() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void onUserChange();
    int indexOfText(const QString& text) const;

    QPointer<TDBEdit> FEdit;
    TQData* FData = nullptr;
    QStringList FValues;
    bool FColours = false;
    bool FSyncing = false;
};
