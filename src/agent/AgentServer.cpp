#include "agent/AgentServer.h"

#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "platform/Folders.h"

#include <QFile>

void AgentServer::refresh()
{
    // The listener itself is not part of this build; with the switch off a discovery file
    // left behind by an earlier run must still go, or a bridge would trust a dead port.
    if (!PrefStore::shared().boolValue(PrefKey::agentEnabled))
        stop();
}

void AgentServer::stop()
{
    QFile::remove(discoveryFile());
}

QString AgentServer::discoveryFile()
{
    return Folders::applicationSupport() + QLatin1String("/Quobix/agent.json");
}
