#pragma once

class TForm_Main;
class TQData;

// Gives the main window its record editor, created on first use and kept: EditRecord
// opens it on the list's current row (modally); saves refresh the list and put it on
// the saved row; deletes on the page of the list's table run the main window's delete.
void InstallRecordEditor(TForm_Main* mainWindow, TQData* data);
