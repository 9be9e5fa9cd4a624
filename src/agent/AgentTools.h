#pragma once

#include "app/base/SharedInstance.h"
#include "editor/VideoEditor.h"

#include <QObject>
#include <QPointer>

// Runs the tools that AI assistants call. One per process; every tool fails while it has no
// editor.
class AgentTools : public QObject {
    Q_OBJECT
public:
    static AgentTools& shared() { return SharedInstance<AgentTools>::get(); }
    static void setShared(AgentTools* replacement) { SharedInstance<AgentTools>::replace(replacement); }

    virtual void setEditor(VideoEditor* videoEditor) { editor = videoEditor; }

    QPointer<VideoEditor> editor; // held weakly
};
