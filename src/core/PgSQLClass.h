#pragma once
#include "DBClass.h"

// The dialect of a PostgreSQL business database (server mode). Dates are
// timestamp/date columns; names are lower case (unquoted DDL folds them).
class TPgSQLClass : public TDBClass {
public:
    explicit TPgSQLClass(const TConnectionParams& params);

    QString TypeName(TDataType dataType) const override;
    int MaxVarcharLength() const override;
    QString IndexSql(const TCreateIndexInfo& info) const override;
    bool ReadSchema() override;

    QString NowExpr() const override;
    QString IsNullExpr(const QString& value, const QString& replacement) const override;
    QString IfExpr(const QString& condition, const QString& thenValue, const QString& elseValue) const override;
    QString SubstringFunc() const override;
    QString DateLiteral(const QString& dateText) const override;
    QString DatePartCode(const QString& letter) const override;
    QString DateAddExpr(const QString& letter, const QString& number, const QString& dateExpr) const override;
    QString DateDiffExpr(const QString& letter, const QString& a, const QString& b) const override;

    QString LengthExpr(const QString& text) const override;
    QString LeftExpr(const QString& text, const QString& count) const override;
    QString SpaceExpr(const QString& count) const override;
    QString YearExpr(const QString& dateExpr) const override;
    QString MonthExpr(const QString& dateExpr) const override;
    QString DayExpr(const QString& dateExpr) const override;
    QString YearMonthExpr(const QString& dateExpr) const override;
    QString DateOnlyExpr(const QString& dateExpr) const override;
    QString BoolLiteral(bool value) const override;
    QString IdentityColumn() const override;
    QString PositionExpr(const QString& needle, const QString& haystack) const override;
    QString CastToText(const QString& expr) const override;
    QString CaseInsensitiveLike() const override;

    // statements that may fail inside a transaction
    bool UsesStatementSavepoints() const override;
};
