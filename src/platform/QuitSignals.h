#pragma once

// Turns SIGTERM, SIGINT and SIGHUP into an orderly QCoreApplication::quit() on the main
// thread, so the quit path runs as for a menu quit. Call once, after the application object
// exists.
namespace QuitSignals {
void install();
}
