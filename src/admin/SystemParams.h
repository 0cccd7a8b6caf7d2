#pragma once
#include "core/ParamsSet.h"

#include <QList>
#include <QString>
#include <QStringList>

class TIniFile;
class TQData;

// The settings the system parameters window edits, read and written without a window:
// the per-machine options in Norvale.INI, the shared options in t_parameter (for
// administrators) and the installation options in t_option.
class TSystemParams {
public:
    explicit TSystemParams(TQData* data) : FData(data) {}

    // --- per machine (Norvale.INI) ---
    // The INI key of the input method for `login` ([SETUP] login + "_IMENAME").
    static QString ImeKey(const QString& login);
    // Writes the per-machine options of `s` (IMEName for `login`); false with an error
    // text when the file could not be written.
    static bool WriteMachine(TIniFile& ini, const TParamsSet& s, const QString& login, QString* error = nullptr);
    static QString ReadIme(const TIniFile& ini, const QString& login);
    // The input methods the platform offers: the names of the installed Qt input
    // context plugins (file names such as "libfcitx5platforminputcontextplugin.so")
    // and the module QT_IM_MODULE names; the compose fallback is no input method.
    static QStringList InputMethods(const QStringList& pluginFiles, const QString& imModule);

    // --- shared (t_parameter) ---
    struct TShared {
        QStringList CheckRepeatedList;  // name=value, in the stored order
        int HideGM = -1;                // -1: the column does not exist (left alone)
        bool LevelChoice = false;       // the installation lets the administrator choose
        bool CalcByScore = false;
        bool WriteScoreSet = false;     // MemberScoreSet is written only when true
        QString MemberScoreSet;
    };
    TShared ReadShared() const;
    // The CheckRepeated text of `list`: every item followed by a comma.
    static QString CheckRepeatedText(const QStringList& list);
    // MemberScoreSet of the scheme edits: "name=value" lines joined by CR.
    static QString MemberScoreText(const QList<QPair<QString, QString>>& values);
    // Writes `s` in one transaction; false (nothing written) with LastError().
    bool WriteShared(const TShared& s);

    // One parameter of the database's own point computation, as the database routine
    // p_getmemberscoreparam lists it.
    struct TDbParam {
        QString Name;
        QString Type;  // compared in lower case: "bit", "date", "numeric", "string", …
        QString Value;
        bool operator==(const TDbParam&) const = default;
    };
    // The parameters of the database's point computation; empty where the database does
    // not compute points (file mode, option off) or the routine lists none. False with
    // LastError() (logged) when they cannot be read.
    bool DatabaseParams(QList<TDbParam>* params);
    // MemberScoreSet of the database parameters: "name=type:value" and CR LF per row, in
    // order; a "bit" value is "1" or "0", a "numeric" value the number (0 when it is not
    // one), any other value as given.
    static QString DatabaseParamsText(const QList<TDbParam>& params);

    // Writes everything and reloads the settings of the data module.
    bool Save(const TParamsSet& machine, const TShared* shared);
    // LoadSettings plus the input method of the logged-in user.
    void Reload();

    // --- installation options (t_option) ---
    struct TOptionInfo {
        QString Name;
        QString Caption;
        QStringList Values;  // allowed values; the first is the default
    };
    static const QList<TOptionInfo>& OptionInfos();
    static const TOptionInfo* FindOption(const QString& name);  // any case; nullptr unknown
    // Empty when `value` is allowed for `name`, otherwise the message to show.
    static QString CheckOption(const QString& name, const QString& value);
    QString OptionValue(const QString& name) const;
    // Writes name → value pairs in one transaction after checking every value.
    bool WriteOptions(const QList<QPair<QString, QString>>& values);

    QString LastError() const { return FLastError; }

private:
    bool fail(const QString& text);

    TQData* FData;
    QString FLastError;
};
