#pragma once
#include "QuerySchemes.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class TQData;

// How parameters enter a scheme's condition. Administrators' values go in as they
// were typed (SQL text, " " + v + " "); everybody else's values go in as one quoted
// literal each, whatever they hold. LiteralNumbers (file mode) is Literal where a
// value that looks like a number and stands outside the condition's string literals
// becomes ('7'+0): in SQLite a text literal never equals a computed number, so
// "... between 0 and '7'" would hold for every number.
enum class TParameterMode { Raw, Literal, LiteralNumbers };

// Quick queries and automatic reminders without the windows: the parameter markers of
// a scheme, the comma text of parameters, their substitution, the captions, the count
// SQL of a reminder and the reminder settings of a user (user_defined rows
// "query_" + ID).
class TQuickQuery {
public:
    static constexpr int MaxParameters = 10;
    static QString Marker(int i) { return QLatin1Char('(') + QString::number(i) + QLatin1Char(')'); }
    static QString NameMark() { return QStringLiteral("※※"); }
    static QString WrongCountText() { return QStringLiteral("参数个数不正确。"); }

    // The numbers j (1 … 10, ascending) whose marker "(j)" occurs in `condition`.
    static QList<int> MarkersIn(const QString& condition);
    // Comma text: commas separate items, and so do blanks unless the item is enclosed
    // in double quotes ("" inside stands for one quote). "a,,b" has an empty item.
    static QStringList SplitCommaText(const QString& text);

    // Puts values in for markers in one pass over the condition: `values` maps a
    // marker's number to its value; markers without a value stay. Raw: " " + v + " ".
    // Literal: SqlText::Quoted(v) after one pair of quotes the user typed around v is
    // taken off; a literal of the condition that holds just the marker ('(1)') is
    // replaced by that literal as a whole, a marker inside a longer literal
    // ('%(1)%') takes the quoted value's text inside that literal.
    static QString Substitute(const QString& condition, const QHash<int, QString>& values, TParameterMode mode);

    // A quick query's parameters: items are used in the order of the markers found.
    // False with WrongCountText() in `error` when the number of items differs.
    // `caption` has its first "※※" replaced by " " + v + " " for each value used.
    static bool ApplyQuickParameters(const QString& condition, const QString& answer, TParameterMode mode,
                                     QString* outCondition, QString* caption, QString* error);
    // A reminder's parameters: item i fills marker (i); a marker with no item or an
    // empty one takes "0".
    static QString ApplyReminderParameters(const QString& condition, const QString& parameterText, TParameterMode mode);

    // The caption of a reminder (format(name, p, n)); n < 0 is the settings window's.
    static QString ReminderCaption(const QString& name, const QString& parameterText, qint64 count);
    // The same, with `countText` in place of the number (a count still running).
    static QString ReminderCaption(const QString& name, const QString& parameterText, const QString& countText);
    // A quick-query button's caption: the name, with "的顾客" when it lacks it.
    static QString ButtonCaption(const QString& name);

    // The region limit of the logged-in user: " and cm_areaname like 'R%'" with the
    // right to see sub-regions, else " and cm_areaname = 'R'".
    static QString RegionLimit(const QString& regionCode, bool subRegions);
    // The count SQL of a reminder: the condition without its "/*" … "*/" blocks,
    // wrapped in brackets, and the region limit.
    static QString CountSql(const QString& condition, const QString& regionCode, bool subRegions);

    // --- with the data module ---
    // Administrators (HasOtherRight(0)) put parameters in as SQL, everybody else as
    // literals (LiteralNumbers in file mode).
    static TParameterMode ModeOf(const TQData* data);
    static QString CountSql(const TQData* data, const QString& condition);
    // Every scheme ("select * from QueryDescription"), for the quick-query buttons.
    static QList<TQueryScheme> AllSchemes(TQData* data, bool* ok = nullptr);
    // The user's own schemes and the public ones, for the reminders.
    static QList<TQueryScheme> UserSchemes(TQData* data, bool* ok = nullptr);
    // One scheme by ID; false when there is none (or on an error, logged).
    static bool FindScheme(TQData* data, qint64 id, TQueryScheme* scheme);
    // The scheme with this name the user may run (own, then public; by ID when the
    // name is a number); false when there is none.
    static bool FindSchemeByName(TQData* data, const QString& nameOrId, TQueryScheme* scheme);
    // The number of customers of a scheme (-1 on an error, logged "ExecuteDescription: ").
    static qint64 Count(TQData* data, const QString& countSql);

    // --- reminder settings ---
    static QString SettingKey(qint64 id) { return QStringLiteral("query_") + QString::number(id); }
    // The user's settings: key (lower case) → parameter text.
    static QHash<QString, QString> ReadReminderSettings(TQData* data, bool* ok = nullptr);
    // Removes the setting of scheme `id` and, when `on`, stores it with `parameterText`:
    // both in one transaction. False on an error (logged).
    static bool WriteReminderSetting(TQData* data, qint64 id, bool on, const QString& parameterText);
    // The warning of the settings' OK for one scheme, empty when it may be stored.
    static QString SettingCheckMessage(const TQueryScheme& scheme, bool ticked, bool hasParameterBox,
                                       const QString& parameterText);
};
