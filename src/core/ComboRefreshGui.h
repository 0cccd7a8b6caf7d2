#pragma once

class QWidget;
class TQData;

// Refreshes the drop-down lists of a window: every QComboBox child whose dynamic
// property "tag" holds a non-zero list number is compared with
// data->GetListItems(tag); when they differ its items are replaced and the selected
// index is restored (no change signals are sent). Record forms set "tag" on the
// drop-downs they generate from the data dictionary.
void RefreshCombos(QWidget* form, TQData* data);
