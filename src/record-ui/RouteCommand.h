#pragma once

// Where the recording route stands. Every command that could begin, stop or overlap a screen
// recording asks it first.
enum class RouteState {
    idle,         // nothing of a recording on screen or under way
    choosing,     // the panel is open, or an area or window is being picked for a recording
    voiceNote,    // a voice note runs, or is being started or ended: no screen recording beside it
    countingDown, // the countdown before a recording shows
    starting,     // the countdown is over and the recorder is being started
    recording,    // a segment records
    paused,       // the recording is paused between segments
    finishing,    // a recording is being ended, joined, zoomed and handed on (a stop, a dead
                  // stream, or a restart or discard between the recorder's end and what follows)
};

// What each entry point does in each state. Plain functions of the state; the route carries the
// answers out.
namespace RouteCommand {

enum class Reply {
    open,        // open the panel anew (after the permission gate), closing one already open
    stop,        // stop the recording, or cancel the countdown; for the voice command, the note
    ignore,      // a recording is being started or finished: never a second one over it
    voiceFirst,  // tell the user to stop the voice note first
    screenFirst, // tell the user to stop the screen recording first
};

// The area, window or screen command (hot keys, links, the tray menu, the welcome window, the
// lesson flow's panel): a command toggles, so while a recording runs or counts down it stops
// it; while one is being started or finished nothing happens; while a voice note runs the user
// is told to stop that first.
Reply screenCommand(RouteState state);

// The voice-note command: stop a running note, open (start one, closing the panel) or
// screenFirst.
Reply voiceCommand(RouteState state);

// What the other ways to a screen recording do: the panel's start button, the editor's "record
// more", the lesson's start, resume and retake. open while idle or choosing; voiceFirst while
// a voice note runs; ignore otherwise.
Reply begin(RouteState state);

// Whether something may begin a recording's way now, without a word otherwise: begin() says
// open. Also the panel reopening by itself after a recording.
bool mayBegin(RouteState state);

// Whether no screen recording is counted down, started, recorded or finished (a voice note
// may run): a lesson may be assembled or ended.
bool screenQuiet(RouteState state);

// Whether a restart of the application (the updater) would lose a recording or a voice note:
// every state but idle and choosing.
bool isBusy(RouteState state);

// Whether pause, stop, restart and discard have a recording to act on.
bool hasRecording(RouteState state);

} // namespace RouteCommand
