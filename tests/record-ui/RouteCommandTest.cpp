// Every entry point of the recording route in every state of its state machine.
#include "record-ui/RouteCommand.h"

#include <gtest/gtest.h>

namespace {

TEST(RouteCommand, EveryEntryPointInEveryState)
{
    using Reply = RouteCommand::Reply;
    struct Case {
        const char* name;
        RouteState state;
        Reply screen;          // hot keys, links, the tray menu, the welcome window
        Reply screenWithVoice; // the same while a voice note runs
        Reply voice;           // the voice-note command while no note runs
        bool mayBegin;         // the panel's start, the editor's "record more", lessons, reopening
        bool busy;             // the updater and the delegate's busy test
        bool controls;         // pause, stop, restart and discard act
    };
    const std::vector<Case> cases {
        {"idle", RouteState::idle, Reply::open, Reply::voiceFirst, Reply::open, true, false, false},
        {"choosing", RouteState::choosing, Reply::open, Reply::voiceFirst, Reply::open, true, false, false},
        {"counting down", RouteState::countingDown, Reply::stop, Reply::stop, Reply::screenFirst, false, true, false},
        {"starting", RouteState::starting, Reply::ignore, Reply::ignore, Reply::screenFirst, false, true, false},
        {"recording", RouteState::recording, Reply::stop, Reply::stop, Reply::screenFirst, false, true, true},
        {"paused", RouteState::paused, Reply::stop, Reply::stop, Reply::screenFirst, false, true, true},
        {"finishing", RouteState::finishing, Reply::ignore, Reply::ignore, Reply::screenFirst, false, true, false},
    };
    ASSERT_EQ(cases.size(), 7u) << "one case for each state";
    for (const Case& c : cases) {
        EXPECT_EQ(RouteCommand::screenCommand(c.state, false), c.screen) << c.name;
        EXPECT_EQ(RouteCommand::screenCommand(c.state, true), c.screenWithVoice) << c.name;
        EXPECT_EQ(RouteCommand::voiceCommand(c.state), c.voice) << c.name;
        EXPECT_EQ(RouteCommand::mayBegin(c.state), c.mayBegin) << c.name;
        EXPECT_EQ(RouteCommand::isBusy(c.state), c.busy) << c.name;
        EXPECT_EQ(RouteCommand::hasRecording(c.state), c.controls) << c.name;
    }
}

} // namespace
