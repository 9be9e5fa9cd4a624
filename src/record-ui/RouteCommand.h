#pragma once

// Where the recording route stands. Every command that could begin, stop or overlap a screen
// recording asks it first.
enum class RouteState {
    idle,         // nothing of a recording on screen or under way
    choosing,     // the panel is open, or an area or window is being picked for a recording
    countingDown, // the countdown before a recording shows
    starting,     // the countdown is over and the recorder is being started
    recording,    // a segment records
    paused,       // the recording is paused between segments
    finishing,    // a recording is being ended, joined, zoomed and handed on (a stop, a dead
                  // stream, or a restart or discard between the recorder's end and what follows)
};

// What each entry point does in each state. Plain functions of the state (and of whether a
// voice note runs); the route carries the answers out.
namespace RouteCommand {

enum class Reply {
    open,        // open the panel anew (after the permission gate), closing one already open
    stop,        // stop the recording, or cancel the countdown
    ignore,      // a recording is being started or finished: never a second one over it
    voiceFirst,  // tell the user to stop the voice note first
    screenFirst, // tell the user to stop the screen recording first
};

// The area, window or screen command (hot keys, links, the tray menu, the welcome window, the
// lesson flow's panel): a command toggles, so while a recording runs or counts down it stops
// it; while one is being started or finished nothing happens.
Reply screenCommand(RouteState state, bool voiceNote);

// The voice-note command when no voice note runs: open (start one, closing the panel) or
// screenFirst.
Reply voiceCommand(RouteState state);

// Whether something may begin a recording's way now: the panel's start button, the editor's
// "record more", the lesson routes, the panel reopening by itself after a recording. Only
// while idle or choosing.
bool mayBegin(RouteState state);

// Whether a restart of the application (the updater) would lose a recording: every state but
// idle and choosing.
bool isBusy(RouteState state);

// Whether pause, stop, restart and discard have a recording to act on.
bool hasRecording(RouteState state);

} // namespace RouteCommand
