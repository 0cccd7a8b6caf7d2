#pragma once
#include "reports/ReportTemplate.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TReportDictionary;

// "报表字段定义": the caption, table and field of a report item, the field box's position
// and width, and the two fonts. The field list holds the display names of the chosen
// table's dictionary rows; choosing a field puts its name into the title.
class TForm_DefineReportField : public QDialog {
    Q_OBJECT
public:
    // `shownField` is the field box's text (table caption + "." + display name).
    TForm_DefineReportField(TReportDictionary* dictionary, const TReportItem& item, const QString& shownField,
                            QWidget* parent = nullptr);

    // The item with the dialog's values (position, width, caption, fonts); its Field is
    // what the box shows: table caption + "." + display name.
    TReportItem Item() const;
    QString ShownField() const;

    QLineEdit* CaptionEdit() const { return FCaption; }
    QComboBox* TableBox() const { return FTable; }
    QComboBox* FieldBox() const { return FField; }

    void accept() override;

private:
    void tableChanged();
    void chooseFont(TReportFont* font, QPushButton* panel);
    static void showFont(const TReportFont& font, QPushButton* panel);

    TReportDictionary* FDictionary;
    TReportItem FItem;
    QLineEdit* FCaption = nullptr;
    QComboBox* FTable = nullptr;
    QComboBox* FField = nullptr;
    QSpinBox* FLeft = nullptr;
    QSpinBox* FTop = nullptr;
    QSpinBox* FWidth = nullptr;
    QPushButton* FCaptionFont = nullptr;
    QPushButton* FFieldFont = nullptr;
};
