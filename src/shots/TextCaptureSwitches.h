#pragma once

#include <QString>
#include <QtGlobal>

// The two options of one text capture from the screen, switched by keys while the area is
// being selected: L keeps or removes the line breaks, A adds the result to the text already
// on the clipboard. They live for one capture and are never stored.
struct TextCaptureSwitches {
    bool breaks = true;
    bool append = false;

    // Toggles the option of a key (position codes: L 37, A 0); false for any other key.
    bool toggle(quint16 keyCode);
    // The selector's hint for the current state.
    QString hint() const;
};
