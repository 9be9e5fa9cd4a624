#pragma once

#include "platform/ScreenGrabber.h"
#include "support/ScreenLayoutVariable.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

// A capture backend that answers from what a test put in: a snapshot or a failure, and for
// grabs an image filled with the display's colour (or a failure), so a test sees which
// display a grab came from and what was asked. Counts every call. Put in place for the life
// of the object.
class FakeGrabber final : public ScreenGrabber {
public:
    FakeGrabber() { ScreenGrabber::replace(this); }
    ~FakeGrabber() override
    {
        // A capture that stopped waiting (a strict one that failed early) may still have
        // grabs running on the pool.
        QThreadPool::globalInstance()->waitForDone();
        ScreenGrabber::replace(nullptr);
    }

    // What the next calls answer.
    std::optional<DesktopSnapshot> desktop = DesktopSnapshot {};
    QHash<QString, QColor> displayColours;   // by display id; others grey
    QHash<QString, QString> failingDisplays; // display id → failure detail
    std::optional<QImage> windowImage;       // grabWindow's answer; a failure when absent
    // Runs at the start of every grabArea, on the grabbing thread.
    std::function<void(const AreaGrab&)> beforeGrab;

    SnapshotResult snapshot(const SnapshotScope& scope) override
    {
        ++snapshots;
        std::lock_guard lock(mutex);
        scopes.append(scope);
        if (!desktop)
            return GrabError {QStringLiteral("refused")};
        return *desktop;
    }

    GrabResult grabArea(const AreaGrab& request) override
    {
        ++areaGrabs;
        if (beforeGrab)
            beforeGrab(request);
        QString display;
        {
            std::lock_guard lock(mutex);
            requests.append(request);
            if (desktop) {
                for (const DisplayRecord& record : desktop->displays) {
                    if (record.pixels == request.display)
                        display = record.id;
                }
            }
        }
        if (failingDisplays.contains(display))
            return GrabError {failingDisplays.value(display)};
        QImage image(request.source.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(displayColours.value(display, Qt::gray));
        return image;
    }

    GrabResult grabWindow(quint32 window) override
    {
        ++windowGrabs;
        std::lock_guard lock(mutex);
        grabbedWindows.append(window);
        if (!windowImage)
            return GrabError {QStringLiteral("window gone")};
        return *windowImage;
    }

    int calls() const { return snapshots + areaGrabs + windowGrabs; }
    QList<AreaGrab> areaRequests()
    {
        std::lock_guard lock(mutex);
        return requests;
    }
    QList<SnapshotScope> snapshotScopes()
    {
        std::lock_guard lock(mutex);
        return scopes;
    }

    std::atomic<int> snapshots {0};
    std::atomic<int> areaGrabs {0};
    std::atomic<int> windowGrabs {0};
    QList<quint32> grabbedWindows;

private:
    std::mutex mutex;
    QList<AreaGrab> requests;
    QList<SnapshotScope> scopes;
};
