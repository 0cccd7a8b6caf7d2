/*
 * Builds a fixed-size modal editor for the current row of a dataset. DialogFields picks which
 * columns appear and with which caption, the constructor places one label and one data-bound
 * TDBEdit per picked column, and accept makes every edit write its text into the row before the
 * dialog closes. ShowRecordDialog joins these with a dialog on the stack, so the dataset pointer
 * must be non-null while it runs.
 */
#include "RecordFieldsDialog.h"

#include "DBEdit.h"
#include "core/DataSet.h"

#include <QLabel>
#include <QPushButton>

namespace {
constexpr int kLabelLeft = 32;
constexpr int kEditLeft = 112;
constexpr int kRowHeight = 24;
constexpr int kEditWidth = 260;
constexpr int kWidth = 420;
}  // namespace

QList<TRecordFieldsDialog::TField> TRecordFieldsDialog::DialogFields(const TDataSet& dataset, const QStringList& captions,
                                                                     const QStringList& leaveOut,
                                                                     const std::function<bool(const QString&)>& isMemo)
{
    QList<TField> fields;
    for (const QString& name : dataset.FieldNames()) {
        // The tests run in the order leave-out, caption list, memo; a field is kept only when some
        // captions entry names it.
        if (leaveOut.contains(name, Qt::CaseInsensitive))
            continue;
        QString caption;
        bool named = false;
        for (const QString& entry : captions) {
            const int eq = entry.indexOf(QLatin1Char('='));
            // An entry without '=' is a bare column name and becomes its own caption; only the
            // part before '=' is trimmed and the first matching entry wins, so "qty = Amount*"
            // gives field QTY the caption " Amount*".
            const QString column = (eq < 0 ? entry : entry.left(eq)).trimmed();
            if (column.compare(name, Qt::CaseInsensitive) == 0) {
                caption = eq < 0 ? column : entry.mid(eq + 1);
                named = true;
                break;
            }
        }
        if (!named)
            continue;
        // isMemo may be empty; it is then not called and no field counts as memo.
        if (isMemo && isMemo(name))
            continue;
        fields << TField{name, caption};
    }
    return fields;
}

TRecordFieldsDialog::TRecordFieldsDialog(TDataSet* dataset, const QList<TField>& fields, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("字段值编辑"));
    setObjectName(QStringLiteral("TRecordFieldsDialog"));
    const int n = static_cast<int>(fields.size());
    for (int i = 0; i < n; ++i) {
        const TField& f = fields.at(i);
        auto* label = new QLabel(f.Caption, this);
        label->setObjectName(QStringLiteral("Label_") + f.Name);
        // Row i's label is 4 pixels lower than its edit's top: label at i×24+28, edit at i×24+24.
        label->move(kLabelLeft, i * kRowHeight + 28);
        label->resize(kEditLeft - kLabelLeft - 4, 16);
        if (f.Caption.contains(QLatin1Char('*')))
            label->setStyleSheet(QStringLiteral("color: #FF0000;"));
        auto* edit = new TDBEdit(this);
        edit->setObjectName(QStringLiteral("Edit_") + f.Name);
        edit->SetDataSource(dataset);
        edit->SetDataField(f.Name);
        const QMetaType type = dataset->FieldType(f.Name);
        if (type.id() == QMetaType::QDate)
            edit->SetDateOnly(true);
        edit->setGeometry(kEditLeft, (i + 1) * kRowHeight, kEditWidth, 21);
        // The buddy link lets a mnemonic in the caption move focus to this edit.
        label->setBuddy(edit);
        FLabels << label;
        FEdits << edit;
    }
    // With 3 fields the window is 192 high and both buttons sit at top 144.
    const int height = n * kRowHeight + 120;
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("Button_OK"));
    ok->setDefault(true);
    ok->setGeometry(kWidth - 190, height - 48, 80, 26);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("Button_Cancel"));
    cancel->setGeometry(kWidth - 100, height - 48, 80, 26);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    setFixedSize(kWidth, height);
}

void TRecordFieldsDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!FEdits.isEmpty())
        FEdits.first()->setFocus();
}

void TRecordFieldsDialog::accept()
{
    // Text typed into the focused edit is written before the dialog closes.
    for (TDBEdit* e : FEdits)
        e->UpdateRecord();
    // reject is not overridden, so Cancel closes without calling UpdateRecord on the edits.
    QDialog::accept();
}

bool TRecordFieldsDialog::ShowRecordDialog(TDataSet* dataset, const QStringList& captions, const QStringList& leaveOut,
                                           const std::function<bool(const QString&)>& isMemo, QWidget* parent)
{
    TRecordFieldsDialog dialog(dataset, DialogFields(*dataset, captions, leaveOut, isMemo), parent);
    return dialog.exec() == QDialog::Accepted;
}
