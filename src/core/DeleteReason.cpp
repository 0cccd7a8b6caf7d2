/*
 * Asks for a deletion reason through an editable choice box, refuses answers of blanks only with a
 * notice, and logs the trimmed reason; the caller deletes only on true.
 */
#include "DeleteReason.h"

#include "Messages.h"

bool AskDeleteReason(TQData* data, const QString& prefix, TOpMode mode)
{
    const std::optional<QString> answer = Messages::InputCombo(
        QStringLiteral("星岚提示"), QStringLiteral("请输入删除理由：\t"), QString(),
        {QStringLiteral("数据无效"), QStringLiteral("数据过期"), QStringLiteral("数据重复")});
    if (!answer)
        return false;
    const QString reason = answer->trimmed();
    if (reason.isEmpty()) {
        Messages::ShowInfo(QStringLiteral("没有说明理由，不能删除。"));
        return false;
    }
    // With a null data the result is still true: the reason is checked but logged nowhere.
    if (data)
        data->AddLog(prefix + QStringLiteral("理由：") + reason, mode);
    return true;
}
