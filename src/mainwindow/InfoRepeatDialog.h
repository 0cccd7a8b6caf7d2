#pragma once
#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class QCheckBox;
class QPushButton;

// "信息查重": one check box per column of the duplicate settings (captioned from the
// dictionary), "在当前查询结果中查重", "查重(&E)" and "退出(&C)". The main window makes
// it once and shows it for each search.
class TInfoRepeatDialog : public QDialog {
    Q_OBJECT
public:
    // `columns`: (field, caption) in the order of the settings.
    explicit TInfoRepeatDialog(const QList<QPair<QString, QString>>& columns, QWidget* parent = nullptr);

    QStringList TickedColumns() const;  // in the order of the settings
    bool WithinResult() const;          // "在当前查询结果中查重"

    QList<QCheckBox*> ColumnBoxes() const { return FBoxes; }
    QCheckBox* WithinBox() const { return FWithin; }
    QPushButton* OkButton() const { return FOk; }

private:
    QList<QPair<QString, QString>> FColumns;
    QList<QCheckBox*> FBoxes;
    QCheckBox* FWithin;
    QPushButton* FOk;
};
