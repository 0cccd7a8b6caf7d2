#pragma once
#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class TDataSet;
class TDBEdit;
class QLabel;

// "字段值编辑": one caption and one data-bound edit per column of the current row
// of a dataset (the row must be in edit or insert state). Captions come from a
// column=caption list; a caption containing "*" is shown in red.
//
// Layout: labels at left 32, edits at left 112, one row every 24 pixels (label of
// row n at top n×24+28, its edit at top (n+1)×24); the window is n×24+120 pixels high.
class TRecordFieldsDialog : public QDialog {
    Q_OBJECT
public:
    struct TField {
        QString Name;
        QString Caption;
    };

    // The columns the dialog shows, in the order of the dataset's fields: every field
    // named in `captions` ("column=caption" entries, names compared without regard to
    // case) except those in `leaveOut` and memo columns.
    static QList<TField> DialogFields(const TDataSet& dataset, const QStringList& captions, const QStringList& leaveOut,
                                      const std::function<bool(const QString&)>& isMemo = {});

    TRecordFieldsDialog(TDataSet* dataset, const QList<TField>& fields, QWidget* parent = nullptr);

    // Shows the dialog modally; true when closed with OK (the typed values are then
    // in the dataset's row, not yet posted).
    static bool ShowRecordDialog(TDataSet* dataset, const QStringList& captions, const QStringList& leaveOut,
                                 const std::function<bool(const QString&)>& isMemo = {}, QWidget* parent = nullptr);

    QList<TDBEdit*> Edits() const { return FEdits; }
    QList<QLabel*> Labels() const { return FLabels; }

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QList<TDBEdit*> FEdits;
    QList<QLabel*> FLabels;
};
