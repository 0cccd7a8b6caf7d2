/*
 * Turns a QSqlError into text for the user: a fixed explanation, then Marker, then the driver's
 * own text. Split and IsRefused read such text back, cutting it at the first Marker.
 */
#include "DatabaseErrorText.h"

#include "DatabaseBusy.h"

#include <QSqlError>

namespace DatabaseErrorText {

QString Explanation(const QString& code, const QString& driverText)
{
    bool number = false;
    const int sqlite = code.toInt(&number);
    // A number of at most four characters is read as an SQLite result code; anything else is
    // compared as a PostgreSQL SQLSTATE.
    const bool lite = number && code.size() <= 4;
    auto liteIs = [&](int extended, const char* text) {
        // An SQLite code matches either its exact extended value or the generic value 19 whose
        // driver text names that constraint.
        return lite && (sqlite == extended || (sqlite == 19 && driverText.contains(QLatin1String(text))));
    };
    if (code == QLatin1String("23505") || liteIs(2067, "UNIQUE constraint failed") || liteIs(1555, "UNIQUE constraint failed"))
        return QStringLiteral("保存失败：有重复的值，与已有的记录冲突。");
    if (code == QLatin1String("23503") || liteIs(787, "FOREIGN KEY constraint failed"))
        return QStringLiteral("保存失败：还有其他记录引用它，或者它引用的记录已不存在。");
    if (code == QLatin1String("23502") || liteIs(1299, "NOT NULL constraint failed"))
        return QStringLiteral("保存失败：有必须填写的字段没有填写。");
    if (code == QLatin1String("23514") || liteIs(275, "CHECK constraint failed"))
        return QStringLiteral("保存失败：有字段的值不符合规定。");
    if (code == QLatin1String("22001"))
        return QStringLiteral("保存失败：文字太长，超出了字段的长度。");
    if (code == QLatin1String("22003"))
        return QStringLiteral("保存失败：数字超出了字段的范围。");
    if (code == QLatin1String("22P02") || code == QLatin1String("22007") || code == QLatin1String("22008"))
        return QStringLiteral("有字段的值格式不对（数字或日期）。");
    // The low byte of an SQLite code is its primary code, so every extended variant matches too.
    if (code == QLatin1String("42501") || (lite && (sqlite & 0xff) == 23))
        return NoRight;
    // Any code starting "08" counts as a lost connection, like the three codes named after it.
    if (code.startsWith(QLatin1String("08")) || code == QLatin1String("57P01") || code == QLatin1String("57P02")
        || code == QLatin1String("57P03"))
        return QStringLiteral("与数据库服务器的连接断开了，请稍后重试。");
    if (code == QLatin1String("57014"))
        return QStringLiteral("操作时间太长，已被数据库取消。");
    if (lite && ((sqlite & 0xff) == 13))
        return QStringLiteral("磁盘已满，无法写入数据库。");
    if (lite && ((sqlite & 0xff) == 8))
        return QStringLiteral("数据库是只读的，无法写入。");
    return QStringLiteral("数据库操作失败。");
}

QString Text(const QSqlError& error)
{
    const QString driver = error.text().trimmed();
    // An error with no type but some driver text is still explained.
    if (error.type() == QSqlError::NoError && driver.isEmpty())
        return QStringLiteral("未知的数据库错误");
    // A busy database wins over any code-based explanation.
    const QString message = DatabaseBusy::IsBusy(error)
        ? DatabaseBusy::Message
        : Explanation(error.nativeErrorCode().trimmed(), error.databaseText());
    return driver.isEmpty() ? message : message + Marker + driver;
}

bool Split(const QString& text, QString* message, QString* detail)
{
    const int at = text.indexOf(Marker);
    if (at < 0)
        return false;
    *message = text.left(at);
    *detail = text.mid(at + Marker.size());
    return true;
}

bool IsRefused(const QString& text, QString* driver)
{
    // Only NoRight directly followed by Marker counts as refused; driver may be null when its text
    // is not needed.
    const int at = text.indexOf(NoRight + Marker);
    if (at < 0)
        return false;
    if (driver)
        *driver = text.mid(at + NoRight.size() + Marker.size());
    return true;
}

}  // namespace DatabaseErrorText
