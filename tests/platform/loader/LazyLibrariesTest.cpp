// Libraries linked to load on their first call: nothing of them is in a fresh process, the
// first call of one of their functions loads that library alone and reaches the function with
// every kind of argument intact, from many threads at once, and a library that cannot be loaded
// ends the program with the reason in Russian instead of a call into nothing.
#include "platform/media/MediaPrefetch.h"
#include "support/ChildProcess.h"
#include "support/ProcessMaps.h"
#include "support/XTools.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/avstring.h>
#include <libavutil/mem.h>
#include <libavutil/rational.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <latch>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

void expectChildPassed(const ChildResult& child)
{
    ASSERT_TRUE(child.finished);
    EXPECT_EQ(child.exitCode, 0) << child.out.constData() << child.err.constData();
    EXPECT_TRUE(child.out.contains("[  PASSED  ] 1 test")) << child.out.constData();
}

// Whether this is the fresh process, where none of the libraries was called yet, in which the
// test's body runs. Otherwise runs `test` of this executable in such a process and checks that
// it passed there.
bool inFreshProcess(const QString& test)
{
    if (childRole() == u"fresh"_s)
        return true;
    expectChildPassed(runChildTest(test, u"fresh"_s));
    return false;
}

} // namespace

TEST(LazyLibraries, TheFirstCallLoadsItsLibraryAndKeepsTheArguments)
{
#if !defined(__x86_64__)
    GTEST_SKIP() << "linked as usual on this processor";
#endif
    if (!inFreshProcess(u"LazyLibraries.TheFirstCallLoadsItsLibraryAndKeepsTheArguments"_s))
        return;
    for (const QString& part : {u"libavutil"_s, u"libavcodec"_s, u"libavformat"_s, u"libavfilter"_s, u"libswscale"_s,
             u"libpocketsphinx"_s, u"libarchive"_s})
        EXPECT_FALSE(isMapped(part)) << part.toStdString() << " is loaded before its first call";

    // Variadic, with integers, a double (passed in a vector register), text and a character.
    char* text = av_asprintf("%d %.2f %s %c %lld", 42, 2.5, "слово", 'x', 1LL << 40);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "42 2.50 слово x 1099511627776");
    av_free(text);
    EXPECT_TRUE(isMapped(u"libavutil"_s));
    EXPECT_FALSE(isMapped(u"libavformat"_s)) << "only the library called is loaded";

    // A double in and a structure out; then a call into a library loaded beside it.
    const AVRational quarter = av_d2q(0.75, 100);
    EXPECT_EQ(quarter.num, 3);
    EXPECT_EQ(quarter.den, 4);
    EXPECT_EQ(avformat_version(), unsigned(LIBAVFORMAT_VERSION_INT));
    EXPECT_TRUE(isMapped(u"libavformat"_s));
}

TEST(LazyLibraries, ThreadsThatCallFirstTogetherAllReachTheFunction)
{
    if (!inFreshProcess(u"LazyLibraries.ThreadsThatCallFirstTogetherAllReachTheFunction"_s))
        return;
#if defined(__x86_64__)
    ASSERT_FALSE(isMapped(u"libswscale"_s));
#endif
    constexpr int count = 32;
    std::latch start(count);
    std::vector<int> supported(count, -1);
    std::vector<int64_t> divisors(count, -1);
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) {
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            supported[i] = sws_isSupportedInput(i % 2 ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_NONE);
            divisors[i] = av_gcd(int64_t(6) * (i + 1), 4);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(supported[i] != 0, i % 2 == 1) << i;
        EXPECT_EQ(divisors[i], (i + 1) % 2 ? 2 : 4) << i;
    }
}

// What the recording commands do as their panel opens: the engine's libraries load on a thread
// of their own, with no call of the caller's.
TEST(LazyLibraries, ThePrefetchLoadsTheMediaEngineInTheBackground)
{
#if !defined(__x86_64__)
    GTEST_SKIP() << "linked as usual on this processor";
#endif
    if (!inFreshProcess(u"LazyLibraries.ThePrefetchLoadsTheMediaEngineInTheBackground"_s))
        return;
    ASSERT_FALSE(isMapped(u"libavformat"_s));
    MediaPrefetch::start();
    MediaPrefetch::start();
    EXPECT_TRUE(XTools::waitUntil(
        [] {
            return isMapped(u"libavformat"_s) && isMapped(u"libavcodec"_s) && isMapped(u"libswscale"_s)
                && isMapped(u"libswresample"_s);
        },
        15000));
}

TEST(LazyLibraries, ALibraryThatDoesNotLoadEndsTheProgramWithTheReason)
{
#if !defined(__x86_64__)
    GTEST_SKIP() << "linked as usual on this processor";
#endif
    if (childRole() == u"broken"_s) {
        swresample_version();
        ADD_FAILURE() << "a library that does not load was called";
        return;
    }
    // A damaged copy of the library, found first by the loader.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile broken(folder.filePath(u"libswresample.so.%1"_s.arg(LIBSWRESAMPLE_VERSION_MAJOR)));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("\x7f"
                 "ELF\x02\x01\x01 cut short");
    broken.close();

    const ChildResult child = runChildTest(u"LazyLibraries.ALibraryThatDoesNotLoadEndsTheProgramWithTheReason"_s,
        u"broken"_s, 30000, {{u"LD_LIBRARY_PATH"_s, folder.path()}});
    ASSERT_TRUE(child.finished);
    EXPECT_FALSE(child.out.contains("[  PASSED  ]")) << child.out.constData();
    const QString err = QString::fromUtf8(child.err);
    EXPECT_TRUE(err.contains(u"не удалось загрузить swresample_version из библиотеки libswresample.so"_s))
        << err.toStdString();
    EXPECT_TRUE(err.contains(u"Переустановите Quobix"_s)) << err.toStdString();
    EXPECT_FALSE(err.contains(u"failure"_s)) << err.toStdString();
}
