#pragma once

#include <cstdint>
#include <memory>

// Another client of the test's X server: it grabs key combinations on the root window the
// way another program would and counts the presses it receives. It does not ask for
// detectable auto-repeat, so a held key reaches it as many presses.
class OtherXClient {
public:
    OtherXClient();
    ~OtherXClient();

    bool isConnected() const;
    // Grabs X keycode `keycode` in exactly modifier state `state`; false when refused.
    bool grab(std::uint8_t keycode, std::uint16_t state);
    void ungrab(std::uint8_t keycode, std::uint16_t state);
    // Reads what has arrived; the number of key presses received so far.
    int presses();
    // Whether some client holds an active grab of the whole keyboard (an open menu does).
    bool keyboardGrabbedElsewhere();
    // The modifier and lock state of the keyboard (Shift 1, Lock 2, Control 4, Mod1 8 …).
    std::uint16_t keyboardState();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
