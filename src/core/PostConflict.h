#pragma once
#include <QString>

#include <functional>

class TDataSet;

// What a window does when a save meets another workstation's change (TDataSet::Conflict):
// it tells the clerk and lets him choose, while the dataset keeps every typed value.
//   - deleted (or moved to the recycle bin): "该记录已被删除"; nothing can be saved into it;
//   - changed: "该记录已被其他用户修改" with the values the other user saved, and the
//     choice 重新读取 (drop the typed values, show the stored row), 覆盖 (save the typed
//     changes over it; the other user's other changes stay) or 继续编辑.
class TPostConflict {
public:
    enum TChoice {
        chNone,         // no conflict: the failure is another one
        chKeepEditing,  // the row stays in edit with what was typed (also after "deleted")
        chReload,       // the row shows what the database holds
        chOverwrite     // the dataset took the stored row as its base: post it again
    };
    // caption: the caption of a field for the list of values ("" or empty function: the
    // field name).
    static TChoice Resolve(TDataSet& dataset, const std::function<QString(const QString&)>& caption = {});
    // The text of the question for a changed row.
    static QString ModifiedQuestion(const TDataSet& dataset, const std::function<QString(const QString&)>& caption);
};
