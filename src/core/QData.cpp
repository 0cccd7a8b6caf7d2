/*
 * Implements the data module. Each Connect opens one named connection and checks that the database
 * carries the expected schema. Only then does it create the dialect, the shared work dataset
 * Query_Temp and the schema facts that the schema questions answer from. Open, Exec, OpenScalar
 * and the helpers built on them all run on Query_Temp, so each call replaces whatever that dataset
 * held, and a caller reading rows from it must finish first. Option and SetOption use their own
 * prepared queries instead. Settings come from the ini file and t_parameter, and record changes
 * are written to ModInfo as readable text.
 */
#include "QData.h"

#include "ConnectionInfo.h"
#include "IniFile.h"
#include "Log.h"
#include "Paths.h"
#include "SchemaInstaller.h"
#include "SqlText.h"
#include "SystemLog.h"
#include "ToolLib.h"

#include <QAtomicInt>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

using SqlText::Quoted;

namespace {

// Set by SetInstance and cleared by the destructor of the module it points to; null until the
// program sets one.
TQData* gInstance = nullptr;
// Supplies a unique suffix for each connection name (adocMain_0, then adocMain_1, and so on), so a
// new Connect never reuses a name still registered with QSqlDatabase.
QAtomicInt gConnectionCounter;

}  // namespace

// Gives the enumerator's own name, the text stored for the action; a value outside the enumeration
// yields an empty string.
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
    // Errors raised while taking customer codes reach the windows through the ErrorShown signal.
    FCustomerCodes.OnError = [this](const QString& text) { Q_EMIT ErrorShown(text); };
}

TQData::~TQData()
{
    Disconnect();
    // Only the registered module clears the global pointer, so destroying another module leaves it
    // intact.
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
    // Any previous connection is dropped before the new one opens, together with its dataset,
    // dialect and cached facts.
    Disconnect();
    FParams = params;
    FConnectionName = QStringLiteral("adocMain_%1").arg(gConnectionCounter.fetchAndAddOrdered(1));
    QString error;
    FDb = OpenConnection(params, FConnectionName, &error);
    if (!FDb.isOpen()) {
        FLastError = error;
        WriteLog(QStringLiteral("TQData.Connect: ") + error);
        // The failed handle is released so that Connected() reports false.
        FDb = QSqlDatabase();
        return false;
    }
    QSqlError unreadable;
    // A negative version means the tables could not be read or do not form the expected schema;
    // only a negative version is refused, and any other proceeds.
    const int version = TSchemaInstaller::InstalledVersion(FDb, &unreadable);
    if (version < 0) {
        // A server that went away while the tables were read is no foreign database.
        FLastError = version == TSchemaInstaller::Unreadable
            ? ConnectionInfo::OpenFailure(FDb, QStringLiteral("无法读取数据库中的数据表"), unreadable)
            : QStringLiteral("这不是星岚数据库，未作任何修改：%1").arg(params.Describe());
        WriteLog(QStringLiteral("TQData.Connect: ") + FLastError);
        FDb.close();
        // The handle is reset before removeDatabase, because Qt warns while a QSqlDatabase object
        // still refers to the named connection.
        FDb = QSqlDatabase();
        QSqlDatabase::removeDatabase(FConnectionName);
        FConnectionName.clear();
        return false;
    }
    // The dialect, Query_Temp and the schema facts exist only after a successful connect; Open,
    // Exec, SaveModInf and LoadSettings check for them.
    FDialect.reset(TDBClass::Create(params));
    FQueryTemp = new TDataSet(FDb, this);
    FQueryTemp->setObjectName(QStringLiteral("Query_Temp"));
    // Also sets the three score table flags from the freshly read facts.
    ReloadSchema();
    FLastError.clear();
    return true;
}

void TQData::Disconnect()
{
    // Query_Temp is deleted first because it queries through FDb, which is closed below.
    if (FQueryTemp) {
        delete FQueryTemp;
        FQueryTemp = nullptr;
    }
    FDialect.reset();
    FLists.Clear();
    FSchema.Clear();
    // An empty name means nothing is registered, so a Disconnect without a Connect, or a second
    // Disconnect, skips this step.
    if (!FConnectionName.isEmpty()) {
        FDb.close();
        FDb = QSqlDatabase();
        QSqlDatabase::removeDatabase(FConnectionName);
        FConnectionName.clear();
    }
}

bool TQData::Connected() const
{
    // A connection the server ended is still ours: the next statement restores it.
    return FDb.isValid() && (FDb.isOpen() || ConnectionLost(FDb));
}

// ---------------------------------------------------------------------------
// SQL execution

bool TQData::Open(const QString& sql, TDataSet* dataset)
{
    // A null dataset means Query_Temp; without a connection both are null and the call fails
    // without running anything.
    TDataSet* ds = dataset ? dataset : FQueryTemp;
    if (!ds) {
        WriteLog(QStringLiteral("TQData.Open: 没有连接数据库\r\n") + sql);
        return false;
    }
    ds->Close();
    ds->SetSQL(sql);
    if (!ds->Open()) {
        // The caller gets only false; the error text stays in the dataset's LastError, and the log
        // holds it followed by the SQL.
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
    // Runs statements that return no rows; like Open, it discards what Query_Temp held before.
    if (!FQueryTemp->ExecSQL()) {
        WriteLog(QStringLiteral("TQData.Exec: ") + FQueryTemp->LastError() + QStringLiteral("\r\n") + sql);
        return false;
    }
    return true;
}

QVariant TQData::OpenScalar(const QString& sql)
{
    // A null QVariant stands for a failed query, an empty result and a result without columns
    // alike; CheckDelete, for one, reads Query_Temp's LastError to tell a failure apart.
    if (!Open(sql) || FQueryTemp->IsEmpty() || FQueryTemp->FieldCount() == 0)
        return QVariant();
    return FQueryTemp->Value(0, 0);
}

QString TQData::EmpInfoSql(const QString& columns, const QString& condition) const
{
    // A date column holds no text on the server: compared as text, it is empty when never set.
    const QString dimission = QStringLiteral("emp_dimission_date");
    // Example: columns "emp_code" and condition "x=1" give "select emp_code from emp_info where
    // (emp_dimission_date is null or <text of emp_dimission_date>='') and x=1"; without a dialect
    // the column is compared unconverted.
    QString sql = QStringLiteral("select ") + columns + QStringLiteral(" from ") + StaffTable
        + QStringLiteral(" where (emp_dimission_date is null or ")
        + (FDialect ? FDialect->CastToText(dimission) : dimission) + QStringLiteral("='')");
    if (!condition.isEmpty())
        sql += QStringLiteral(" and ") + condition;
    return sql;
}

QStringList TQData::GetDistinctList(const QString& table, const QString& column, const QString& where)
{
    // Table, column and where go into the SQL unquoted. The values come back as text in the
    // server's order, and a failed query gives an empty list.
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
    // Without a dialect there is no connection to ask, so the local clock answers.
    if (!FDialect)
        return QDateTime::currentDateTime();
    const QVariant v = OpenScalar(QStringLiteral("select ") + FDialect->NowExpr());
    QDateTime t;
    // Drivers may return the time as text; left(19) keeps the "yyyy-MM-dd HH:mm:ss" part and drops
    // any fractional seconds or zone after it.
    if (v.metaType().id() == QMetaType::QDateTime)
        t = v.toDateTime();
    else
        t = QDateTime::fromString(v.toString().left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // An unparsable answer, or the null value of a failed query, also falls back to the local
    // clock.
    return t.isValid() ? t : QDateTime::currentDateTime();
}

// ---------------------------------------------------------------------------
// schema questions

void TQData::ReloadSchema()
{
    FSchema.Read(Connected() ? FDb : QSqlDatabase(), FDialect.get());
    // These flags are cached and hold until the next ReloadSchema or SetScoreTableFlags.
    FFollowHasScore = ColumnExists(QStringLiteral("follow"), QStringLiteral("fscore"));
    FHasAwareInfo = TableExists(QStringLiteral("AwareInfo"));
    FHasScoreInfo = TableExists(QStringLiteral("ScoreInfo"));
}

void TQData::SetScoreTableFlags(bool followHasScore, bool hasAwareInfo, bool hasScoreInfo)
{
    // Overrides the flags read from the schema; the next ReloadSchema reads them again.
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
    // Records whatever LoginName and UserRegion hold at the time of the call.
    SystemLog::Add(*this, LoginName, UserRegion, operation, mode);
}

void TQData::SaveModInf(TDataSet* dataset, const QString& tableName, const QString& tableDisplayName,
                        const QStringList& fieldOrder, const std::function<QString(const QString&)>& captionOf)
{
    // Without a dataset or a dialect nothing is written.
    if (!dataset || !FDialect)
        return;
    // Rows of cm carry their own id and region columns; every other table is keyed by fcm_id and
    // fcm_areaname (see idField below).
    const bool isCm = tableName.compare(QLatin1String("cm"), Qt::CaseInsensitive) == 0;
    QStringList fields;
    // Cells are trimmed, blank ones dropped, and duplicates removed ignoring case, with the first
    // position kept.
    for (const QString& cell : fieldOrder) {
        const QString f = cell.trimmed();
        if (!f.isEmpty() && !fields.contains(f, Qt::CaseInsensitive))
            fields << f;
    }
    // For cm the region text cm_area is put first when the order lacks it.
    if (isCm && !fields.contains(QStringLiteral("cm_area"), Qt::CaseInsensitive))
        fields.prepend(QStringLiteral("cm_area"));

    QString text;
    for (const QString& f : fields) {
        if (!dataset->HasField(f))
            continue;
        const QString oldValue = dataset->OldValue(f).toString();
        const QString newValue = dataset->Value(f).toString();
        // Unchanged fields are skipped, and so is a field whose old value was empty, so filling in
        // a blank field leaves no history line.
        if (oldValue == newValue || oldValue.isEmpty())
            continue;
        // Each change begins with a carriage return. For example, field cm_tel going from "1" to
        // "2" adds the line "cm_tel:  [原] 1  [现] 2", with the caption in place of the name when
        // captionOf is given.
        text += QLatin1Char('\r') + (captionOf ? captionOf(f) : f) + QStringLiteral(":  [原] ") + oldValue
            + QStringLiteral("  [现] ") + newValue;
    }
    // NUL characters become spaces before the text goes into the SQL string.
    text.replace(QChar(0), QLatin1Char(' '));
    if (text.isEmpty())
        return;
    // mid(1) drops the first change's leading carriage return, so the text reads: display name,
    // break, first change, break, next change.
    text = tableDisplayName + QLatin1Char('\r') + text.mid(1);
    // The text is cut to the length the schema facts hold for ModInfo.ModFields.
    text = CutToColumnLength(text, QStringLiteral("ModInfo"), QStringLiteral("ModFields"));

    // Old values name the record as it was before the edit, so a changed id or region still points
    // at the stored row.
    const QString idField = isCm ? QStringLiteral("cm_id") : QStringLiteral("fcm_id");
    const QString areaField = isCm ? QStringLiteral("cm_areaname") : QStringLiteral("fcm_areaname");
    const QString sql = QStringLiteral("Insert into ModInfo (fcm_id,fcm_areaname,ModFields,ModTime,Moder) Values(")
        + Quoted(dataset->OldValue(idField).toString()) + QLatin1Char(',')
        + Quoted(dataset->OldValue(areaField).toString()) + QLatin1Char(',') + Quoted(text) + QLatin1Char(',')
        + FDialect->NowExpr() + QLatin1Char(',') + Quoted(LoginName) + QLatin1Char(')');
    QSqlQuery q(FDb);
    // A failed insert is only logged, with the text's length and the statement; nothing is undone
    // and the caller is not told.
    if (!q.exec(sql)) {
        WriteLog(QString::number(text.size()) + QLatin1Char(' ') + text);
        WriteLog(QStringLiteral("TQData.SaveModInf: ") + q.lastError().text() + QStringLiteral("***") + sql);
    }
}

// ---------------------------------------------------------------------------
// regions

QString TQData::NextRegionCode(const QString& regionCode)
{
    // Codes end in a three-digit group. Example: "0.001.005" gives 5 and the result "0.001.006",
    // the first code after the whole subtree of 0.001.005.
    bool ok = false;
    const int last = regionCode.right(3).toInt(&ok);
    // A code shorter than three characters, or whose last three characters are not a number, gets
    // "/" appended, the same bound as for 999.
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
    // Without subtree the filter matches the one region exactly; each result begins with a space
    // so it can follow a preceding word directly.
    if (!subtree)
        return QLatin1Char(' ') + column + QLatin1Char('=') + Quoted(regionCode);
    // "0.001" is the default UserRegion; for it the subtree filter is empty, with no condition at
    // all.
    if (regionCode == QLatin1String("0.001"))
        return QString();
    // Example: "0.001.005" gives " cm_areaname>='0.001.005' and cm_areaname<'0.001.006'", which
    // holds the code itself and every code below it.
    return QLatin1Char(' ') + column + QStringLiteral(">=") + Quoted(regionCode) + QStringLiteral(" and ") + column
        + QLatin1Char('<') + Quoted(NextRegionCode(regionCode));
}

QString TQData::RegionDisplayName(const QString& regionCode)
{
    QString name = CodeToText(-1, regionCode);
    // A code longer than five characters has a parent whose name goes in front. For example,
    // "0.001.002" shows "<name of 0.001>-<name of 0.001.002>".
    if (regionCode.size() > 5) {
        const QString parent = regionCode.left(regionCode.size() - 4);
        // For the user's own region the parent name cached at login is used instead of a lookup.
        const QString parentName = regionCode == UserRegion ? UserRegionParentName : CodeToText(-1, parent);
        name = parentName + QLatin1Char('-') + name;
    }
    // Both ASCII and ideographic blanks (U+3000) are removed wherever they occur in the name.
    name.remove(QLatin1Char(' '));
    name.remove(QChar(0x3000));
    return name.trimmed();
}

QString TQData::NodeRegionCode(int deptInfoId)
{
    // A negative id means no tree node was chosen, and the user's own region is returned.
    if (deptInfoId < 0)
        return UserRegion;
    const QVariant v = OpenScalar(QStringLiteral("select dept_code from dept_info where id=") + QString::number(deptInfoId));
    // A missing row or a failed query gives an empty string.
    return v.toString();
}

// ---------------------------------------------------------------------------
// customers

QString TQData::FieldDisplayName(const QString& table, const QString& field)
{
    // Table and field are quoted into the SQL; an unknown pair gives an empty string.
    return OpenScalar(QStringLiteral("select DisplayName from Dictionary where TableName=") + Quoted(table)
                      + QStringLiteral(" and FieldName=") + Quoted(field))
        .toString();
}

// ---------------------------------------------------------------------------
// settings

void TQData::LoadSettings()
{
    // The ini settings are read even without a connection; every step after this needs the
    // dialect.
    TIniFile ini(Paths::IniFile());
    Settings.ReadIni(ini);
    if (!FDialect)
        return;

    // CheckRepeated is handled only when t_parameter can be read and has the column; an empty
    // table yields an empty value to convert.
    if (Open(QStringLiteral("Select * From t_parameter")) && FQueryTemp->HasField(QStringLiteral("CheckRepeated"))) {
        const QString value = FQueryTemp->IsEmpty() ? QString() : FQueryTemp->AsString(QStringLiteral("CheckRepeated"));
        bool converted = false;
        const QString text = TParamsSet::ConvertCheckRepeated(value, &converted);
        // Stored in the new form by the first session that may write the settings.
        if (converted && FDialect->MayWriteTable(FDb, QStringLiteral("t_parameter")))
            Exec(QStringLiteral("Update t_parameter set CheckRepeated =") + Quoted(text));
        // The in-memory settings take the converted text even when this session may not write it
        // back.
        Settings.CheckRepeated = text;
        Settings.CheckRepeatedList = TParamsSet::SplitCommaText(text);
    }

    // A result of -1 means the hidegm column is missing; HideGM then holds -1, to tell that case
    // from off (0) and on (1).
    if (GetColumnLength(QStringLiteral("t_parameter"), QStringLiteral("hidegm")) == -1) {
        Settings.HideGM = -1;
    } else {
        const QVariant v = OpenScalar(QStringLiteral("Select HideGM from t_Parameter"));
        // A null value, including that of a failed query, counts as off.
        Settings.HideGM = (!v.isNull() && v.toBool()) ? 1 : 0;
    }

    const QVariant calc = OpenScalar(QStringLiteral("select CalcByScore from t_Parameter"));
    // Same rule: a null or failed read leaves score calculation off.
    Settings.SetCalcByScore(!calc.isNull() && calc.toBool());

    // The quick search fields are fixed here and not read from the database.
    Settings.QuickFields = QStringLiteral("cm_work_unit,cm_name,cm_tel,cm_address");
}

void TQData::LoadMemberScoreSettings()
{
    // A failed read or an empty t_parameter keeps the previous ScoreParams.
    if (!Open(QStringLiteral("Select MemberScoreSet From t_parameter")) || FQueryTemp->IsEmpty())
        return;
    const QString text = FQueryTemp->Value(0, 0).toString();
    // Option runs its own query; the text from Query_Temp was copied just before.
    const QString scheme = Option(Options::PointScheme).toLower();
    // Any scheme other than "prize" or "network", compared in lower case, means no point scheme;
    // this includes an unset option.
    const TPointScheme s = scheme == QLatin1String("prize") ? TPointScheme::Prize
        : scheme == QLatin1String("network")                ? TPointScheme::Network
                                                            : TPointScheme::None;
    ScoreParams = TMemberScoreParams::Parse(text, s);
}

QString TQData::Option(const QString& name, const QString& defaultValue)
{
    // The default is returned without a connection, when the option has no row, or when the query
    // fails.
    if (!Connected())
        return defaultValue;
    QSqlQuery q(FDb);
    // Bound values keep names and values out of the SQL text, so they need no quoting.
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
    // When the update touched a row, the option is saved. A count of 0, or -1 when the driver
    // cannot tell, leads to inserting a new row.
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
