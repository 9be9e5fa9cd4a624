#pragma once

// The process entry: the stdio bridge with "--mcp", else the tray application.
namespace Entry {
int run(int argc, char** argv);
}
