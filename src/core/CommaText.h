#pragma once
#include <QString>
#include <QStringList>

// Comma text as the classic string lists write and read it: items are joined by commas;
// an item holding a blank (any character up to the space), a comma or a double quote is
// put in double quotes with its inner quotes doubled. Reading skips blanks around items,
// takes a quoted item up to its closing quote, an unquoted one up to a comma or a blank,
// and a comma at the very end adds an empty item.
namespace CommaText {
QString Join(const QStringList& items);
QStringList Split(const QString& text);
// The quoted item whose opening quote is at *at, its doubled quotes made single; *at
// moves past the closing quote (or to the end when there is none).
QString ReadQuoted(const QString& text, qsizetype* at);
}  // namespace CommaText
