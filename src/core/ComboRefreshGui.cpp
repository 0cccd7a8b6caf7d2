/*
 * Brings each tagged drop-down on a form in line with the list text the data module holds for its
 * tag. A combo whose item texts already match is left alone, so its selection, edit text and
 * signals stay untouched.
 */
#include "ComboRefreshGui.h"

#include "QData.h"

#include <QComboBox>
#include <QRegularExpression>
#include <QSignalBlocker>

void RefreshCombos(QWidget* form, TQData* data)
{
    if (!form || !data)
        return;
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    const QList<QComboBox*> combos = form->findChildren<QComboBox*>();
    for (QComboBox* combo : combos) {
        const int tag = combo->property("tag").toInt();
        if (tag == 0)
            continue;
        const QString text = data->GetListItems(tag);
        // An empty text gives no items rather than one empty item, and any of the three line-break
        // forms splits the text.
        const QStringList items = text.isEmpty() ? QStringList() : text.split(lineBreak);
        QStringList current;
        current.reserve(combo->count());
        for (int i = 0; i < combo->count(); ++i)
            current << combo->itemText(i);
        if (current == items)
            continue;
        const QSignalBlocker block(combo);
        const int index = combo->currentIndex();
        const QString editText = combo->isEditable() ? combo->currentText() : QString();
        combo->clear();
        combo->addItems(items);
        // The old index is kept only while the new list still reaches it: index 4 with three new
        // items gives -1. An editable combo that had no selection gets its typed text back.
        combo->setCurrentIndex(index < combo->count() ? index : -1);
        if (combo->isEditable() && index < 0)
            combo->setEditText(editText);
    }
}
