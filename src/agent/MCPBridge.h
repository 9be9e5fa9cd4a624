#pragma once

// The stdio bridge between AI clients and the running application ("quobix --mcp"). Runs
// without a display, an application object or the preferences.
namespace MCPBridge {

// Takes over the process and ends it.
[[noreturn]] void run();

} // namespace MCPBridge
