#pragma once
#include "customisation/SelectFieldChoices.h"

#include <QDialog>
#include <QList>

#include <optional>

class QButtonGroup;
class QTabWidget;
class TQData;

// "选择字段": the field chooser of the import wizard. One page per table with the
// captions of its fillable fields in five columns; "确定(&O)" confirms the checked
// field, "清空(&C)" closes without one.
class TForm_SelectField : public QDialog {
    Q_OBJECT
public:
    struct TSelection {
        int Table = -1;  // index into the table list given
        QString Field;
        QString Caption;
    };

    // `tables` and `captions`: the tables to offer, in order (the import's tables).
    TForm_SelectField(TQData* data, const QStringList& tables, const QStringList& captions,
                      QWidget* parent = nullptr);
    // For tests and callers that loaded the choices themselves.
    explicit TForm_SelectField(const TSelectFieldChoices& choices, QWidget* parent = nullptr);

    // Clears every choice, then checks the field the text points to and shows its page.
    void Preset(const QString& text);
    // The checked field when the window was closed with OK; nothing otherwise.
    std::optional<TSelection> Selection() const;
    const TSelectFieldChoices& Choices() const { return FChoices; }
    QTabWidget* Pages() const { return FPages; }

private:
    void build();
    void clearChoices();

    TSelectFieldChoices FChoices;
    QTabWidget* FPages = nullptr;
    QList<QButtonGroup*> FGroups;
};
