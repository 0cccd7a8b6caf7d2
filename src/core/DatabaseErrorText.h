#pragma once
#include <QString>

class QSqlError;

// The text of a failed statement as a clerk reads it: what went wrong in Chinese (by the
// engine's error code: duplicate value, missing required field, value too long, no
// right, lost connection, database busy …), followed by Marker and the driver's own
// text. Message boxes show the part after Marker in their detail area; the daily log
// keeps the whole text.
namespace DatabaseErrorText {

inline const QString Marker = QStringLiteral("\n\n数据库的原文：");
// What a statement the database refused for want of a right says (PostgreSQL 42501:
// no grant, or a row outside the user's region; SQLite's authorisation code 23): the
// program's own rights message, as where it refuses an edit itself.
inline const QString NoRight = QStringLiteral("您没有权限修改此类数据。");

QString Text(const QSqlError& error);
// The Chinese part for an engine code (PostgreSQL SQLSTATE, SQLite result code) and the
// driver's text (SQLite's constraint texts are read where only the primary code is given).
QString Explanation(const QString& code, const QString& driverText);
// Splits a text made by Text(): false (and nothing changed) for any other text.
bool Split(const QString& text, QString* message, QString* detail);
// Whether `text` holds the text of a refused statement (made by Text(), also behind a
// prefix such as "TForm_CMInfo.SaveData: "); `driver` gets the driver's words.
bool IsRefused(const QString& text, QString* driver = nullptr);

}  // namespace DatabaseErrorText
