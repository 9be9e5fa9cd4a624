#pragma once

// For tests that change what every client of an X server shares (the keyboard layout, the
// lock keys, global key grabs) and so must not meet the tests running beside them on the
// headless desktop.
//
// Call first thing in the test. In the test process it starts an X server of its own
// (Xvfb, no window manager), runs this same test there in a child process, reports the
// child's failures as its own and returns true: the test ends there. In that child it
// returns false, and the rest of the test runs on the private server.
bool ranOnPrivateDisplay(int timeoutMs = 90'000);
