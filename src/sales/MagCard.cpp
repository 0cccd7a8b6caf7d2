/*
 * Drives the card reader over serial ports. The constructor opens each configured port at 8 data
 * bits, no parity, one stop bit and the given speed, sends it the read command of the starting
 * Track2 setting, and forwards whatever the port receives to Receive. Receive runs that text
 * through TMagCardBuffer and turns its events into OnRead and OnDeal.
 */
#include "MagCard.h"

#include "core/Log.h"
#include "core/Messages.h"

#include <QSerialPort>

#include <exception>

namespace {

// How long a command may take to go out before the next step.
constexpr int kWriteWaitMs = 50;

}  // namespace

TMagCard::TMagCard(const TMagCardSettings& settings, QObject* parent)
    : QObject(parent)
    , FBuffer(TTrackType::Track2)
{
    const QByteArray read = MagCard::Commands(FBuffer.Track()).Read;
    for (const QString& name : settings.Ports) {
        auto* port = new QSerialPort(name, this);
        port->setBaudRate(settings.BaudRate);
        port->setDataBits(QSerialPort::Data8);
        port->setParity(QSerialPort::NoParity);
        port->setStopBits(QSerialPort::OneStop);
        port->setFlowControl(QSerialPort::NoFlowControl);
        if (!port->open(QIODevice::ReadWrite)) {
            delete port;  // not there, or not ours: passed over
            continue;
        }
        connect(port, &QSerialPort::readyRead, this, [this, port] {
            // The reader talks text: one character a byte.
            Receive(QString::fromLatin1(port->readAll()));
        });
        FPorts << port;
        FPortNames << name;
        // A port whose read command fails to go out is reported but kept, so it can still deliver
        // cards.
        if (!read.isEmpty() && (port->write(read) != read.size() || !port->waitForBytesWritten(kWriteWaitMs)))
            Messages::ShowError(QStringLiteral("MagCardCreate: ") + name + QLatin1Char(' ') + port->errorString());
    }
}

TMagCard::~TMagCard()
{
    // Ports are only closed here; they are deleted along with this object, their parent.
    const QByteArray reset = MagCard::Commands(FBuffer.Track()).Reset;
    for (QSerialPort* port : std::as_const(FPorts)) {
        if (!reset.isEmpty() && port->write(reset) == reset.size())
            port->waitForBytesWritten(kWriteWaitMs);
        port->close();
    }
}

void TMagCard::SetTrack(TTrackType track)
{
    // Changing track empties the partial block, which was framed for the old setting.
    if (track == FBuffer.Track())
        return;
    FBuffer.SetTrack(track);
    FBuffer.Clear();
    sendToAll(MagCard::Commands(track).Read);
}

void TMagCard::sendToAll(const QByteArray& command)
{
    if (command.isEmpty())
        return;
    for (QSerialPort* port : std::as_const(FPorts))
        if (port->write(command) == command.size())
            port->waitForBytesWritten(kWriteWaitMs);
}

void TMagCard::Receive(const QString& text)
{
    const TMagCardBuffer::TEvents events = FBuffer.Receive(text);
    if (events.CardRead) {
        // The next read command goes out before OnRead, so the reader is re-armed even when a
        // handler throws; exceptions from directly connected handlers end up in these catches.
        try {
            // The reader waits for the next card while this one is handled.
            sendToAll(MagCard::Commands(FBuffer.Track()).Read);
            emit OnRead(events.Card.CardNo, events.Card.Value);
        } catch (const TNorvaleError& e) {
            Messages::ShowError(QStringLiteral("DealReadCard:") + e.Text());
        } catch (const std::exception& e) {
            Messages::ShowError(QStringLiteral("DealReadCard:") + QString::fromUtf8(e.what()));
        }
    }
    if (events.Answered)
        emit OnDeal(events.Status);
}
