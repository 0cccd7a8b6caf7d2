/*
 * Holds the fixed vocabularies the demo generator draws on: sales areas with their cities and
 * districts, weighted surnames, name characters, address parts, employers, list values, products,
 * follow-up kinds, sale places and mobile prefixes. Each accessor builds its list once, as a
 * function-local static on the first call, and returns a reference to it, so every caller shares
 * one copy for the life of the program. Most lists are cut from a single space-separated UTF-8
 * literal by words. Weighted items carry their weight beside the text. Repeated entries are kept,
 * so an item written twice is in the list twice.
 */
#include "DemoData.h"

namespace DemoData {

namespace {

// Splits on ASCII spaces and drops empty parts, so a doubled or trailing space yields no empty
// entry.
QStringList words(const char* text)
{
    return QString::fromUtf8(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Fills TDistrict by braces in its member order. The name is decoded as UTF-8, while division and
// post are taken as Latin-1, which is only right for plain ASCII digit strings like those passed
// below.
TDistrict district(const char* name, const char* division, const char* post, int weight)
{
    return {QString::fromUtf8(name), QString::fromLatin1(division), QString::fromLatin1(post), weight};
}

}  // namespace

// The lambda runs once. The order of areas, cities and districts written here is the order callers
// see.
const QList<TProvince>& Provinces()
{
    // Sales areas, their cities and districts: no level repeats the name of the one above.
    static const QList<TProvince> provinces = [] {
        QList<TProvince> p;
        // Each area holds cities, and each city holds a code string and its districts with their
        // weights. 北京市 here has five districts weighted 3, 3, 5, 3 and 5, which is 19 in all.
        p.append({QString::fromUtf8("华北区"),
                  {{QString::fromUtf8("北京市"), QStringLiteral("010"),
                    {district("东城区", "110101", "100010", 3), district("西城区", "110102", "100032", 3),
                     district("朝阳区", "110105", "100020", 5), district("丰台区", "110106", "100071", 3),
                     district("海淀区", "110108", "100080", 5)}},
                   {QString::fromUtf8("济南市"), QStringLiteral("0531"),
                    {district("历下区", "370102", "250011", 2), district("市中区", "370103", "250001", 2)}},
                   {QString::fromUtf8("青岛市"), QStringLiteral("0532"),
                    {district("市南区", "370202", "266001", 2), district("市北区", "370203", "266011", 2),
                     district("崂山区", "370212", "266100", 1)}}}});
        // The area with the most cities, five. Its district 浦东新区 has weight 6, the highest in the
        // whole table.
        p.append({QString::fromUtf8("华东区"),
                  {{QString::fromUtf8("上海市"), QStringLiteral("021"),
                    {district("黄浦区", "310101", "200001", 3), district("徐汇区", "310104", "200030", 4),
                     district("长宁区", "310105", "200050", 3), district("静安区", "310106", "200040", 3),
                     district("浦东新区", "310115", "200120", 6)}},
                   {QString::fromUtf8("杭州市"), QStringLiteral("0571"),
                    {district("上城区", "330102", "310002", 2), district("拱墅区", "330105", "310011", 2),
                     district("西湖区", "330106", "310013", 3), district("滨江区", "330108", "310051", 2)}},
                   {QString::fromUtf8("宁波市"), QStringLiteral("0574"),
                    {district("海曙区", "330203", "315000", 2), district("江北区", "330205", "315020", 1),
                     district("鄞州区", "330212", "315100", 2)}},
                   {QString::fromUtf8("南京市"), QStringLiteral("025"),
                    {district("玄武区", "320102", "210018", 2), district("秦淮区", "320104", "210001", 2),
                     district("鼓楼区", "320106", "210009", 2)}},
                   {QString::fromUtf8("苏州市"), QStringLiteral("0512"),
                    {district("虎丘区", "320505", "215011", 1), district("吴中区", "320506", "215128", 2),
                     district("姑苏区", "320508", "215008", 2)}}}});
        p.append({QString::fromUtf8("华南区"),
                  {{QString::fromUtf8("广州市"), QStringLiteral("020"),
                    {district("越秀区", "440104", "510030", 3), district("海珠区", "440105", "510220", 3),
                     district("天河区", "440106", "510630", 4), district("白云区", "440111", "510440", 3)}},
                   {QString::fromUtf8("深圳市"), QStringLiteral("0755"),
                    {district("罗湖区", "440303", "518001", 2), district("福田区", "440304", "518033", 3),
                     district("南山区", "440305", "518052", 3), district("宝安区", "440306", "518101", 4)}}}});
        // This area and the next each hold a single city.
        p.append({QString::fromUtf8("华中区"),
                  {{QString::fromUtf8("武汉市"), QStringLiteral("027"),
                    {district("江岸区", "420102", "430010", 2), district("江汉区", "420103", "430021", 2),
                     district("武昌区", "420106", "430061", 3), district("洪山区", "420111", "430070", 3)}}}});
        p.append({QString::fromUtf8("西南区"),
                  {{QString::fromUtf8("成都市"), QStringLiteral("028"),
                    {district("锦江区", "510104", "610021", 2), district("青羊区", "510105", "610031", 2),
                     district("金牛区", "510106", "610036", 2), district("武侯区", "510107", "610041", 3)}}}});
        return p;
    }();
    return provinces;
}

// Parsed from "name:weight" pairs. A name may be two characters long, as with the compound
// surnames at the end.
const QList<TWeighted>& Surnames()
{
    // Weights roughly follow the share of each surname in the population (per mille).
    static const QList<TWeighted> list = [] {
        const char* text =
            "王:72 李:71 张:68 刘:54 陈:45 杨:32 黄:22 赵:21 吴:20 周:19 徐:13 孙:12 马:12 朱:11 胡:10 郭:10 "
            "何:9 高:9 林:9 罗:8 郑:8 梁:8 谢:6 宋:6 唐:6 许:5 韩:5 冯:5 邓:5 曹:5 彭:5 曾:5 肖:5 田:4 "
            "董:4 袁:4 潘:4 于:4 蒋:4 蔡:4 余:4 杜:4 叶:4 程:4 苏:3 魏:3 吕:3 丁:3 任:3 沈:3 姚:3 卢:3 "
            "姜:3 崔:3 钟:3 谭:3 陆:3 汪:3 范:3 金:3 石:3 廖:3 贾:3 夏:2 韦:2 付:2 方:2 白:2 邹:2 孟:2 "
            "熊:2 秦:2 邱:2 江:2 尹:2 薛:2 闫:2 段:2 雷:2 侯:2 龙:2 史:2 陶:2 黎:2 贺:2 顾:2 毛:2 郝:2 "
            "龚:2 邵:2 万:2 钱:2 严:2 覃:1 武:2 戴:2 莫:1 孔:1 向:1 汤:1 欧阳:1 司马:1 诸葛:1 上官:1";
        QList<TWeighted> out;
        for (const QString& w : words(text)) {
            // The entry is cut at the first colon. For "欧阳:1" the colon is at 2, so the name is
            // left(2) and the weight is mid(3), which is 1. An entry without a colon would keep
            // its whole text as the name (left(-1)) and get weight 0, since toInt fails.
            const int colon = w.indexOf(QLatin1Char(':'));
            out.append({w.left(colon), w.mid(colon + 1).toInt()});
        }
        return out;
    }();
    return list;
}

// One character per entry. 华, 云 and 春 also appear in FemaleNameChars.
const QStringList& MaleNameChars()
{
    static const QStringList list = words(
        "伟 强 磊 军 勇 杰 涛 斌 超 明 刚 平 辉 鹏 华 飞 鑫 波 宇 浩 凯 健 俊 帆 帅 旭 宁 龙 林 建 国 峰 文 志 成 "
        "海 东 亮 振 义 兵 春 荣 新 生 德 庆 福 祥 永 金 宏 晨 博 子 轩 泽 然 睿 天 一 航 洋 毅 兴 云 松 立 忠 良 "
        "光 昌 胜 学 卫 民 仁");
    return list;
}

const QStringList& FemaleNameChars()
{
    static const QStringList list = words(
        "芳 娜 敏 静 丽 艳 娟 霞 秀 英 玲 燕 萍 红 梅 琳 雪 倩 婷 慧 颖 洁 晶 琴 兰 凤 云 佳 丹 月 莉 欣 怡 悦 "
        "淑 珍 桂 华 美 玉 翠 春 秋 菊 萱 涵 雨 梓 诗 思 嘉 琪 蕾 瑶 薇 露 晓 小 素 爱 彩 香 莹 璐");
    return list;
}

// The literal ends with a space, which words drops.
const QStringList& Streets()
{
    static const QStringList list = words(
        "人民路 解放路 中山路 建设路 和平路 新华路 文化路 胜利路 朝阳路 青年路 长江路 黄河路 东风路 光明路 "
        "幸福路 团结路 振兴路 学府路 滨江路 公园路 北京路 南京路 延安路 复兴路 友谊路 健康路 花园路 迎宾路 "
        "工业路 体育路 广场路 府前街 西大街 东大街 南门街 北环路 ");
    return list;
}

const QStringList& Estates()
{
    static const QStringList list = words(
        "阳光花园 翠湖苑 金色家园 锦绣华庭 碧水湾 华府名苑 幸福小区 和谐家园 明珠苑 绿景新城 "
        "海棠湾 紫荆花园 枫林苑 怡景园 书香门第 丽水嘉园 名仕公馆 春晓苑 康乐新村 教师新村 "
        "电力小区 铁路新村 银河湾 桂花园 滨江花园 世纪新城");
    return list;
}

const QStringList& CompanyNames()
{
    static const QStringList list = words(
        "宏达 华信 恒通 新世纪 东方 长城 金桥 远航 天宇 瑞丰 鼎盛 嘉禾 永安 汇丰 中诚 盛世 利民 兴业 广源 博远");
    return list;
}

const QStringList& CompanyKinds()
{
    static const QStringList list = words(
        "科技有限公司 贸易有限公司 建筑工程有限公司 机械制造厂 食品有限公司 物流有限公司 房地产开发有限公司 "
        "服装厂 电子有限公司 医药连锁有限公司 广告有限公司 餐饮管理有限公司");
    return list;
}

const QStringList& Institutions()
{
    static const QStringList list = words(
        "第一人民医院 中医院 实验小学 第三中学 税务局 邮政局 供电公司 自来水公司 人民银行 工商银行 "
        "街道办事处 公安分局 图书馆 电视台 师范学院 人民法院 疾病预防控制中心 文化馆");
    return list;
}

// 企业职员 is written three times among ten entries, and words keeps each copy.
const QStringList& Duties()
{
    // The items of the list "职业" but the retired ("离退休"), who are drawn by age.
    static const QStringList list = words("企业职员 企业职员 企业职员 企业管理者 公务员 教师 医务人员 个体经营 自由职业 其他");
    return list;
}

const QStringList& Degrees()
{
    static const QStringList list = words("小学 初中 高中 中专 大专 本科 硕士 博士");
    return list;
}

// 养生保健 is written twice among ten entries.
const QStringList& Interests()
{
    static const QStringList list = words("运动健身 旅游 阅读 音乐 书画 养生保健 养生保健 烹饪 摄影 其他");
    return list;
}

const QStringList& Sources()
{
    static const QStringList list = words("朋友介绍 门店接待 电话营销 网络推广 展会活动 老客户转介绍 其他");
    return list;
}

const QStringList& Channels()
{
    static const QStringList list = words("电视 报纸杂志 网络 宣传单 朋友介绍 健康讲座 其他");
    return list;
}

const QStringList& CustomerTypes()
{
    static const QStringList list = words("普通客户 意向客户 重点客户 VIP客户 流失客户");
    return list;
}

// Entries are cut only at ASCII spaces, so the full-width comma inside 行动不便，需电话预约 keeps it as one
// memo.
const QStringList& CustomerMemos()
{
    static const QStringList list = words(
        "喜欢上午来店 对价格比较敏感 需要送货上门 子女在外地工作 行动不便，需电话预约 对保健知识很感兴趣 "
        "老顾客介绍 曾参加健康讲座 血压偏高，注意饮食 喜欢参加集体活动");
    return list;
}

// P takes the fields in the order name, kind, type, unit, norm, price, score, change, useTimes.
// That order must match TProduct's member order, because the struct is filled by braces.
const QList<TProduct>& Products()
{
    static const QList<TProduct> list = [] {
        auto P = [](const char* name, const char* kind, const char* type, const char* unit, const char* norm,
                    double price, double score, double change, int useTimes) {
            return TProduct{QString::fromUtf8(name), QString::fromUtf8(kind), QString::fromUtf8(type),
                            QString::fromUtf8(unit), QString::fromUtf8(norm), price, score, change, useTimes};
        };
        // Only the three 赠品 rows have price 0. useTimes is non-zero for four items: two under 健康服务
        // and two under 培训课程.
        return QList<TProduct>{
            P("蜂胶软胶囊", "保健食品", "产品", "瓶", "60粒", 198, 20, 400, 0),
            P("深海鱼油软胶囊", "保健食品", "产品", "瓶", "100粒", 168, 17, 340, 0),
            P("辅酶Q10胶囊", "保健食品", "产品", "瓶", "60粒", 298, 30, 600, 0),
            P("灵芝孢子粉", "保健食品", "产品", "盒", "30袋", 580, 58, 1160, 0),
            P("螺旋藻片", "保健食品", "产品", "瓶", "200片", 128, 13, 260, 0),
            P("钙镁片", "保健食品", "产品", "瓶", "120片", 88, 9, 180, 0),
            P("维生素C咀嚼片", "保健食品", "产品", "瓶", "100片", 58, 6, 120, 0),
            P("蛋白质粉", "保健食品", "产品", "罐", "400克", 238, 24, 480, 0),
            P("氨糖软骨素片", "保健食品", "产品", "瓶", "90片", 268, 27, 540, 0),
            P("叶酸片", "保健食品", "产品", "瓶", "60片", 36, 4, 80, 0),
            P("中医推拿", "健康服务", "产品", "次", "60分钟", 120, 12, 0, 0),
            P("足疗保健", "健康服务", "产品", "次", "60分钟", 68, 7, 0, 0),
            P("艾灸理疗", "健康服务", "产品", "次", "45分钟", 98, 10, 0, 0),
            P("理疗月卡", "健康服务", "产品", "张", "30天", 980, 98, 0, 30),
            P("年度健康管理服务", "健康服务", "产品", "年", "365天", 2680, 268, 0, 365),
            P("养生讲座门票", "培训课程", "产品", "张", "1场", 30, 3, 0, 0),
            P("太极拳培训班", "培训课程", "产品", "期", "12课时", 360, 36, 0, 90),
            P("营养膳食课程", "培训课程", "产品", "期", "8课时", 480, 48, 0, 60),
            P("养生茶礼盒", "礼品", "都是", "盒", "250克", 158, 16, 300, 0),
            P("保温杯", "礼品", "赠品", "个", "500毫升", 0, 0, 50, 0),
            P("按摩靠垫", "礼品", "赠品", "个", "标准", 0, 0, 200, 0),
            P("环保购物袋", "礼品", "赠品", "个", "标准", 0, 0, 20, 0),
        };
    }();
    return list;
}

const QStringList& FollowWays()
{
    // 电话 is written twice among seven ways.
    static const QStringList list = words("电话 电话 短信 上门拜访 到店 微信 电子邮件");
    return list;
}

const QList<TFollowKind>& FollowKinds()
{
    static const QList<TFollowKind> list = [] {
        // K copies each note whole but splits the intentions on spaces. A note may therefore
        // contain punctuation, while each intention must be a single word.
        auto K = [](const char* kind, int weight, std::initializer_list<const char*> notes, const char* intentions) {
            TFollowKind k;
            k.Name = QString::fromUtf8(kind);
            k.Weight = weight;
            for (const char* n : notes)
                k.Notes << QString::fromUtf8(n);
            k.Intentions = words(intentions);
            return k;
        };
        // The kind weights are 35, 20, 15, 15, 12 and 3, which add up to 100.
        return QList<TFollowKind>{
            K("回访", 35, {"电话回访，顾客反映服用后睡眠有所改善。", "回访家属健康情况，一切良好。",
                      "顾客对服务满意，建议增加周末讲座。", "顾客近期外出旅游，约下月再联系。",
                      "顾客推荐了一位朋友，已登记联系方式。"},
              "考虑中 暂无意向 已成交"),
            K("活动邀请", 20, {"邀请参加本月健康讲座，顾客表示会准时到场。", "邀请参加周末义诊活动，顾客说要看时间安排。",
                          "通知会员日优惠活动，顾客有兴趣。"},
              "有购买意向 考虑中"),
            K("生日祝福", 15, {"生日祝福，顾客很高兴，询问近期优惠活动。", "寄送生日贺卡和小礼品，顾客表示感谢。"},
              "有购买意向 考虑中 暂无意向"),
            K("售后服务", 15, {"上门送货并测量血压，结果正常。", "提醒顾客理疗月卡即将到期。",
                          "顾客咨询产品服用方法，已详细说明。"},
              "已成交"),
            K("健康咨询", 12, {"介绍新到的营养品，顾客表示考虑后再决定。", "顾客咨询降血压饮食，已推荐营养膳食课程。",
                          "顾客关节不适，建议到店做理疗评估。"},
              "有购买意向 考虑中"),
            K("投诉处理", 3, {"顾客反映上次送货延迟，已致歉并登记。", "顾客对产品包装有意见，已反馈给仓库。"},
              "暂无意向"),
        };
    }();
    return list;
}

const QList<TWeighted>& Places()
{
    // The five place weights, 70, 10, 8, 5 and 7, also add up to 100.
    static const QList<TWeighted> list = {{QString::fromUtf8("门店"), 70},     {QString::fromUtf8("电话中心"), 10},
                                          {QString::fromUtf8("网上商城"), 8},  {QString::fromUtf8("展会活动"), 5},
                                          {QString::fromUtf8("上门服务"), 7}};
    return list;
}

const QStringList& MobilePrefixes()
{
    // Every entry is three digits long.
    static const QStringList list = words(
        "130 131 132 133 134 135 136 137 138 139 150 151 152 153 155 156 157 158 159 "
        "180 181 182 183 185 186 187 188 189");
    return list;
}

}  // namespace DemoData
