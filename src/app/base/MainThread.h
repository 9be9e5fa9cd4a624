#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <optional>
#include <type_traits>
#include <utility>

// Runs `work` on the main thread and returns its result: at once when called there, else by
// waiting for the main thread's event loop, which must not itself be waiting for the caller.
template <class Work>
auto onMainThread(Work&& work) -> std::invoke_result_t<Work>
{
    using Value = std::invoke_result_t<Work>;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        return work();
    std::optional<Value> result;
    QMetaObject::invokeMethod(
        app, [&] { result.emplace(work()); }, Qt::BlockingQueuedConnection);
    return std::move(*result);
}
