-- Norvale business database, SQLite (file mode).
-- Dates are ISO text 'yyyy-MM-dd HH:mm:ss' (date-only 'yyyy-MM-dd'); flags are 0/1 integers;
-- metadata names compare case-insensitively (COLLATE NOCASE).
-- Statements are separated by lines holding only GO.

-- regions: code 0.001, each level adds '.' and three digits; dept_fatherid is the code less its last four characters
CREATE TABLE dept_info (
    id integer PRIMARY KEY AUTOINCREMENT,
    dept_code varchar(50) NOT NULL,
    dept_fatherid varchar(50),
    dept_name varchar(50),
    dept_tel varchar(50),
    dept_post varchar(20),
    dept_address varchar(200),
    dept_maganer varchar(50),
    dept_startdate date,
    dept_memo varchar(200),
    CONSTRAINT uq_dept_info_code UNIQUE (dept_code)
)
GO
CREATE INDEX ix_dept_info_father ON dept_info (dept_fatherid)
GO

-- permission groups; the code is numeric because it is written into SQL unquoted
CREATE TABLE titlegroup_info (
    titlegroup_code integer PRIMARY KEY AUTOINCREMENT,
    titlegroup_name varchar(50) NOT NULL,
    titlegroup_deptcode varchar(50) DEFAULT '0.001',
    titlegroup_memo varchar(200)
)
GO

-- rights granted by each permission group
CREATE TABLE titlegroup_rights (
    id integer PRIMARY KEY AUTOINCREMENT,
    titlegroup_code integer NOT NULL,
    rights_code varchar(100) NOT NULL
)
GO
CREATE INDEX ix_titlegroup_rights_group ON titlegroup_rights (titlegroup_code, rights_code)
GO

-- the rights catalogue: codes, their tree and captions
CREATE TABLE rights_info (
    id integer PRIMARY KEY AUTOINCREMENT,
    rights_code varchar(100) COLLATE NOCASE NOT NULL,
    rights_fathercode varchar(100) COLLATE NOCASE,
    rights_name varchar(100),
    "order" integer,
    CONSTRAINT uq_rights_info_code UNIQUE (rights_code)
)
GO

-- staff and users. emp_dimission_date is text: the lists compare it with ''; emp_pwd holds a salted hash, or a legacy DES hex / MD5 / plain form
CREATE TABLE emp_info (
    id integer PRIMARY KEY AUTOINCREMENT,
    emp_code varchar(50) NOT NULL,
    emp_name varchar(50),
    emp_pwd varchar(200),
    emp_deptcode varchar(50),
    emp_titlegroupcode integer,
    emp_dimission_date varchar(20),
    leadcus_code varchar(10),
    pid1 varchar(20),
    pid2 varchar(20),
    pid3 varchar(20),
    pid4 varchar(20),
    emp_sex varchar(10),
    emp_tel varchar(50),
    emp_storecode varchar(20),
    emp_memo varchar(200),
    CONSTRAINT uq_emp_info_code UNIQUE (emp_code)
)
GO
CREATE INDEX ix_emp_info_dept ON emp_info (emp_deptcode)
GO

-- customers. Key: cm_areaname (region code) + cm_id (customer code); id is the row number used by lists and transfers. cm_birtdate is text 'yyyy-MM-dd' (a date with lunar month and day lists); fdelete 1 = in the recycle bin; modifyhistory holds four 100-character slices for undoing the last transfer
CREATE TABLE cm (
    id integer PRIMARY KEY AUTOINCREMENT,
    cm_areaname varchar(50) NOT NULL DEFAULT '',
    cm_id varchar(20) NOT NULL DEFAULT '',
    cm_area varchar(100),
    cm_name varchar(50),
    cm_sex varchar(10),
    cm_birtdate varchar(50),
    cm_age integer,
    cm_identity varchar(30),
    cm_tel varchar(50),
    cm_work_tel varchar(50),
    cm_email varchar(100),
    cm_address varchar(200),
    cm_post varchar(20),
    cm_work_unit varchar(100),
    cm_duty varchar(50),
    cm_degree varchar(50),
    cm_marriage varchar(20),
    cm_interest varchar(100),
    cm_source varchar(50),
    cm_ljtj varchar(50),
    cm_type varchar(50),
    cm_group varchar(50),
    cm_district varchar(50),
    cm_cardno varchar(50),
    cm_introcard varchar(50),
    cm_introcard1 varchar(50),
    cm_introcard2 varchar(50),
    cm_introcard3 varchar(50),
    cm_commendname varchar(50),
    cm_zgname varchar(50),
    cm_emp varchar(50),
    cm_member varchar(50),
    cm_memberdate date,
    cm_sum numeric(18,2) DEFAULT 0,
    cm_score numeric(18,2) DEFAULT 0,
    cm_historyscore numeric(18,2) DEFAULT 0,
    memo varchar(500),
    fdelete smallint NOT NULL DEFAULT 0,
    cm_input_d datetime,
    input_emp varchar(50),
    cm_modify_d datetime,
    modify_emp varchar(50),
    modifyhistory varchar(400),
    CONSTRAINT uq_cm_key UNIQUE (cm_areaname, cm_id)
)
GO
CREATE INDEX ix_cm_cardno ON cm (cm_cardno)
GO
CREATE INDEX ix_cm_tel ON cm (cm_tel)
GO
CREATE INDEX ix_cm_name ON cm (cm_name)
GO
CREATE INDEX ix_cm_work_unit ON cm (cm_work_unit)
GO
CREATE INDEX ix_cm_introcard ON cm (cm_introcard)
GO
CREATE INDEX ix_cm_input_d ON cm (cm_input_d)
GO

-- family members and other contacts of a customer
CREATE TABLE t_familymember (
    familymember_id integer PRIMARY KEY AUTOINCREMENT,
    fcm_areaname varchar(50) NOT NULL,
    fcm_id varchar(20) NOT NULL,
    fname varchar(50),
    fsex varchar(10),
    frelation varchar(50),
    fbirthday varchar(50),
    ftel varchar(50),
    fmobile varchar(50),
    femail varchar(100),
    faddress varchar(200),
    fwork_unit varchar(100),
    fmemo varchar(500),
    CONSTRAINT fk_t_familymember_cm FOREIGN KEY (fcm_areaname, fcm_id) REFERENCES cm (cm_areaname, cm_id) ON DELETE CASCADE ON UPDATE CASCADE
)
GO
CREATE INDEX ix_t_familymember_cm ON t_familymember (fcm_areaname, fcm_id)
GO
CREATE INDEX ix_t_familymember_fname ON t_familymember (fname)
GO

-- sales lines (purchases); order lines carry fbillid = bill.billid; fboug1 is the product name
CREATE TABLE gm (
    gm_id integer PRIMARY KEY AUTOINCREMENT,
    fcm_areaname varchar(50) NOT NULL,
    fcm_id varchar(20) NOT NULL,
    fdate datetime,
    fboug1 varchar(100),
    fqty integer DEFAULT 1,
    fprice numeric(18,2) DEFAULT 0,
    fcutrate numeric(18,4) DEFAULT 1,
    fmoney numeric(18,2) DEFAULT 0,
    fgetmoney numeric(18,2) DEFAULT 0,
    fscore numeric(18,2) DEFAULT 0,
    femp varchar(50),
    fzgname varchar(100),
    fsend varchar(100),
    fsendqty integer DEFAULT 0,
    fbillid integer,
    fenddate date,
    fmemo varchar(500),
    gm_new_column_zhuanmaikoulv numeric(18,2),
    gm_new_column_zhuanmaihuikuan numeric(18,2),
    gm_new_column_15 numeric(18,2),
    gm_new_column_16 numeric(18,2),
    gm_new_column_17 numeric(18,2),
    CONSTRAINT fk_gm_cm FOREIGN KEY (fcm_areaname, fcm_id) REFERENCES cm (cm_areaname, cm_id) ON DELETE CASCADE ON UPDATE CASCADE
)
GO
CREATE INDEX ix_gm_cm ON gm (fcm_areaname, fcm_id)
GO
CREATE INDEX ix_gm_fdate ON gm (fdate)
GO
CREATE INDEX ix_gm_fbillid ON gm (fbillid)
GO
CREATE INDEX ix_gm_fboug1 ON gm (fboug1)
GO

-- follow-up contacts
CREATE TABLE follow (
    follow_id integer PRIMARY KEY AUTOINCREMENT,
    fcm_areaname varchar(50) NOT NULL,
    fcm_id varchar(20) NOT NULL,
    fbdate datetime,
    fbyway varchar(50),
    fcmtype varchar(50),
    fempname varchar(50),
    fmemo varchar(2000),
    fscore numeric(18,2) DEFAULT 0,
    fnextdate date,
    follow_new_column_1 varchar(50),
    CONSTRAINT fk_follow_cm FOREIGN KEY (fcm_areaname, fcm_id) REFERENCES cm (cm_areaname, cm_id) ON DELETE CASCADE ON UPDATE CASCADE
)
GO
CREATE INDEX ix_follow_cm ON follow (fcm_areaname, fcm_id)
GO
CREATE INDEX ix_follow_fbdate ON follow (fbdate)
GO

-- health and service records
CREATE TABLE health (
    health_id integer PRIMARY KEY AUTOINCREMENT,
    fcm_areaname varchar(50) NOT NULL,
    fcm_id varchar(20) NOT NULL,
    fdate datetime,
    femp varchar(50),
    fservicetype varchar(50),
    fbadhabit varchar(100),
    fheight numeric(18,2),
    fweight numeric(18,2),
    fbloodpressure varchar(20),
    fbloodsugar varchar(20),
    fdisease varchar(200),
    fmemo varchar(500),
    CONSTRAINT fk_health_cm FOREIGN KEY (fcm_areaname, fcm_id) REFERENCES cm (cm_areaname, cm_id) ON DELETE CASCADE ON UPDATE CASCADE
)
GO
CREATE INDEX ix_health_cm ON health (fcm_areaname, fcm_id)
GO
CREATE INDEX ix_health_fdate ON health (fdate)
GO

-- claims and complaints
CREATE TABLE claim_info (
    claim_info_id integer PRIMARY KEY AUTOINCREMENT,
    fcm_areaname varchar(50) NOT NULL,
    fcm_id varchar(20) NOT NULL,
    fdate datetime,
    fclaimtype varchar(50),
    fboug1 varchar(100),
    fmoney numeric(18,2) DEFAULT 0,
    fresult varchar(50),
    femp varchar(50),
    fmemo varchar(500),
    CONSTRAINT fk_claim_info_cm FOREIGN KEY (fcm_areaname, fcm_id) REFERENCES cm (cm_areaname, cm_id) ON DELETE CASCADE ON UPDATE CASCADE
)
GO
CREATE INDEX ix_claim_info_cm ON claim_info (fcm_areaname, fcm_id)
GO

-- questionnaire answers
CREATE TABLE t_questionnaire (
    t_questionnaire_id integer PRIMARY KEY AUTOINCREMENT,
    fcm_areaname varchar(50) NOT NULL,
    fcm_id varchar(20) NOT NULL,
    fdate datetime,
    femp varchar(50),
    fitem1 varchar(100),
    fitem2 varchar(100),
    fitem3 varchar(100),
    fitem4 varchar(100),
    fitem5 varchar(100),
    fmemo varchar(500),
    CONSTRAINT fk_t_questionnaire_cm FOREIGN KEY (fcm_areaname, fcm_id) REFERENCES cm (cm_areaname, cm_id) ON DELETE CASCADE ON UPDATE CASCADE
)
GO
CREATE INDEX ix_t_questionnaire_cm ON t_questionnaire (fcm_areaname, fcm_id)
GO

-- contracts
CREATE TABLE contract (
    contract_id integer PRIMARY KEY AUTOINCREMENT,
    fcm_areaname varchar(50) NOT NULL,
    fcm_id varchar(20) NOT NULL,
    fcontractno varchar(50),
    fdate datetime,
    fenddate date,
    fmoney numeric(18,2) DEFAULT 0,
    femp varchar(50),
    fmemo varchar(500),
    CONSTRAINT fk_contract_cm FOREIGN KEY (fcm_areaname, fcm_id) REFERENCES cm (cm_areaname, cm_id) ON DELETE CASCADE ON UPDATE CASCADE
)
GO
CREATE INDEX ix_contract_cm ON contract (fcm_areaname, fcm_id)
GO

-- course enrolments
CREATE TABLE class (
    class_id integer PRIMARY KEY AUTOINCREMENT,
    fcm_areaname varchar(50) NOT NULL,
    fcm_id varchar(20) NOT NULL,
    fitemcode varchar(20),
    fjoindate date,
    fbyway varchar(50),
    fmemo varchar(200),
    CONSTRAINT fk_class_cm FOREIGN KEY (fcm_areaname, fcm_id) REFERENCES cm (cm_areaname, cm_id) ON DELETE CASCADE ON UPDATE CASCADE
)
GO
CREATE INDEX ix_class_cm ON class (fcm_areaname, fcm_id)
GO
CREATE INDEX ix_class_fitemcode ON class (fitemcode)
GO

-- course attendance, one row per member, course and day
CREATE TABLE attend (
    attend_id integer PRIMARY KEY AUTOINCREMENT,
    fcm_areaname varchar(50) NOT NULL,
    fcm_id varchar(20) NOT NULL,
    fitemcode varchar(20),
    fdate date,
    fattend varchar(20),
    fmemo varchar(200),
    CONSTRAINT fk_attend_cm FOREIGN KEY (fcm_areaname, fcm_id) REFERENCES cm (cm_areaname, cm_id) ON DELETE CASCADE ON UPDATE CASCADE
)
GO
CREATE INDEX ix_attend_cm ON attend (fcm_areaname, fcm_id)
GO
CREATE INDEX ix_attend_fitemcode ON attend (fitemcode, fdate)
GO

-- extension page 1; its fields are added by the customisation windows
CREATE TABLE t_extend1 (
    t_extend1_id integer PRIMARY KEY AUTOINCREMENT,
    fcm_areaname varchar(50) NOT NULL,
    fcm_id varchar(20) NOT NULL,
    fdate datetime,
    femp varchar(50),
    fmemo varchar(500),
    CONSTRAINT fk_t_extend1_cm FOREIGN KEY (fcm_areaname, fcm_id) REFERENCES cm (cm_areaname, cm_id) ON DELETE CASCADE ON UPDATE CASCADE
)
GO
CREATE INDEX ix_t_extend1_cm ON t_extend1 (fcm_areaname, fcm_id)
GO

-- extension page 2; its fields are added by the customisation windows
CREATE TABLE t_extend2 (
    t_extend2_id integer PRIMARY KEY AUTOINCREMENT,
    fcm_areaname varchar(50) NOT NULL,
    fcm_id varchar(20) NOT NULL,
    fdate datetime,
    femp varchar(50),
    fmemo varchar(500),
    CONSTRAINT fk_t_extend2_cm FOREIGN KEY (fcm_areaname, fcm_id) REFERENCES cm (cm_areaname, cm_id) ON DELETE CASCADE ON UPDATE CASCADE
)
GO
CREATE INDEX ix_t_extend2_cm ON t_extend2 (fcm_areaname, fcm_id)
GO

-- extension page 3; its fields are added by the customisation windows
CREATE TABLE t_extend3 (
    t_extend3_id integer PRIMARY KEY AUTOINCREMENT,
    fcm_areaname varchar(50) NOT NULL,
    fcm_id varchar(20) NOT NULL,
    fdate datetime,
    femp varchar(50),
    fmemo varchar(500),
    CONSTRAINT fk_t_extend3_cm FOREIGN KEY (fcm_areaname, fcm_id) REFERENCES cm (cm_areaname, cm_id) ON DELETE CASCADE ON UPDATE CASCADE
)
GO
CREATE INDEX ix_t_extend3_cm ON t_extend3 (fcm_areaname, fcm_id)
GO

-- extension page 4; its fields are added by the customisation windows
CREATE TABLE t_extend4 (
    t_extend4_id integer PRIMARY KEY AUTOINCREMENT,
    fcm_areaname varchar(50) NOT NULL,
    fcm_id varchar(20) NOT NULL,
    fdate datetime,
    femp varchar(50),
    fmemo varchar(500),
    CONSTRAINT fk_t_extend4_cm FOREIGN KEY (fcm_areaname, fcm_id) REFERENCES cm (cm_areaname, cm_id) ON DELETE CASCADE ON UPDATE CASCADE
)
GO
CREATE INDEX ix_t_extend4_cm ON t_extend4 (fcm_areaname, fcm_id)
GO

-- point records (points granted by a point style)
CREATE TABLE scoreinfo (
    scoreinfo_id integer PRIMARY KEY AUTOINCREMENT,
    fcm_areaname varchar(50) NOT NULL,
    fcm_id varchar(20) NOT NULL,
    siname varchar(50),
    siscorce numeric(18,2) DEFAULT 0,
    sidatetime datetime,
    siemp varchar(50),
    simemo varchar(200),
    CONSTRAINT fk_scoreinfo_cm FOREIGN KEY (fcm_areaname, fcm_id) REFERENCES cm (cm_areaname, cm_id) ON DELETE CASCADE ON UPDATE CASCADE
)
GO
CREATE INDEX ix_scoreinfo_cm ON scoreinfo (fcm_areaname, fcm_id)
GO

-- prizes given against points (negative points)
CREATE TABLE awareinfo (
    awareinfo_id integer PRIMARY KEY AUTOINCREMENT,
    fcm_areaname varchar(50) NOT NULL,
    fcm_id varchar(20) NOT NULL,
    ainame varchar(50),
    aiscore numeric(18,2) DEFAULT 0,
    aidatetime datetime,
    aiemp varchar(50),
    aimemo varchar(200),
    CONSTRAINT fk_awareinfo_cm FOREIGN KEY (fcm_areaname, fcm_id) REFERENCES cm (cm_areaname, cm_id) ON DELETE CASCADE ON UPDATE CASCADE
)
GO
CREATE INDEX ix_awareinfo_cm ON awareinfo (fcm_areaname, fcm_id)
GO

-- text messages sent and replies received
CREATE TABLE smsinfo (
    id integer PRIMARY KEY AUTOINCREMENT,
    fcm_areaname varchar(50) NOT NULL,
    fcm_id varchar(20) NOT NULL,
    smscontent varchar(2000),
    smsback varchar(2000),
    smstime datetime,
    smssender varchar(50),
    smsusername varchar(50),
    smstype varchar(20),
    smsresult varchar(200),
    smsmobile varchar(50),
    smsstate integer,
    seqno bigint,
    sendcount integer,
    baseid integer,
    CONSTRAINT fk_smsinfo_cm FOREIGN KEY (fcm_areaname, fcm_id) REFERENCES cm (cm_areaname, cm_id) ON DELETE CASCADE ON UPDATE CASCADE
)
GO
CREATE INDEX ix_smsinfo_cm ON smsinfo (fcm_areaname, fcm_id)
GO
CREATE INDEX ix_smsinfo_smstime ON smsinfo (smstime)
GO
CREATE INDEX ix_smsinfo_mobile ON smsinfo (smsmobile, seqno)
GO

-- modification history of records
CREATE TABLE modinfo (
    modinfo_id integer PRIMARY KEY AUTOINCREMENT,
    fcm_areaname varchar(50) NOT NULL,
    fcm_id varchar(20) NOT NULL,
    modfields varchar(2000),
    modtime datetime,
    moder varchar(50),
    CONSTRAINT fk_modinfo_cm FOREIGN KEY (fcm_areaname, fcm_id) REFERENCES cm (cm_areaname, cm_id) ON DELETE CASCADE ON UPDATE CASCADE
)
GO
CREATE INDEX ix_modinfo_cm ON modinfo (fcm_areaname, fcm_id)
GO
CREATE INDEX ix_modinfo_modtime ON modinfo (modtime)
GO

-- data dictionary: one row per business table
CREATE TABLE tableinfo (
    id integer PRIMARY KEY AUTOINCREMENT,
    tablename varchar(50) COLLATE NOCASE NOT NULL,
    displayname varchar(50),
    inputorder text,
    displayorder text,
    CONSTRAINT uq_tableinfo_name UNIQUE (tablename)
)
GO

-- data dictionary: one row per field
CREATE TABLE dictionary (
    id integer PRIMARY KEY AUTOINCREMENT,
    tablename varchar(50) COLLATE NOCASE NOT NULL,
    fieldname varchar(100) COLLATE NOCASE NOT NULL,
    displayname varchar(50),
    datatype varchar(20) COLLATE NOCASE,
    displayitem integer,
    "notnull" smallint DEFAULT 0,
    important smallint DEFAULT 0,
    displayindex integer,
    inputindex integer,
    defaultvalue varchar(200),
    CONSTRAINT uq_dictionary_field UNIQUE (tablename, fieldname)
)
GO
CREATE INDEX ix_dictionary_displayitem ON dictionary (displayitem)
GO

-- user-defined drop-down lists; new lists take max(typeid)+1
CREATE TABLE usertype (
    typeid integer NOT NULL PRIMARY KEY,
    typename varchar(50),
    tablename varchar(50) COLLATE NOCASE,
    fieldname varchar(100) COLLATE NOCASE
)
GO

-- items of the user-defined lists
CREATE TABLE usertypeitem (
    id integer PRIMARY KEY AUTOINCREMENT,
    typeid integer NOT NULL,
    itemid integer,
    itemname varchar(100)
)
GO
CREATE INDEX ix_usertypeitem_type ON usertypeitem (typeid, itemid)
GO

-- per-user settings (display orders, reminders, print formats); emp_code '' applies to all users
CREATE TABLE user_defined (
    id integer PRIMARY KEY AUTOINCREMENT,
    emp_code varchar(50) NOT NULL DEFAULT '',
    paramname varchar(100) COLLATE NOCASE NOT NULL,
    paramvalue text
)
GO
CREATE INDEX ix_user_defined_param ON user_defined (paramname, emp_code)
GO

-- lunar calendar: solar day -> lunar month*100+day and lunar year
CREATE TABLE cndate (
    endate date NOT NULL PRIMARY KEY,
    cndate integer,
    cnyear integer
)
GO
CREATE INDEX ix_cndate_lunar ON cndate (cnyear, cndate)
GO

-- value-driven field changes
CREATE TABLE fieldchange (
    id integer PRIMARY KEY AUTOINCREMENT,
    tablename varchar(50) COLLATE NOCASE,
    fieldname varchar(100) COLLATE NOCASE,
    fieldvalue varchar(200),
    targetfield varchar(100) COLLATE NOCASE,
    targetvalue varchar(200)
)
GO

-- the one row of shared settings
CREATE TABLE t_parameter (
    id integer PRIMARY KEY AUTOINCREMENT,
    checkrepeated varchar(100),
    hidegm smallint DEFAULT 0,
    calcbyscore smallint DEFAULT 0,
    quickquery varchar(100),
    memberscoreset varchar(2000),
    smshost varchar(200),
    smsuser varchar(50),
    smspass varchar(100),
    lastreporttime datetime,
    lastreplytime datetime,
    analyzecmtype varchar(500),
    analyzegmtype varchar(500),
    analyzefollowtype varchar(500)
)
GO

-- installation options (point scheme, database-computed points, optional field rules, ...)
CREATE TABLE t_option (
    optname varchar(50) COLLATE NOCASE NOT NULL PRIMARY KEY,
    optvalue varchar(2000)
)
GO

-- varchar lengths widened after creation (SQLite keeps the declared type of a column)
CREATE TABLE t_columnlength (
    id integer PRIMARY KEY AUTOINCREMENT,
    tablename varchar(50) COLLATE NOCASE NOT NULL,
    fieldname varchar(100) COLLATE NOCASE NOT NULL,
    fieldlength integer,
    CONSTRAINT uq_t_columnlength_field UNIQUE (tablename, fieldname)
)
GO

-- member levels: purchase-total range [fmin, fmax), points range [minscore, maxscore), discount factor
CREATE TABLE member (
    id integer PRIMARY KEY AUTOINCREMENT,
    fname varchar(50) NOT NULL,
    fmin numeric(18,2) DEFAULT 0,
    fmax numeric(18,2) DEFAULT 0,
    minscore numeric(18,2) DEFAULT 0,
    maxscore numeric(18,2) DEFAULT 0,
    discount numeric(18,4) DEFAULT 1,
    fcolor integer,
    fdeptcode varchar(50) DEFAULT '0.001',
    fmemo varchar(200)
)
GO

-- product categories
CREATE TABLE item_kind (
    kind_id integer PRIMARY KEY AUTOINCREMENT,
    kind_name varchar(50) NOT NULL
)
GO

-- products and gifts; item_type is 产品, 赠品 or 都是
CREATE TABLE itemset (
    item_id integer PRIMARY KEY AUTOINCREMENT,
    item_name varchar(100) NOT NULL,
    item_type varchar(20) DEFAULT '产品',
    kind_id integer,
    item_price numeric(18,2) DEFAULT 0,
    item_score numeric(18,2) DEFAULT 0,
    item_changescore numeric(18,2) DEFAULT 0,
    item_usetimes integer DEFAULT 0,
    item_unit varchar(20),
    item_spec varchar(100),
    item_memo varchar(200)
)
GO
CREATE INDEX ix_itemset_name ON itemset (item_name)
GO

-- prices per seller (zg_id: place of purchase; item_id: product name)
CREATE TABLE item_price (
    id integer PRIMARY KEY AUTOINCREMENT,
    zg_id varchar(100),
    item_id varchar(100),
    price numeric(18,2)
)
GO
CREATE INDEX ix_item_price_seller ON item_price (zg_id, item_id)
GO

-- product prices per region
CREATE TABLE dept_itemset (
    id integer PRIMARY KEY AUTOINCREMENT,
    dept_code varchar(50),
    item_id integer,
    price numeric(18,2)
)
GO
CREATE INDEX ix_dept_itemset_key ON dept_itemset (dept_code, item_id)
GO

-- point styles of point records
CREATE TABLE scorestyle (
    id integer PRIMARY KEY AUTOINCREMENT,
    stylename varchar(50) NOT NULL,
    stylescore numeric(18,2) DEFAULT 0
)
GO

-- prizes and their point prices
CREATE TABLE awardset (
    id integer PRIMARY KEY AUTOINCREMENT,
    awardname varchar(50) NOT NULL,
    awardscore numeric(18,2) DEFAULT 0
)
GO

-- stores (stock locations)
CREATE TABLE store (
    id integer PRIMARY KEY AUTOINCREMENT,
    storecode varchar(20) NOT NULL,
    storename varchar(100),
    storememo varchar(200),
    CONSTRAINT uq_store_code UNIQUE (storecode)
)
GO

-- course subjects
CREATE TABLE subject (
    id integer PRIMARY KEY AUTOINCREMENT,
    fitemcode varchar(20),
    fitemname varchar(100),
    fteacher varchar(50),
    fstartdate date,
    fmemo varchar(200)
)
GO
CREATE INDEX ix_subject_code ON subject (fitemcode)
GO

-- address -> post code rules: parity:from-to=post@zone, several joined by '|'
CREATE TABLE ward (
    id integer PRIMARY KEY AUTOINCREMENT,
    address varchar(200),
    post varchar(1000)
)
GO

-- postal zones named by the post code rules
CREATE TABLE zone (
    id integer PRIMARY KEY AUTOINCREMENT,
    zone varchar(50)
)
GO

-- predefined analysis schemes
CREATE TABLE analyzeproject (
    sysid integer PRIMARY KEY AUTOINCREMENT,
    analyzename varchar(100),
    tablename varchar(50) COLLATE NOCASE,
    columnname varchar(500),
    displayname varchar(1000),
    analyzefield varchar(1000),
    condition varchar(2000)
)
GO

-- saved query schemes; usercode '0.001' marks a public scheme
CREATE TABLE querydescription (
    id integer PRIMARY KEY AUTOINCREMENT,
    name varchar(100),
    condition varchar(2000),
    remark varchar(5000),
    usercode varchar(50)
)
GO
CREATE INDEX ix_querydescription_user ON querydescription (usercode)
GO

-- system log
CREATE TABLE syslog (
    id integer PRIMARY KEY AUTOINCREMENT,
    fareaname varchar(50),
    floginname varchar(50),
    ftime datetime,
    foperation varchar(1000),
    fip varchar(50),
    fopmode varchar(20)
)
GO
CREATE INDEX ix_syslog_ftime ON syslog (ftime)
GO
CREATE INDEX ix_syslog_fareaname ON syslog (fareaname)
GO

-- order headers; fstatus -1 cancelled, 0 pending, 1 completed, 2 returned, 3 exchanged
CREATE TABLE bill (
    fid integer PRIMARY KEY AUTOINCREMENT,
    fcm_areaname varchar(50) NOT NULL,
    fcm_id varchar(20) NOT NULL,
    billid integer NOT NULL,
    fdate datetime,
    senddate date,
    faddress varchar(200),
    fpost varchar(20),
    ftel varchar(50),
    fname varchar(50),
    fmoney numeric(18,2) DEFAULT 0,
    fscore numeric(18,2) DEFAULT 0,
    femp varchar(50),
    fpaytype varchar(20),
    fstatus integer DEFAULT 0,
    fmemo varchar(500),
    fsendemp varchar(50),
    CONSTRAINT uq_bill_billid UNIQUE (billid),
    CONSTRAINT fk_bill_cm FOREIGN KEY (fcm_areaname, fcm_id) REFERENCES cm (cm_areaname, cm_id) ON DELETE CASCADE ON UPDATE CASCADE
)
GO
CREATE INDEX ix_bill_cm ON bill (fcm_areaname, fcm_id)
GO
CREATE INDEX ix_bill_fdate ON bill (fdate)
GO

-- current stock per product (fk_productcode holds the product name)
CREATE TABLE stock (
    id integer PRIMARY KEY AUTOINCREMENT,
    fk_storecode varchar(20),
    fk_productcode varchar(100),
    nowstock numeric(18,2) DEFAULT 0,
    stockmemo varchar(200),
    lastupdate datetime,
    lowerstock numeric(18,2) DEFAULT 0
)
GO
CREATE INDEX ix_stock_product ON stock (fk_productcode)
GO

-- stock-taking
CREATE TABLE storecheck (
    id integer PRIMARY KEY AUTOINCREMENT,
    fk_productcode varchar(100),
    fk_storecode varchar(20),
    operator varchar(50),
    checkdate datetime,
    oldqty numeric(18,2) DEFAULT 0,
    newqty numeric(18,2) DEFAULT 0,
    checkmemo varchar(200)
)
GO
CREATE INDEX ix_storecheck_product ON storecheck (fk_productcode, checkdate)
GO

-- goods in (orderno is an order number like gm.fbillid)
CREATE TABLE storein (
    id integer PRIMARY KEY AUTOINCREMENT,
    fk_productcode varchar(100),
    fk_storecode varchar(20),
    operator varchar(50),
    indate datetime,
    inqty numeric(18,2) DEFAULT 0,
    orderno integer
)
GO
CREATE INDEX ix_storein_product ON storein (fk_productcode, indate)
GO

-- goods out
CREATE TABLE storeout (
    id integer PRIMARY KEY AUTOINCREMENT,
    fk_productcode varchar(100),
    fk_storecode varchar(20),
    operator varchar(50),
    outdate datetime,
    outqty numeric(18,2) DEFAULT 0,
    fk_orderno integer
)
GO
CREATE INDEX ix_storeout_product ON storeout (fk_productcode, outdate)
GO

-- monthly member points of the point schemes, refilled for one year at a time
CREATE TABLE memberscoreresult (
    id integer PRIMARY KEY AUTOINCREMENT,
    cm_cardno varchar(50),
    cm_name varchar(50),
    fyear integer,
    fmonth integer,
    fgetmoney numeric(18,2),
    fmoney4thweek numeric(18,2),
    fscore numeric(18,2),
    fscorea numeric(18,2),
    fprizea numeric(18,2),
    fscoreb numeric(18,2),
    fprizeb numeric(18,2),
    fcardnob varchar(50),
    fscorec numeric(18,2),
    fprizec numeric(18,2),
    fcardnoc varchar(50),
    fprize numeric(18,2),
    cm_hasintroman smallint DEFAULT 0
)
GO
CREATE INDEX ix_memberscoreresult_card ON memberscoreresult (cm_cardno)
GO

-- introducer chains of the network point scheme
CREATE TABLE tempnet (
    id integer PRIMARY KEY AUTOINCREMENT,
    cm_cardno varchar(50),
    cm_introcard varchar(50),
    cm_introcard1 varchar(50),
    cm_introcard2 varchar(50),
    cm_introcard3 varchar(50)
)
GO
