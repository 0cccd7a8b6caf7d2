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

QString Text(const QSqlError& error);
// The Chinese part for an engine code (PostgreSQL SQLSTATE, SQLite result code) and the
// driver's text (SQLite's constraint texts are read where only the primary code is given).
QString Explanation(const QString& code, const QString& driverText);
// Splits a text made by Text(): false (and nothing changed) for any other text.
bool Split(const QString& text, QString* message, QString* detail);

}  // namespace DatabaseErrorText
