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
        Reply screen;     // hot keys, links, the tray menu, the welcome window
        Reply voice;      // the voice-note command
        Reply begin;      // the panel's start, the editor's "record more", the lesson's start, resume, retake
        bool mayBegin;    // the same without a word, and the panel reopening by itself
        bool screenQuiet; // the lesson may be assembled or ended
        bool busy;        // the updater and the delegate's busy test
        bool controls;    // pause, stop, restart and discard act
    };
    const std::vector<Case> cases {
        {"idle", RouteState::idle, Reply::open, Reply::open, Reply::open, true, true, false, false},
        {"choosing", RouteState::choosing, Reply::open, Reply::open, Reply::open, true, true, false, false},
        {"voice note", RouteState::voiceNote, Reply::voiceFirst, Reply::stop, Reply::voiceFirst, false, true, true,
            false},
        {"counting down", RouteState::countingDown, Reply::stop, Reply::screenFirst, Reply::ignore, false, false, true,
            false},
        {"starting", RouteState::starting, Reply::ignore, Reply::screenFirst, Reply::ignore, false, false, true, false},
        {"recording", RouteState::recording, Reply::stop, Reply::screenFirst, Reply::ignore, false, false, true, true},
        {"paused", RouteState::paused, Reply::stop, Reply::screenFirst, Reply::ignore, false, false, true, true},
        {"finishing", RouteState::finishing, Reply::ignore, Reply::screenFirst, Reply::ignore, false, false, true,
            false},
    };
    ASSERT_EQ(cases.size(), 8u) << "one case for each state";
    for (const Case& c : cases) {
        EXPECT_EQ(RouteCommand::screenCommand(c.state), c.screen) << c.name;
        EXPECT_EQ(RouteCommand::voiceCommand(c.state), c.voice) << c.name;
        EXPECT_EQ(RouteCommand::begin(c.state), c.begin) << c.name;
        EXPECT_EQ(RouteCommand::mayBegin(c.state), c.mayBegin) << c.name;
        EXPECT_EQ(RouteCommand::screenQuiet(c.state), c.screenQuiet) << c.name;
        EXPECT_EQ(RouteCommand::isBusy(c.state), c.busy) << c.name;
        EXPECT_EQ(RouteCommand::hasRecording(c.state), c.controls) << c.name;
    }
}

} // namespace
