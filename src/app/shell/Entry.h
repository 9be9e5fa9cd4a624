#pragma once

#include <QByteArray>

// The process entry: the stdio bridge with "--mcp", else the tray application, whose updater
// installs only releases signed with `updateKey` (32 raw bytes; empty: none).
namespace Entry {
int run(int argc, char** argv, const QByteArray& updateKey);
}
