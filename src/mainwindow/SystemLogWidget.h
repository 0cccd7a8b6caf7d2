#pragma once
#include <QWidget>

class TDataSet;
class TDataSetModel;
class TListGrid;
class TQData;

// The main window's "系统日志" page: the log rows of the selected region (and its
// sub-regions when asked), read-only, with the columns of the dictionary entry of
// syslog, or the log's own captions when the dictionary has none.
class TSystemLogWidget : public QWidget {
    Q_OBJECT
public:
    explicit TSystemLogWidget(TQData* data, QWidget* parent = nullptr);

    void ShowRegion(const QString& regionCode, bool includeSubRegions);
    TListGrid* Grid() const { return FGrid; }
    TDataSet* Log() const { return FLog; }

private:
    void buildColumns();

    TQData* FData;
    TDataSet* FLog = nullptr;
    TDataSetModel* FModel = nullptr;
    TListGrid* FGrid = nullptr;
    bool FColumnsBuilt = false;
};
