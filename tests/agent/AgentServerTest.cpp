// The discovery file of the agent server must not outlive the server.
#include "agent/AgentServer.h"
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "app/prefs/RecSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

void writeStaleDiscoveryFile()
{
    QDir().mkpath(QFileInfo(AgentServer::discoveryFile()).path());
    QFile file(AgentServer::discoveryFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"port": 48123, "token": "stale", "pid": 1})");
}

} // namespace

TEST(AgentServerDiscovery, StopDeletesTheFileAndToleratesItsAbsence)
{
    EXPECT_EQ(AgentServer::discoveryFile(), QDir::homePath() + "/.local/share/Quobix/agent.json");
    writeStaleDiscoveryFile();
    AgentServer::shared().stop();
    EXPECT_FALSE(QFile::exists(AgentServer::discoveryFile()));
    AgentServer::shared().stop();
    EXPECT_FALSE(QFile::exists(AgentServer::discoveryFile()));
}

TEST(AgentServerDiscovery, RefreshWithTheSwitchOffRemovesAStaleFile)
{
    RecSettings::registerDefaults();
    writeStaleDiscoveryFile();
    PrefStore::shared().set(PrefKey::agentEnabled, true);
    AgentServer::shared().refresh();
    EXPECT_TRUE(QFile::exists(AgentServer::discoveryFile())) << "the switch is on: not this call's to delete";
    PrefStore::shared().set(PrefKey::agentEnabled, false);
    AgentServer::shared().refresh();
    EXPECT_FALSE(QFile::exists(AgentServer::discoveryFile()));
}
