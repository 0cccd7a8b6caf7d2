#include "QData.h"

#include "IniFile.h"
#include "Log.h"
#include "Paths.h"
#include "SchemaInstaller.h"
#include "SqlText.h"
#include "ToolLib.h"

#include <QAtomicInt>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

using SqlText::Quoted;

namespace {

TQData* gInstance = nullptr;
QAtomicInt gConnectionCounter;

// The names of the system lists -1 … -10 as list -8 shows them.
const char16_t* const kSystemListNames[] = {u"地区列表",   u"专员编号", u"产品列表", u"员工列表",   u"权限组",
                                            u"产品类别",   u"表名称",   u"下拉列表标题", u"颜色列表", u"积分形式列表"};

struct TColour {
    const char16_t* Name;
    const char* Rgb;
};
const TColour kColours[] = {{u"浅蓝", "00FFFF"}, {u"黑色", "000000"}, {u"蓝色", "0000FF"}, {u"紫红", "FF00FF"},
                            {u"深灰", "808080"}, {u"绿色", "008000"}, {u"浅绿", "00FF00"}, {u"深红", "800000"},
                            {u"藏青", "000080"}, {u"橄榄", "808000"}, {u"紫色", "800080"}, {u"红色", "FF0000"},
                            {u"银灰", "C0C0C0"}, {u"青色", "008080"}, {u"白色", "FFFFFF"}, {u"黄色", "FFFF00"}};

QString joinLines(const QStringList& lines)
{
    return lines.join(QStringLiteral("\r\n"));
}

QStringList splitLines(const QString& text)
{
    if (text.isEmpty())
        return {};
    return text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
}

bool isUniqueViolation(const QSqlError& e)
{
    const QString code = e.nativeErrorCode();
    return code == QLatin1String("23505") || code == QLatin1String("2067") || code == QLatin1String("1555")
        || code == QLatin1String("19") || e.databaseText().contains(QLatin1String("UNIQUE constraint"), Qt::CaseInsensitive);
}

}  // namespace

QString OpModeName(TOpMode mode)
{
    switch (mode) {
    case TOpMode::opLogin: return QStringLiteral("opLogin");
    case TOpMode::opDelete: return QStringLiteral("opDelete");
    case TOpMode::opPrint: return QStringLiteral("opPrint");
    case TOpMode::opExport: return QStringLiteral("opExport");
    case TOpMode::opClearRecycle: return QStringLiteral("opClearRecycle");
    case TOpMode::opChange: return QStringLiteral("opChange");
    case TOpMode::opUnChange: return QStringLiteral("opUnChange");
    case TOpMode::opUpdate: return QStringLiteral("opUpdate");
    }
    return QString();
}

TQData::TQData(QObject* parent)
    : QObject(parent)
{
}

TQData::~TQData()
{
    Disconnect();
    if (gInstance == this)
        gInstance = nullptr;
}

TQData* TQData::Instance()
{
    return gInstance;
}

void TQData::SetInstance(TQData* data)
{
    gInstance = data;
}

// ---------------------------------------------------------------------------
// connection

bool TQData::Connect(const TConnectionParams& params)
{
    Disconnect();
    FParams = params;
    FConnectionName = QStringLiteral("adocMain_%1").arg(gConnectionCounter.fetchAndAddOrdered(1));
    QString error;
    FDb = OpenConnection(params, FConnectionName, &error);
    if (!FDb.isOpen()) {
        FLastError = error;
        WriteLog(QStringLiteral("TQData.Connect: ") + error);
        FDb = QSqlDatabase();
        return false;
    }
    if (TSchemaInstaller::InstalledVersion(FDb) < 0) {
        FLastError = QStringLiteral("这不是星岚数据库，未作任何修改：%1").arg(params.Describe());
        WriteLog(QStringLiteral("TQData.Connect: ") + FLastError);
        FDb.close();
        FDb = QSqlDatabase();
        QSqlDatabase::removeDatabase(FConnectionName);
        FConnectionName.clear();
        return false;
    }
    FDialect.reset(TDBClass::Create(params));
    FQueryTemp = new TDataSet(FDb, this);
    FQueryTemp->setObjectName(QStringLiteral("Query_Temp"));
    ReloadSchema();
    FLastError.clear();
    return true;
}

void TQData::Disconnect()
{
    if (FQueryTemp) {
        delete FQueryTemp;
        FQueryTemp = nullptr;
    }
    FDialect.reset();
    FListItems.clear();
    FListValues.clear();
    FSchema.Clear();
    if (!FConnectionName.isEmpty()) {
        FDb.close();
        FDb = QSqlDatabase();
        QSqlDatabase::removeDatabase(FConnectionName);
        FConnectionName.clear();
    }
}

bool TQData::Connected() const
{
    return FDb.isValid() && FDb.isOpen();
}

// ---------------------------------------------------------------------------
// SQL execution

bool TQData::Open(const QString& sql, TDataSet* dataset)
{
    TDataSet* ds = dataset ? dataset : FQueryTemp;
    if (!ds) {
        WriteLog(QStringLiteral("TQData.Open: 没有连接数据库\r\n") + sql);
        return false;
    }
    ds->Close();
    ds->SetSQL(sql);
    if (!ds->Open()) {
        WriteLog(QStringLiteral("TQData.Open: ") + ds->LastError() + QStringLiteral("\r\n") + sql);
        return false;
    }
    return true;
}

bool TQData::Exec(const QString& sql)
{
    if (!FQueryTemp) {
        WriteLog(QStringLiteral("TQData.Exec: 没有连接数据库\r\n") + sql);
        return false;
    }
    FQueryTemp->Close();
    FQueryTemp->SetSQL(sql);
    if (!FQueryTemp->ExecSQL()) {
        WriteLog(QStringLiteral("TQData.Exec: ") + FQueryTemp->LastError() + QStringLiteral("\r\n") + sql);
        return false;
    }
    return true;
}

QVariant TQData::OpenScalar(const QString& sql)
{
    if (!Open(sql) || FQueryTemp->IsEmpty() || FQueryTemp->FieldCount() == 0)
        return QVariant();
    return FQueryTemp->Value(0, 0);
}

QString TQData::EmpInfoSql(const QString& columns, const QString& condition) const
{
    // A date column holds no text on the server: compared as text, it is empty when never set.
    const QString dimission = QStringLiteral("emp_dimission_date");
    QString sql = QStringLiteral("select ") + columns
        + QStringLiteral(" from emp_info where (emp_dimission_date is null or ")
        + (FDialect ? FDialect->CastToText(dimission) : dimission) + QStringLiteral("='')");
    if (!condition.isEmpty())
        sql += QStringLiteral(" and ") + condition;
    return sql;
}

QStringList TQData::GetDistinctList(const QString& table, const QString& column, const QString& where)
{
    QString sql = QStringLiteral("Select Distinct(") + column + QStringLiteral(") From ") + table;
    if (!where.isEmpty())
        sql += QStringLiteral(" Where ") + where;
    QStringList out;
    if (!Open(sql))
        return out;
    for (int r = 0; r < FQueryTemp->RecordCount(); ++r)
        out << FQueryTemp->Value(r, 0).toString();
    return out;
}

QDateTime TQData::ServerNow()
{
    if (!FDialect)
        return QDateTime::currentDateTime();
    const QVariant v = OpenScalar(QStringLiteral("select ") + FDialect->NowExpr());
    QDateTime t;
    if (v.metaType().id() == QMetaType::QDateTime)
        t = v.toDateTime();
    else
        t = QDateTime::fromString(v.toString().left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return t.isValid() ? t : QDateTime::currentDateTime();
}

// ---------------------------------------------------------------------------
// schema questions

void TQData::ReloadSchema()
{
    FSchema.Read(Connected() ? FDb : QSqlDatabase(), FDialect.get());
    FFollowHasScore = ColumnExists(QStringLiteral("follow"), QStringLiteral("fscore"));
    FHasAwareInfo = TableExists(QStringLiteral("AwareInfo"));
    FHasScoreInfo = TableExists(QStringLiteral("ScoreInfo"));
}

void TQData::SetScoreTableFlags(bool followHasScore, bool hasAwareInfo, bool hasScoreInfo)
{
    FFollowHasScore = followHasScore;
    FHasAwareInfo = hasAwareInfo;
    FHasScoreInfo = hasScoreInfo;
}

bool TQData::TableExists(const QString& table) const
{
    return FSchema.TableExists(table);
}

int TQData::GetColumnLength(const QString& table, const QString& column) const
{
    return FSchema.GetColumnLength(table, column);
}

bool TQData::ColumnExists(const QString& table, const QString& column) const
{
    return FSchema.ColumnExists(table, column);
}

QStringList TQData::TableColumns(const QString& table) const
{
    return FSchema.TableColumns(table);
}

QStringList TQData::TableNames() const
{
    return FSchema.TableNames();
}

bool TQData::HasForeignKey(const QString& referencingTable, const QString& referencedTable) const
{
    return FSchema.HasForeignKey(referencingTable, referencedTable);
}

QString TQData::CutToColumnLength(const QString& text, const QString& table, const QString& column, int length) const
{
    return FSchema.CutToColumnLength(text, table, column, length);
}

// ---------------------------------------------------------------------------
// system log and history

void TQData::AddLog(const QString& operation, TOpMode mode)
{
    if (!FDialect)
        return;
    const QString sql = QStringLiteral("insert into syslog (fareaname, floginname, ftime, foperation, fip, fopmode) values (")
        + Quoted(UserRegion) + QLatin1Char(',') + Quoted(LoginName) + QLatin1Char(',') + FDialect->NowExpr()
        + QLatin1Char(',') + Quoted(CutToColumnLength(operation, QStringLiteral("syslog"), QStringLiteral("foperation")))
        + QLatin1Char(',') + Quoted(ToolLib::LocalIPAddress()) + QLatin1Char(',') + Quoted(OpModeName(mode))
        + QLatin1Char(')');
    QSqlQuery q(FDb);
    if (!q.exec(sql))
        WriteLog(QStringLiteral("TQData.AddLog: ") + q.lastError().text() + QStringLiteral("\r\n") + sql);
}

void TQData::SaveModInf(TDataSet* dataset, const QString& tableName, const QString& tableDisplayName,
                        const QStringList& fieldOrder, const std::function<QString(const QString&)>& captionOf)
{
    if (!dataset || !FDialect)
        return;
    const bool isCm = tableName.compare(QLatin1String("cm"), Qt::CaseInsensitive) == 0;
    QStringList fields;
    for (const QString& cell : fieldOrder) {
        const QString f = cell.trimmed();
        if (!f.isEmpty() && !fields.contains(f, Qt::CaseInsensitive))
            fields << f;
    }
    if (isCm && !fields.contains(QStringLiteral("cm_area"), Qt::CaseInsensitive))
        fields.prepend(QStringLiteral("cm_area"));

    QString text;
    for (const QString& f : fields) {
        if (!dataset->HasField(f))
            continue;
        const QString oldValue = dataset->OldValue(f).toString();
        const QString newValue = dataset->Value(f).toString();
        if (oldValue == newValue || oldValue.isEmpty())
            continue;
        text += QLatin1Char('\r') + (captionOf ? captionOf(f) : f) + QStringLiteral(":  [原] ") + oldValue
            + QStringLiteral("  [现] ") + newValue;
    }
    text.replace(QChar(0), QLatin1Char(' '));
    if (text.isEmpty())
        return;
    text = tableDisplayName + QLatin1Char('\r') + text.mid(1);
    text = CutToColumnLength(text, QStringLiteral("ModInfo"), QStringLiteral("ModFields"));

    const QString idField = isCm ? QStringLiteral("cm_id") : QStringLiteral("fcm_id");
    const QString areaField = isCm ? QStringLiteral("cm_areaname") : QStringLiteral("fcm_areaname");
    const QString sql = QStringLiteral("Insert into ModInfo (fcm_id,fcm_areaname,ModFields,ModTime,Moder) Values(")
        + Quoted(dataset->OldValue(idField).toString()) + QLatin1Char(',')
        + Quoted(dataset->OldValue(areaField).toString()) + QLatin1Char(',') + Quoted(text) + QLatin1Char(',')
        + FDialect->NowExpr() + QLatin1Char(',') + Quoted(LoginName) + QLatin1Char(')');
    QSqlQuery q(FDb);
    if (!q.exec(sql)) {
        WriteLog(QString::number(text.size()) + QLatin1Char(' ') + text);
        WriteLog(QStringLiteral("TQData.SaveModInf: ") + q.lastError().text() + QStringLiteral("***") + sql);
    }
}

// ---------------------------------------------------------------------------
// rights

void TQData::SetRights(const QStringList& codes)
{
    Rights = codes;
}

QString TQData::RightsTableWord(const QString& table)
{
    const int underscore = table.indexOf(QLatin1Char('_'));
    return (underscore >= 0 ? table.mid(underscore + 1) : table).toUpper();
}

namespace {
bool hasExact(const QStringList& rights, const QString& code)
{
    return rights.contains(code);
}
bool hasPrefix(const QStringList& rights, const QString& prefix)
{
    for (const QString& r : rights)
        if (r.startsWith(prefix))
            return true;
    return false;
}
}  // namespace

bool TQData::HasTableRight(const QString& table, int kind) const
{
    switch (kind) {
    case 1: return hasExact(Rights, QStringLiteral("SYS.ADD.") + RightsTableWord(table));
    case 2: return hasExact(Rights, QStringLiteral("SYS.MOD.") + RightsTableWord(table));
    case 3: return hasExact(Rights, QStringLiteral("SYS.DEL.") + RightsTableWord(table));
    case -1: return hasPrefix(Rights, QStringLiteral("SYS."));
    default: return hasExact(Rights, QStringLiteral("SYS.") + RightsTableWord(table));
    }
}

bool TQData::HasQueryRight(const QString& table, int kind) const
{
    switch (kind) {
    case 1: return hasExact(Rights, QStringLiteral("SYS.QUE.") + RightsTableWord(table));
    case 2: return hasExact(Rights, QStringLiteral("SYS.EXCEL.") + RightsTableWord(table));
    case 3: return hasExact(Rights, QStringLiteral("SYS.PRI.") + RightsTableWord(table));
    case -1: return hasPrefix(Rights, QStringLiteral("SYS."));
    default: return hasExact(Rights, QStringLiteral("SYS.") + RightsTableWord(table));
    }
}

bool TQData::HasAnalyzeRight(int kind) const
{
    switch (kind) {
    case 1: return hasExact(Rights, QStringLiteral("SYS.ANALYZE.EXCEL"));
    case 2: return hasExact(Rights, QStringLiteral("SYS.ANALYZE.PRINT"));
    case 3: return hasExact(Rights, QStringLiteral("SYS.ANALYZE.QUE"));
    case -1: return hasPrefix(Rights, QStringLiteral("SYS.ANALYZE."));
    default: return hasExact(Rights, QStringLiteral("SYS.ANALYZE."));
    }
}

bool TQData::HasOtherRight(int kind) const
{
    static const QHash<int, QString> words{{1, QStringLiteral("CHANGE")},    {2, QStringLiteral("REPEAT")},
                                           {3, QStringLiteral("DOWN")},      {4, QStringLiteral("IMPORTANT")},
                                           {5, QStringLiteral("UPDATE")},    {6, QStringLiteral("SETAREA")},
                                           {7, QStringLiteral("ADM")},       {8, QStringLiteral("SEARCHALL")},
                                           {9, QStringLiteral("SMS")},       {20, QStringLiteral("BILL")},
                                           {21, QStringLiteral("STOCK")}};
    if (kind == 0)
        return hasExact(Rights, QStringLiteral("SYS")) || LoginName.toLower() == QLatin1String("manager");
    return hasExact(Rights, QStringLiteral("SYS.OTHER.") + words.value(kind));
}

// ---------------------------------------------------------------------------
// regions

QString TQData::NextRegionCode(const QString& regionCode)
{
    bool ok = false;
    const int last = regionCode.right(3).toInt(&ok);
    if (!ok || regionCode.size() < 3)
        return regionCode + QLatin1Char('/');
    if (last >= 999) {
        // No sibling follows 999. Every code of the subtree is the code followed by
        // "." and digits, and "." sorts just below "/", so code + "/" bounds it.
        return regionCode + QLatin1Char('/');
    }
    return regionCode.left(regionCode.size() - 3) + QStringLiteral("%1").arg(last + 1, 3, 10, QLatin1Char('0'));
}

QString TQData::RegionFilter(const QString& regionCode, bool subtree, const QString& column)
{
    if (!subtree)
        return QLatin1Char(' ') + column + QLatin1Char('=') + Quoted(regionCode);
    if (regionCode == QLatin1String("0.001"))
        return QString();
    return QLatin1Char(' ') + column + QStringLiteral(">=") + Quoted(regionCode) + QStringLiteral(" and ") + column
        + QLatin1Char('<') + Quoted(NextRegionCode(regionCode));
}

QString TQData::RegionDisplayName(const QString& regionCode)
{
    QString name = CodeToText(-1, regionCode);
    if (regionCode.size() > 5) {
        const QString parent = regionCode.left(regionCode.size() - 4);
        const QString parentName = regionCode == UserRegion ? UserRegionParentName : CodeToText(-1, parent);
        name = parentName + QLatin1Char('-') + name;
    }
    name.remove(QLatin1Char(' '));
    name.remove(QChar(0x3000));
    return name.trimmed();
}

QString TQData::NodeRegionCode(int deptInfoId)
{
    if (deptInfoId < 0)
        return UserRegion;
    const QVariant v = OpenScalar(QStringLiteral("select dept_code from dept_info where id=") + QString::number(deptInfoId));
    return v.toString();
}

// ---------------------------------------------------------------------------
// numbered lists

QString TQData::ColourListItems()
{
    QStringList names;
    for (const TColour& c : kColours)
        names << QString::fromUtf16(c.Name);
    return joinLines(names);
}

void TQData::LoadList(int n, bool reload)
{
    if (FListItems.contains(n) && !reload)
        return;
    FListItems.remove(n);
    FListValues.remove(n);
    if (!FDialect)
        return;
    const TDBClass& d = *FDialect;
    QString sql;
    QStringList fixedItems;
    QStringList fixedValues;
    const QString staffColumns = QStringLiteral("ltrim(") + d.ConcatExpr({d.IsNullExpr(QStringLiteral("leadcus_code"), QStringLiteral("'001'")),
                                                                           QStringLiteral("'-'"),
                                                                           d.IsNullExpr(QStringLiteral("emp_name"), QStringLiteral("emp_code"))})
        + QStringLiteral(")") + QLatin1Char(',') + d.IsNullExpr(QStringLiteral("leadcus_code"), QStringLiteral("'001'"));
    switch (n) {
    case -1:
        sql = QStringLiteral("SELECT ")
            + d.ConcatExpr({d.SpaceExpr(QStringLiteral("2 * (") + d.LengthExpr(QStringLiteral("dept_code")) + QStringLiteral("-5)/4")),
                            QStringLiteral("dept_name")})
            + QStringLiteral(", dept_code from dept_info  where dept_code Like ") + Quoted(UserRegion + QLatin1Char('%'))
            + QStringLiteral(" order by dept_code");
        break;
    case -2:
    case -4:
        sql = EmpInfoSql(staffColumns, QStringLiteral(" emp_deptcode Like") + Quoted(UserRegion + QLatin1Char('%'))
                                           + QStringLiteral(" and exists(select * from titlegroup_rights where TitleGroup_code=emp_titlegroupcode)"))
            + QStringLiteral(" ORDER BY leadcus_code");
        break;
    case -3:
        sql = QStringLiteral("select item_name from itemset Where Item_type in ('都是', '产品') order by item_id");
        break;
    case -5:
        sql = QStringLiteral("SELECT titlegroup_name, titlegroup_code from titlegroup_info");
        break;
    case -6:
        sql = QStringLiteral("SELECT kind_name, kind_id from item_kind");
        break;
    case -7:
        sql = QStringLiteral("SELECT DisplayName, TableName from tableinfo");
        break;
    case -8:
        for (int i = 0; i < 10; ++i) {
            fixedItems << QString::fromUtf16(kSystemListNames[i]);
            fixedValues << QString::number(-1 - i);
        }
        sql = QStringLiteral("SELECT TypeName, TypeID from UserType");
        break;
    case -9:
        fixedItems = splitLines(ColourListItems());
        for (int i = 1; i <= 16; ++i)
            fixedValues << QString::number(i);
        break;
    case -10:
        break;
    case -11:
        sql = QStringLiteral("select item_name from itemset Where Item_type in ('都是', '赠品') order by item_id");
        break;
    case -12:
        sql = QStringLiteral("select StyleName from ScoreStyle");
        break;
    case -13:
        sql = QStringLiteral("select AwardName from AwardSet");
        break;
    case -14:
        sql = QStringLiteral("select storeName from Store");
        break;
    case -20:
        sql = QStringLiteral("select ") + d.ConcatExpr({QStringLiteral("fitemcode"), QStringLiteral("' '"), QStringLiteral("fitemname")})
            + QStringLiteral(", fitemcode from Subject");
        break;
    default:
        if (n >= 0)
            sql = QStringLiteral("select ItemName from usertypeitem where TypeID = ") + QString::number(n)
                + QStringLiteral(" order by ItemID");
        break;
    }

    QStringList items = fixedItems;
    QStringList values = fixedValues;
    if (!sql.isEmpty() && Open(sql)) {
        const int cols = FQueryTemp->FieldCount();
        for (int r = 0; r < FQueryTemp->RecordCount(); ++r) {
            items << FQueryTemp->Value(r, 0).toString();
            if (n < 0)
                values << FQueryTemp->Value(r, cols > 1 ? 1 : 0).toString();
        }
    }
    if (items.isEmpty())
        return;  // an empty list is not kept, so it is loaded again next time
    FListItems.insert(n, joinLines(items));
    if (!values.isEmpty())
        FListValues.insert(n, joinLines(values));
}

QString TQData::GetListItems(int n)
{
    LoadList(n, false);
    return FListItems.value(n);
}

QString TQData::GetListValues(int n) const
{
    return FListValues.value(n);
}

void TQData::SetListItems(int n, const QString& text)
{
    LoadList(n, false);
    if (text.isEmpty())
        FListItems.remove(n);
    else
        FListItems.insert(n, text);
}

QString TQData::TextToCode(int n, const QString& displayText)
{
    const QStringList items = splitLines(GetListItems(n));
    const QStringList values = splitLines(GetListValues(n));
    const int i = items.indexOf(displayText);
    return (i >= 0 && i < values.size()) ? values.at(i) : displayText;
}

QString TQData::CodeToText(int n, const QString& code)
{
    const QStringList items = splitLines(GetListItems(n));
    const QStringList values = splitLines(GetListValues(n));
    const int i = values.indexOf(code);
    return (i >= 0 && i < items.size()) ? items.at(i) : code;
}

// ---------------------------------------------------------------------------
// customers

QString TQData::NewCustomerCode(const QString& regionCode, const QString& proposedCode, qint64 number, const QDate& today)
{
    bool prefixOk = false;
    const int prefixNumber = CodePrefix.toInt(&prefixOk);
    const QString prefix = (CodePrefix.size() == 3 && prefixOk && prefixNumber >= 0) ? CodePrefix : QStringLiteral("001");
    const QString templ = prefix + today.toString(QStringLiteral("yyMMdd")) + QStringLiteral("0001");
    QString candidate = proposedCode.left(13);
    if (candidate.size() < 13)
        candidate += templ.mid(candidate.size());

    QString result;
    if (Open(QStringLiteral("Select 1 from cm where cm_Areaname=") + Quoted(regionCode) + QStringLiteral(" AND cm_id =")
             + Quoted(candidate))) {
        if (FQueryTemp->IsEmpty())
            return candidate;
        if (number <= 0) {
            if (Open(QStringLiteral("Select Max(cm_id) from cm where cm_Areaname=") + Quoted(regionCode)
                     + QStringLiteral(" AND cm_id LIKE ") + Quoted(candidate.left(7) + QLatin1Char('%')))
                && !FQueryTemp->IsEmpty()) {
                const QString maxCode = FQueryTemp->Value(0, 0).toString();
                bool ok = false;
                const qint64 value = maxCode.toLongLong(&ok);
                if (ok && value != 0)
                    result = QStringLiteral("%1").arg(value + 1, 13, 10, QLatin1Char('0'));
                else
                    result = maxCode;
            }
        } else {
            result = candidate.left(5) + QStringLiteral("%1").arg(number, 8, 10, QLatin1Char('0'));
        }
    }
    if (result.isEmpty()) {
        WriteLog(QStringLiteral("TQData.NewCustomerCode: 取编码错误\r\n") + (FQueryTemp ? FQueryTemp->SQL() : QString()));
        Q_EMIT ErrorShown(QStringLiteral("取编码错误"));
    }
    return result;
}

QString TQData::InsertCustomerWithNewCode(const QString& regionCode, const QStringList& columns, const QVariantList& values)
{
    // Another workstation may take the same code between our look-up and our insert;
    // the key on (cm_areaname, cm_id) refuses the second insert, and we take the next code.
    QString placeholders;
    for (int i = 0; i < columns.size() + 2; ++i)
        placeholders += i ? QStringLiteral(",?") : QStringLiteral("?");
    const QString sql = QStringLiteral("insert into cm (cm_areaname, cm_id") + (columns.isEmpty() ? QString() : QStringLiteral(", "))
        + columns.join(QStringLiteral(", ")) + QStringLiteral(") values (") + placeholders + QLatin1Char(')');
    const bool inTransaction = !FParams.FileMode;  // savepoints keep an enclosing transaction usable
    for (int attempt = 0; attempt < 20; ++attempt) {
        const QString code = NewCustomerCode(regionCode, QString(), 0);
        if (code.isEmpty())
            return QString();
        QSqlQuery q(FDb);
        if (inTransaction)
            q.exec(QStringLiteral("SAVEPOINT new_customer"));
        q.prepare(sql);
        q.addBindValue(regionCode);
        q.addBindValue(code);
        for (const QVariant& v : values)
            q.addBindValue(v);
        if (q.exec()) {
            if (inTransaction)
                QSqlQuery(FDb).exec(QStringLiteral("RELEASE SAVEPOINT new_customer"));
            return code;
        }
        const QSqlError error = q.lastError();
        if (inTransaction)
            QSqlQuery(FDb).exec(QStringLiteral("ROLLBACK TO SAVEPOINT new_customer"));
        if (!isUniqueViolation(error)) {
            WriteLog(QStringLiteral("TQData.InsertCustomerWithNewCode: ") + error.text() + QStringLiteral("\r\n") + sql);
            return QString();
        }
    }
    WriteLog(QStringLiteral("TQData.InsertCustomerWithNewCode: 取编码错误"));
    return QString();
}

QString TQData::FieldDisplayName(const QString& table, const QString& field)
{
    return OpenScalar(QStringLiteral("select DisplayName from Dictionary where TableName=") + Quoted(table)
                      + QStringLiteral(" and FieldName=") + Quoted(field))
        .toString();
}

// ---------------------------------------------------------------------------
// settings

void TQData::LoadSettings()
{
    TIniFile ini(Paths::IniFile());
    Settings.ReadIni(ini);
    if (!FDialect)
        return;

    if (Open(QStringLiteral("Select * From t_parameter")) && FQueryTemp->HasField(QStringLiteral("CheckRepeated"))) {
        const QString value = FQueryTemp->IsEmpty() ? QString() : FQueryTemp->AsString(QStringLiteral("CheckRepeated"));
        bool converted = false;
        const QString text = TParamsSet::ConvertCheckRepeated(value, &converted);
        if (converted) {
            // SQLite keeps no varchar limits, so only the server needs the column widened.
            if (!FParams.FileMode)
                Exec(QStringLiteral("ALTER TABLE t_parameter ALTER COLUMN CheckRepeated TYPE Varchar(100)"));
            Exec(QStringLiteral("Update t_parameter set CheckRepeated =") + Quoted(text));
        }
        Settings.CheckRepeated = text;
        Settings.CheckRepeatedList = TParamsSet::SplitCommaText(text);
    }

    if (GetColumnLength(QStringLiteral("t_parameter"), QStringLiteral("hidegm")) == -1) {
        Settings.HideGM = -1;
    } else {
        const QVariant v = OpenScalar(QStringLiteral("Select HideGM from t_Parameter"));
        Settings.HideGM = (!v.isNull() && v.toBool()) ? 1 : 0;
    }

    if (!ColumnExists(QStringLiteral("t_parameter"), QStringLiteral("CalcByScore"))) {
        Exec(QStringLiteral("ALTER TABLE t_parameter ADD CalcByScore ") + FDialect->TypeName(TDataType::dtBoolean));
        Exec(QStringLiteral("update t_parameter SET CalcByScore=") + FDialect->BoolLiteral(false));
        ReloadSchema();
    }
    const QVariant calc = OpenScalar(QStringLiteral("select CalcByScore from t_Parameter"));
    Settings.SetCalcByScore(!calc.isNull() && calc.toBool());

    if (!ColumnExists(QStringLiteral("t_parameter"), QStringLiteral("QuickQuery"))) {
        Exec(QStringLiteral("ALTER TABLE t_parameter ADD QuickQuery Varchar(100)"));
        Exec(QStringLiteral("update t_parameter SET QuickQuery=''"));
        ReloadSchema();
    }
    Settings.QuickFields = QStringLiteral("cm_work_unit,cm_name,cm_tel,cm_address");
}

void TQData::LoadMemberScoreSettings()
{
    if (!Open(QStringLiteral("Select MemberScoreSet From t_parameter")) || FQueryTemp->IsEmpty())
        return;
    const QString text = FQueryTemp->Value(0, 0).toString();
    const QString scheme = Option(Options::PointScheme).toLower();
    const TPointScheme s = scheme == QLatin1String("prize") ? TPointScheme::Prize
        : scheme == QLatin1String("network")                ? TPointScheme::Network
                                                            : TPointScheme::None;
    ScoreParams = TMemberScoreParams::Parse(text, s);
}

QString TQData::Option(const QString& name, const QString& defaultValue)
{
    if (!Connected())
        return defaultValue;
    QSqlQuery q(FDb);
    q.prepare(QStringLiteral("select optvalue from t_option where optname = ?"));
    q.addBindValue(name);
    if (q.exec() && q.next())
        return q.value(0).toString();
    return defaultValue;
}

bool TQData::SetOption(const QString& name, const QString& value)
{
    if (!Connected())
        return false;
    QSqlQuery q(FDb);
    q.prepare(QStringLiteral("update t_option set optvalue = ? where optname = ?"));
    q.addBindValue(value);
    q.addBindValue(name);
    if (!q.exec()) {
        WriteLog(QStringLiteral("TQData.SetOption: ") + q.lastError().text());
        return false;
    }
    if (q.numRowsAffected() > 0)
        return true;
    q.prepare(QStringLiteral("insert into t_option (optname, optvalue) values (?, ?)"));
    q.addBindValue(name);
    q.addBindValue(value);
    if (!q.exec()) {
        WriteLog(QStringLiteral("TQData.SetOption: ") + q.lastError().text());
        return false;
    }
    return true;
}
