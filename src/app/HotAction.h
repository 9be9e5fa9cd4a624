#pragma once

// The bindable actions, in menu and settings order. The raw names are stored ("hk.<name>",
// "aio.last") and must not change.
enum class HotAction {
    allInOne,
    toggleIcons,
    restoreLast,
    openHistory,
    clipboard,
    area,
    lastArea,
    screen,
    window,
    timer,
    areaCopy,
    areaSave,
    areaUpload,
    areaAnnotate,
    areaPin,
    text,
    recArea,
    recWindow,
    recScreen,
    recPause,
    recRestart,
    voice,
};
