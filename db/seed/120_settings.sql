-- The top region, which stands for the whole company.
INSERT INTO dept_info (id, dept_code, dept_fatherid, dept_name, dept_memo) VALUES
  (1, '0.001', '0', '星岚总部', '公司全部地区')
GO
-- The one row of shared settings: duplicate checks on save, sales page shown,
-- member level by purchase total.
INSERT INTO t_parameter (id, checkrepeated, hidegm, calcbyscore, quickquery, memberscoreset, analyzecmtype, analyzegmtype, analyzefollowtype) VALUES
  (1, 't_familymember=0,cm_name=1,cm_cardno=1,cm_tel=1,cm_address=0,cm_identity=1', 0, 0, '', '', '', '', '')
GO
-- Member levels: purchase total in [fmin, fmax) or lifetime points in [minscore, maxscore);
-- fcolor numbers the colour of the level in the customer list.
INSERT INTO member (id, fname, fmin, fmax, minscore, maxscore, discount, fcolor, fdeptcode, fmemo) VALUES
  (1, '普通会员', 0, 1000, 0, 1000, 1, 2, '0.001', '新会员的起始等级'),
  (2, '银卡会员', 1000, 5000, 1000, 5000, 0.95, 3, '0.001', '累计消费满1000元，享九五折'),
  (3, '金卡会员', 5000, 20000, 5000, 20000, 0.9, 4, '0.001', '累计消费满5000元，享九折'),
  (4, '钻石会员', 20000, 99999999, 20000, 99999999, 0.85, 12, '0.001', '累计消费满20000元，享八五折')
GO
-- Product categories.
INSERT INTO item_kind (kind_id, kind_name) VALUES
  (1, '保健食品'),
  (2, '健康器械'),
  (3, '健康服务'),
  (4, '培训课程'),
  (5, '礼品')
GO
-- Products, services, courses and gifts: price, points of a sale, points to redeem a gift
-- (item_changescore) and days of service per unit (item_usetimes).
INSERT INTO itemset (item_id, item_name, item_type, kind_id, item_price, item_score, item_changescore, item_usetimes, item_unit, item_spec, item_memo) VALUES
  (1, '深海鱼油软胶囊', '产品', 1, 198, 20, 0, 0, '瓶', '1000mg×100粒', '调节血脂'),
  (2, '蛋白质粉', '产品', 1, 268, 27, 0, 0, '罐', '400g', '增强免疫力'),
  (3, '维生素C咀嚼片', '产品', 1, 88, 9, 0, 0, '瓶', '60片', NULL),
  (4, '钙镁锌片', '产品', 1, 128, 13, 0, 0, '瓶', '120片', '中老年适用'),
  (5, '电子血压计', '产品', 2, 399, 40, 3000, 0, '台', '上臂式', NULL),
  (6, '足浴按摩器', '产品', 2, 580, 58, 5000, 0, '台', '恒温加热', NULL),
  (7, '中医理疗月卡', '产品', 3, 680, 68, 0, 30, '张', '30天不限次', '自购买日起30天内有效'),
  (8, '健康体检套餐', '产品', 3, 360, 36, 0, 0, '次', '基础型', NULL),
  (9, '营养师咨询季卡', '产品', 3, 900, 90, 0, 90, '张', '90天', '每月咨询两次'),
  (10, '养生保健课程', '产品', 4, 1200, 120, 0, 0, '期', '12课时', NULL),
  (11, '瑜伽年卡', '产品', 4, 2400, 240, 0, 365, '张', '365天', NULL),
  (12, '保温杯', '赠品', 5, 0, 0, 300, 0, '个', '500ml', '积分兑换'),
  (13, '养生茶礼盒', '都是', 5, 128, 13, 800, 0, '盒', '12袋装', '可销售，也可作赠品'),
  (14, '环保购物袋', '赠品', 5, 0, 0, 50, 0, '个', NULL, NULL)
GO
-- Ways of granting points in a point record.
INSERT INTO scorestyle (id, stylename, stylescore) VALUES
  (1, '开卡赠送', 100),
  (2, '生日赠送', 200),
  (3, '推荐新会员', 300),
  (4, '参加活动', 50),
  (5, '填写问卷', 20)
GO
-- Prizes and the points they cost.
INSERT INTO awardset (id, awardname, awardscore) VALUES
  (1, '环保购物袋', 50),
  (2, '保温杯', 300),
  (3, '养生茶礼盒', 800),
  (4, '免费体检一次', 1500),
  (5, '电子血压计', 3000),
  (6, '足浴按摩器', 5000)
GO
-- Stock locations.
INSERT INTO store (id, storecode, storename, storememo) VALUES
  (1, '001', '总部仓库', '星岚总部')
GO
-- Course subjects: code (two pinyin initials, year, number) and name.
INSERT INTO subject (id, fitemcode, fitemname, fteacher, fstartdate, fmemo) VALUES
  (1, 'YS2601', '养生保健讲座', '王春华', '2026-03-01', '每周六上午'),
  (2, 'YJ2601', '瑜伽基础班', '李静', '2026-03-05', '每周二、四晚上'),
  (3, 'ZY2601', '中医养生入门', '陈建国', '2026-04-01', '共12课时'),
  (4, 'YY2601', '营养膳食搭配', '刘敏', '2026-04-10', '共8课时')
GO
-- Postal zones named by the post code rules.
INSERT INTO zone (id, zone) VALUES
  (1, '城东区'),
  (2, '城西区'),
  (3, '城南区'),
  (4, '城北区')
GO
-- Post codes by street: rules "parity:from-to=post@zone" joined by "|" (单 odd, 双 even
-- house numbers, empty both).
INSERT INTO ward (id, address, post) VALUES
  (1, '中山路', '单:1-199=200001@1|双:2-200=200002@1'),
  (2, '人民路', ':1-500=200011@2'),
  (3, '解放大道', '单:1-299=430010@3|双:2-300=430011@3'),
  (4, '建设路', ':1-9999=450000@4'),
  (5, '滨江路', ':1-9999=310002@1')
GO
