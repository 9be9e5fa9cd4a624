#pragma once

#include <QProcess>
#include <QString>

// For tests that change what every client of an X server shares (the keyboard layout, the
// lock keys, global key grabs) and so must not meet the tests running beside them on the
// headless desktop.
//
// Call first thing in the test. In the test process it starts an X server of its own
// (Xvfb, no window manager), runs this same test there in a child process, reports the
// child's failures as its own and returns true: the test ends there. In that child it
// returns false, and the rest of the test runs on the private server.
bool ranOnPrivateDisplay(int timeoutMs = 90'000);

// An X server of the test's own (Xvfb, no window manager) that the test may also take away.
class PrivateXServer {
public:
    PrivateXServer();
    ~PrivateXServer();

    // Its name for $DISPLAY (":5"); empty when it did not start.
    QString display() const { return name; }
    // What it printed on failing to start.
    QString errors();
    // Ends the server, as a crash of the server would look to its clients.
    void kill();

private:
    QProcess server;
    QString name;
};
