#pragma once

// Keeps the order of our own windows as a user expects it:
// - a window of ours that opens while another of ours stays on top of everything (the mark-up
//   window does by default) opens above that one, not hidden behind it;
// - when one of our dialogs closes, the window it belonged to has the keyboard again at once,
//   even where the window manager would leave it with no window or with the closed one.
// Install once, after the application object exists; installing again does nothing. Main thread
// only.
namespace OwnWindowOrder {

void install();

} // namespace OwnWindowOrder
