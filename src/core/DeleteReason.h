#pragma once
#include "QData.h"

#include <QString>

// Asks the reason of a deletion ("星岚提示", choices "数据无效", "数据过期", "数据重复",
// free text allowed) and writes it to the system log as prefix + "理由：" + reason with
// `mode` (opDelete, or opClearRecycle in the recycle bin). Callers delete only when it
// returns true. Cancelling, or an answer of blanks only ("没有说明理由，不能删除。"),
// gives false and writes nothing.
bool AskDeleteReason(TQData* data, const QString& prefix, TOpMode mode);
