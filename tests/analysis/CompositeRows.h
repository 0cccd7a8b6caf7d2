#pragma once

namespace CompositeRows {

// Two groups (营业员 femp 张/李), two stores (购买地点 fzgname 东店/西店), sales in
// February 2024 and outside it, a customer of another region, one in the recycle bin.
inline const char* const kRows[] = {
    "insert into dept_info (dept_code, dept_name) values ('0.001.001', '北区')",
    "insert into dept_info (dept_code, dept_name) values ('0.001.002', '南区')",
    "insert into cm (cm_areaname, cm_id, cm_name, cm_sex, fdelete) values ('0.001.001', 'N1', '甲', '男', 0)",
    "insert into cm (cm_areaname, cm_id, cm_name, cm_sex, fdelete) values ('0.001.001', 'N2', '乙', '女', 0)",
    "insert into cm (cm_areaname, cm_id, cm_name, cm_sex, fdelete) values ('0.001.001', 'N3', '丙', '男', 1)",
    "insert into cm (cm_areaname, cm_id, cm_name, cm_sex, fdelete) values ('0.001.002', 'S1', '丁', '男', 0)",
    // in the period
    "insert into gm (fcm_areaname, fcm_id, fdate, fboug1, fqty, fgetmoney, femp, fzgname) values "
    "('0.001.001', 'N1', '2024-02-01 00:00:00', '参茸', 2, 100, '张', '东店')",
    "insert into gm (fcm_areaname, fcm_id, fdate, fboug1, fqty, fgetmoney, femp, fzgname) values "
    "('0.001.001', 'N1', '2024-02-29 23:59:00', '参茸', 3, 150, '张', '东店')",
    "insert into gm (fcm_areaname, fcm_id, fdate, fboug1, fqty, fgetmoney, femp, fzgname) values "
    "('0.001.001', 'N2', '2024-02-10 10:00:00', '钙片', 1, 40, '张', '东店')",
    "insert into gm (fcm_areaname, fcm_id, fdate, fboug1, fqty, fgetmoney, femp, fzgname) values "
    "('0.001.001', 'N2', '2024-02-11 10:00:00', '钙片', 4, 80, '张', '西店')",
    "insert into gm (fcm_areaname, fcm_id, fdate, fboug1, fqty, fgetmoney, femp, fzgname) values "
    "('0.001.001', 'N1', '2024-02-12 10:00:00', '参茸', 1, 60, '李', '西店')",
    // outside the period, in the recycle bin, in another region
    "insert into gm (fcm_areaname, fcm_id, fdate, fboug1, fqty, fgetmoney, femp, fzgname) values "
    "('0.001.001', 'N1', '2024-01-31 23:59:00', '参茸', 7, 700, '张', '东店')",
    "insert into gm (fcm_areaname, fcm_id, fdate, fboug1, fqty, fgetmoney, femp, fzgname) values "
    "('0.001.001', 'N1', '2024-03-01 00:00:00', '参茸', 7, 700, '张', '东店')",
    "insert into gm (fcm_areaname, fcm_id, fdate, fboug1, fqty, fgetmoney, femp, fzgname) values "
    "('0.001.001', 'N3', '2024-02-15 10:00:00', '参茸', 9, 900, '张', '东店')",
    "insert into gm (fcm_areaname, fcm_id, fdate, fboug1, fqty, fgetmoney, femp, fzgname) values "
    "('0.001.002', 'S1', '2024-02-15 10:00:00', '参茸', 8, 800, '张', '东店')",
};

}  // namespace CompositeRows
