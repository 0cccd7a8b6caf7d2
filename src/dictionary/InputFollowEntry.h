#pragma once
#include <QDateTime>
#include <QObject>
#include <QString>

class TDataSet;
class TQData;

// The follow-up quick entry without its window: one follow-up note of the current
// customer. The record is a new row of "select * From follow where 1<0"; the channel
// drop-down of the window is bound to it. The last channel is remembered in the INI
// key BYWAY of section SETUP.
class TInputFollowEntry : public QObject {
    Q_OBJECT
public:
    explicit TInputFollowEntry(TQData* data, QObject* parent = nullptr);

    void SetCustomer(const QString& area, const QString& id);
    // Opens the record and starts its new row with the remembered channel.
    bool Open();
    TDataSet* Record() const { return FRecord; }

    QString Channel() const;  // fbyway of the row
    void SetChannel(const QString& channel);

    // OK: with a note, the row gets the customer, the user's login code, the channel,
    // the note and the time and is written. An empty note adds nothing (true: the
    // window closes). False when the write failed (logged).
    bool Add(const QString& note, const QDateTime& now = QDateTime::currentDateTime());
    bool Added() const { return FAdded; }

    QString RememberedChannel() const;
    void RememberChannel(const QString& channel) const;

private:
    TQData* FData;
    TDataSet* FRecord;
    QString FArea;
    QString FId;
    bool FAdded = false;
};
