#pragma once
#include "ConnectionParams.h"
#include "CustomerCodes.h"
#include "DBClass.h"
#include "DataSet.h"
#include "NumberedLists.h"
#include "ParamsSet.h"
#include "SchemaFacts.h"
#include "UserRights.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <memory>

class TTableInfos;

// Names of the installation options kept in t_option (one value per installation,
// shared by every workstation). Switches hold "1" when on; everything defaults to off.
namespace Options {
inline const QString PointScheme = QStringLiteral("PointScheme");  // "", "prize" or "network"
inline const QString DatabaseComputesPoints = QStringLiteral("DatabaseComputesPoints");
inline const QString LevelBasisChoice = QStringLiteral("LevelBasisChoice");
inline const QString SellerPriceRule = QStringLiteral("SellerPriceRule");
inline const QString PostCodeRule = QStringLiteral("PostCodeRule");
inline const QString ColumnProductRule = QStringLiteral("ColumnProductRule");
inline const QString DayTotalPointsRule = QStringLiteral("DayTotalPointsRule");
inline const QString PrintExtendPages = QStringLiteral("PrintExtendPages");
inline const QString CourseTables = QStringLiteral("CourseTables");
inline const QString LevelChangeNotice = QStringLiteral("LevelChangeNotice");
}  // namespace Options

// Kinds of actions written to syslog; the member's name is stored.
enum class TOpMode { opLogin, opDelete, opPrint, opExport, opClearRecycle, opChange, opUnChange, opUpdate };
QString OpModeName(TOpMode mode);

// The one data module: owns the connection adocMain, the shared work query
// Query_Temp, the dialect, the settings, the user context and the schema facts read
// at connect. Windows run SQL only through it. The user's rights (TUserRights), the
// numbered lists (TNumberedLists) and the customer codes (TCustomerCodes) are parts
// of their own; the functions here hand over to them.
class TQData : public QObject {
    Q_OBJECT
public:
    explicit TQData(QObject* parent = nullptr);
    ~TQData() override;

    // The process-wide data module (set by the program; tests make their own).
    static TQData* Instance();
    static void SetInstance(TQData* data);

    // Connects and runs the after-connect work (schema facts, dialect). False with
    // LastError() when the database cannot be opened; a file that is not an SQLite
    // database is refused and left untouched.
    bool Connect(const TConnectionParams& params);
    void Disconnect();
    bool Connected() const;
    QString LastError() const { return FLastError; }
    bool FileMode() const { return FParams.FileMode; }
    const TConnectionParams& Params() const { return FParams; }

    QSqlDatabase adocMain() const { return FDb; }
    TDBClass* Dialect() const { return FDialect.get(); }
    TDataSet* Query_Temp() const { return FQueryTemp; }

    // --- SQL execution (Query_Temp unless a dataset is given) ---
    bool Open(const QString& sql, TDataSet* dataset = nullptr);
    bool Exec(const QString& sql);
    // The first column of the first row of sql, or a null value.
    QVariant OpenScalar(const QString& sql);
    QString EmpInfoSql(const QString& columns, const QString& condition) const;
    QStringList GetDistinctList(const QString& table, const QString& column, const QString& where = QString());
    QDateTime ServerNow();

    // --- schema questions (as read at connect; ReloadSchema() reads again) ---
    void ReloadSchema();
    bool TableExists(const QString& table) const;
    int GetColumnLength(const QString& table, const QString& column) const;  // -1 missing, 0 no length
    bool ColumnExists(const QString& table, const QString& column) const;
    QStringList TableColumns(const QString& table) const;  // lower case, in table order
    QStringList TableNames() const;
    bool HasForeignKey(const QString& referencingTable, const QString& referencedTable) const;
    QString CutToColumnLength(const QString& text, const QString& table, const QString& column, int length = 0) const;
    // Facts for member score computation.
    bool FollowHasScore() const { return FFollowHasScore; }
    bool HasAwareInfo() const { return FHasAwareInfo; }
    bool HasScoreInfo() const { return FHasScoreInfo; }
    void SetScoreTableFlags(bool followHasScore, bool hasAwareInfo, bool hasScoreInfo);

    // --- system log and history ---
    void AddLog(const QString& operation, TOpMode mode);
    // Writes the changes of the current record of dataset to ModInfo. fieldOrder is the
    // table's input-order cells, captionOf gives a field's Dictionary caption.
    void SaveModInf(TDataSet* dataset, const QString& tableName, const QString& tableDisplayName,
                    const QStringList& fieldOrder, const std::function<QString(const QString&)>& captionOf);

    // --- user context (filled at login) ---
    QString LoginName;
    QString UserRegion = QStringLiteral("0.001");
    QString UserRegionParentName;
    QString CodePrefix = QStringLiteral("001");
    QString ScopeFilter;
    // Where EmpInfoSql reads the staff: emp_info, or for a user connected with his own
    // server role who may see only his own row there, the view of every user's names
    // and codes (nv_staff).
    QString StaffTable = QStringLiteral("emp_info");

private:
    TUserRights FUserRights;  // declared before Rights, which reads it

public:
    // Rights_Code of the user's permission group (read only; SetRights changes it).
    const QStringList& Rights = FUserRights.Codes();
    void SetRights(const QStringList& codes) { FUserRights.SetRights(codes); }
    // Administrator: the right "SYS" or the user manager (LoginName, any case).

    bool HasTableRight(const QString& table, int kind) const { return FUserRights.HasTableRight(table, kind); }
    bool HasQueryRight(const QString& table, int kind) const { return FUserRights.HasQueryRight(table, kind); }
    bool HasAnalyzeRight(int kind) const { return FUserRights.HasAnalyzeRight(kind); }
    bool HasOtherRight(TOtherRight right) const { return FUserRights.HasOtherRight(right, LoginName); }
    static QString RightsTableWord(const QString& table) { return TUserRights::RightsTableWord(table); }

    // --- regions ---
    static QString RegionFilter(const QString& regionCode, bool subtree, const QString& column = QStringLiteral("cm_areaname"));
    static QString NextRegionCode(const QString& regionCode);  // upper bound of a subtree
    QString RegionDisplayName(const QString& regionCode);
    QString NodeRegionCode(int deptInfoId);  // -1: no node → UserRegion

    // --- numbered lists (TNumberedLists) ---
    void LoadList(int n, bool reload) { FLists.LoadList(n, reload); }
    QString GetListItems(int n) { return FLists.GetListItems(n); }
    QString GetListValues(int n) const { return FLists.GetListValues(n); }
    void SetListItems(int n, const QString& text) { FLists.SetListItems(n, text); }
    QString TextToCode(int n, const QString& displayText) { return FLists.TextToCode(n, displayText); }
    QString CodeToText(int n, const QString& code) { return FLists.CodeToText(n, code); }
    static QString ColourListItems() { return TNumberedLists::ColourListItems(); }

    // --- customers (TCustomerCodes) ---
    QString NewCustomerCode(const QString& regionCode, const QString& proposedCode, qint64 number,
                            const QDate& today = QDate::currentDate())
    {
        return FCustomerCodes.NewCustomerCode(regionCode, proposedCode, number, today);
    }
    QString InsertCustomerWithNewCode(const QString& regionCode, const QStringList& columns, const QVariantList& values)
    {
        return FCustomerCodes.InsertCustomerWithNewCode(regionCode, columns, values);
    }
    TCustomerCodes* CustomerCodes() { return &FCustomerCodes; }
    // New rows posted through `customers` (a dataset on cm) take their code through the
    // retrying insert of TCustomerCodes; `attach` false undoes it.
    void AttachCustomerCodes(TDataSet* customers, bool attach = true)
    {
        if (attach)
            FCustomerCodes.Attach(customers);
        else
            TCustomerCodes::Detach(customers);
    }
    QString FieldDisplayName(const QString& table, const QString& field);

    // --- settings ---
    TParamsSet Settings;
    TMemberScoreParams ScoreParams;
    void LoadSettings();
    void LoadMemberScoreSettings();
    // Installation options kept in the shared database (table t_option).
    QString Option(const QString& name, const QString& defaultValue = QString());
    bool SetOption(const QString& name, const QString& value);
    bool OptionOn(const QString& name) { return Option(name) == QLatin1String("1"); }

    TTableInfos* TableInfos() const { return FTableInfos; }
    void SetTableInfos(TTableInfos* infos) { FTableInfos = infos; }

Q_SIGNALS:
    void ErrorShown(const QString& text);  // NewCustomerCode "取编码错误" and similar

private:
    QString FLastError;
    TConnectionParams FParams;
    QString FConnectionName;
    QSqlDatabase FDb;
    std::unique_ptr<TDBClass> FDialect;
    TDataSet* FQueryTemp = nullptr;
    TTableInfos* FTableInfos = nullptr;

    TSchemaFacts FSchema;
    bool FFollowHasScore = false;
    bool FHasAwareInfo = false;
    bool FHasScoreInfo = false;

    TNumberedLists FLists{this};
    TCustomerCodes FCustomerCodes{this};
};
