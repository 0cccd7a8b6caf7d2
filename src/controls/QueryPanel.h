#pragma once
#include "controls/QueryPanelModel.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;
class TDBClass;

// A grid of labelled input boxes, one per field, and a row of buttons after them,
// that turns what the user typed into a simple filter (each filled box one comparison,
// joined by AND; see TQueryPanelModel). Search areas of the order, stock and SMS
// windows are made of it.
//
// Changing any list or measure rebuilds the boxes. Boxes are "Box_" + position (a
// QLineEdit, or a TQueryDateBox for the data type "date"), their labels "Label_" +
// position, the buttons "Button_" + index; separator lines have no box.
// Pressing Enter in an edit box is button 0. The filter is written for the dialect of
// SetDialect(), or of the data module when none was set.
class TQueryPanel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int ColCount READ ColCount WRITE SetColCount)
    Q_PROPERTY(QStringList FieldName READ FieldName WRITE SetFieldName)
    Q_PROPERTY(QStringList DisplayName READ DisplayName WRITE SetDisplayName)
    Q_PROPERTY(QStringList DataType READ DataType WRITE SetDataType)
    Q_PROPERTY(QStringList Condition READ Condition WRITE SetCondition)
    Q_PROPERTY(QStringList Value READ Value WRITE SetValue)
    Q_PROPERTY(QStringList Buttons READ Buttons WRITE SetButtons)
    Q_PROPERTY(int CaptionWidth READ CaptionWidth WRITE SetCaptionWidth)
    Q_PROPERTY(int FieldWidth READ FieldWidth WRITE SetFieldWidth)
    Q_PROPERTY(int FieldHeight READ FieldHeight WRITE SetFieldHeight)
    Q_PROPERTY(int BorderWidth READ BorderWidth WRITE SetBorderWidth)
public:
    explicit TQueryPanel(QWidget* parent = nullptr);

    int ColCount() const { return FModel.ColCount; }
    void SetColCount(int count);
    QStringList FieldName() const { return FModel.FieldName; }
    void SetFieldName(const QStringList& names);
    QStringList DisplayName() const { return FModel.DisplayName; }
    void SetDisplayName(const QStringList& names);
    QStringList DataType() const { return FModel.DataType; }
    void SetDataType(const QStringList& types);
    QStringList Condition() const { return FModel.Condition; }
    void SetCondition(const QStringList& conditions);
    QStringList Value() const { return FModel.Value; }
    void SetValue(const QStringList& values);
    QStringList Buttons() const { return FModel.Buttons; }
    void SetButtons(const QStringList& captions);
    int CaptionWidth() const { return FModel.CaptionWidth; }
    void SetCaptionWidth(int width);
    int FieldWidth() const { return FModel.FieldWidth(); }
    void SetFieldWidth(int width);
    int FieldHeight() const { return FModel.FieldHeight(); }
    void SetFieldHeight(int height);
    int BorderWidth() const { return FModel.BorderWidth(); }
    void SetBorderWidth(int width);

    // Replaces the column count and the five lists and rebuilds once.
    void Configure(int colCount, const QStringList& fieldNames, const QStringList& dataTypes,
                   const QStringList& displayNames, const QStringList& conditions, const QStringList& values);
    // Builds the boxes, labels, separator lines and buttons anew from the lists.
    void Rebuild();
    // The filter of what the boxes hold; each box's text goes back into Value.
    QString GetWhere();
    // Boxes left out of the last GetWhere because they held no value of their type.
    QList<int> LeftOut() const { return FModel.LeftOut(); }
    // Empties every box; date boxes lose their tick.
    void Clear();
    // Puts text into box `index`; a date box takes the date when the text is one and
    // loses its tick either way.
    void SetBoxValue(int index, const QString& text);
    // The text a box holds as the filter reads it (a date box: its date when ticked).
    QString BoxText(int index) const;

    QWidget* Box(int index) const { return FBoxes.value(index); }
    QPushButton* Button(int index) const { return FButtons.value(index); }

    void SetDialect(const TDBClass* dialect) { FDialect = dialect; }

    QSize sizeHint() const override;

Q_SIGNALS:
    // A button was pressed (or Enter in an edit box: index 0); `sender` is the panel.
    void OnButtonClickEvent(QObject* sender, int buttonIndex);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    const TDBClass* dialect() const;

    TQueryPanelModel FModel;
    QList<QWidget*> FBoxes;  // nullptr at separator positions
    QList<QLabel*> FLabels;
    QList<QFrame*> FSeparators;
    QList<QPushButton*> FButtons;
    const TDBClass* FDialect = nullptr;
};
