#pragma once

#include <QString>
#include <QStringList>

// What joining a recording's segments gives: the one file of the recording, and the segments
// that could not be read, which are not in it and stay beside it under their own names.
struct JoinedRecording {
    QString file;
    QStringList leftOut;
};
