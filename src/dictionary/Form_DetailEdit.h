#pragma once
#include <QDialog>
#include <QList>

class QGridLayout;
class TDataSet;
class TDBEdit;

// "字段值编辑": a plain host window for labelled edits that its caller adds, bound to
// the caller's dataset. Enter moves to the next control; Escape presses "取消&E".
class TForm_DetailEdit : public QDialog {
    Q_OBJECT
public:
    explicit TForm_DetailEdit(QWidget* parent = nullptr);

    void SetDataSource(TDataSet* dataset) { FDataSet = dataset; }
    TDataSet* DataSource() const { return FDataSet; }
    // Adds a caption and an edit bound to `field` of the data source; returns the edit.
    TDBEdit* AddField(const QString& caption, const QString& field);
    // The panel the caller places its own controls on.
    QWidget* Host() const { return FHost; }
    QList<TDBEdit*> Edits() const { return FEdits; }

    void accept() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    TDataSet* FDataSet = nullptr;
    QWidget* FHost = nullptr;
    QGridLayout* FGrid = nullptr;
    QList<TDBEdit*> FEdits;
};
