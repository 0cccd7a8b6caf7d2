#pragma once
#include <QString>

// Small utilities shared by every subsystem.
namespace ToolLib {
// The first non-loopback IPv4 address of this machine, or "127.0.0.1".
QString LocalIPAddress();
}  // namespace ToolLib
