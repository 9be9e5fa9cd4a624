#include "platform/SleepAwareDelay.h"

#include "support/ManualClock.h"
#include "support/XTools.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

// How many CLOCK_BOOTTIME timer descriptors this process holds open.
int openTimerDescriptors()
{
    int count = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& entry : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        if (QFile::symLinkTarget(fds.filePath(entry)).endsWith(QLatin1String("[timerfd]")))
            ++count;
    }
    return count;
}

TEST(SleepAwareDelay, RealClockRunsOnceAfterTheDelay)
{
    const int before = openTimerDescriptors();
    QObject context;
    int calls = 0;
    QElapsedTimer elapsed;
    elapsed.start();
    qint64 firedAfter = -1;
    SleepAwareDelay::after(50ms, &context, [&] {
        ++calls;
        firedAfter = elapsed.elapsed();
    });
    EXPECT_EQ(calls, 0) << "never runs synchronously";
    ASSERT_TRUE(XTools::waitUntil([&] { return calls > 0; }, 2000));
    EXPECT_GE(firedAfter, 50);
    QTest::qWait(150);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(XTools::waitUntil([&] { return openTimerDescriptors() == before; }, 1000))
        << "the descriptor is closed";
}

TEST(SleepAwareDelay, RealClockRunsWaitsInOrderOfTheirDelays)
{
    QObject context;
    std::vector<int> order;
    for (int ms : {60, 0, 30})
        SleepAwareDelay::after(std::chrono::milliseconds(ms), &context, [&order, ms] { order.push_back(ms); });
    ASSERT_TRUE(XTools::waitUntil([&] { return order.size() == 3; }, 2000));
    EXPECT_EQ(order, (std::vector<int> {0, 30, 60}));
}

TEST(SleepAwareDelay, DestroyedContextCancelsTheWaitAndItsTimer)
{
    const int before = openTimerDescriptors();
    auto context = std::make_unique<QObject>();
    int calls = 0;
    SleepAwareDelay::after(40ms, context.get(), [&] { ++calls; });
    EXPECT_EQ(openTimerDescriptors(), before + 1);
    context.reset();
    EXPECT_EQ(openTimerDescriptors(), before) << "the timer goes with its context";
    QTest::qWait(200);
    EXPECT_EQ(calls, 0);
}

TEST(SleepAwareDelay, CallbackMayDestroyItsOwnContext)
{
    const int before = openTimerDescriptors();
    auto* context = new QObject;
    QPointer<QObject> guard(context);
    int calls = 0;
    SleepAwareDelay::after(10ms, context, [&] {
        ++calls;
        delete guard.data();
    });
    ASSERT_TRUE(XTools::waitUntil([&] { return calls > 0; }, 2000));
    EXPECT_TRUE(guard.isNull());
    QTest::qWait(50);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(openTimerDescriptors(), before);
}

TEST(SleepAwareDelay, ManualClockReplacesTheRealOneUntilRemoved)
{
    const int before = openTimerDescriptors();
    QObject context;
    int calls = 0;
    {
        ManualClock clock;
        SleepAwareDelay::after(10ms, &context, [&] { ++calls; });
        EXPECT_EQ(openTimerDescriptors(), before);
        QTest::qWait(100);
        EXPECT_EQ(calls, 0) << "only the manual clock decides";
        clock.advance(9ms);
        EXPECT_EQ(calls, 0);
        clock.advance(1ms);
        EXPECT_EQ(calls, 1);
    }
    SleepAwareDelay::after(10ms, &context, [&] { ++calls; });
    EXPECT_TRUE(XTools::waitUntil([&] { return calls == 2; }, 2000)) << "the real clock is back";
}

TEST(SleepAwareDelay, ManualClockRunsDueWaitsInOrderIncludingNewOnes)
{
    ManualClock clock;
    QObject context;
    auto gone = std::make_unique<QObject>();
    std::vector<std::string> log;
    SleepAwareDelay::after(300ms, &context, [&] { log.push_back("c@300"); });
    SleepAwareDelay::after(100ms, &context, [&] {
        log.push_back("a@100");
        SleepAwareDelay::after(50ms, &context, [&] { log.push_back("nested@150"); });
        SleepAwareDelay::after(500ms, &context, [&] { log.push_back("late@600"); });
    });
    SleepAwareDelay::after(100ms, &context, [&] { log.push_back("b@100"); });
    SleepAwareDelay::after(200ms, gone.get(), [&] { log.push_back("gone@200"); });
    gone.reset();

    clock.advance(300ms);
    EXPECT_EQ(log, (std::vector<std::string> {"a@100", "b@100", "nested@150", "c@300"}));
    EXPECT_EQ(clock.now(), 300ms);
    EXPECT_EQ(clock.pending(), 1);
    clock.advance(300ms);
    EXPECT_EQ(log.back(), "late@600");
}

} // namespace
