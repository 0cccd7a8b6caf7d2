/*
 * Builds a grid of query boxes from a TQueryPanelModel. Every setter stores a value in the model
 * and calls Rebuild, which throws away all child widgets and creates, for each field, a label and
 * either a date box or a line edit, then a push button for each caption. place() then positions
 * them from the model's layout for the current width. FBoxes and FLabels are indexed by field
 * position, with null entries for separator fields. GetWhere hands every box's text to the model
 * with a SQL dialect, and clicks and Enter leave as OnButtonClickEvent.
 */
#include "controls/QueryPanel.h"

#include "controls/QueryDateBox.h"
#include "core/QData.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TQueryPanel::TQueryPanel(QWidget* parent) : QWidget(parent)
{
}

// ---------------------------------------------------------------------------
// properties: every change rebuilds

void TQueryPanel::SetColCount(int count)
{
    // The count is stored as given; Rebuild and sizeHint normalise it.
    FModel.ColCount = count;
    Rebuild();
}

void TQueryPanel::SetFieldName(const QStringList& names)
{
    FModel.FieldName = names;
    Rebuild();
}

void TQueryPanel::SetDisplayName(const QStringList& names)
{
    FModel.DisplayName = names;
    Rebuild();
}

void TQueryPanel::SetDataType(const QStringList& types)
{
    FModel.DataType = types;
    Rebuild();
}

void TQueryPanel::SetCondition(const QStringList& conditions)
{
    FModel.Condition = conditions;
    Rebuild();
}

void TQueryPanel::SetValue(const QStringList& values)
{
    FModel.Value = values;
    Rebuild();
}

void TQueryPanel::SetButtons(const QStringList& captions)
{
    FModel.Buttons = captions;
    Rebuild();
}

void TQueryPanel::SetCaptionWidth(int width)
{
    FModel.CaptionWidth = width;
    Rebuild();
}

void TQueryPanel::SetFieldWidth(int width)
{
    FModel.SetFieldWidth(width);
    Rebuild();
}

void TQueryPanel::SetFieldHeight(int height)
{
    FModel.SetFieldHeight(height);
    Rebuild();
}

void TQueryPanel::SetBorderWidth(int width)
{
    FModel.SetBorderWidth(width);
    Rebuild();
}

void TQueryPanel::Configure(int colCount, const QStringList& fieldNames, const QStringList& dataTypes,
                            const QStringList& displayNames, const QStringList& conditions,
                            const QStringList& values)
{
    // Setting everything here costs one rebuild instead of one for each list.
    FModel.ColCount = colCount;
    FModel.FieldName = fieldNames;
    FModel.DataType = dataTypes;
    FModel.DisplayName = displayNames;
    FModel.Condition = conditions;
    FModel.Value = values;
    Rebuild();
}

// ---------------------------------------------------------------------------
// building

void TQueryPanel::Rebuild()
{
    // The loop below reads Value.at(i) for every FieldName position, so the model is normalised
    // before anything is read.
    FModel.Normalise();
    // The old parts go at once from the panel; they are deleted later, since a button
    // of theirs may be the one whose click asked for the rebuild.
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        w->hide();
        w->setParent(nullptr);
        w->deleteLater();
    }
    // Separators are not created here; place() recreates them as the layout needs.
    FBoxes.clear();
    FLabels.clear();
    FSeparators.clear();
    FButtons.clear();

    const int n = int(FModel.FieldName.size());
    for (int i = 0; i < n; ++i) {
        if (FModel.IsSeparator(i)) {
            // Null entries keep FBoxes and FLabels aligned with field positions, so BoxText(i) and
            // GetWhere stay in step with the model.
            FBoxes << nullptr;
            FLabels << nullptr;
            continue;
        }
        const QString value = FModel.Value.at(i);
        QWidget* box = nullptr;
        if (FModel.Kind(i) == TQueryBoxKind::Date) {
            auto* date = new TQueryDateBox(this);
            date->SetDate(TQueryPanelModel::DateOf(value));
            // An empty value gives an unticked date box that still shows DateOf's date for the
            // empty string.
            date->SetTicked(!value.isEmpty());
            box = date;
        } else {
            auto* edit = new QLineEdit(value, this);
            // Only line edits get the filter, so Enter turns into button 0 only in them.
            edit->installEventFilter(this);
            box = edit;
        }
        box->setObjectName(QStringLiteral("Box_%1").arg(i));
        auto* label = new QLabel(FModel.Caption(i), this);
        label->setObjectName(QStringLiteral("Label_%1").arg(i));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // As buddy, the box receives focus when the label's mnemonic is used.
        label->setBuddy(box);
        FBoxes << box;
        FLabels << label;
    }
    for (int j = 0; j < FModel.Buttons.size(); ++j) {
        auto* button = new QPushButton(FModel.Buttons.at(j), this);
        button->setObjectName(QStringLiteral("Button_%1").arg(j));
        button->setProperty("ButtonIndex", j);
        // The index is captured by value, so each button reports its own position in Buttons.
        connect(button, &QPushButton::clicked, this, [this, j] { Q_EMIT OnButtonClickEvent(this, j); });
        FButtons << button;
    }
    // Placing happens before showing, so the new widgets appear directly at their final places.
    place();
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        w->show();
    // The panel's sizeHint may have changed with the new fields, so layouts around it are told to
    // ask again.
    updateGeometry();
}

void TQueryPanel::place()
{
    const TQueryPanelLayout layout = FModel.Layout(width());
    for (const TQueryBoxPlace& p : layout.Boxes) {
        // QList::value gives nullptr for separator fields and out-of-range indices, which are then
        // skipped.
        if (QWidget* box = FBoxes.value(p.Index))
            box->setGeometry(p.Box);
        if (QLabel* label = FLabels.value(p.Index))
            label->setGeometry(p.Label);
    }
    // Separator lines follow the panel's width.
    while (FSeparators.size() < layout.Separators.size()) {
        auto* line = new QFrame(this);
        line->setObjectName(QStringLiteral("Separator_%1").arg(FSeparators.size()));
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        // These lines are created after Rebuild's show loop or during a resize, so they need their
        // own show().
        line->show();
        FSeparators << line;
    }
    for (int i = 0; i < layout.Separators.size(); ++i)
        FSeparators.at(i)->setGeometry(layout.Separators.at(i));
    for (int j = 0; j < layout.Buttons.size(); ++j)
        FButtons.at(j)->setGeometry(layout.Buttons.at(j));
}

// Enter in an edit box is button 0, and the key goes no further: a dialog around the
// panel does not press its default button as well.
bool TQueryPanel::eventFilter(QObject* watched, QEvent* event)
{
    // The cast limits this to line edits; returning true swallows the key.
    if (event->type() == QEvent::KeyPress && qobject_cast<QLineEdit*>(watched)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Q_EMIT OnButtonClickEvent(this, 0);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TQueryPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

QSize TQueryPanel::sizeHint() const
{
    const int cols = TQueryPanelModel::NormalColCount(FModel.ColCount);
    // With 2 columns, field width 120, caption width 60 and border 5, the width is 2 × 180 + 10 =
    // 370, and the height comes from the layout at that width.
    const int width = cols * (FModel.FieldWidth() + FModel.CaptionWidth) + 2 * FModel.BorderWidth();
    return {width, FModel.Layout(width).Height};
}

// ---------------------------------------------------------------------------
// values and the filter

QString TQueryPanel::BoxText(int index) const
{
    QWidget* box = FBoxes.value(index);
    // A date box gives its Text(), which is empty when it is unticked; separators and indices out
    // of range give an empty string.
    if (auto* date = qobject_cast<TQueryDateBox*>(box))
        return date->Text();
    if (auto* edit = qobject_cast<QLineEdit*>(box))
        return edit->text();
    return QString();
}

const TDBClass* TQueryPanel::dialect() const
{
    // An explicitly set dialect wins; otherwise the global TQData instance's dialect is used, and
    // without an instance the model gets nullptr.
    if (FDialect)
        return FDialect;
    const TQData* data = TQData::Instance();
    return data ? data->Dialect() : nullptr;
}

QString TQueryPanel::GetWhere()
{
    QStringList texts;
    // One text per field position, with "" for separators, so the model can pair each text with
    // its field.
    for (int i = 0; i < FBoxes.size(); ++i)
        texts << BoxText(i);
    return FModel.GetWhere(texts, dialect());
}

void TQueryPanel::Clear()
{
    for (QWidget* box : FBoxes) {
        if (auto* date = qobject_cast<TQueryDateBox*>(box))
            date->SetTicked(false);
        else if (auto* edit = qobject_cast<QLineEdit*>(box))
            edit->clear();
    }
}

void TQueryPanel::SetBoxValue(int index, const QString& text)
{
    QWidget* box = FBoxes.value(index);
    if (auto* date = qobject_cast<TQueryDateBox*>(box)) {
        const QDate d = TQueryPanelModel::ParseDate(text);
        // The date changes only when the text parses, and the box ends unticked either way.
        if (d.isValid())
            date->SetDate(d);
        date->SetTicked(false);
    } else if (auto* edit = qobject_cast<QLineEdit*>(box)) {
        edit->setText(text);
    }
}
