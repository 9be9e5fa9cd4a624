#include "agent/MCPBridge.h"

#include <cstdio>
#include <cstdlib>

namespace MCPBridge {

void run()
{
    // Speaking to AI clients needs the agent server of the application, which this build
    // does not have yet: say so instead of pretending to be a bridge.
    std::fputs("Quobix: мост для ИИ-помощников в этой сборке пока недоступен.\n", stderr);
    std::fflush(stderr);
    std::exit(EXIT_FAILURE);
}

} // namespace MCPBridge
