/*
 * Supplies the shared fixture for the analysis tests. kRows holds insert statements for five
 * customers of region 0.001, one of them with fdelete = 1, and one customer of region 0.0010001,
 * with six sales lines from January to March 2024. Open connects to the installed database of the
 * current engine, logs in as manager with SYS rights and runs every statement in order. It then
 * builds a schema upkeep object over that connection and reads its table list. The caller owns
 * both objects through the pointers it passes in.
 */
#pragma once
#include "TestDb.h"
#include "core/QData.h"
#include "core/SchemaUpkeep.h"

#include <memory>

namespace AnalysisRows {

// Five customers of the user's region (one in the recycle bin), one below it, and
// their sales lines over three months.
inline const char* const kRows[] = {
    "insert into cm (cm_areaname, cm_id, cm_name, cm_sex, cm_type, cm_sum, cm_score, fdelete) values "
    "('0.001', '0010001', 'A', '男', 'VIP', 100, 10, 0)",
    "insert into cm (cm_areaname, cm_id, cm_name, cm_sex, cm_type, cm_sum, cm_score, fdelete) values "
    "('0.001', '0010002', 'B', '男', 'VIP', 50, 5, 0)",
    "insert into cm (cm_areaname, cm_id, cm_name, cm_sex, cm_type, cm_sum, cm_score, fdelete) values "
    "('0.001', '0010003', 'C', '女', 'VIP', 30, 3, 0)",
    "insert into cm (cm_areaname, cm_id, cm_name, cm_sex, cm_type, cm_sum, cm_score, fdelete) values "
    "('0.001', '0010004', 'D', '男', '普通', 20, 2, 0)",
    "insert into cm (cm_areaname, cm_id, cm_name, cm_sex, cm_type, cm_sum, cm_score, fdelete) values "
    "('0.001', '0010005', 'E', '男', 'VIP', 999, 99, 1)",
    "insert into cm (cm_areaname, cm_id, cm_name, cm_sex, cm_type, cm_sum, cm_score, fdelete) values "
    "('0.0010001', '0010006', 'F', '女', '普通', 7, 7, 0)",
    "insert into gm (fcm_areaname, fcm_id, fdate, fqty, fmoney, fgetmoney) values "
    "('0.001', '0010001', '2024-01-31 18:00:00', 1, 100, 100)",
    "insert into gm (fcm_areaname, fcm_id, fdate, fqty, fmoney, fgetmoney) values "
    "('0.001', '0010001', '2024-02-01 09:00:00', 2, 200, 150)",
    "insert into gm (fcm_areaname, fcm_id, fdate, fqty, fmoney, fgetmoney) values "
    "('0.001', '0010002', '2024-02-29 23:00:00', 3, 300, 300)",
    "insert into gm (fcm_areaname, fcm_id, fdate, fqty, fmoney, fgetmoney) values "
    "('0.001', '0010003', '2024-03-01 08:00:00', 4, 400, 400)",
    "insert into gm (fcm_areaname, fcm_id, fdate, fqty, fmoney, fgetmoney) values "
    "('0.001', '0010005', '2024-02-10 08:00:00', 9, 900, 900)",
    "insert into gm (fcm_areaname, fcm_id, fdate, fqty, fmoney, fgetmoney) values "
    "('0.0010001', '0010006', '2024-02-10 08:00:00', 5, 500, 500)",
};

// The installed database of the current engine with these rows, the manager logged
// in as administrator and the table list read.
inline bool Open(std::unique_ptr<TQData>* data, std::unique_ptr<TSchemaUpkeep>* upkeep)
{
    // The upkeep object is dropped first because it was built with the data object that the next
    // line replaces.
    upkeep->reset();
    *data = std::make_unique<TQData>();
    // On any failure false is returned with *data already replaced and *upkeep empty, and the
    // caller's QVERIFY reports it.
    if (!(*data)->Connect(TestDb::InstalledDatabase(TestDb::CurrentEngine())))
        return false;
    (*data)->LoginName = QStringLiteral("manager");
    (*data)->SetRights({QStringLiteral("SYS")});
    // Each statement is its own Exec. The first one that fails stops the loading and leaves the
    // rows inserted before it in place.
    for (const char* sql : kRows)
        if (!(*data)->Exec(QString::fromUtf8(sql)))
            return false;
    *upkeep = std::make_unique<TSchemaUpkeep>(data->get());
    // The result comes from reading the table list, so a connection with all rows loaded can still
    // yield false here.
    return (*upkeep)->BuildTableList();
}

}  // namespace AnalysisRows
