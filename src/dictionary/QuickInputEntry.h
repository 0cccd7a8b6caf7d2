#pragma once
#include <QList>
#include <QPair>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>

class TDataSet;

// The batch follow-up entry ("发送邀请") without its window: the form's input order,
// the window's place and the values entered, which the main window adds for each
// selected customer (TRecordOperations::AddInvitations).
namespace QuickInputEntry {

// The input order with its blank lines (three empty cells) removed.
QStringList InputOrderWithoutBlankLines(const QStringList& inputOrder);
// 640 pixels wide, form height + 80 high, left at half the screen width less 320 and
// top at half the screen height less 240.
QRect WindowGeometry(const QSize& screen, int formHeight);
// The fields of the entered row that are not null (and not the key or the customer).
QList<QPair<QString, QVariant>> EnteredFields(const TDataSet& record, const QString& autoIncField = QString());

}  // namespace QuickInputEntry
