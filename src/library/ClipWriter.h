#pragma once

#include <QThreadPool>

#include <functional>

// The clipboard history's one background writer: jobs run one at a time, in the order they
// were queued, so a later index never gets overtaken by an earlier one and a record's side
// files are on disk before any index that lists it.
class ClipWriter {
public:
    ClipWriter();
    ~ClipWriter(); // drains

    void enqueue(std::function<void()> job);
    // Blocks until every queued job has run.
    void drain();

private:
    QThreadPool pool;
};
