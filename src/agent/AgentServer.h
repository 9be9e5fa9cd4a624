#pragma once

#include "app/base/SharedInstance.h"

#include <QObject>
#include <QString>

// The loopback server through which AI assistants drive the application. One per process.
class AgentServer : public QObject {
    Q_OBJECT
public:
    static AgentServer& shared() { return SharedInstance<AgentServer>::get(); }
    static void setShared(AgentServer* replacement) { SharedInstance<AgentServer>::replace(replacement); }

    // Runs the server while "agent.enabled" is on, and stops it otherwise.
    virtual void refresh();
    // Ends the listener and deletes the discovery file; errors are ignored.
    virtual void stop();

    // "Quobix/agent.json" under Application Support: port, token and process of the server.
    static QString discoveryFile();
};
