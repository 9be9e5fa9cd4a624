#pragma once

// What happens after a screenshot, in the order the actions run.
struct AfterShot {
    bool overlay = false;  // a quick-access card
    bool copy = false;     // to the clipboard
    bool save = false;     // into the screenshot folder
    bool upload = false;   // upload and copy the link
    bool annotate = false; // the mark-up window
    bool pin = false;      // pinned on screen

    // The six "after.shot." switches as stored.
    static AfterShot fromPrefs();

    bool operator==(const AfterShot&) const = default;
};
