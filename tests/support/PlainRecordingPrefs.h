#pragma once

#include <QString>

// Recording settings that keep a route test to what it looks at: recordings into `folder`, no
// countdown, dimming, zoom, keys, sound or microphone, and nothing after a recording ends.
void setPlainRecordingPrefs(const QString& folder);
