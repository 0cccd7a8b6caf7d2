#pragma once
#include "core/ImportEngine.h"

#include <QList>
#include <QString>
#include <QStringList>

class TQData;

// The window-free parts of the import wizard's settings: the columns offered for
// typing, the staff entries, the duplicate fields and modes with their texts, the
// summary of the last page and the grid rows to remove after a run.
class TImportSetup {
public:
    // The columns of a grid without a file.
    static QStringList TypingFields();
    // The fields that may serve the duplicate check, and those checked at first.
    static QStringList DedupFields();
    static QStringList DefaultDedupFields();
    // Their Dictionary captions (the field name when there is none).
    static QStringList DedupCaptions(TQData* data);
    // "直接增加", "不增加", "追加购买等信息" (index = TImportEngine::TMode).
    static QStringList ModeCaptions();
    static QString ModeHint(int mode);

    // Every employee: code prefix ("001" when empty), "-", name (the login name when
    // the name is empty), in prefix order.
    static QStringList StaffEntries(TQData* data);
    // The name part of an entry: what follows the first "-".
    static QString StaffName(const QString& entry);

    struct TSummary {
        QString FileName;          // empty: rows typed into the grid
        QStringList DedupCaptions;  // the checked duplicate fields
        int Mode = TImportEngine::ModeAppend;
        QStringList Options;       // the captions of the checked options
        int StartRow = 2;
        QString RegionCaption;
        QString StaffEntry;
    };
    static QString SummaryText(const TSummary& summary);

    // The grid rows (0-based model rows, the header row being 0) of a finished run
    // to remove, the last first: imported rows and/or duplicates.
    static QList<int> RowsToRemove(const TImportEngine::TResult& result, int startRow, bool imported,
                                   bool duplicates);
};
