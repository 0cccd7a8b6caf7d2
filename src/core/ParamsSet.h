#pragma once
#include <QString>
#include <QStringList>

class TIniFile;

// Point scheme of the installation: at most one of the two.
enum class TPointScheme { None, Prize, Network };

// Settings record: per-machine options from Norvale.INI plus shared options from
// the one-row table t_parameter.
struct TParamsSet {
    bool DrawDataMultiLine = false;
    bool AutoRefresh = false;
    bool ShowInfoDialog = true;
    bool DayHint = true;
    bool AutoPopup = true;
    bool DisplayNotNullField = true;
    bool DisplayNews = true;
    bool XPStyle = true;
    bool DisplaySum = true;
    QString Zone;
    QString City;
    QString IMEName;
    int RowCount = 1000;
    int FixCol = 2;
    int ActiveTime = 20;
    QString CheckRepeated;
    QStringList CheckRepeatedList;  // name=value
    int HideGM = -1;
    int FontSize = 9;
    int EnvlopFontSize = 12;
    bool DisplayParentName = true;
    bool MagCard = false;
    bool CalcByScore = false;
    QString ScoreField = QStringLiteral("cm_sum");
    QString MinField = QStringLiteral("fmin");
    QString MaxField = QStringLiteral("fmax");
    QString QuickFields = QStringLiteral("cm_work_unit,cm_name,cm_tel,cm_address");

    // Reads the INI part of the record from `ini` (Norvale.INI) with the defaults above.
    void ReadIni(const TIniFile& ini);
    // Old flag-digit form of t_parameter.CheckRepeated → "t_familymember=…,cm_name=…";
    // returns the value unchanged when it is already in the new form.
    static QString ConvertCheckRepeated(const QString& value, bool* converted = nullptr);
    // A comma text ("a=1,b=2", items may be in double quotes) → its items.
    static QStringList SplitCommaText(const QString& text);
    // Sets CalcByScore and the three level columns that go with it.
    void SetCalcByScore(bool byScore);
};

// Member score parameters read from t_parameter.MemberScoreSet; -1 = missing.
struct TMemberScoreParams {
    int MemMoneyOnce = -1;
    int ExpdPerScore = -1;
    int MoneyPerScoreA = -1;
    int MoneyPerScoreB = -1;
    int MoneyPerScoreC = -1;
    int NetScoreCondition = -1;
    int ExpdScoreRate = -1;
    int IntroScoreRate = -1;
    int NetScoreRate = -1;
    int Reserved1 = -1;
    int Reserved2 = -1;

    // `text` holds name=value items, one a line (commas separate items too); names are
    // matched without regard to case. MemMoneyOnce is always read; the prize scheme adds
    // ExpdPerScore and MoneyPerScoreA/B/C, the network scheme NetScoreCondition,
    // ExpdScoreRate, IntroScoreRate and NetScoreRate. Everything else stays -1.
    static TMemberScoreParams Parse(const QString& text, TPointScheme scheme);
};
