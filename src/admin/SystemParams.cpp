/*
 * Reads and writes the settings of the system parameters window in three stores: per-machine
 * values in an INI file, shared values in t_parameter, and installation options through the data
 * module's option calls. Shared values and options are each written inside one transaction guard.
 * Every failure goes through fail, which keeps the text for LastError and logs it. Save writes the
 * machine values first, then the shared ones, and calls Reload only after both succeed, so the
 * data module's settings match what was stored.
 */
#include "SystemParams.h"

#include "core/DataSet.h"
#include "core/IniFile.h"
#include "core/Log.h"
#include "core/Paths.h"
#include "core/QData.h"
#include "core/SqlText.h"
#include "core/TransactionGuard.h"

namespace {

const QString Windows = QStringLiteral("WINDOWS");
const QString Setup = QStringLiteral("SETUP");
const QStringList OnOff{QStringLiteral("0"), QStringLiteral("1")};

}  // namespace

QString TSystemParams::ImeKey(const QString& login)
{
    return login + QStringLiteral("_IMENAME");
}

QString TSystemParams::ReadIme(const TIniFile& ini, const QString& login)
{
    return ini.ReadString(Setup, ImeKey(login));
}

QStringList TSystemParams::InputMethods(const QStringList& pluginFiles, const QString& imModule)
{
    QStringList names;
    const auto add = [&names](const QString& name) {
        if (!name.isEmpty() && name != QLatin1String("compose") && !names.contains(name))
            names << name;
    };
    // Only the first module of a list such as "fcitx;ibus" counts, lower-cased to "fcitx".
    add(imModule.section(QLatin1Char(';'), 0, 0).trimmed().toLower());
    for (QString file : pluginFiles) {
        // For ".../libfcitx5platforminputcontextplugin.so" this keeps the file name and drops
        // everything from the first dot. The "lib" prefix is then removed, the marker is found at
        // 6, and "fcitx5" is added.
        file = file.section(QLatin1Char('/'), -1).section(QLatin1Char('.'), 0, 0);
        if (file.startsWith(QLatin1String("lib")))
            file.remove(0, 3);
        const qsizetype at = file.indexOf(QLatin1String("platforminputcontextplugin"));
        // A position of 0 means no name stands before the marker, so such a file adds nothing. add
        // also drops duplicates and "compose".
        if (at > 0)
            add(file.left(at).toLower());
    }
    return names;
}

bool TSystemParams::WriteMachine(TIniFile& ini, const TParamsSet& s, const QString& login, QString* error)
{
    const QList<QPair<QString, bool>> flags{
        {QStringLiteral("DrawDataMultiLine"), s.DrawDataMultiLine},
        {QStringLiteral("ShowInfoDialog"), s.ShowInfoDialog},
        {QStringLiteral("AutoPopup"), s.AutoPopup},
        {QStringLiteral("AutoRefresh"), s.AutoRefresh},
        {QStringLiteral("DisplaySUm"), s.DisplaySum},
        {QStringLiteral("XPStyle"), s.XPStyle},
        {QStringLiteral("DayHint"), s.DayHint},
        {QStringLiteral("DisplayNotNullField"), s.DisplayNotNullField},
        {QStringLiteral("DisplayNews"), s.DisplayNews},
        {QStringLiteral("DisplayParentName"), s.DisplayParentName},
        {QStringLiteral("MagCard"), s.MagCard},
    };
    bool ok = true;
    // Putting `&& ok` after the call keeps every write running even after one has failed, so one
    // bad key does not leave the later keys unwritten.
    for (const auto& f : flags)
        ok = ini.WriteBool(Windows, f.first, f.second) && ok;
    ok = ini.WriteString(Setup, ImeKey(login), s.IMEName) && ok;
    ok = ini.WriteInteger(Setup, QStringLiteral("FontSize"), s.FontSize) && ok;
    ok = ini.WriteInteger(Setup, QStringLiteral("EnvlopFontSize"), s.EnvlopFontSize) && ok;
    ok = ini.WriteString(Setup, QStringLiteral("City"), s.City) && ok;
    ok = ini.WriteString(Setup, QStringLiteral("Zone"), s.Zone) && ok;
    ok = ini.WriteInteger(Setup, QStringLiteral("ROWCOUNT"), s.RowCount) && ok;
    ok = ini.WriteInteger(Setup, QStringLiteral("FixCol"), s.FixCol) && ok;
    ok = ini.WriteInteger(Setup, QStringLiteral("ActiveTime"), s.ActiveTime) && ok;
    if (!ok) {
        const QString text = QStringLiteral("无法写入设置文件：") + ini.FileName();
        WriteLog(QStringLiteral("TSystemParams.WriteMachine: ") + text);
        if (error)
            *error = text;
    }
    return ok;
}

TSystemParams::TShared TSystemParams::ReadShared() const
{
    TShared s;
    s.CheckRepeatedList = FData->Settings.CheckRepeatedList;
    s.HideGM = FData->Settings.HideGM;
    // LevelChoice comes from the installation option, not from t_parameter. Every other field
    // except MemberScoreSet is taken from the already loaded settings.
    s.LevelChoice = FData->OptionOn(Options::LevelBasisChoice);
    s.CalcByScore = FData->Settings.CalcByScore;
    s.MemberScoreSet = FData->OpenScalar(QStringLiteral("Select MemberScoreSet From t_parameter")).toString();
    return s;
}

QString TSystemParams::CheckRepeatedText(const QStringList& list)
{
    QString text;
    for (const QString& item : list)
        text += item + QLatin1Char(',');
    return text;
}

QString TSystemParams::MemberScoreText(const QList<QPair<QString, QString>>& values)
{
    QStringList lines;
    for (const auto& v : values)
        lines << v.first + QLatin1Char('=') + v.second;
    return lines.join(QLatin1Char('\r'));
}

bool TSystemParams::DatabaseParams(QList<TDbParam>* params)
{
    params->clear();
    // Where the database does not compute points there is nothing to read, which counts as success
    // with an empty list. params must not be null, since it is cleared first.
    if (!FData->Connected() || FData->FileMode() || !FData->OptionOn(Options::DatabaseComputesPoints))
        return true;
    TDataSet rows(FData->adocMain());
    rows.SetSQL(QStringLiteral("select paramname, paramtype, paramvalue from p_getmemberscoreparam()"));
    if (!rows.Open())
        return fail(rows.LastError() + QLatin1Char(' ') + rows.SQL());
    for (int r = 0; r < rows.RecordCount(); ++r)
        params->append({rows.Value(r, 0).toString(), rows.Value(r, 1).toString(), rows.Value(r, 2).toString()});
    return true;
}

QString TSystemParams::DatabaseParamsText(const QList<TDbParam>& params)
{
    QString text;
    for (const TDbParam& p : params) {
        const QString type = p.Type.toLower();
        QString value = p.Value;
        if (type == QLatin1String("bit")) {
            // Only exactly "1" stays "1"; any other stored bit, "-1" included, becomes "0".
            value = value == QLatin1String("1") ? QStringLiteral("1") : QStringLiteral("0");
        } else if (type == QLatin1String("numeric")) {
            bool ok = false;
            const double number = value.trimmed().toDouble(&ok);
            // " 12.50" parses to 12.5 and is written as "12.5". Text that is not a number, an
            // empty value included, becomes "0".
            value = ok ? QString::number(number, 'g', 15) : QStringLiteral("0");
        }
        // Each row ends in CR LF, so the text ends with one as well. The type keeps its stored
        // case.
        text += p.Name + QLatin1Char('=') + p.Type + QLatin1Char(':') + value + QStringLiteral("\r\n");
    }
    return text;
}

bool TSystemParams::fail(const QString& text)
{
    FLastError = text;
    WriteLog(QStringLiteral("TSystemParams: ") + text);
    return false;
}

bool TSystemParams::WriteShared(const TShared& s)
{
    using SqlText::Quoted;
    TTransactionGuard guard(FData->adocMain());
    // Without a begun transaction no statement is run.
    if (!guard.Begun())
        return fail(guard.LastError());
    QStringList statements{QStringLiteral("Update t_parameter Set CheckRepeated=") + Quoted(CheckRepeatedText(s.CheckRepeatedList))};
    // HideGM -1 means the column is missing, so no statement touches it.
    if (s.HideGM >= 0)
        statements << QStringLiteral("Update t_parameter set HideGM=") + (s.HideGM == 1 ? QLatin1Char('1') : QLatin1Char('0'));
    // CalcByScore is written only when the installation allows the choice.
    if (s.LevelChoice)
        statements << QStringLiteral("Update t_parameter set CalcByScore=") + (s.CalcByScore ? QLatin1Char('1') : QLatin1Char('0'));
    if (s.WriteScoreSet)
        statements << QStringLiteral("update t_parameter set MemberScoreSet=") + Quoted(s.MemberScoreSet);
    // The first failing statement returns before Commit, leaving the transaction uncommitted.
    for (const QString& sql : statements)
        if (!FData->Exec(sql))
            return fail(QStringLiteral("保存共享参数失败：") + FData->LastError());
    if (!guard.Commit())
        return fail(guard.LastError());
    return true;
}

void TSystemParams::Reload()
{
    FData->LoadSettings();
    FData->LoadMemberScoreSettings();
    // Set after LoadSettings, so the per-login value read from the INI file is what Settings
    // holds.
    FData->Settings.IMEName = ReadIme(TIniFile(Paths::IniFile()), FData->LoginName);
}

bool TSystemParams::Save(const TParamsSet& machine, const TShared* shared)
{
    TIniFile ini(Paths::IniFile());
    QString error;
    // A failed INI write stops Save before any shared value is written. A null shared pointer
    // writes only the machine values.
    if (!WriteMachine(ini, machine, FData->LoginName, &error))
        return fail(error);
    if (shared && !WriteShared(*shared))
        return false;
    // Reached only after every write succeeded.
    Reload();
    return true;
}

const QList<TSystemParams::TOptionInfo>& TSystemParams::OptionInfos()
{
    // The first value of each list is its default, as OptionValue uses it; for PointScheme that
    // default is the empty string.
    static const QList<TOptionInfo> infos{
        {Options::PointScheme, QStringLiteral("会员积分方案（空、prize 或 network）"),
         {QString(), QStringLiteral("prize"), QStringLiteral("network")}},
        {Options::DatabaseComputesPoints, QStringLiteral("由数据库计算会员积分"), OnOff},
        {Options::LevelBasisChoice, QStringLiteral("允许选择会员级别依据（金额或积分）"), OnOff},
        {Options::SellerPriceRule, QStringLiteral("业务员价格规则"), OnOff},
        {Options::PostCodeRule, QStringLiteral("邮政编码检查规则"), OnOff},
        {Options::ColumnProductRule, QStringLiteral("按列录入产品"), OnOff},
        {Options::DayTotalPointsRule, QStringLiteral("按日累计积分"), OnOff},
        {Options::PrintExtendPages, QStringLiteral("打印扩展页"), OnOff},
        {Options::CourseTables, QStringLiteral("课程表"), OnOff},
        {Options::LevelChangeNotice, QStringLiteral("会员级别变化提示"), OnOff},
    };
    return infos;
}

const TSystemParams::TOptionInfo* TSystemParams::FindOption(const QString& name)
{
    for (const TOptionInfo& info : OptionInfos())
        if (info.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &info;
    return nullptr;
}

QString TSystemParams::CheckOption(const QString& name, const QString& value)
{
    const TOptionInfo* info = FindOption(name);
    if (!info)
        return QStringLiteral("未知的安装选项：") + name;
    if (!info->Values.contains(value)) {
        QStringList shown;
        for (const QString& v : info->Values)
            shown << (v.isEmpty() ? QStringLiteral("\"\"") : v);
        return QStringLiteral("安装选项 %1 的值只能是：%2").arg(info->Name, shown.join(QStringLiteral("、")));
    }
    return QString();
}

QString TSystemParams::OptionValue(const QString& name) const
{
    const TOptionInfo* info = FindOption(name);
    if (!info)
        return QString();
    // The option's listed name is used, so a name given in another case still reads the stored
    // value. An unknown name gives an empty text.
    return FData->Option(info->Name, info->Values.value(0));
}

bool TSystemParams::WriteOptions(const QList<QPair<QString, QString>>& values)
{
    // Every value is checked before the transaction starts, so one bad pair writes nothing at all.
    for (const auto& v : values) {
        const QString message = CheckOption(v.first, v.second);
        if (!message.isEmpty())
            return fail(message);
    }
    TTransactionGuard guard(FData->adocMain());
    if (!guard.Begun())
        return fail(guard.LastError());
    // FindOption cannot return null here because every name passed CheckOption. Its Name gives the
    // listed spelling rather than the caller's.
    for (const auto& v : values)
        if (!FData->SetOption(FindOption(v.first)->Name, v.second))
            return fail(QStringLiteral("保存安装选项失败：") + v.first);
    if (!guard.Commit())
        return fail(guard.LastError());
    return true;
}
