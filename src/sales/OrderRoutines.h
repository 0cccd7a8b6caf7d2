#pragma once
#include <QString>

class TQData;

// The routines behind the order window's points and numbers, on both engines:
//
//   func_GetNextBilID()                       the next order number
//   func_GetStringParam(name, default)        an order setting ('Format': the point
//                                             formula, '取整方式': the rounding mode)
//   func_GetAddScore(region, h, money, base, formula)  points earned by one line
//   func_TruncScore(accumulated, granted, mode)        the rounded points of a line
//
// PostgreSQL has them as functions in the database (func_getnextbilid draws from the
// sequence bill_billid_seq; the formula is handed over as a bound value and parsed by
// PL/pgSQL, never run as SQL). SQLite has no stored routines, so there the program
// computes the same results itself (Evaluate, Trunc) and numbers orders with the
// counter row 'billid' of t_counter, advanced inside the caller's transaction.
//
// Point formula (README "Orders (订单)"):
//   expr   := term   { ("+" | "-") term }
//   term   := factor { ("*" | "/") factor }
//   factor := number | name | ("+" | "-") factor | "(" expr ")"
//           | ("min" | "max") "(" expr "," expr ")"
//   name   := money | base | history      (any case; blanks are ignored)
//   number := digits [ "." digits ]
// money is the line's money, base the line's base points (item_score × quantity),
// history the customer's lifetime points before the line. A division by zero gives 0.
// The result is rounded to two decimals (half away from zero). An empty formula means
// base. Any other text is refused ("积分公式错误：" + the reason).
//
// Rounding modes (取整方式), applied to the running sum of a pass's unrounded points:
//   0 or less  no rounding (the caller does not call TruncScore)
//   1          舍去: the whole part (towards zero)
//   2          四舍五入: to the nearest whole number, halves away from zero (default)
//   3          进一: up to the next whole number (away from zero)
//   any other  as 2
// TruncScore(accumulated, granted, mode) = rounded(accumulated) − granted, so the
// points of a pass add up to the rounded sum of its unrounded points.
class TOrderRoutines {
public:
    explicit TOrderRoutines(TQData* data);

    // --- pure (the program's own computation; PostgreSQL's functions agree) ---
    // Evaluates `formula`; false with `error` for a formula outside the language.
    static bool Evaluate(const QString& formula, double money, double base, double history, double* result,
                         QString* error = nullptr);
    // The rounded points of the current line (see above).
    static double Trunc(double accumulated, double granted, int mode);
    // Rounds to two decimals, halves away from zero (money and points of lines).
    static double RoundCents(double value);

    // --- by engine ---
    // A new order number; on SQLite the counter row is advanced inside the caller's
    // transaction (or its own one), so a rolled back save gives its number back.
    // 0 with LastError() on failure.
    qint64 NextBillId();
    // The setting `name` (t_option.optvalue), `defaultValue` when there is none.
    QString StringParam(const QString& name, const QString& defaultValue);
    // The point formula ('Format', empty when unset) and the rounding mode ('取整方式',
    // 2 when unset or unreadable).
    QString Formula();
    int RoundingMode();
    // Points of one line (func_GetAddScore); false with LastError() (logged).
    bool AddScore(const QString& region, double history, double money, double base, const QString& formula,
                  double* points);
    // The rounded points of the current line (func_TruncScore); false with LastError().
    bool TruncScore(double accumulated, double granted, int mode, double* points);

    QString LastError() const { return FLastError; }

private:
    bool fail(const QString& operation, const QString& error);

    TQData* FData;
    QString FLastError;
};
