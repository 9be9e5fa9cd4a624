#include "recording/AudioMeter.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace {

using Format = AudioMeter::Format;
constexpr Format f32 {true, 32};
constexpr Format s16 {false, 16};

QByteArray floats(const std::vector<float>& v)
{
    return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size() * sizeof(float)));
}

QByteArray shorts(const std::vector<std::int16_t>& v)
{
    return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size() * sizeof(std::int16_t)));
}

// A sine of 1 kHz at 48 kHz whose RMS is `rms` (amplitude rms × √2).
std::vector<float> sine(double rms, int n = 4800)
{
    std::vector<float> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[size_t(i)] = float(rms * std::numbers::sqrt2 * std::sin(2 * std::numbers::pi * 1000 * i / 48000.0));
    return v;
}

struct LevelCase {
    const char* name;
    Format format;
    QByteArray samples;
    float level; // -1: the reading stays as it was
};

TEST(AudioMeter, LevelOfOneBuffer)
{
    const double minus25 = std::pow(10.0, -25.0 / 20.0);
    std::vector<std::int16_t> squareShorts(960);
    for (size_t i = 0; i < squareShorts.size(); ++i)
        squareShorts[i] = (i / 24) % 2 ? -32768 : 32767;
    std::vector<float> square(960);
    for (size_t i = 0; i < square.size(); ++i)
        square[i] = (i / 24) % 2 ? -1.f : 1.f;
    std::vector<std::int16_t> minus25Shorts;
    for (float s : sine(minus25))
        minus25Shorts.push_back(std::int16_t(std::lround(s * 32768)));

    const std::vector<LevelCase> cases {
        {"silence", f32, floats(std::vector<float>(480, 0.f)), 0.f},
        {"silence s16", s16, shorts(std::vector<std::int16_t>(480, 0)), 0.f},
        {"full-scale square", f32, floats(square), 1.f},
        {"full-scale square s16", s16, shorts(squareShorts), 1.f},
        {"-25 dBFS", f32, floats(sine(minus25)), 0.5f},
        {"-25 dBFS s16", s16, shorts(minus25Shorts), 0.5f},
        {"-50 dBFS", f32, floats(sine(std::pow(10.0, -50.0 / 20.0))), 0.f},
        {"-60 dBFS clamps", f32, floats(sine(0.001)), 0.f},
        {"64-bit float", {true, 64}, floats(square), -1},
        {"32-bit integer", {false, 32}, floats(square), -1},
        {"8-bit", {false, 8}, floats(square), -1},
        {"less than a sample", f32, QByteArray(3, '\x7f'), -1},
        {"empty", s16, QByteArray(), -1},
    };
    for (const LevelCase& c : cases) {
        double t = 10;
        AudioMeter meter([&] { return t; });
        // A known level first, so that a buffer which must change nothing shows it.
        meter.feed(f32, floats(sine(std::pow(10.0, -40.0 / 20.0))));
        const float before = meter.reading().level;
        t = 11;
        meter.feed(c.format, c.samples);
        if (c.level < 0) {
            EXPECT_FLOAT_EQ(meter.reading().level, before) << c.name;
            EXPECT_EQ(meter.reading().at, 10) << c.name;
        } else {
            EXPECT_NEAR(meter.reading().level, c.level, 0.002) << c.name;
            EXPECT_EQ(meter.reading().at, 11) << c.name;
        }
    }
}

TEST(AudioMeter, PlanesArePooledIntoOneValue)
{
    // Left channel full scale, right channel silent, in two planes: RMS over all samples is
    // 1/√2, about -3 dBFS.
    const QByteArray left = floats(std::vector<float>(480, 1.f));
    const QByteArray right = floats(std::vector<float>(480, 0.f));
    const QByteArray tooShort(2, '\0');
    const QByteArrayView planes[] = {left, tooShort, right};
    EXPECT_NEAR(AudioMeter::rms(f32, planes), 1 / std::numbers::sqrt2, 1e-6);
}

TEST(AudioMeter, ReadingsCloseTogetherKeepTheLouder)
{
    struct Case {
        double gapSec;
        float first, second, expected;
    };
    const double a = std::pow(10.0, -10.0 / 20.0); // level 0.8
    const double b = std::pow(10.0, -30.0 / 20.0); // level 0.4
    const std::vector<Case> cases {
        {0.030, 0.8f, 0.4f, 0.8f},                            // a burst: the louder stays
        {0.030, 0.4f, 0.8f, 0.8f}, {0.050, 0.8f, 0.4f, 0.8f}, // exactly 50 ms still merges
        {0.060, 0.8f, 0.4f, 0.4f},                            // a later reading replaces
    };
    for (const Case& c : cases) {
        double t = 5;
        AudioMeter meter([&] { return t; });
        meter.feed(f32, floats(sine(c.first > 0.5f ? a : b)));
        t += c.gapSec;
        meter.feed(f32, floats(sine(c.second > 0.5f ? a : b)));
        EXPECT_NEAR(meter.reading().level, c.expected, 0.002) << c.gapSec << " " << c.first;
        EXPECT_DOUBLE_EQ(meter.reading().at, t);
    }
}

TEST(AudioMeter, ResetForgetsLevelAndTime)
{
    double t = 3;
    AudioMeter meter([&] { return t; });
    meter.feed(f32, floats(std::vector<float>(100, 1.f)));
    ASSERT_EQ(meter.reading().level, 1.f);
    meter.reset();
    EXPECT_EQ(meter.reading().level, 0.f);
    EXPECT_EQ(meter.reading().at, 0.0);
    // After a reset the next reading replaces whatever came before, however soon it comes.
    meter.feed(f32, floats(sine(std::pow(10.0, -25.0 / 20.0))));
    EXPECT_NEAR(meter.reading().level, 0.5f, 0.002);
}

// Silence fed every few milliseconds after a loud buffer would keep the loud level up for ever;
// a silenced meter reads nothing, whatever is fed, until it is reset.
TEST(AudioMeter, SilencedReadsNothingUntilReset)
{
    double t = 3;
    AudioMeter meter([&] { return t; });
    meter.feed(f32, floats(sine(std::pow(10.0, -25.0 / 20.0))));
    meter.silence();
    for (int i = 0; i < 5; ++i) {
        t += 0.01;
        meter.feed(f32, floats(std::vector<float>(480, 0.f)));
        meter.feed(f32, floats(std::vector<float>(100, 1.f)));
    }
    EXPECT_EQ(meter.reading().level, 0.f);
    EXPECT_EQ(meter.reading().at, 0.0) << "a reading that never gets stale would still count as sound";
    meter.reset();
    meter.feed(f32, floats(std::vector<float>(100, 1.f)));
    EXPECT_EQ(meter.reading().level, 1.f);
    EXPECT_DOUBLE_EQ(meter.reading().at, t);
}

} // namespace
