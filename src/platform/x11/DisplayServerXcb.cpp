#include "platform/DisplayServer.h"

#include "platform/x11/XcbConnection.h"

namespace DisplayServer {

bool reachable()
{
    return xcbConnect(nullptr, nullptr) != nullptr;
}

} // namespace DisplayServer
