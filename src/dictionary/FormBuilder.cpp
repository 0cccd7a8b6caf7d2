/*
 * Builds data-entry forms and list-grid columns for one table from the rows of its data
 * dictionary. loadDefs reads the dictionary into FDefs, keyed by lower-case field name.
 * CreateControls clears the panel and asks FormLayout for positions. It then creates each field
 * through GetFormControl (createControl, then addLabelAndMarkers) and binds it with BindControl,
 * which caps typed length through limitToColumn. Every generated widget carries two dynamic
 * properties: a generated flag and the name of the control it belongs to. clearPanel and
 * removeGenerated use these to find what to discard. Event watchers on the controls send double
 * clicks or right-button releases to editControlItems, which calls the static EditItemsHandler and
 * reloads a drop-down's lists afterwards.
 */
#include "dictionary/FormBuilder.h"

#include "controls/DBCheckBoxEx.h"
#include "controls/DBComboBox.h"
#include "controls/DBDateEdit.h"
#include "controls/DBEdit.h"
#include "controls/DBMemo.h"
#include "controls/FieldDataLink.h"
#include "core/DataSet.h"
#include "core/DataSetModel.h"
#include "core/Log.h"
#include "core/QData.h"
#include "core/TableInfo.h"
#include "dictionary/FormLayout.h"
#include "dictionary/LunarLookup.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QTableView>

#include <exception>
#include <stdexcept>

// Empty until the program assigns it; editControlItems builds its request and then returns without
// effect while this is unset.
std::function<TEditItemsResult(const TEditItemsRequest&)> TFormBuilder::EditItemsHandler;

namespace {

// Set to true by markGenerated; clearPanel discards any direct child carrying it whole, without
// looking inside it.
const char* const kGenerated = "norvaleGenerated";  // every widget the builder made
// Holds the data-bound control's name on every piece of one field (hidden edit, drop-down, label,
// stars), so removeGenerated can discard them together; separators carry an empty name.
const char* const kControlName = "norvaleControl";  // the control name a widget belongs to
// Lets editControlItems recognise a date edit and treat it as a field without a list.
const char* const kDateEdit = "norvaleDateEdit";    // the edit inside a date panel

QStringList splitLines(const QString& text)
{
    // Empty text gives an empty list; without this check split would give one empty item.
    if (text.isEmpty())
        return {};
    // The alternation tries \r\n first, so a Windows pair is one break and does not yield an empty
    // line between \r and \n.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    return text.split(lineBreak);
}

bool boolOf(const QVariant& v)
{
    // Reads dictionary flags loosely: null or invalid is false, numbers are true when non-zero (so
    // -1 and 2 count), and text is true only for the listed spellings after trimming and
    // lower-casing, e.g. " Yes " gives true and "no" gives false.
    if (v.isNull() || !v.isValid())
        return false;
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return v.toDouble() != 0;
    default: {
        const QString t = v.toString().trimmed().toLower();
        return t == QLatin1String("1") || t == QLatin1String("-1") || t == QLatin1String("t") || t == QLatin1String("true")
            || t == QLatin1String("y") || t == QLatin1String("yes") || t == QStringLiteral("是");
    }
    }
}

void markGenerated(QWidget* w, const QString& controlName)
{
    // Both properties are set together so the flag and the owning control name never disagree on a
    // new widget.
    w->setProperty(kGenerated, true);
    w->setProperty(kControlName, controlName);
}

// Clears the names of a widget and everything in it, so lookups no longer find them.
void forgetNames(QObject* o)
{
    o->setObjectName(QString());
    for (QObject* child : o->children())
        forgetNames(child);
}

void discard(QWidget* w)
{
    // Names are cleared first so FindControl no longer finds the widget or its children while
    // deletion is still pending. The data links are then unhooked so the pending widget no longer
    // follows its dataset.
    forgetNames(w);
    w->hide();
    w->setProperty(kGenerated, QVariant());
    w->setProperty(kControlName, QVariant());
    if (auto* edit = qobject_cast<TDBEdit*>(w))
        edit->SetDataSource(nullptr);
    for (TFieldDataLink* link : w->findChildren<TFieldDataLink*>())
        link->SetDataSet(nullptr);
    // Deletion is left to the event loop, so the widget stays a valid object until then.
    w->deleteLater();
}

TFieldDataLink* linkOf(QWidget* w)
{
    // Only the three data-bound kinds have a link; drop-downs, labels and any other widget yield
    // nullptr, which makes BindControl and SetControlValue fail for them.
    if (auto* e = qobject_cast<TDBEdit*>(w))
        return e->DataLink();
    if (auto* m = qobject_cast<TDBMemo*>(w))
        return m->DataLink();
    if (auto* c = qobject_cast<TDBCheckBoxEx*>(w))
        return c->DataLink();
    return nullptr;
}

void setTextColour(QWidget* w, const QColor& colour)
{
    // All three text roles are set because labels draw with WindowText, edits with Text and
    // buttons with ButtonText.
    QPalette p = w->palette();
    p.setColor(QPalette::Text, colour);
    p.setColor(QPalette::WindowText, colour);
    p.setColor(QPalette::ButtonText, colour);
    w->setPalette(p);
}

// Runs the field definition dialog on a double click, or on the release of the right
// mouse button, over a generated control.
class TEditItemsWatcher : public QObject {
public:
    // Parented to the watched control, so it is deleted along with it; the flags choose which
    // gestures run the action.
    TEditItemsWatcher(QObject* parent, std::function<void()> action, bool doubleClick, bool rightRelease)
        : QObject(parent), FAction(std::move(action)), FDoubleClick(doubleClick), FRightRelease(rightRelease)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A double click is consumed after running the action, so the control's own double-click
        // handling does not run.
        if (FDoubleClick && event->type() == QEvent::MouseButtonDblClick) {
            FAction();
            return true;
        }
        // Both the press and the release of the right button are consumed, so neither reaches the
        // control; only the release runs the action. All other events pass through unchanged.
        if (FRightRelease && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)
            && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
            if (event->type() == QEvent::MouseButtonRelease)
                FAction();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> FAction;
    bool FDoubleClick;
    bool FRightRelease;
};

}  // namespace

// Without an explicit data module, the table's own is used. The table name is upper-cased so
// generated names read TABLE_field. A null info leaves the dictionary and input order to the
// members, which stay empty.
TFormBuilder::TFormBuilder(TTableInfo* info, TQData* data)
    : FInfo(info), FData(data ? data : (info ? info->Data() : nullptr)), FTableName(info ? info->FTableName.toUpper() : QString())
{
}

// FInfo stays null here, so ownDictionary and ownInputOrder return the parts passed in.
TFormBuilder::TFormBuilder(TQData* data, const QString& tableName, TDataSet* dictionary, const QStringList& inputOrder)
    : FData(data), FTableName(tableName.toUpper()), FDictionary(dictionary), FInputOrder(inputOrder)
{
}

QString TFormBuilder::TableName() const
{
    return FTableName;
}

void TFormBuilder::SetDisplayFields(const QStringList& fields, const QStringList& captions)
{
    // Used by SetupGridColumns only when the builder has no TTableInfo; otherwise the info's
    // display order wins.
    FDisplayFields = fields;
    FDisplayCaptions = captions;
}

TDataSet* TFormBuilder::ownDictionary() const
{
    // Read at each call, so a dictionary replaced on the table info is picked up by the next
    // build.
    return FInfo ? FInfo->FDictionary : FDictionary;
}

QStringList TFormBuilder::ownInputOrder() const
{
    return FInfo ? FInfo->FInputOrder : FInputOrder;
}

void TFormBuilder::loadDefs(TDataSet* dictionary)
{
    FDefs.clear();
    // Marked loaded even when the dictionary is missing or inactive, so GetFormControl does not
    // retry; FDefs then stays empty and every field is skipped.
    FDefsLoaded = true;
    if (!dictionary || !dictionary->Active())
        return;
    const int cTable = dictionary->FieldIndex(QStringLiteral("tablename"));
    const int cField = dictionary->FieldIndex(QStringLiteral("fieldname"));
    const int cCaption = dictionary->FieldIndex(QStringLiteral("displayname"));
    const int cType = dictionary->FieldIndex(QStringLiteral("datatype"));
    const int cItem = dictionary->FieldIndex(QStringLiteral("displayitem"));
    const int cNotNull = dictionary->FieldIndex(QStringLiteral("notnull"));
    const int cImportant = dictionary->FieldIndex(QStringLiteral("important"));
    // Without a fieldname column there is nothing to key by. Other missing columns give empty text
    // or defaults through the index checks below.
    if (cField < 0)
        return;
    // Values go through FormatValue so every column is read as text the same way; a missing column
    // (-1) reads as empty.
    const auto text = [&](int row, int col) { return col < 0 ? QString() : TDataSet::FormatValue(dictionary->Value(row, col)); };
    QSet<QString> fromOwnTable;
    for (int r = 0; r < dictionary->RecordCount(); ++r) {
        TFieldDef def;
        def.Field = text(r, cField).trimmed();
        if (def.Field.isEmpty())
            continue;
        // Keys are lower case; lookups elsewhere lower-case the field first, so matching ignores
        // case.
        const QString key = def.Field.toLower();
        // A dictionary of several tables (quick entry) prefers the rows of this table;
        // otherwise the first row of a field counts.
        const bool ownTable = cTable < 0 || text(r, cTable).compare(FTableName, Qt::CaseInsensitive) == 0;
        // Example: rows (OTHER, name), (THIS, name), (THIS, name). The first is stored because
        // nothing is there yet. The second replaces it because it is from this table. The third is
        // skipped because its key is already in fromOwnTable.
        if (fromOwnTable.contains(key) || (FDefs.contains(key) && !ownTable))
            continue;
        if (ownTable)
            fromOwnTable.insert(key);
        def.Caption = text(r, cCaption);
        def.DataType = text(r, cType).trimmed().toLower();
        // The list code for drop-down fields; 0 when the column is missing.
        def.DisplayItem = cItem < 0 ? 0 : dictionary->Value(r, cItem).toInt();
        def.NotNull = cNotNull >= 0 && boolOf(dictionary->Value(r, cNotNull));
        def.Important = cImportant >= 0 && boolOf(dictionary->Value(r, cImportant));
        FDefs.insert(key, def);
    }
}

// ---------------------------------------------------------------------------
// the form

void TFormBuilder::clearPanel(QWidget* panel)
{
    // Only direct children are taken; nested containers are handled by the recursion below.
    const QList<QWidget*> children = panel->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        // Generated widgets go whole, without descending into them.
        if (child->property(kGenerated).toBool()) {
            discard(child);
            continue;
        }
        // Containers of the window (pages, group boxes) stay and are emptied alike.
        if (!child->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).isEmpty())
            clearPanel(child);
        else
            discard(child);
    }
}

// Searches only the panel's direct children and compares names ignoring case.
void TFormBuilder::removeGenerated(QWidget* panel, const QString& name)
{
    const QList<QWidget*> children = panel->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* child : children)
        if (child->property(kControlName).toString().compare(name, Qt::CaseInsensitive) == 0)
            discard(child);
}

int TFormBuilder::CreateControls(QWidget* panel, TDataSet* dataSource, TDataSet* dictionary, const QStringList* inputOrder)
{
    if (!panel)
        return 0;
    // Repaints are suspended during teardown and creation; the previous state is restored at the
    // end rather than forced on.
    const bool updates = panel->updatesEnabled();
    panel->setUpdatesEnabled(false);
    clearPanel(panel);

    // Reloaded on every call, so a preview dictionary passed here replaces the previous
    // definitions for later GetFormControl calls too.
    loadDefs(dictionary ? dictionary : ownDictionary());
    const QStringList cells = inputOrder ? *inputOrder : ownInputOrder();
    // A panel narrower than 100 pixels (for instance one not laid out yet, width 0) uses the
    // layout's default width.
    const int panelWidth = panel->width() >= 100 ? panel->width() : FormLayout::PanelWidth;
    const TFormLayoutResult layout =
        FormLayout::Compute(cells, [this](const QString& f) { return FDefs.contains(f.trimmed().toLower()); }, panelWidth);

    for (const TFormSeparator& s : layout.Separators) {
        auto* line = new QFrame(panel);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        line->setLineWidth(1);
        line->setGeometry(s.Left, s.Top, s.Width, s.Height);
        markGenerated(line, QString());
        line->show();
    }

    // Controls are searched in the whole window, so binding still finds them when the panel sits
    // inside pages or group boxes.
    QWidget* owner = panel->window();
    for (const TFormPlacement& p : layout.Controls) {
        QWidget* control = GetFormControl(panel, p.Field, p.Height, p.Width, p.Top, p.Left);
        if (!control)
            continue;
        // Without a dataSource, controls are created unbound. A failed bind removes every piece of
        // that field, for instance when an active dataset lacks the field.
        if (dataSource && !BindControl(owner, p.Field, dataSource)) {
            // The field cannot be shown: no control for it.
            WriteLog(QStringLiteral("TForm_Edit.GetFormControl: ") + QStringLiteral("数据集没有字段 %1。").arg(p.Field));
            removeGenerated(panel, FTableName + QLatin1Char('_') + p.Field);
        }
    }

    panel->setUpdatesEnabled(updates);
    // The layout's bottom edge is returned even when some fields got no control or were removed.
    return layout.Bottom;
}

bool TFormBuilder::BindControl(QWidget* owner, const QString& field, TDataSet* dataSource)
{
    // Only the widget named TABLE_field is bound. For list fields that is the hidden edit, which
    // the drop-down writes through.
    QWidget* w = FindControl(owner, FTableName + QLatin1Char('_') + field);
    TFieldDataLink* link = w ? linkOf(w) : nullptr;
    if (!link)
        return false;
    // An inactive dataset is bound without checking its fields.
    if (dataSource && dataSource->Active() && !dataSource->HasField(field))
        return false;
    link->SetDataSet(dataSource);
    link->SetField(field);
    // Called after the field is set, since the limit depends on which column the control shows.
    limitToColumn(owner, field, w);
    return true;
}

// Text controls take no more characters than the field's column holds (its length in
// the catalogue; on SQLite the declared or widened varchar length). Dates, numbers
// and text columns without a length are not limited.
void TFormBuilder::limitToColumn(QWidget* owner, const QString& field, QWidget* control)
{
    // -1 when there is no data module. Any length of zero or less means no limit and is stored as
    // 0.
    const int length = FData ? FData->GetColumnLength(FTableName, field) : -1;
    const int limit = length > 0 ? length : 0;
    // Date-only edits are left alone. 32767 is QLineEdit's default maximum, so "no limit" restores
    // the default.
    if (auto* edit = qobject_cast<TDBEdit*>(control); edit && !edit->DateOnly())
        edit->setMaxLength(limit > 0 ? limit : 32767);
    if (auto* memo = qobject_cast<TDBMemo*>(control))
        memo->SetMaxLength(limit);
    // The visible drop-down is found by its own suffixed name; a non-editable one has no line edit
    // and is skipped.
    auto* combo = qobject_cast<QComboBox*>(FindControl(owner, FTableName + QLatin1Char('_') + field + QStringLiteral("_COMBO")));
    if (combo && combo->lineEdit())
        combo->lineEdit()->setMaxLength(limit > 0 ? limit : 32767);
}

QWidget* TFormBuilder::GetFormControl(QWidget* panel, const QString& field, int height, int width, int top, int left)
{
    if (!panel)
        return nullptr;
    const QString f = field.trimmed();
    const QString name = FTableName + QLatin1Char('_') + f;
    // One control per name per window: a repeated call for the same field creates nothing and
    // returns nullptr.
    if (FindControl(panel->window(), name))
        return nullptr;
    // Loaded lazily when GetFormControl is used without a preceding CreateControls.
    if (!FDefsLoaded)
        loadDefs(ownDictionary());
    if (!FDefs.contains(f.toLower()))
        return nullptr;
    TFieldDef def = FDefs.value(f.toLower());
    // The control uses the caller's spelling of the field, not the dictionary's, which keeps
    // generated names consistent with the input order.
    def.Field = f;

    try {
        QWidget* fontTarget = nullptr;
        QWidget* control = createControl(panel, name, def, height, width, top, left, &fontTarget);
        if (!control)
            return nullptr;
        // Hidden fields get no label or stars.
        if (def.DataType != QLatin1String("hide"))
            addLabelAndMarkers(panel, name, def, control, fontTarget);
        return control;
    } catch (const std::exception& e) {
        // Any failure while building leaves partly made widgets; removeGenerated below discards
        // them so their names no longer block a later call.
        WriteLog(QStringLiteral("TForm_Edit.GetFormControl: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        WriteLog(QStringLiteral("TForm_Edit.GetFormControl: ") + QStringLiteral("创建字段 %1 的控件时出错。").arg(f));
    }
    removeGenerated(panel, name);
    return nullptr;
}

QWidget* TFormBuilder::createControl(QWidget* panel, const QString& name, const TFieldDef& def, int height, int width,
                                     int top, int left, QWidget** fontTarget)
{
    const QString& type = def.DataType;
    const bool flat = FlatStyle();
    QWidget* control = nullptr;
    QWidget* font = nullptr;
    TQData* data = FData;

    // List fields are two widgets. A hidden TDBEdit carries the name, the data link and the list
    // code in its tag property. The visible TDBComboBox, suffixed _COMBO, writes into it. Colour
    // lists use code -9. Code -1 makes the list pick-only and lets a right-button release open the
    // dialog.
    if (type == QLatin1String("combo") || type == QLatin1String("list") || type == QLatin1String("color")) {
        const bool colour = type == QLatin1String("color");
        const int code = colour ? -9 : def.DisplayItem;
        auto* hidden = new TDBEdit(panel);
        hidden->setObjectName(name);
        hidden->setProperty("tag", code);
        hidden->setGeometry(left, top, width, height);
        hidden->hide();
        markGenerated(hidden, name);

        auto* combo = new TDBComboBox(panel);
        combo->setObjectName(name + QStringLiteral("_COMBO"));
        markGenerated(combo, name);
        combo->SetListCode(code);
        if (colour)
            combo->SetColourList(true);
        else if (code == -1)
            combo->SetPickOnly(true);
        // Items and values arrive from the data module as line-separated text; without a module
        // both lists are empty.
        const QStringList items = data ? splitLines(data->GetListItems(code)) : QStringList();
        const QStringList values = data ? splitLines(data->GetListValues(code)) : QStringList();
        combo->SetLists(items, values);
        combo->SetData(data);
        combo->SetEdit(hidden);
        combo->setGeometry(left, top, width, height);
        combo->setToolTip(def.Caption);
        if (flat)
            combo->setFrame(true);
        watchForEditItems(combo, true, code == -1);
        combo->show();
        control = combo;
        font = combo;
    } else if (type == QLatin1String("check")) {
        auto* box = new TDBCheckBoxEx(panel);
        box->setObjectName(name);
        markGenerated(box, name);
        // Each list is semicolon-separated, so several stored spellings count as checked or
        // unchecked.
        box->SetValueChecked(QStringLiteral("1;T;Y;是"));
        box->SetValueUnchecked(QStringLiteral("0;F;N;否"));
        box->setText(QStringLiteral(" "));
        box->setGeometry(left, top, width, height);
        // On check boxes only the right-button release opens the dialog; double clicks pass
        // through.
        watchForEditItems(box, false, true);
        box->show();
        control = box;
        font = box;
    } else if (type == QLatin1String("memo")) {
        auto* memo = new TDBMemo(panel);
        memo->setObjectName(name);
        markGenerated(memo, name);
        memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        memo->setFrameShape(QFrame::Box);
        memo->setFrameShadow(QFrame::Plain);
        // Tab moves focus to the next control instead of inserting a tab character.
        memo->setTabChangesFocus(true);
        memo->setGeometry(left, top, width, height);
        watchForEditItems(memo, true, false);
        memo->show();
        control = memo;
        font = memo;
    } else if (type == QLatin1String("date") || type == QLatin1String("cndate")) {
        const bool lunar = type == QLatin1String("cndate");
        // The date panel holds the edit that receives focus and styling. Tag -1 and the date
        // marker make editControlItems treat it as a field without a list.
        auto* panelDate = new TDBDateEdit(lunar ? TDBDateEdit::dkLunar : TDBDateEdit::dkDate, panel);
        panelDate->SetControlName(name);
        markGenerated(panelDate, name);
        panelDate->Edit()->setProperty(kDateEdit, true);
        panelDate->Edit()->setProperty("tag", -1);
        panelDate->setGeometry(left, top, width, height);
        panelDate->Arrange();
        watchForEditItems(panelDate->Edit(), true, false);
        // Only the lunar date control with this exact name gets the callback. The panel is held
        // through QPointer, so once the form is gone the callback does nothing.
        if (lunar && name.compare(QLatin1String("CM_cm_birtdate"), Qt::CaseInsensitive) == 0) {
            // A lunar birthday chosen with an age gives the solar birthday.
            panelDate->OnLunarPicked = [data, owner = QPointer<QWidget>(panel)](int lunarDate) {
                if (!owner || !data)
                    return;
                QWidget* window = owner->window();
                // The age comes from the age control when the window has one; otherwise from the
                // cm_age field of the birthday's dataset.
                QString ageText = GetControlValue(window, QStringLiteral("CM_cm_age"));
                if (!FindControl(window, QStringLiteral("CM_cm_age"))) {
                    QWidget* birthday = FindControl(window, QStringLiteral("CM_cm_birtdate"));
                    TFieldDataLink* link = birthday ? linkOf(birthday) : nullptr;
                    if (link && link->DataSet() && link->DataSet()->HasField(QStringLiteral("cm_age")))
                        ageText = link->DataSet()->AsString(QStringLiteral("cm_age"));
                }
                bool ok = false;
                const int age = ageText.trimmed().toInt(&ok);
                // Non-numeric text or an age below 1 stops here, e.g. "abc" or "0".
                if (!ok || age < 1)
                    return;
                const QDate birthday = BirthdayFromLunar(data, age, lunarDate);
                if (birthday.isValid())
                    SetControlValue(window, QStringLiteral("CM_cm_birtdate"), birthday.toString(QStringLiteral("yyyy-MM-dd")));
            };
        }
        panelDate->show();
        control = panelDate;
        font = panelDate->Edit();
    } else {
        auto* edit = new TDBEdit(panel);
        edit->setObjectName(name);
        markGenerated(edit, name);
        edit->setGeometry(left, top, width, height);
        if (type == QLatin1String("string")) {
            // Chinese input stays on (the input method of the desktop is used).
        } else if (type == QLatin1String("int") || type == QLatin1String("numeric") || type == QLatin1String("auto")
                   || type == QLatin1String("datetime")) {
            // Numeric and datetime kinds turn input methods off so typed characters arrive
            // directly.
            edit->setAttribute(Qt::WA_InputMethodEnabled, false);
        } else if (type == QLatin1String("password")) {
            edit->setEchoMode(QLineEdit::Password);
            edit->setAttribute(Qt::WA_InputMethodEnabled, false);
        } else if (type == QLatin1String("hide")) {
            // Hidden fields still get an edit that can be bound, but it is never shown and no
            // watcher is added.
            edit->hide();
        } else {
            // Any other kind: shown only, grey like a button face.
            edit->setReadOnly(true);
            // Click focus keeps the read-only edit out of the tab chain while it can still be
            // clicked.
            edit->setFocusPolicy(Qt::ClickFocus);
            QPalette p = edit->palette();
            p.setColor(QPalette::Base, p.color(QPalette::Button));
            edit->setPalette(p);
        }
        if (type != QLatin1String("hide")) {
            watchForEditItems(edit, true, false);
            edit->show();
        }
        control = edit;
        font = edit;
    }
    *fontTarget = font;
    return control;
}

void TFormBuilder::addLabelAndMarkers(QWidget* panel, const QString& name, const TFieldDef& def, QWidget* control,
                                      QWidget* fontTarget)
{
    const QRect g = control->geometry();
    // The label sits 8 pixels left of the control and 4 pixels below its top. E.g. a control at x
    // 120 with a label 60 wide puts the label at x 52.
    auto* label = new QLabel(FormLayout::PadCaption(def.Caption), panel);
    label->setObjectName(name + QStringLiteral("_LABEL"));
    markGenerated(label, name);
    QFont lf = panel->font();
    // Captions are padded for a font whose Chinese characters are two blanks wide, in
    // the size for which a caption of 12 bytes fits the label area.
    lf.setFamilies({QStringLiteral("WenQuanYi Micro Hei Mono"), panel->font().family()});
    lf.setPointSize(9);
    label->setFont(lf);
    label->setToolTip(def.Caption);
    label->adjustSize();
    label->move(g.left() - 8 - label->width(), g.top() + 4);
    label->show();

    // Stars align with the label's top, not the control's.
    const int markerTop = label->y();
    auto marker = [&](const QString& hint, const QColor& colour, int x) {
        auto* star = new QLabel(QStringLiteral("*"), panel);
        markGenerated(star, name);
        QFont sf = panel->font();
        sf.setPointSize(12);
        star->setFont(sf);
        star->setToolTip(hint);
        setTextColour(star, colour);
        star->adjustSize();
        star->move(x, markerTop);
        star->show();
        return star;
    };

    if (def.NotNull) {
        // The not-null star is red unless the data module's setting turns it black; with no data
        // module it is red.
        const bool red = !FData || FData->Settings.DisplayNotNullField;
        QLabel* star = marker(QStringLiteral("非空字段"), red ? QColor(Qt::red) : QColor(Qt::black), g.right() + 1);
        star->setObjectName(name + QStringLiteral("_NOTNULL"));
    }
    if (def.Important) {
        // For dates the target is the inner edit, so the panel around it keeps its colours.
        if (fontTarget)
            setTextColour(fontTarget, Qt::red);
        // Stars sit just right of the control's right edge; the important star moves 6 pixels
        // further right when both stars show.
        QLabel* star = marker(QStringLiteral("重要字段"), QColor(Qt::black), g.right() + 1 + (def.NotNull ? 6 : 0));
        star->setObjectName(name + QStringLiteral("_IMPORTANT"));
    }
}

void TFormBuilder::watchForEditItems(QWidget* control, bool doubleClick, bool rightRelease)
{
    QPointer<QWidget> target(control);
    // The lambda copies the data module and table name and holds the control through QPointer, so
    // the action does nothing once the control is gone.
    auto* watcher = new TEditItemsWatcher(control, [data = FData, table = FTableName, target] {
        if (target)
            editControlItems(data, table, target);
    }, doubleClick, rightRelease);
    control->installEventFilter(watcher);
    // A combo's line edit and a memo's viewport receive mouse events themselves, so the same
    // watcher is installed on them too.
    if (auto* combo = qobject_cast<QComboBox*>(control); combo && combo->lineEdit())
        combo->lineEdit()->installEventFilter(watcher);
    if (auto* memo = qobject_cast<QPlainTextEdit*>(control))
        memo->viewport()->installEventFilter(watcher);
}

void TFormBuilder::EditControlItems(QWidget* control)
{
    editControlItems(FData, FTableName, control);
}

void TFormBuilder::editControlItems(TQData* data, const QString& table, QWidget* control)
{
    if (!control)
        return;
    auto* combo = qobject_cast<TDBComboBox*>(control);
    int code = control->property("tag").toInt();
    // A negative tag, a date edit, or a zero tag on anything but a drop-down all become -1. E.g. a
    // plain edit without a tag reads 0 and becomes -1, while a drop-down whose tag reads 0 keeps
    // 0.
    if (code < 0 || control->property(kDateEdit).toBool() || (code == 0 && !combo))
        code = -1;

    // The field name comes from the object name. E.g. with table ORD, the name ORD_qty_COMBO loses
    // "ORD_" and then its 6-character suffix, giving qty.
    QString field = control->objectName();
    const QString prefix = table + QLatin1Char('_');
    if (field.startsWith(prefix, Qt::CaseInsensitive))
        field = field.mid(prefix.size());
    if (combo && field.endsWith(QLatin1String("_COMBO"), Qt::CaseInsensitive))
        field.chop(6);

    TEditItemsRequest request;
    request.Control = control;
    request.ListCode = code;
    request.CurrentText = (combo && code >= 0) ? combo->currentText() : QString();
    request.Table = table;
    request.Field = field;
    request.AllowLengthEdit = !qobject_cast<TDBCheckBoxEx*>(control);
    if (!EditItemsHandler)
        return;
    const TEditItemsResult result = EditItemsHandler(request);

    // Only drop-downs with a list code are updated. An accepted, editable one gets the ticked
    // items joined by spaces and applied to its field. Its lists are then loaded again from the
    // data module.
    if (combo && code >= 0) {
        QPointer<TDBComboBox> guard(combo);
        if (result.Accepted && combo->isEditable()) {
            combo->setEditText(result.CheckedItems.join(QLatin1Char(' ')));
            combo->ApplyText();
        }
        // The combo is checked through the guard before its lists are reset, so one deleted
        // meanwhile is not touched.
        if (guard && data) {
            data->LoadList(code, true);
            guard->SetLists(splitLines(data->GetListItems(code)), splitLines(data->GetListValues(code)));
        }
    }
}

// ---------------------------------------------------------------------------
// grids

QList<TGridColumn> TFormBuilder::SetupGridColumns(QTableView* grid)
{
    QList<TGridColumn> columns;
    // Only grids whose model is a TDataSetModel are set up; any other grid gets an empty list and
    // is left unchanged.
    auto* model = grid ? qobject_cast<TDataSetModel*>(grid->model()) : nullptr;
    if (!model)
        return columns;
    TDataSet* ds = model->DataSet();
    // Hidden while the columns change; a grid whose window is not shown yet is not
    // hidden for good by this.
    const bool hiddenBefore = grid->isHidden();
    grid->hide();

    loadDefs(ownDictionary());
    const QStringList display = FInfo ? FInfo->FDisplayFields : FDisplayFields;
    const QStringList captions = FInfo ? FInfo->FDisplayCaptions : FDisplayCaptions;

    QStringList fields;
    QStringList titles;
    QList<bool> hidden;
    // With an empty display order, every dataset field becomes a column under its dictionary
    // caption; fields without a caption are titled by name and hidden.
    if (display.isEmpty()) {
        const QStringList names = ds ? ds->FieldNames() : QStringList();
        for (const QString& f : names) {
            const QString caption = FDefs.value(f.toLower()).Caption;
            columns.append({f, caption, 0});
            fields << f;
            titles << (caption.isEmpty() ? f : caption);
            hidden << caption.isEmpty();
        }
    } else {
        for (int i = 0; i < display.size(); ++i) {
            const QString entry = display.at(i).trimmed();
            const QString caption = i < captions.size() ? captions.at(i) : QString();
            // An entry that names a field is used as is. Otherwise its caption is tried as a field
            // and the column gets tag 100. Entries matching neither are dropped, so columns,
            // fields, titles and hidden stay the same length.
            if (ds && ds->HasField(entry))
                columns.append({entry, caption, 0});
            else if (ds && !caption.isEmpty() && ds->HasField(caption))
                columns.append({caption, caption, 100});
            else
                continue;
            fields << columns.last().Field;
            titles << (caption.isEmpty() ? columns.last().Field : caption);
            hidden << false;
        }
    }
    model->SetColumns(fields, titles);

    QVariantList tags;
    // A date with its time fits its column; other columns stay within 100 pixels.
    const int dateWidth = grid->fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00 00:00:00")) + 14;
    const int dayWidth = grid->fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00")) + 14;
    for (int c = 0; c < columns.size(); ++c) {
        tags << columns.at(c).Tag;
        grid->setColumnHidden(c, hidden.at(c));
        const int header = grid->horizontalHeader()->fontMetrics().horizontalAdvance(titles.at(c)) + 16;
        // Called through the base class, where sizeHintForColumn is public; it still dispatches to
        // QTableView's own version.
        const int content = static_cast<QAbstractItemView*>(grid)->sizeHintForColumn(c);
        const QString type = FDefs.value(columns.at(c).Field.toLower()).DataType;
        const int typeId = ds ? ds->FieldType(columns.at(c).Field).id() : QMetaType::UnknownType;
        // A date is recognised either by the dictionary type or by the dataset column's type.
        const bool withTime = type == QLatin1String("datetime") || typeId == QMetaType::QDateTime;
        const bool date = withTime || type == QLatin1String("date") || typeId == QMetaType::QDate;
        const int wide = withTime ? dateWidth : dayWidth;
        // Dates get at least their sample width, capped by the full date-time width when the
        // content is wider. Others are clamped to 30–100, e.g. header 60 and content 150 give 100.
        grid->setColumnWidth(c, date ? qMax(wide, qMin(qMax(header, content), dateWidth))
                                     : qBound(30, qMax(header, content), 100));
    }
    grid->setProperty("ColumnTags", tags);
    // Shown again only if it was visible before, so a grid the caller had hidden stays hidden.
    if (!hiddenBefore)
        grid->show();
    return columns;
}

// ---------------------------------------------------------------------------
// controls of a window

QWidget* TFormBuilder::FindControl(QWidget* owner, const QString& name)
{
    if (!owner || name.isEmpty())
        return nullptr;
    // Searches all descendants and returns the first match in findChildren order; discarded
    // widgets have empty names and never match.
    const QList<QWidget*> all = owner->findChildren<QWidget*>();
    for (QWidget* w : all)
        if (w->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return w;
    return nullptr;
}

QString TFormBuilder::GetControlValue(QWidget* owner, const QString& name)
{
    QWidget* w = FindControl(owner, name);
    if (!w)
        return QString();
    // Drop-downs are checked first and give their visible text. Edits, including the hidden edit
    // of a list field, give their text as typed, even before it is written.
    if (auto* combo = qobject_cast<QComboBox*>(w))
        return combo->currentText();
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        return edit->text();
    if (TFieldDataLink* link = linkOf(w); link && link->Active())
        return link->Text();
    return QString();
}

bool TFormBuilder::SetControlValue(QWidget* owner, const QString& name, const QVariant& value)
{
    QWidget* w = FindControl(owner, name);
    TFieldDataLink* link = w ? linkOf(w) : nullptr;
    // Fails when no data-bound control has the name or the link refuses the write; the control is
    // then left as it was.
    if (!link || !link->Write(value))
        return false;
    // The control shows the value even when text was typed into it.
    if (auto* edit = qobject_cast<TDBEdit*>(w))
        edit->Reset();
    else if (auto* memo = qobject_cast<TDBMemo*>(w))
        memo->Reset();
    else if (auto* box = qobject_cast<TDBCheckBoxEx*>(w))
        box->Reset();
    return true;
}

bool TFormBuilder::UpdateRecords(QWidget* owner)
{
    // A null owner has nothing to write and counts as success.
    if (!owner)
        return true;
    bool ok = true;
    for (TDBEdit* e : owner->findChildren<TDBEdit*>())
        ok = e->UpdateRecord() && ok;
    for (TDBMemo* m : owner->findChildren<TDBMemo*>())
        ok = m->UpdateRecord() && ok;
    for (TDBCheckBoxEx* c : owner->findChildren<TDBCheckBoxEx*>())
        ok = c->UpdateRecord() && ok;
    return ok;
}

bool TFormBuilder::FlatStyle()
{
    // Decided from the running program's file name, lower-cased and compared with a fixed word, at
    // each call.
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName().toLower().contains(QLatin1String("norvale"));
}
