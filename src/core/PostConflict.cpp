/*
 * Turns a dataset's conflict on saving into the user's choice. Resolve reads Conflict(): nothing
 * to do, a warning for a deleted record, or, for a modified one, a question built by
 * ModifiedQuestion that lists the other user's saved values. Yes reloads the record, No overwrites
 * with the user's edits, and anything else keeps editing.
 */
#include "PostConflict.h"

#include "DataSet.h"
#include "Log.h"
#include "Messages.h"

QString TPostConflict::ModifiedQuestion(const TDataSet& dataset, const std::function<QString(const QString&)>& caption)
{
    QString text = TDataSet::ModifiedText() + QStringLiteral("。\n\n其他用户保存的内容：");
    for (const auto& [field, value] : dataset.ConflictChanges()) {
        // The caption callback may be empty or give a blank name; the raw field name is shown
        // then.
        QString name = caption ? caption(field) : QString();
        if (name.trimmed().isEmpty())
            name = field;
        const QString shown = value.isValid() && !value.isNull() ? TDataSet::FormatValue(value) : QStringLiteral("（空）");
        text += QStringLiteral("\n    ") + name + QStringLiteral("：") + shown;
    }
    text += QStringLiteral("\n\n是：重新读取（放弃您的修改）\n否：覆盖（保存您的修改）\n取消：继续编辑");
    return text;
}

TPostConflict::TChoice TPostConflict::Resolve(TDataSet& dataset, const std::function<QString(const QString&)>& caption)
{
    switch (dataset.Conflict()) {
    case TDataSet::cfNone:
        return chNone;
    case TDataSet::cfDeleted:
        Messages::ShowWarning(TDataSet::DeletedText());
        return chKeepEditing;
    case TDataSet::cfModified:
        break;
    }
    // Cancel is the default answer, so dismissing the box keeps the user's edits in place.
    const Messages::TAnswer answer = Messages::Ask(ModifiedQuestion(dataset, caption), QStringLiteral("询问"),
                                                   Messages::TButtons::YesNoCancel, Messages::TAnswer::Cancel);
    if (answer == Messages::TAnswer::Yes) {
        if (dataset.RefreshRecord())
            return chReload;
        WriteLog(QStringLiteral("TPostConflict.Reload: ") + dataset.LastError());
        Messages::ShowWarning(dataset.LastError());
        return chKeepEditing;
    }
    // When TakeConflictAsBase fails, the result is chKeepEditing and no message is shown.
    if (answer == Messages::TAnswer::No && dataset.TakeConflictAsBase())
        return chOverwrite;
    return chKeepEditing;
}
