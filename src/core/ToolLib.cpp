#include "ToolLib.h"

#include <QHostAddress>
#include <QNetworkInterface>

namespace ToolLib {

QString LocalIPAddress()
{
    const auto addresses = QNetworkInterface::allAddresses();
    for (const QHostAddress& a : addresses)
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback())
            return a.toString();
    return QStringLiteral("127.0.0.1");
}

}  // namespace ToolLib
