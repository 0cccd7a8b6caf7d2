/*
 * Holds one new follow row for the current customer and writes it when a note is given.
 * SetCustomer stores the customer, Open prepares the empty row with the remembered channel, the
 * window binds to Record, and Add fills and posts the row. The channel survives sessions in the
 * INI file.
 */
#include "dictionary/InputFollowEntry.h"

#include "core/DataSet.h"
#include "core/IniFile.h"
#include "core/Log.h"
#include "core/Paths.h"
#include "core/QData.h"

namespace {
const QString kSetup = QStringLiteral("SETUP");
const QString kByWay = QStringLiteral("BYWAY");
}  // namespace

TInputFollowEntry::TInputFollowEntry(TQData* data, QObject* parent)
    : QObject(parent), FData(data), FRecord(new TDataSet(data ? data->adocMain() : QSqlDatabase(), this))
{
    FRecord->setObjectName(QStringLiteral("Query_Follow"));
}

void TInputFollowEntry::SetCustomer(const QString& area, const QString& id)
{
    FArea = area;
    FId = id;
}

bool TInputFollowEntry::Open()
{
    FRecord->SetSQL(QStringLiteral("select * From follow where 1<0"));
    FRecord->SetUpdateTable(QStringLiteral("follow"), {QStringLiteral("follow_id")}, QStringLiteral("follow_id"));
    if (!FRecord->Open() || !FRecord->Append()) {
        WriteLog(QStringLiteral("TForm_InputFollow.Open: ") + FRecord->LastError() + QStringLiteral("\r\n") + FRecord->SQL());
        return false;
    }
    // The channel can only be set after Open has appended, since SetChannel writes only in insert
    // or edit state.
    SetChannel(RememberedChannel());
    return true;
}

QString TInputFollowEntry::Channel() const
{
    return FRecord->AsString(QStringLiteral("fbyway"));
}

void TInputFollowEntry::SetChannel(const QString& channel)
{
    // Outside insert or edit state the channel is dropped; an empty channel is stored as null.
    if (FRecord->State() == TDataSet::dsInsert || FRecord->State() == TDataSet::dsEdit)
        FRecord->SetValue(QStringLiteral("fbyway"), channel.isEmpty() ? QVariant() : QVariant(channel));
}

bool TInputFollowEntry::Add(const QString& note, const QDateTime& now)
{
    // Added() is reset on each call, so it reports only this call's post.
    FAdded = false;
    if (note.trimmed().isEmpty())
        return true;
    // When the row is no longer inserting, for example after an earlier post, a new row is
    // appended first.
    if (FRecord->State() != TDataSet::dsInsert && !FRecord->Append())
        return false;
    FRecord->SetValue(QStringLiteral("fcm_areaname"), FArea);
    FRecord->SetValue(QStringLiteral("fcm_id"), FId);
    FRecord->SetValue(QStringLiteral("fempname"), FData->LoginName);
    FRecord->SetValue(QStringLiteral("fmemo"), note);
    FRecord->SetValue(QStringLiteral("fbdate"), now);
    // A failed post is logged and leaves Added() false.
    if (!FRecord->Post()) {
        WriteLog(QStringLiteral("TForm_InputFollow.Add: ") + FRecord->LastError());
        return false;
    }
    FAdded = true;
    return true;
}

QString TInputFollowEntry::RememberedChannel() const
{
    return TIniFile(Paths::IniFile()).ReadString(kSetup, kByWay);
}

void TInputFollowEntry::RememberChannel(const QString& channel) const
{
    TIniFile(Paths::IniFile()).WriteString(kSetup, kByWay, channel);
}
