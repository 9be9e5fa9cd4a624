#pragma once

// How the application presents itself: a tray-only accessory whose windows stay out of the
// taskbar and pager, or a regular application with taskbar entries. Applies to every
// top-level window of ours, shown now or later. Main thread only; needs the application
// object.
namespace ActivationPolicy {

enum Policy { Accessory, Regular };

void set(Policy policy);
Policy current();

// Brings our frontmost visible window forward and gives it focus (_NET_ACTIVE_WINDOW).
void activateIgnoringOthers();

} // namespace ActivationPolicy
