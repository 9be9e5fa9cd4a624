/*
 * Limits a thread pool to one thread that never expires, so queued jobs run in turn.
 */
#include "library/ClipWriter.h"

ClipWriter::ClipWriter()
{
    pool.setMaxThreadCount(1);
    pool.setExpiryTimeout(-1);
    pool.setThreadPriority(QThread::LowPriority);
}

ClipWriter::~ClipWriter()
{
    drain();
}

void ClipWriter::enqueue(std::function<void()> job)
{
    pool.start(std::move(job));
}

void ClipWriter::drain()
{
    pool.waitForDone();
}
