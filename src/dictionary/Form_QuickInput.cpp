/*
 * Builds a one-record entry dialog for a dictionary table and checks it on save. The constructor
 * opens an empty result of the table, appends one blank row, lets TFormBuilder create controls
 * bound to it from the input order and attaches TFieldRules to it. accept pulls the controls'
 * values into the row and closes with OK only when the rules pass; EnteredFields then reads the
 * row's non-null values. The row itself is never posted here.
 */
#include "dictionary/Form_QuickInput.h"

#include "controls/DBEdit.h"

#include "core/DataSet.h"
#include "core/Log.h"
#include "core/Messages.h"
#include "core/QData.h"
#include "core/TableInfo.h"
#include "dictionary/FieldRules.h"
#include "dictionary/FormBuilder.h"
#include "dictionary/QuickInputEntry.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TForm_QuickInput::TForm_QuickInput(TQData* data, const QString& table, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), FData(data)
{
    setObjectName(QStringLiteral("Form_QuickInput"));
    QFont f(QStringLiteral("宋体"));
    f.setPointSize(9);
    setFont(f);
    // Without data or dictionary info FInfo stays null: the title uses the raw table name and no
    // controls or rules are made.
    TTableInfos* infos = data ? data->TableInfos() : nullptr;
    FInfo = infos ? infos->GetTableInfo(table) : nullptr;
    setWindowTitle((FInfo ? FInfo->FDisplayName : table) + QStringLiteral("快速录入"));

    auto* layout = new QVBoxLayout(this);
    FPanel = new QWidget(this);
    FPanel->setObjectName(QStringLiteral("Panel_Main"));
    layout->addWidget(FPanel, 1);
    FRecord = new TDataSet(data ? data->adocMain() : QSqlDatabase(), this);
    // "where 1<0" matches no rows, so Open gives only the columns and Append a blank row to bind
    // to; a failure is only logged.
    FRecord->SetSQL(QStringLiteral("select * from ") + table + QStringLiteral(" where 1<0"));
    if (!FRecord->Open() || !FRecord->Append())
        WriteLog(QStringLiteral("TForm_QuickInput.Create: ") + FRecord->LastError() + QStringLiteral("\r\n") + FRecord->SQL());
    if (FInfo) {
        const QStringList order = QuickInputEntry::InputOrderWithoutBlankLines(FInfo->FInputOrder);
        FBuilder = std::make_unique<TFormBuilder>(FInfo, data);
        FPanel->resize(620, 400);
        FFormHeight = FBuilder->CreateControls(FPanel, FRecord, nullptr, &order);
        FRules = std::make_unique<TFieldRules>(FInfo, data);
        // Rules attach to the row here and detach in the destructor.
        FRules->Attach(FRecord);
    }
    auto* bar = new QHBoxLayout;
    bar->addStretch(1);
    auto* save = new QPushButton(QStringLiteral("保存"), this);
    save->setObjectName(QStringLiteral("Button_Save"));
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("Button_Close"));
    bar->addWidget(save);
    bar->addWidget(close);
    layout->addLayout(bar);
    connect(save, &QPushButton::clicked, this, &TForm_QuickInput::accept);
    connect(close, &QPushButton::clicked, this, &TForm_QuickInput::reject);

    const QScreen* screen = QGuiApplication::primaryScreen();
    // Example: a 1280×800 screen and form height 300 give a 640×380 window at (320, 160).
    const QRect g = QuickInputEntry::WindowGeometry(screen ? screen->size() : QSize(1280, 800), FFormHeight);
    setGeometry(g);
}

TForm_QuickInput::~TForm_QuickInput()
{
    if (FRules)
        FRules->Detach();
}

QList<QPair<QString, QVariant>> TForm_QuickInput::EnteredFields() const
{
    return QuickInputEntry::EnteredFields(*FRecord, FInfo ? FInfo->FAutoIncField : QString());
}

void TForm_QuickInput::accept()
{
    // Text a field refused stays in its edit and is checked in place of the value.
    QHash<QString, QString> typed;
    QString refusedField;
    QString refusal;
    // An edit whose text the row refuses keeps it, keyed by lower-cased field name, so the rules
    // check that text; only the first refusal's field and message are kept.
    for (TDBEdit* e : findChildren<TDBEdit*>()) {
        if (e->UpdateRecord())
            continue;
        typed.insert(e->DataField().toLower(), e->text());
        if (refusedField.isEmpty()) {
            refusedField = e->DataField();
            refusal = e->LastError();
        }
    }
    TFormBuilder::UpdateRecords(this);
    if (FRules) {
        TFieldCheckResult r = FRules->CheckFieldValues(FRecord, QStringList(), {}, typed);
        // If the rules pass but an edit refused its text, that refusal becomes the result,
        // prefixed by the field's caption in brackets, or the field name when there is none.
        if (r.ok && !refusedField.isEmpty()) {
            const QString caption = FInfo ? FInfo->Caption(refusedField) : QString();
            r = {false, refusedField,
                 QStringLiteral("[") + (caption.isEmpty() ? refusedField : caption) + QStringLiteral("] ") + refusal};
        }
        if (!r.ok) {
            Messages::ShowWarning(r.message);
            const QString name = FInfo->FTableName + QLatin1Char('_') + r.field;
            // Focus goes to the control named table_field, trying the "_COMBO" variant first; the
            // dialog stays open.
            QWidget* control = TFormBuilder::FindControl(this, name + QStringLiteral("_COMBO"));
            if (!control)
                control = TFormBuilder::FindControl(this, name);
            if (control)
                control->setFocus();
            return;
        }
    }
    // Without rules (no dictionary info) the dialog closes unchecked.
    QDialog::accept();
}
