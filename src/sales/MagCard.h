#pragma once
#include "sales/MagCardProtocol.h"

#include <QList>
#include <QObject>
#include <QStringList>

class QSerialPort;

// The magnetic card reader on the serial ports. Every configured port that opens is
// sent the read command of the track; what a port receives goes through the reader's
// buffer (TMagCardBuffer), and each card swiped is reported by OnRead, each answer to
// a command by OnDeal. Ports that do not open are passed over without a word. When the
// reader is destroyed every open port is sent the reset command and closed.
class TMagCard : public QObject {
    Q_OBJECT
public:
    explicit TMagCard(const TMagCardSettings& settings, QObject* parent = nullptr);
    ~TMagCard() override;

    TTrackType Track() const { return FBuffer.Track(); }
    // Another track: the open ports are sent its read command.
    void SetTrack(TTrackType track);
    // The devices that opened.
    QStringList OpenPorts() const { return FPortNames; }
    QString Buffer() const { return FBuffer.Buffer(); }

    // Text received from a port (the ports call it; tests may too).
    void Receive(const QString& text);

signals:
    // A card was read: cardNo when its check code matched (empty otherwise), value the
    // cleaned data.
    void OnRead(const QString& cardNo, const QString& value);
    // The reader answered a command; status true when it succeeded.
    void OnDeal(bool status);

private:
    void sendToAll(const QByteArray& command);

    TMagCardBuffer FBuffer;
    QList<QSerialPort*> FPorts;
    QStringList FPortNames;
};
