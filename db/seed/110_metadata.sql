-- Captions, record form layouts and list columns of the business tables. InputOrder
-- holds one cell a line of a three-column grid, row by row; DisplayOrder one list
-- column a line.
-- 客户资料 (cm):
--   cm_id           | cm_name         | cm_sex
--   cm_area         | cm_cardno       | cm_member
--   cm_birtdate     | cm_birtdate     | cm_age
--   cm_identity     | cm_identity     | cm_marriage
--   cm_tel          | cm_work_tel     | cm_email
--   cm_address      | cm_address      | cm_post
--   cm_work_unit    | cm_work_unit    | cm_duty
--   cm_degree       | cm_interest     | cm_group
--   cm_type         | cm_source       | cm_ljtj
--   cm_zgname       | cm_emp          | cm_district
--   cm_introcard    | cm_commendname  | cm_memberdate
--   .               | .               | .
--   cm_sum          | cm_score        | cm_historyscore
--   memo            | memo            | memo
--   memo            | memo            | memo
INSERT INTO tableinfo (tablename, displayname, inputorder, displayorder) VALUES
  ('cm', '客户资料', 'cm_id
cm_name
cm_sex
cm_area
cm_cardno
cm_member
cm_birtdate
cm_birtdate
cm_age
cm_identity
cm_identity
cm_marriage
cm_tel
cm_work_tel
cm_email
cm_address
cm_address
cm_post
cm_work_unit
cm_work_unit
cm_duty
cm_degree
cm_interest
cm_group
cm_type
cm_source
cm_ljtj
cm_zgname
cm_emp
cm_district
cm_introcard
cm_commendname
cm_memberdate



cm_sum
cm_score
cm_historyscore
memo
memo
memo
memo
memo
memo', 'cm_id
cm_name
cm_sex
cm_area
cm_tel
cm_cardno
cm_member
cm_sum
cm_score
cm_birtdate
cm_address
cm_work_unit
cm_type
cm_zgname
cm_input_d')
GO
-- 家庭成员 (t_familymember):
--   fname      | fsex       | frelation
--   fbirthday  | fmobile    | ftel
--   fwork_unit | fwork_unit | femail
--   faddress   | faddress   | faddress
--   fmemo      | fmemo      | fmemo
--   fmemo      | fmemo      | fmemo
INSERT INTO tableinfo (tablename, displayname, inputorder, displayorder) VALUES
  ('t_familymember', '家庭成员', 'fname
fsex
frelation
fbirthday
fmobile
ftel
fwork_unit
fwork_unit
femail
faddress
faddress
faddress
fmemo
fmemo
fmemo
fmemo
fmemo
fmemo', 'cm_name
fname
fsex
frelation
fbirthday
fmobile
ftel
faddress
fwork_unit')
GO
-- 购买记录 (gm):
--   fdate     | fboug1    | fboug1
--   fqty      | fprice    | fcutrate
--   fmoney    | fgetmoney | fscore
--   femp      | fzgname   | fenddate
--   fsend     | fsendqty  | fbillid
--   fmemo     | fmemo     | fmemo
INSERT INTO tableinfo (tablename, displayname, inputorder, displayorder) VALUES
  ('gm', '购买记录', 'fdate
fboug1
fboug1
fqty
fprice
fcutrate
fmoney
fgetmoney
fscore
femp
fzgname
fenddate
fsend
fsendqty
fbillid
fmemo
fmemo
fmemo', 'cm_name
fdate
fboug1
fqty
fprice
fcutrate
fmoney
fgetmoney
fscore
femp
fzgname
fsend
fsendqty
fenddate
fmemo')
GO
-- 跟进记录 (follow):
--   fbdate              | fbyway              | fempname
--   fcmtype             | follow_new_column_1 | fnextdate
--   fmemo               | fmemo               | fmemo
--   fmemo               | fmemo               | fmemo
--   fscore              | .                   | .
INSERT INTO tableinfo (tablename, displayname, inputorder, displayorder) VALUES
  ('follow', '跟进记录', 'fbdate
fbyway
fempname
fcmtype
follow_new_column_1
fnextdate
fmemo
fmemo
fmemo
fmemo
fmemo
fmemo
fscore', 'cm_name
fbdate
fbyway
fempname
fcmtype
follow_new_column_1
fmemo
fnextdate')
GO
-- 服务记录 (health):
--   fdate          | fservicetype   | femp
--   fheight        | fweight        | fbadhabit
--   fbloodpressure | fbloodsugar    | .
--   fdisease       | fdisease       | fdisease
--   fmemo          | fmemo          | fmemo
--   fmemo          | fmemo          | fmemo
INSERT INTO tableinfo (tablename, displayname, inputorder, displayorder) VALUES
  ('health', '服务记录', 'fdate
fservicetype
femp
fheight
fweight
fbadhabit
fbloodpressure
fbloodsugar

fdisease
fdisease
fdisease
fmemo
fmemo
fmemo
fmemo
fmemo
fmemo', 'cm_name
fdate
fservicetype
femp
fbloodpressure
fbloodsugar
fbadhabit
fmemo')
GO
-- 投诉理赔 (claim_info):
--   fdate      | fclaimtype | femp
--   fboug1     | fboug1     | fmoney
--   fresult    | .          | .
--   fmemo      | fmemo      | fmemo
--   fmemo      | fmemo      | fmemo
INSERT INTO tableinfo (tablename, displayname, inputorder, displayorder) VALUES
  ('claim_info', '投诉理赔', 'fdate
fclaimtype
femp
fboug1
fboug1
fmoney
fresult


fmemo
fmemo
fmemo
fmemo
fmemo
fmemo', 'cm_name
fdate
fclaimtype
fboug1
fmoney
fresult
femp
fmemo')
GO
-- 问卷调查 (t_questionnaire):
--   fdate  | femp   | .
--   fitem1 | fitem2 | fitem3
--   fitem4 | fitem4 | fitem4
--   fitem5 | fitem5 | fitem5
--   fmemo  | fmemo  | fmemo
INSERT INTO tableinfo (tablename, displayname, inputorder, displayorder) VALUES
  ('t_questionnaire', '问卷调查', 'fdate
femp

fitem1
fitem2
fitem3
fitem4
fitem4
fitem4
fitem5
fitem5
fitem5
fmemo
fmemo
fmemo', 'cm_name
fdate
femp
fitem1
fitem2
fitem3
fitem4
fitem5')
GO
-- 合同信息 (Contract):
--   fcontractno | fdate       | fenddate
--   fmoney      | femp        | .
--   fmemo       | fmemo       | fmemo
--   fmemo       | fmemo       | fmemo
INSERT INTO tableinfo (tablename, displayname, inputorder, displayorder) VALUES
  ('Contract', '合同信息', 'fcontractno
fdate
fenddate
fmoney
femp

fmemo
fmemo
fmemo
fmemo
fmemo
fmemo', 'cm_name
fcontractno
fdate
fenddate
fmoney
femp
fmemo')
GO
-- 课程报名 (Class):
--   fitemcode | fitemcode | fjoindate
--   fbyway    | .         | .
--   fmemo     | fmemo     | fmemo
INSERT INTO tableinfo (tablename, displayname, inputorder, displayorder) VALUES
  ('Class', '课程报名', 'fitemcode
fitemcode
fjoindate
fbyway


fmemo
fmemo
fmemo', 'cm_name
fitemcode
fjoindate
fbyway
fmemo')
GO
-- 考勤记录 (Attend):
--   fitemcode | fitemcode | fdate
--   fattend   | .         | .
--   fmemo     | fmemo     | fmemo
INSERT INTO tableinfo (tablename, displayname, inputorder, displayorder) VALUES
  ('Attend', '考勤记录', 'fitemcode
fitemcode
fdate
fattend


fmemo
fmemo
fmemo', 'cm_name
fitemcode
fdate
fattend
fmemo')
GO
-- 扩展信息一 (T_EXTEND1):
--   fdate | femp  | .
--   fmemo | fmemo | fmemo
--   fmemo | fmemo | fmemo
INSERT INTO tableinfo (tablename, displayname, inputorder, displayorder) VALUES
  ('T_EXTEND1', '扩展信息一', 'fdate
femp

fmemo
fmemo
fmemo
fmemo
fmemo
fmemo', 'cm_name
fdate
femp
fmemo')
GO
-- 扩展信息二 (T_EXTEND2):
--   fdate | femp  | .
--   fmemo | fmemo | fmemo
--   fmemo | fmemo | fmemo
INSERT INTO tableinfo (tablename, displayname, inputorder, displayorder) VALUES
  ('T_EXTEND2', '扩展信息二', 'fdate
femp

fmemo
fmemo
fmemo
fmemo
fmemo
fmemo', 'cm_name
fdate
femp
fmemo')
GO
-- 扩展信息三 (T_EXTEND3):
--   fdate | femp  | .
--   fmemo | fmemo | fmemo
--   fmemo | fmemo | fmemo
INSERT INTO tableinfo (tablename, displayname, inputorder, displayorder) VALUES
  ('T_EXTEND3', '扩展信息三', 'fdate
femp

fmemo
fmemo
fmemo
fmemo
fmemo
fmemo', 'cm_name
fdate
femp
fmemo')
GO
-- 扩展信息四 (T_EXTEND4):
--   fdate | femp  | .
--   fmemo | fmemo | fmemo
--   fmemo | fmemo | fmemo
INSERT INTO tableinfo (tablename, displayname, inputorder, displayorder) VALUES
  ('T_EXTEND4', '扩展信息四', 'fdate
femp

fmemo
fmemo
fmemo
fmemo
fmemo
fmemo', 'cm_name
fdate
femp
fmemo')
GO
-- 积分记录 (ScoreInfo):
--   siname     | siscorce   | sidatetime
--   siemp      | .          | .
--   simemo     | simemo     | simemo
INSERT INTO tableinfo (tablename, displayname, inputorder, displayorder) VALUES
  ('ScoreInfo', '积分记录', 'siname
siscorce
sidatetime
siemp


simemo
simemo
simemo', 'cm_name
sidatetime
siname
siscorce
siemp
simemo')
GO
-- 兑奖记录 (AwareInfo):
--   ainame     | aiscore    | aidatetime
--   aiemp      | .          | .
--   aimemo     | aimemo     | aimemo
INSERT INTO tableinfo (tablename, displayname, inputorder, displayorder) VALUES
  ('AwareInfo', '兑奖记录', 'ainame
aiscore
aidatetime
aiemp


aimemo
aimemo
aimemo', 'cm_name
aidatetime
ainame
aiscore
aiemp
aimemo')
GO
-- 短信记录 (SMSInfo):
--   smstime     | smsmobile   | smsusername
--   smstype     | smssender   | smsstate
--   smsresult   | smsresult   | sendcount
--   smscontent  | smscontent  | smscontent
--   smscontent  | smscontent  | smscontent
--   smsback     | smsback     | smsback
INSERT INTO tableinfo (tablename, displayname, inputorder, displayorder) VALUES
  ('SMSInfo', '短信记录', 'smstime
smsmobile
smsusername
smstype
smssender
smsstate
smsresult
smsresult
sendcount
smscontent
smscontent
smscontent
smscontent
smscontent
smscontent
smsback
smsback
smsback', 'cm_name
smstime
smsmobile
smsusername
smscontent
smsback
smsresult
smsstate
smssender')
GO
-- 修改历史 (ModInfo):
--   modtime   | moder     | .
--   modfields | modfields | modfields
--   modfields | modfields | modfields
--   modfields | modfields | modfields
INSERT INTO tableinfo (tablename, displayname, inputorder, displayorder) VALUES
  ('ModInfo', '修改历史', 'modtime
moder

modfields
modfields
modfields
modfields
modfields
modfields
modfields
modfields
modfields', 'cm_name
modtime
moder
modfields')
GO
-- 会员等级 (member):
--   fname     | discount  | fcolor
--   fmin      | fmax      | fdeptcode
--   minscore  | maxscore  | .
--   fmemo     | fmemo     | fmemo
INSERT INTO tableinfo (tablename, displayname, inputorder, displayorder) VALUES
  ('member', '会员等级', 'fname
discount
fcolor
fmin
fmax
fdeptcode
minscore
maxscore

fmemo
fmemo
fmemo', 'fname
fmin
fmax
minscore
maxscore
discount
fcolor
fdeptcode
fmemo')
GO
-- 产品/赠品 (itemset):
--   item_id          | item_name        | item_name
--   item_type        | kind_id          | item_unit
--   item_price       | item_score       | item_changescore
--   item_usetimes    | item_spec        | item_spec
--   item_memo        | item_memo        | item_memo
INSERT INTO tableinfo (tablename, displayname, inputorder, displayorder) VALUES
  ('itemset', '产品/赠品', 'item_id
item_name
item_name
item_type
kind_id
item_unit
item_price
item_score
item_changescore
item_usetimes
item_spec
item_spec
item_memo
item_memo
item_memo', 'item_id
item_name
item_type
kind_id
item_price
item_score
item_changescore
item_usetimes
item_unit
item_spec')
GO
-- 奖品 (AwardSet):
--   awardname  | awardname  | awardscore
INSERT INTO tableinfo (tablename, displayname, inputorder, displayorder) VALUES
  ('AwardSet', '奖品', 'awardname
awardname
awardscore', 'awardname
awardscore')
GO
-- 积分形式 (ScoreStyle):
--   stylename  | stylename  | stylescore
INSERT INTO tableinfo (tablename, displayname, inputorder, displayorder) VALUES
  ('ScoreStyle', '积分形式', 'stylename
stylename
stylescore', 'stylename
stylescore')
GO
-- 用户 (emp_info):
--   emp_code           | emp_name           | emp_sex
--   emp_deptcode       | emp_titlegroupcode | emp_pwd
--   leadcus_code       | emp_tel            | emp_dimission_date
--   pid1               | pid2               | emp_storecode
--   pid3               | pid4               | .
--   emp_memo           | emp_memo           | emp_memo
INSERT INTO tableinfo (tablename, displayname, inputorder, displayorder) VALUES
  ('emp_info', '用户', 'emp_code
emp_name
emp_sex
emp_deptcode
emp_titlegroupcode
emp_pwd
leadcus_code
emp_tel
emp_dimission_date
pid1
pid2
emp_storecode
pid3
pid4

emp_memo
emp_memo
emp_memo', 'emp_code
emp_name
emp_sex
emp_deptcode
emp_titlegroupcode
leadcus_code
emp_tel
emp_dimission_date
pid1
pid2
pid3
pid4')
GO
-- 邮政编码 (ward):
--   address | address | .
--   post    | post    | post
INSERT INTO tableinfo (tablename, displayname, inputorder, displayorder) VALUES
  ('ward', '邮政编码', 'address
address

post
post
post', 'address
post')
GO
-- 课程信息 (subject):
--   fitemname  | fitemname  | fitemcode
--   fteacher   | fstartdate | .
--   fmemo      | fmemo      | fmemo
--   fmemo      | fmemo      | fmemo
INSERT INTO tableinfo (tablename, displayname, inputorder, displayorder) VALUES
  ('subject', '课程信息', 'fitemname
fitemname
fitemcode
fteacher
fstartdate

fmemo
fmemo
fmemo
fmemo
fmemo
fmemo', 'fitemcode
fitemname
fteacher
fstartdate
fmemo')
GO
-- 权限组 (titlegroup_info):
--   titlegroup_code | titlegroup_name | titlegroup_name
--   titlegroup_memo | titlegroup_memo | titlegroup_memo
INSERT INTO tableinfo (tablename, displayname, inputorder, displayorder) VALUES
  ('titlegroup_info', '权限组', 'titlegroup_code
titlegroup_name
titlegroup_name
titlegroup_memo
titlegroup_memo
titlegroup_memo', 'titlegroup_code
titlegroup_name
titlegroup_memo')
GO
-- 地区 (dept_info):
--   dept_code      | dept_name      | dept_name
--   dept_tel       | dept_post      | dept_maganer
--   dept_address   | dept_address   | dept_startdate
--   dept_memo      | dept_memo      | dept_memo
INSERT INTO tableinfo (tablename, displayname, inputorder, displayorder) VALUES
  ('dept_info', '地区', 'dept_code
dept_name
dept_name
dept_tel
dept_post
dept_maganer
dept_address
dept_address
dept_startdate
dept_memo
dept_memo
dept_memo', 'dept_code
dept_name
dept_tel
dept_post
dept_address
dept_maganer
dept_startdate')
GO
-- One row per field: caption, control kind (empty: read-only, kept by the program),
-- drop-down list (negative: a system list), required and important flags, default value.
-- 客户资料 (cm)
INSERT INTO dictionary (tablename, fieldname, displayname, datatype, displayitem, "notnull", important, displayindex, inputindex, defaultvalue) VALUES
  ('cm', 'cm_areaname', '所属地区', 'combo', -1, 1, 0, 99, 99, NULL),
  ('cm', 'cm_area', '地区', '', NULL, 0, 0, 99, 99, NULL),
  ('cm', 'cm_id', '客户编号', 'auto', NULL, 1, 1, 99, 99, NULL),
  ('cm', 'cm_name', '姓名', 'string', NULL, 1, 0, 99, 99, NULL),
  ('cm', 'cm_sex', '性别', 'combo', 1, 0, 0, 99, 99, NULL),
  ('cm', 'cm_birtdate', '出生日期', 'cndate', NULL, 0, 0, 99, 99, NULL),
  ('cm', 'cm_age', '年龄', 'int', NULL, 0, 0, 99, 99, NULL),
  ('cm', 'cm_identity', '身份证号', 'string', NULL, 0, 1, 99, 99, NULL),
  ('cm', 'cm_tel', '联系电话', 'string', NULL, 0, 0, 99, 99, NULL),
  ('cm', 'cm_work_tel', '单位电话', 'string', NULL, 0, 0, 99, 99, NULL),
  ('cm', 'cm_email', '电子邮件', 'string', NULL, 0, 0, 99, 99, NULL),
  ('cm', 'cm_address', '联系地址', 'string', NULL, 0, 0, 99, 99, NULL),
  ('cm', 'cm_post', '邮政编码', 'combo', 10, 0, 0, 99, 99, NULL),
  ('cm', 'cm_work_unit', '工作单位', 'string', NULL, 0, 0, 99, 99, NULL),
  ('cm', 'cm_duty', '职业', 'combo', 4, 0, 0, 99, 99, NULL),
  ('cm', 'cm_degree', '文化程度', 'combo', 3, 0, 0, 99, 99, NULL),
  ('cm', 'cm_marriage', '婚姻状况', 'combo', 5, 0, 0, 99, 99, NULL),
  ('cm', 'cm_interest', '兴趣爱好', 'combo', 6, 0, 0, 99, 99, NULL),
  ('cm', 'cm_source', '客户来源', 'combo', 7, 0, 0, 99, 99, NULL),
  ('cm', 'cm_ljtj', '了解途径', 'combo', 8, 0, 0, 99, 99, NULL),
  ('cm', 'cm_type', '客户类型', 'combo', 2, 0, 0, 99, 99, '普通客户'),
  ('cm', 'cm_group', '客户群体', 'combo', 9, 0, 0, 99, 99, NULL),
  ('cm', 'cm_district', '所在区县', 'string', NULL, 0, 0, 99, 99, NULL),
  ('cm', 'cm_cardno', '会员卡号', 'string', NULL, 0, 1, 99, 99, NULL),
  ('cm', 'cm_introcard', '介绍人卡号', 'string', NULL, 0, 1, 99, 99, NULL),
  ('cm', 'cm_introcard1', '二级介绍卡号', '', NULL, 0, 0, 99, 99, NULL),
  ('cm', 'cm_introcard2', '三级介绍卡号', '', NULL, 0, 0, 99, 99, NULL),
  ('cm', 'cm_introcard3', '四级介绍卡号', '', NULL, 0, 0, 99, 99, NULL),
  ('cm', 'cm_commendname', '介绍人', 'string', NULL, 0, 0, 99, 99, NULL),
  ('cm', 'cm_zgname', '负责专员', 'combo', -4, 0, 0, 99, 99, NULL),
  ('cm', 'cm_emp', '服务人员', 'combo', -4, 0, 0, 99, 99, NULL),
  ('cm', 'cm_member', '会员等级', '', NULL, 0, 0, 99, 99, NULL),
  ('cm', 'cm_memberdate', '入会日期', 'date', NULL, 0, 0, 99, 99, NULL),
  ('cm', 'cm_sum', '累计消费', '', NULL, 0, 0, 99, 99, NULL),
  ('cm', 'cm_score', '当前积分', '', NULL, 0, 0, 99, 99, NULL),
  ('cm', 'cm_historyscore', '累计积分', '', NULL, 0, 0, 99, 99, NULL),
  ('cm', 'memo', '备注', 'memo', NULL, 0, 0, 99, 99, NULL),
  ('cm', 'cm_input_d', '录入日期', '', NULL, 0, 0, 99, 99, NULL),
  ('cm', 'input_emp', '录入人', '', NULL, 0, 0, 99, 99, NULL),
  ('cm', 'cm_modify_d', '修改日期', '', NULL, 0, 0, 99, 99, NULL),
  ('cm', 'modify_emp', '修改人', '', NULL, 0, 0, 99, 99, NULL)
GO
-- 家庭成员 (t_familymember)
INSERT INTO dictionary (tablename, fieldname, displayname, datatype, displayitem, "notnull", important, displayindex, inputindex, defaultvalue) VALUES
  ('t_familymember', 'fname', '姓名', 'string', NULL, 1, 0, 99, 99, NULL),
  ('t_familymember', 'fsex', '性别', 'combo', 1, 0, 0, 99, 99, NULL),
  ('t_familymember', 'frelation', '关系', 'combo', 11, 0, 0, 99, 99, NULL),
  ('t_familymember', 'fbirthday', '出生日期', 'date', NULL, 0, 0, 99, 99, NULL),
  ('t_familymember', 'ftel', '联系电话', 'string', NULL, 0, 0, 99, 99, NULL),
  ('t_familymember', 'fmobile', '手机', 'string', NULL, 0, 0, 99, 99, NULL),
  ('t_familymember', 'femail', '电子邮件', 'string', NULL, 0, 0, 99, 99, NULL),
  ('t_familymember', 'faddress', '地址', 'string', NULL, 0, 0, 99, 99, NULL),
  ('t_familymember', 'fwork_unit', '工作单位', 'string', NULL, 0, 0, 99, 99, NULL),
  ('t_familymember', 'fmemo', '备注', 'memo', NULL, 0, 0, 99, 99, NULL)
GO
-- 购买记录 (gm)
INSERT INTO dictionary (tablename, fieldname, displayname, datatype, displayitem, "notnull", important, displayindex, inputindex, defaultvalue) VALUES
  ('gm', 'fdate', '购买日期', 'date', NULL, 1, 0, 99, 99, NULL),
  ('gm', 'fboug1', '产品名称', 'combo', -3, 1, 0, 99, 99, NULL),
  ('gm', 'fqty', '数量', 'int', NULL, 1, 0, 99, 99, NULL),
  ('gm', 'fprice', '单价', 'numeric', NULL, 0, 0, 99, 99, NULL),
  ('gm', 'fcutrate', '折扣', 'numeric', NULL, 0, 0, 99, 99, NULL),
  ('gm', 'fmoney', '金额', 'numeric', NULL, 0, 0, 99, 99, NULL),
  ('gm', 'fgetmoney', '实收金额', 'numeric', NULL, 0, 0, 99, 99, NULL),
  ('gm', 'fscore', '积分', 'numeric', NULL, 0, 0, 99, 99, NULL),
  ('gm', 'femp', '营业员', 'combo', -4, 0, 0, 99, 99, NULL),
  ('gm', 'fzgname', '购买地点', 'combo', 12, 0, 0, 99, 99, NULL),
  ('gm', 'fsend', '赠品', 'combo', -11, 0, 0, 99, 99, NULL),
  ('gm', 'fsendqty', '赠品数量', 'int', NULL, 0, 0, 99, 99, NULL),
  ('gm', 'fbillid', '订单号', '', NULL, 0, 0, 99, 99, NULL),
  ('gm', 'fenddate', '服务到期日', '', NULL, 0, 0, 99, 99, NULL),
  ('gm', 'fmemo', '备注', 'memo', NULL, 0, 0, 99, 99, NULL),
  ('gm', 'gm_new_column_zhuanmaikoulv', '专卖扣率', 'numeric', NULL, 0, 0, 99, 99, NULL),
  ('gm', 'gm_new_column_zhuanmaihuikuan', '专卖回款', 'numeric', NULL, 0, 0, 99, 99, NULL),
  ('gm', 'gm_new_column_15', '数值一', 'numeric', NULL, 0, 0, 99, 99, NULL),
  ('gm', 'gm_new_column_16', '数值二', 'numeric', NULL, 0, 0, 99, 99, NULL),
  ('gm', 'gm_new_column_17', '数值乘积', 'numeric', NULL, 0, 0, 99, 99, NULL)
GO
-- 跟进记录 (follow)
INSERT INTO dictionary (tablename, fieldname, displayname, datatype, displayitem, "notnull", important, displayindex, inputindex, defaultvalue) VALUES
  ('follow', 'fbdate', '跟进日期', 'date', NULL, 1, 0, 99, 99, NULL),
  ('follow', 'fbyway', '跟进方式', 'combo', 13, 0, 0, 99, 99, NULL),
  ('follow', 'fempname', '跟进人', 'combo', -4, 0, 0, 99, 99, NULL),
  ('follow', 'fcmtype', '客户意向', 'combo', 14, 0, 0, 99, 99, NULL),
  ('follow', 'follow_new_column_1', '跟进结果', 'combo', 15, 0, 0, 99, 99, NULL),
  ('follow', 'fnextdate', '下次跟进日期', 'date', NULL, 0, 0, 99, 99, NULL),
  ('follow', 'fscore', '积分', 'numeric', NULL, 0, 0, 99, 99, NULL),
  ('follow', 'fmemo', '跟进内容', 'memo', NULL, 1, 0, 99, 99, NULL)
GO
-- 服务记录 (health)
INSERT INTO dictionary (tablename, fieldname, displayname, datatype, displayitem, "notnull", important, displayindex, inputindex, defaultvalue) VALUES
  ('health', 'fdate', '服务日期', 'date', NULL, 1, 0, 99, 99, NULL),
  ('health', 'fservicetype', '服务类型', 'combo', 16, 0, 0, 99, 99, NULL),
  ('health', 'femp', '服务人员', 'combo', -4, 0, 0, 99, 99, NULL),
  ('health', 'fheight', '身高(cm)', 'numeric', NULL, 0, 0, 99, 99, NULL),
  ('health', 'fweight', '体重(kg)', 'numeric', NULL, 0, 0, 99, 99, NULL),
  ('health', 'fbloodpressure', '血压', 'string', NULL, 0, 0, 99, 99, NULL),
  ('health', 'fbloodsugar', '血糖', 'string', NULL, 0, 0, 99, 99, NULL),
  ('health', 'fbadhabit', '不良习惯', 'combo', 17, 0, 0, 99, 99, NULL),
  ('health', 'fdisease', '既往病史', 'string', NULL, 0, 0, 99, 99, NULL),
  ('health', 'fmemo', '服务内容', 'memo', NULL, 0, 0, 99, 99, NULL)
GO
-- 投诉理赔 (claim_info)
INSERT INTO dictionary (tablename, fieldname, displayname, datatype, displayitem, "notnull", important, displayindex, inputindex, defaultvalue) VALUES
  ('claim_info', 'fdate', '投诉日期', 'date', NULL, 1, 0, 99, 99, NULL),
  ('claim_info', 'fclaimtype', '投诉类型', 'combo', 18, 0, 0, 99, 99, NULL),
  ('claim_info', 'fboug1', '相关产品', 'combo', -3, 0, 0, 99, 99, NULL),
  ('claim_info', 'fmoney', '理赔金额', 'numeric', NULL, 0, 0, 99, 99, NULL),
  ('claim_info', 'fresult', '处理结果', 'combo', 19, 0, 0, 99, 99, NULL),
  ('claim_info', 'femp', '处理人', 'combo', -4, 0, 0, 99, 99, NULL),
  ('claim_info', 'fmemo', '投诉内容', 'memo', NULL, 0, 0, 99, 99, NULL)
GO
-- 问卷调查 (t_questionnaire)
INSERT INTO dictionary (tablename, fieldname, displayname, datatype, displayitem, "notnull", important, displayindex, inputindex, defaultvalue) VALUES
  ('t_questionnaire', 'fdate', '调查日期', 'date', NULL, 1, 0, 99, 99, NULL),
  ('t_questionnaire', 'femp', '调查人', 'combo', -4, 0, 0, 99, 99, NULL),
  ('t_questionnaire', 'fitem1', '产品满意度', 'combo', 20, 0, 0, 99, 99, NULL),
  ('t_questionnaire', 'fitem2', '服务满意度', 'combo', 20, 0, 0, 99, 99, NULL),
  ('t_questionnaire', 'fitem3', '购买意向', 'combo', 21, 0, 0, 99, 99, NULL),
  ('t_questionnaire', 'fitem4', '关注的产品', 'string', NULL, 0, 0, 99, 99, NULL),
  ('t_questionnaire', 'fitem5', '意见和建议', 'string', NULL, 0, 0, 99, 99, NULL),
  ('t_questionnaire', 'fmemo', '备注', 'memo', NULL, 0, 0, 99, 99, NULL)
GO
-- 合同信息 (Contract)
INSERT INTO dictionary (tablename, fieldname, displayname, datatype, displayitem, "notnull", important, displayindex, inputindex, defaultvalue) VALUES
  ('Contract', 'fcontractno', '合同编号', 'string', NULL, 1, 1, 99, 99, NULL),
  ('Contract', 'fdate', '签订日期', 'date', NULL, 1, 0, 99, 99, NULL),
  ('Contract', 'fenddate', '到期日期', 'date', NULL, 0, 0, 99, 99, NULL),
  ('Contract', 'fmoney', '合同金额', 'numeric', NULL, 0, 0, 99, 99, NULL),
  ('Contract', 'femp', '经办人', 'combo', -4, 0, 0, 99, 99, NULL),
  ('Contract', 'fmemo', '合同内容', 'memo', NULL, 0, 0, 99, 99, NULL)
GO
-- 课程报名 (Class)
INSERT INTO dictionary (tablename, fieldname, displayname, datatype, displayitem, "notnull", important, displayindex, inputindex, defaultvalue) VALUES
  ('Class', 'fitemcode', '课程', 'combo', -20, 1, 0, 99, 99, NULL),
  ('Class', 'fjoindate', '报名日期', 'date', NULL, 1, 0, 99, 99, NULL),
  ('Class', 'fbyway', '报名方式', 'combo', 22, 0, 0, 99, 99, NULL),
  ('Class', 'fmemo', '备注', 'memo', NULL, 0, 0, 99, 99, NULL)
GO
-- 考勤记录 (Attend)
INSERT INTO dictionary (tablename, fieldname, displayname, datatype, displayitem, "notnull", important, displayindex, inputindex, defaultvalue) VALUES
  ('Attend', 'fitemcode', '课程', 'combo', -20, 1, 0, 99, 99, NULL),
  ('Attend', 'fdate', '考勤日期', 'date', NULL, 1, 0, 99, 99, NULL),
  ('Attend', 'fattend', '出勤情况', 'combo', 23, 0, 0, 99, 99, '出勤'),
  ('Attend', 'fmemo', '备注', 'memo', NULL, 0, 0, 99, 99, NULL)
GO
-- 扩展信息一 (T_EXTEND1)
INSERT INTO dictionary (tablename, fieldname, displayname, datatype, displayitem, "notnull", important, displayindex, inputindex, defaultvalue) VALUES
  ('T_EXTEND1', 'fdate', '日期', 'date', NULL, 0, 0, 99, 99, NULL),
  ('T_EXTEND1', 'femp', '经办人', 'combo', -4, 0, 0, 99, 99, NULL),
  ('T_EXTEND1', 'fmemo', '内容', 'memo', NULL, 0, 0, 99, 99, NULL)
GO
-- 扩展信息二 (T_EXTEND2)
INSERT INTO dictionary (tablename, fieldname, displayname, datatype, displayitem, "notnull", important, displayindex, inputindex, defaultvalue) VALUES
  ('T_EXTEND2', 'fdate', '日期', 'date', NULL, 0, 0, 99, 99, NULL),
  ('T_EXTEND2', 'femp', '经办人', 'combo', -4, 0, 0, 99, 99, NULL),
  ('T_EXTEND2', 'fmemo', '内容', 'memo', NULL, 0, 0, 99, 99, NULL)
GO
-- 扩展信息三 (T_EXTEND3)
INSERT INTO dictionary (tablename, fieldname, displayname, datatype, displayitem, "notnull", important, displayindex, inputindex, defaultvalue) VALUES
  ('T_EXTEND3', 'fdate', '日期', 'date', NULL, 0, 0, 99, 99, NULL),
  ('T_EXTEND3', 'femp', '经办人', 'combo', -4, 0, 0, 99, 99, NULL),
  ('T_EXTEND3', 'fmemo', '内容', 'memo', NULL, 0, 0, 99, 99, NULL)
GO
-- 扩展信息四 (T_EXTEND4)
INSERT INTO dictionary (tablename, fieldname, displayname, datatype, displayitem, "notnull", important, displayindex, inputindex, defaultvalue) VALUES
  ('T_EXTEND4', 'fdate', '日期', 'date', NULL, 0, 0, 99, 99, NULL),
  ('T_EXTEND4', 'femp', '经办人', 'combo', -4, 0, 0, 99, 99, NULL),
  ('T_EXTEND4', 'fmemo', '内容', 'memo', NULL, 0, 0, 99, 99, NULL)
GO
-- 积分记录 (ScoreInfo)
INSERT INTO dictionary (tablename, fieldname, displayname, datatype, displayitem, "notnull", important, displayindex, inputindex, defaultvalue) VALUES
  ('ScoreInfo', 'siname', '积分形式', 'combo', -12, 1, 0, 99, 99, NULL),
  ('ScoreInfo', 'siscorce', '积分', 'numeric', NULL, 1, 0, 99, 99, NULL),
  ('ScoreInfo', 'sidatetime', '日期', 'date', NULL, 1, 0, 99, 99, NULL),
  ('ScoreInfo', 'siemp', '经办人', 'combo', -4, 0, 0, 99, 99, NULL),
  ('ScoreInfo', 'simemo', '备注', 'memo', NULL, 0, 0, 99, 99, NULL)
GO
-- 兑奖记录 (AwareInfo)
INSERT INTO dictionary (tablename, fieldname, displayname, datatype, displayitem, "notnull", important, displayindex, inputindex, defaultvalue) VALUES
  ('AwareInfo', 'ainame', '奖品名称', 'combo', -13, 1, 0, 99, 99, NULL),
  ('AwareInfo', 'aiscore', '扣减积分', 'numeric', NULL, 1, 0, 99, 99, NULL),
  ('AwareInfo', 'aidatetime', '兑奖日期', 'date', NULL, 1, 0, 99, 99, NULL),
  ('AwareInfo', 'aiemp', '经办人', 'combo', -4, 0, 0, 99, 99, NULL),
  ('AwareInfo', 'aimemo', '备注', 'memo', NULL, 0, 0, 99, 99, NULL)
GO
-- 短信记录 (SMSInfo)
INSERT INTO dictionary (tablename, fieldname, displayname, datatype, displayitem, "notnull", important, displayindex, inputindex, defaultvalue) VALUES
  ('SMSInfo', 'smstime', '发送时间', 'datetime', NULL, 0, 0, 99, 99, NULL),
  ('SMSInfo', 'smsmobile', '手机号码', 'string', NULL, 0, 0, 99, 99, NULL),
  ('SMSInfo', 'smsusername', '接收人', 'string', NULL, 0, 0, 99, 99, NULL),
  ('SMSInfo', 'smstype', '短信类型', 'string', NULL, 0, 0, 99, 99, NULL),
  ('SMSInfo', 'smssender', '发送人', 'string', NULL, 0, 0, 99, 99, NULL),
  ('SMSInfo', 'smsstate', '发送状态', 'int', NULL, 0, 0, 99, 99, NULL),
  ('SMSInfo', 'smsresult', '发送结果', 'string', NULL, 0, 0, 99, 99, NULL),
  ('SMSInfo', 'sendcount', '短信条数', 'int', NULL, 0, 0, 99, 99, NULL),
  ('SMSInfo', 'seqno', '短信序号', '', NULL, 0, 0, 99, 99, NULL),
  ('SMSInfo', 'smscontent', '短信内容', 'memo', NULL, 0, 0, 99, 99, NULL),
  ('SMSInfo', 'smsback', '回复内容', 'memo', NULL, 0, 0, 99, 99, NULL)
GO
-- 修改历史 (ModInfo)
INSERT INTO dictionary (tablename, fieldname, displayname, datatype, displayitem, "notnull", important, displayindex, inputindex, defaultvalue) VALUES
  ('ModInfo', 'modtime', '修改时间', 'datetime', NULL, 0, 0, 99, 99, NULL),
  ('ModInfo', 'moder', '修改人', 'string', NULL, 0, 0, 99, 99, NULL),
  ('ModInfo', 'modfields', '修改内容', 'memo', NULL, 0, 0, 99, 99, NULL)
GO
-- 会员等级 (member)
INSERT INTO dictionary (tablename, fieldname, displayname, datatype, displayitem, "notnull", important, displayindex, inputindex, defaultvalue) VALUES
  ('member', 'id', '序号', '', NULL, 0, 0, 99, 99, NULL),
  ('member', 'fname', '等级名称', 'string', NULL, 1, 0, 99, 99, NULL),
  ('member', 'discount', '折扣率', 'numeric', NULL, 1, 0, 99, 99, '1'),
  ('member', 'fcolor', '显示颜色', 'color', -9, 0, 0, 99, 99, NULL),
  ('member', 'fmin', '消费下限', 'numeric', NULL, 0, 0, 99, 99, NULL),
  ('member', 'fmax', '消费上限', 'numeric', NULL, 0, 0, 99, 99, NULL),
  ('member', 'minscore', '积分下限', 'numeric', NULL, 0, 0, 99, 99, NULL),
  ('member', 'maxscore', '积分上限', 'numeric', NULL, 0, 0, 99, 99, NULL),
  ('member', 'fdeptcode', '适用地区', 'combo', -1, 0, 0, 99, 99, '0.001'),
  ('member', 'fmemo', '备注', 'memo', NULL, 0, 0, 99, 99, NULL)
GO
-- 产品/赠品 (itemset)
INSERT INTO dictionary (tablename, fieldname, displayname, datatype, displayitem, "notnull", important, displayindex, inputindex, defaultvalue) VALUES
  ('itemset', 'item_id', '产品编号', '', NULL, 0, 0, 99, 99, NULL),
  ('itemset', 'item_name', '名称', 'string', NULL, 1, 1, 99, 99, NULL),
  ('itemset', 'item_type', '类型', 'combo', 24, 1, 0, 99, 99, '产品'),
  ('itemset', 'kind_id', '产品类别', 'combo', -6, 0, 0, 99, 99, NULL),
  ('itemset', 'item_price', '单价', 'numeric', NULL, 1, 0, 99, 99, NULL),
  ('itemset', 'item_score', '积分', 'numeric', NULL, 0, 0, 99, 99, NULL),
  ('itemset', 'item_changescore', '兑换积分', 'numeric', NULL, 0, 0, 99, 99, NULL),
  ('itemset', 'item_usetimes', '服务天数', 'int', NULL, 0, 0, 99, 99, NULL),
  ('itemset', 'item_unit', '单位', 'combo', 25, 0, 0, 99, 99, NULL),
  ('itemset', 'item_spec', '规格', 'string', NULL, 0, 0, 99, 99, NULL),
  ('itemset', 'item_memo', '备注', 'memo', NULL, 0, 0, 99, 99, NULL)
GO
-- 奖品 (AwardSet)
INSERT INTO dictionary (tablename, fieldname, displayname, datatype, displayitem, "notnull", important, displayindex, inputindex, defaultvalue) VALUES
  ('AwardSet', 'id', '序号', '', NULL, 0, 0, 99, 99, NULL),
  ('AwardSet', 'awardname', '奖品名称', 'string', NULL, 1, 0, 99, 99, NULL),
  ('AwardSet', 'awardscore', '所需积分', 'numeric', NULL, 1, 0, 99, 99, NULL)
GO
-- 积分形式 (ScoreStyle)
INSERT INTO dictionary (tablename, fieldname, displayname, datatype, displayitem, "notnull", important, displayindex, inputindex, defaultvalue) VALUES
  ('ScoreStyle', 'id', '序号', '', NULL, 0, 0, 99, 99, NULL),
  ('ScoreStyle', 'stylename', '积分形式', 'string', NULL, 1, 0, 99, 99, NULL),
  ('ScoreStyle', 'stylescore', '积分', 'numeric', NULL, 1, 0, 99, 99, NULL)
GO
-- 用户 (emp_info)
INSERT INTO dictionary (tablename, fieldname, displayname, datatype, displayitem, "notnull", important, displayindex, inputindex, defaultvalue) VALUES
  ('emp_info', 'id', '序号', '', NULL, 0, 0, 99, 99, NULL),
  ('emp_info', 'emp_code', '用户编码', 'string', NULL, 1, 0, 99, 99, NULL),
  ('emp_info', 'emp_name', '姓名', 'string', NULL, 1, 0, 99, 99, NULL),
  ('emp_info', 'emp_sex', '性别', 'combo', 1, 0, 0, 99, 99, NULL),
  ('emp_info', 'emp_deptcode', '所属地区', 'combo', -1, 1, 0, 99, 99, NULL),
  ('emp_info', 'emp_titlegroupcode', '权限组', 'combo', -5, 1, 0, 99, 99, NULL),
  ('emp_info', 'emp_pwd', '密码', 'password', NULL, 0, 0, 99, 99, NULL),
  ('emp_info', 'leadcus_code', '编码前缀', 'string', NULL, 1, 0, 99, 99, NULL),
  ('emp_info', 'emp_tel', '联系电话', 'string', NULL, 0, 0, 99, 99, NULL),
  ('emp_info', 'emp_dimission_date', '离职日期', 'date', NULL, 0, 0, 99, 99, NULL),
  ('emp_info', 'pid1', '编号范围1起', 'string', NULL, 0, 0, 99, 99, NULL),
  ('emp_info', 'pid2', '编号范围1止', 'string', NULL, 0, 0, 99, 99, NULL),
  ('emp_info', 'pid3', '编号范围2起', 'string', NULL, 0, 0, 99, 99, NULL),
  ('emp_info', 'pid4', '编号范围2止', 'string', NULL, 0, 0, 99, 99, NULL),
  ('emp_info', 'emp_storecode', '仓库编码', 'string', NULL, 0, 0, 99, 99, NULL),
  ('emp_info', 'emp_memo', '备注', 'memo', NULL, 0, 0, 99, 99, NULL)
GO
-- 邮政编码 (ward)
INSERT INTO dictionary (tablename, fieldname, displayname, datatype, displayitem, "notnull", important, displayindex, inputindex, defaultvalue) VALUES
  ('ward', 'id', '序号', '', NULL, 0, 0, 99, 99, NULL),
  ('ward', 'address', '街道地址', 'string', NULL, 1, 0, 99, 99, NULL),
  ('ward', 'post', '邮编规则', 'string', NULL, 1, 0, 99, 99, NULL)
GO
-- 课程信息 (subject)
INSERT INTO dictionary (tablename, fieldname, displayname, datatype, displayitem, "notnull", important, displayindex, inputindex, defaultvalue) VALUES
  ('subject', 'id', '序号', '', NULL, 0, 0, 99, 99, NULL),
  ('subject', 'fitemcode', '课程编码', 'string', NULL, 0, 1, 99, 99, NULL),
  ('subject', 'fitemname', '课程名称', 'string', NULL, 1, 0, 99, 99, NULL),
  ('subject', 'fteacher', '授课教师', 'string', NULL, 0, 0, 99, 99, NULL),
  ('subject', 'fstartdate', '开课日期', 'date', NULL, 0, 0, 99, 99, NULL),
  ('subject', 'fmemo', '课程介绍', 'memo', NULL, 0, 0, 99, 99, NULL)
GO
-- 权限组 (titlegroup_info)
INSERT INTO dictionary (tablename, fieldname, displayname, datatype, displayitem, "notnull", important, displayindex, inputindex, defaultvalue) VALUES
  ('titlegroup_info', 'titlegroup_code', '权限组编码', '', NULL, 0, 0, 99, 99, NULL),
  ('titlegroup_info', 'titlegroup_name', '权限组名称', 'string', NULL, 1, 0, 99, 99, NULL),
  ('titlegroup_info', 'titlegroup_deptcode', '所属地区', '', NULL, 0, 0, 99, 99, NULL),
  ('titlegroup_info', 'titlegroup_memo', '说明', 'memo', NULL, 0, 0, 99, 99, NULL)
GO
-- 地区 (dept_info)
INSERT INTO dictionary (tablename, fieldname, displayname, datatype, displayitem, "notnull", important, displayindex, inputindex, defaultvalue) VALUES
  ('dept_info', 'id', '序号', '', NULL, 0, 0, 99, 99, NULL),
  ('dept_info', 'dept_code', '部门编码', '', NULL, 0, 0, 99, 99, NULL),
  ('dept_info', 'dept_fatherid', '上级编码', '', NULL, 0, 0, 99, 99, NULL),
  ('dept_info', 'dept_name', '部门名称', 'string', NULL, 1, 0, 99, 99, NULL),
  ('dept_info', 'dept_tel', '部门电话', 'string', NULL, 0, 0, 99, 99, NULL),
  ('dept_info', 'dept_post', '部门邮编', 'string', NULL, 0, 0, 99, 99, NULL),
  ('dept_info', 'dept_address', '部门地址', 'string', NULL, 0, 0, 99, 99, NULL),
  ('dept_info', 'dept_maganer', '部门经理', 'string', NULL, 0, 0, 99, 99, NULL),
  ('dept_info', 'dept_startdate', '设立时间', 'date', NULL, 0, 0, 99, 99, NULL),
  ('dept_info', 'dept_memo', '备注', 'memo', NULL, 0, 0, 99, 99, NULL)
GO
-- Drop-down lists kept by the users; the fields name them by typeid.
INSERT INTO usertype (typeid, typename, tablename, fieldname) VALUES
  (1, '性别', 'cm', '.cm_sex.'),
  (2, '客户类型', 'cm', '.cm_type.'),
  (3, '文化程度', 'cm', '.cm_degree.'),
  (4, '职业', 'cm', '.cm_duty.'),
  (5, '婚姻状况', 'cm', '.cm_marriage.'),
  (6, '兴趣爱好', 'cm', '.cm_interest.'),
  (7, '客户来源', 'cm', '.cm_source.'),
  (8, '了解途径', 'cm', '.cm_ljtj.'),
  (9, '客户群体', 'cm', '.cm_group.'),
  (10, '邮政编码', 'cm', '.cm_post.'),
  (11, '家庭关系', 't_familymember', '.frelation.'),
  (12, '购买地点', 'gm', '.fzgname.'),
  (13, '跟进方式', 'follow', '.fbyway.'),
  (14, '客户意向', 'follow', '.fcmtype.'),
  (15, '跟进结果', 'follow', '.follow_new_column_1.'),
  (16, '服务类型', 'health', '.fservicetype.'),
  (17, '不良习惯', 'health', '.fbadhabit.'),
  (18, '投诉类型', 'claim_info', '.fclaimtype.'),
  (19, '处理结果', 'claim_info', '.fresult.'),
  (20, '满意度', 't_questionnaire', '.fitem1.'),
  (21, '购买意向', 't_questionnaire', '.fitem3.'),
  (22, '报名方式', 'Class', '.fbyway.'),
  (23, '出勤情况', 'Attend', '.fattend.'),
  (24, '产品类型', 'itemset', '.item_type.'),
  (25, '计量单位', 'itemset', '.item_unit.')
GO
INSERT INTO usertypeitem (typeid, itemid, itemname) VALUES
  (1, 0, '男'),
  (1, 1, '女'),
  (2, 0, '普通客户'),
  (2, 1, '意向客户'),
  (2, 2, '重点客户'),
  (2, 3, 'VIP客户'),
  (2, 4, '流失客户'),
  (3, 0, '小学'),
  (3, 1, '初中'),
  (3, 2, '高中'),
  (3, 3, '中专'),
  (3, 4, '大专'),
  (3, 5, '本科'),
  (3, 6, '硕士'),
  (3, 7, '博士'),
  (4, 0, '公务员'),
  (4, 1, '教师'),
  (4, 2, '医务人员'),
  (4, 3, '企业职员'),
  (4, 4, '企业管理者'),
  (4, 5, '个体经营'),
  (4, 6, '自由职业'),
  (4, 7, '学生'),
  (4, 8, '离退休'),
  (4, 9, '其他'),
  (5, 0, '未婚'),
  (5, 1, '已婚'),
  (5, 2, '离异'),
  (5, 3, '丧偶'),
  (6, 0, '运动健身'),
  (6, 1, '旅游'),
  (6, 2, '阅读'),
  (6, 3, '音乐'),
  (6, 4, '书画'),
  (6, 5, '养生保健'),
  (6, 6, '烹饪'),
  (6, 7, '摄影'),
  (6, 8, '其他'),
  (7, 0, '朋友介绍'),
  (7, 1, '门店接待'),
  (7, 2, '电话营销'),
  (7, 3, '网络推广'),
  (7, 4, '展会活动'),
  (7, 5, '老客户转介绍'),
  (7, 6, '其他'),
  (8, 0, '电视'),
  (8, 1, '报纸杂志'),
  (8, 2, '网络'),
  (8, 3, '宣传单'),
  (8, 4, '朋友介绍'),
  (8, 5, '健康讲座'),
  (8, 6, '其他'),
  (9, 0, '中老年'),
  (9, 1, '青年'),
  (9, 2, '家庭主妇'),
  (9, 3, '企业白领'),
  (9, 4, '学生'),
  (9, 5, '其他'),
  (10, 0, '200001'),
  (10, 1, '200002'),
  (10, 2, '200011'),
  (10, 3, '430010'),
  (10, 4, '430011'),
  (10, 5, '450000'),
  (10, 6, '310002'),
  (10, 7, '100010'),
  (10, 8, '100020'),
  (10, 9, '100032'),
  (10, 10, '100071'),
  (10, 11, '100080'),
  (10, 12, '200030'),
  (10, 13, '200040'),
  (10, 14, '200050'),
  (10, 15, '200120'),
  (10, 16, '210001'),
  (10, 17, '210009'),
  (10, 18, '210018'),
  (10, 19, '215008'),
  (10, 20, '215011'),
  (10, 21, '215128'),
  (10, 22, '250001'),
  (10, 23, '250011'),
  (10, 24, '266001'),
  (10, 25, '266011'),
  (10, 26, '266100'),
  (10, 27, '310011'),
  (10, 28, '310013'),
  (10, 29, '310051'),
  (10, 30, '315000'),
  (10, 31, '315020'),
  (10, 32, '315100'),
  (10, 33, '430021'),
  (10, 34, '430061'),
  (10, 35, '430070'),
  (10, 36, '510030'),
  (10, 37, '510220'),
  (10, 38, '510440'),
  (10, 39, '510630'),
  (10, 40, '518001'),
  (10, 41, '518033'),
  (10, 42, '518052'),
  (10, 43, '518101'),
  (10, 44, '610021'),
  (10, 45, '610031'),
  (10, 46, '610036'),
  (10, 47, '610041'),
  (11, 0, '配偶'),
  (11, 1, '父亲'),
  (11, 2, '母亲'),
  (11, 3, '儿子'),
  (11, 4, '女儿'),
  (11, 5, '兄弟'),
  (11, 6, '姐妹'),
  (11, 7, '祖父母'),
  (11, 8, '孙子女'),
  (11, 9, '朋友'),
  (11, 10, '其他'),
  (12, 0, '门店'),
  (12, 1, '电话中心'),
  (12, 2, '网上商城'),
  (12, 3, '展会活动'),
  (12, 4, '上门服务'),
  (13, 0, '电话'),
  (13, 1, '短信'),
  (13, 2, '上门拜访'),
  (13, 3, '到店'),
  (13, 4, '微信'),
  (13, 5, '电子邮件'),
  (13, 6, '其他'),
  (14, 0, '有购买意向'),
  (14, 1, '考虑中'),
  (14, 2, '暂无意向'),
  (14, 3, '已成交'),
  (15, 0, '满意'),
  (15, 1, '一般'),
  (15, 2, '不满意'),
  (15, 3, '需再次跟进'),
  (16, 0, '健康检测'),
  (16, 1, '健康咨询'),
  (16, 2, '理疗服务'),
  (16, 3, '回访关怀'),
  (16, 4, '上门服务'),
  (16, 5, '健康讲座'),
  (17, 0, '无'),
  (17, 1, '吸烟'),
  (17, 2, '饮酒'),
  (17, 3, '熬夜'),
  (17, 4, '缺乏运动'),
  (17, 5, '饮食不规律'),
  (18, 0, '产品质量'),
  (18, 1, '服务态度'),
  (18, 2, '配送问题'),
  (18, 3, '价格问题'),
  (18, 4, '退换货'),
  (18, 5, '其他'),
  (19, 0, '已解决'),
  (19, 1, '处理中'),
  (19, 2, '未解决'),
  (19, 3, '已退款'),
  (19, 4, '已换货'),
  (20, 0, '非常满意'),
  (20, 1, '满意'),
  (20, 2, '一般'),
  (20, 3, '不满意'),
  (20, 4, '非常不满意'),
  (21, 0, '近期购买'),
  (21, 1, '考虑中'),
  (21, 2, '暂无意向'),
  (22, 0, '现场报名'),
  (22, 1, '电话报名'),
  (22, 2, '网上报名'),
  (22, 3, '朋友介绍'),
  (23, 0, '出勤'),
  (23, 1, '迟到'),
  (23, 2, '早退'),
  (23, 3, '请假'),
  (23, 4, '旷课'),
  (24, 0, '产品'),
  (24, 1, '赠品'),
  (24, 2, '都是'),
  (25, 0, '盒'),
  (25, 1, '瓶'),
  (25, 2, '罐'),
  (25, 3, '袋'),
  (25, 4, '台'),
  (25, 5, '套'),
  (25, 6, '张'),
  (25, 7, '次'),
  (25, 8, '期'),
  (25, 9, '个')
GO
