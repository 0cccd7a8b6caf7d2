#pragma once
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

#include "core/DataSet.h"

class TDataSet;
class TQData;
class TTableInfo;

// What the field rules need from the window that shows the record: the lunar
// birthday drop-downs and the post-code drop-down. A record window implements it;
// without a view those parts of the rules are skipped.
class TFieldRulesView {
public:
    virtual ~TFieldRulesView() = default;
    // Selects lunar month 1–12 and day 1–30; 0 selects the blank entry.
    virtual void SetLunar(int month, int day) = 0;
    // The selected lunar month and day; false when either list has its blank entry.
    virtual bool Lunar(int* month, int* day) const = 0;
    // Replaces the items of the post-code drop-down (empty: no items).
    virtual void SetPostCodeItems(const QStringList& items) = 0;
};

// Result of CheckFieldValues: ok, or the first failing field and the warning text
// ("[" + caption + "] " + reason). The caller shows the warning and moves the focus.
struct TFieldCheckResult {
    bool ok = true;
    QString field;
    QString message;
};

// A change of another stored line that belongs to the save of the edited line (the
// service end dates of the customer's other lines of the same product).
struct TPendingUpdate {
    QString table;
    QString keyField;
    QVariant key;
    QString field;
    QVariant value;
};

// The field logic of a record window: validation before a save and the derived values
// that fill other fields of the same record when a trigger field changes (identity
// number, purchase line arithmetic, points, service end dates, score rows, birthday,
// age and lunar birthday, post code, introducer, course code, customer code).
//
// Window-free: it works on a TDataSet of the table described by a TTableInfo. Values
// written by a rule trigger no further rules. Errors inside a rule are written to the
// daily log as "FieldDataChange:" + error text; fields set before the error keep their
// values.
class TFieldRules {
public:
    // `data` defaults to the table's data module.
    explicit TFieldRules(TTableInfo* info, TQData* data = nullptr);
    ~TFieldRules();
    TFieldRules(const TFieldRules&) = delete;
    TFieldRules& operator=(const TFieldRules&) = delete;

    TTableInfo* TableInfo() const { return FInfo; }
    void SetView(TFieldRulesView* view) { FView = view; }
    TFieldRulesView* View() const { return FView; }

    // Routes the dataset's changes of the table's trigger fields (FChangeFields) to
    // FieldDataChange while the dataset is in edit or insert state. A field-change
    // handler set before is kept and still called first; so is an AfterCancel handler,
    // after which the pending updates are dropped. Attach after setting the window's
    // own handlers. Reads the installation options again.
    void Attach(TDataSet* dataset);
    // Restores the handlers that were there before Attach.
    void Detach();
    TDataSet* DataSet() const { return FDataSet.data(); }
    // Reads the installation options (seller price, post code, column product,
    // day-total points) again; done at construction and by Attach.
    void ReloadOptions();

    // --- validation ---
    // Checks the fields (default: the table's input order) against the Dictionary, in
    // the Dictionary's row order, and stops at the first failing field. Values come
    // from `dataset` when one is given, otherwise from `valueOf` (the text of the
    // field's control). `typed` (lower-case field → text) holds text typed into a
    // field's control that the record refused: it is checked in place of the field's
    // value, so letters in a number field fail as "必须是数字。" although the record still
    // holds the number.
    TFieldCheckResult CheckFieldValues(TDataSet* dataset, const QStringList& fields = QStringList(),
                                       const std::function<QString(const QString&)>& valueOf = {},
                                       const QHash<QString, QString>& typed = {}) const;

    // Text shown for the value of a check-type field: "是" for 1/T/Y/是 (and true),
    // "否" for 0/F/N/否 (and false), empty for anything else.
    static QString CheckDisplayText(const QVariant& value);
    // True when the field's Dictionary data type is check.
    bool IsCheckField(const QString& field) const;

    // --- derived values ---
    // Runs the rule of the field on the attached dataset.
    void FieldDataChange(const QString& field);
    void FieldDataChange(TDataSet* dataset, const QString& field);

    // Other lines' changes computed by the rules for the record being edited, to be
    // written in the same transaction as its post.
    QList<TPendingUpdate> PendingUpdates() const { return FPending; }
    void ClearPendingUpdates();
    // Writes the pending updates (in the caller's transaction, if any); false with the
    // error logged when one fails. The list is kept until a post succeeds.
    bool ApplyPendingUpdates();
    // Writes the pending updates and posts the dataset in one transaction on the data
    // module's connection; on any failure both are rolled back and the dataset stays in
    // edit/insert with its values. The dataset must work on that connection.
    bool PostWithPendingUpdates(TDataSet* dataset);
    QString LastError() const { return FLastError; }

    // --- pure rules, also used by other windows ---
    // Birthday "yyyy-MM-dd" and sex ("男"/"女", empty when the sex character is no digit)
    // from a 15- or 18-character identity number; false for any other length.
    static bool IdentityBirthday(const QString& identity, QString* birthday, QString* sex);
    static bool IsIntegerText(const QString& text);
    static bool IsNumberText(const QString& text);
    // Numbers in field text; 0 for empty or invalid text.
    static double NumberOf(const QString& text);
    // Text of a computed number: at most 15 significant digits, no exponent.
    static QString NumberText(double value);

    // One rule of a ward's post text: parity ":" from "-" to "=" post "@" zone.
    struct TPostRule {
        QString parity;
        qint64 from = 0;
        qint64 to = 2147483647;
        QString post;
        int zone = 0;
        bool Admits(qint64 houseNumber) const;
    };
    static QList<TPostRule> ParsePostRules(const QString& postTexts);
    // The house number that follows `wardAddress` in `address`: -1 when that text is
    // not a whole non-negative integer.
    static qint64 HouseNumber(const QString& address, const QString& wardAddress);

    // Solar birthday of someone of `age` years whose lunar birthday is `lunarDate`
    // (month * 100 + day), from the calendar table, in the lunar year of the database
    // server's current year less the age; invalid when the table has no such day.
    QDate BirthdayFromLunar(int age, int lunarDate);

    // The day used for ages, course codes and customer codes (default: today).
    void SetToday(const QDate& today) { FToday = today; }
    QDate Today() const;

private:
    struct TItemCache {
        QString name;
        qint64 row = -1;
        double score = 0;
        double useTimes = 0;
        bool valid = false;
    };

    bool runRule(TDataSet* ds, const QString& field);
    bool identityRule(TDataSet* ds);
    bool purchaseLineRule(TDataSet* ds, const QString& field);
    bool sellerPriceRule(TDataSet* ds, double rate, double qty);
    bool dayTotalPoints(TDataSet* ds, double received, double* points);
    bool serviceEndDates(TDataSet* ds, double qty);
    bool scoreRule(TDataSet* ds, bool award);
    bool birthdayRule(TDataSet* ds);
    bool ageRule(TDataSet* ds);
    bool postCodeRule(TDataSet* ds);
    bool introducerRule(TDataSet* ds);
    bool courseCodeRule(TDataSet* ds);
    bool customerCodeRule(TDataSet* ds);
    bool columnProductRule(TDataSet* ds);

    // "Set f": sets the field from text when the dataset has it; false on a refused value.
    bool setField(TDataSet* ds, const QString& field, const QString& text);
    double number(TDataSet* ds, const QString& field) const;
    QString text(TDataSet* ds, const QString& field) const;
    // Runs a query with bound values on the data module's connection into `FQuery`.
    bool query(const QString& sql, const QVariantList& params);
    bool fail(const QString& error);
    QString tableName() const;

    TTableInfo* FInfo;
    TQData* FData;
    TFieldRulesView* FView = nullptr;
    QPointer<TDataSet> FDataSet;
    TDataSet* FQuery = nullptr;
    std::function<void(TDataSet&, const QString&)> FPrevFieldChange;
    std::function<void(TDataSet&)> FPrevAfterCancel;
    bool FRunning = false;
    QString FError;
    mutable QString FLastError;
    QDate FToday;

    bool FSellerPrice = false;
    bool FPostCode = false;
    bool FColumnProduct = false;
    bool FDayTotalPoints = false;

    TItemCache FItem;
    QList<TPendingUpdate> FPending;
    QPointer<TDataSet> FPendingDataSet;
    qint64 FPendingRow = -1;
};
