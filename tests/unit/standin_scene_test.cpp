// The stand-in's scene and sea sound, drawn and made without a window.
#include "scene.h"
#include "sea_sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

int Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int from, int to,
              int width) {
    int count = 0;
    for (int i = from * width; i < to * width; ++i)
        count += a[i] != b[i];
    return count;
}

// A calm scene still moves: half a second on, the sea has changed in many
// places, while the sun and the sky round it stay as they were.
TEST(StandinScene, SeaMovesWhileTheSunStands) {
    Scene scene;
    PrepareScene(scene, 427, 342);
    ASSERT_EQ(scene.frame.size(), size_t(427) * 342);
    DrawSceneFrame(scene, 3.0);
    const std::vector<uint32_t> first = scene.frame;
    DrawSceneFrame(scene, 3.5);
    EXPECT_GT(Differing(first, scene.frame, scene.horizon, scene.height, scene.width),
              scene.width * (scene.height - scene.horizon) / 50);
    const int sunTop = int(scene.horizon - scene.sunRadius);
    EXPECT_EQ(Differing(first, scene.frame, sunTop, scene.horizon, scene.width), 0)
        << "the sun and the low sky must hold still";
    // The same moment gives the same picture: no hidden state between frames.
    DrawSceneFrame(scene, 3.0);
    EXPECT_EQ(scene.frame, first);
}

TEST(StandinScene, ReductionKeepsTheDrawnSizeSmall) {
    const struct {
        int width, height, reduction;
    } cases[] = {{640, 400, 1}, {1280, 1024, 2}, {2560, 1024, 4}, {1920, 1080, 3}, {3840, 2160, 6}};
    for (const auto& c : cases)
        EXPECT_EQ(SceneReduction(c.width, c.height), c.reduction) << c.width << "x" << c.height;
}

// The loudness (root mean square) of `count` samples from `first` on.
double Loudness(const std::vector<int16_t>& samples, size_t first, size_t count) {
    double sum = 0;
    for (size_t i = first; i < first + count; ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / count);
}

// The sea sound is quiet, and where the loop starts again the sound goes on
// at the loudness it had: no sudden swell or drop at the join.
TEST(SeaSound, QuietAndLoopsAtAnEvenLevel) {
    const std::vector<int16_t> samples = MakeSeaSound(SeaSoundRate, 12);
    ASSERT_EQ(samples.size(), size_t(SeaSoundRate) * 12);
    int peak = 0;
    for (int16_t sample : samples)
        peak = std::max(peak, std::abs(int(sample)));
    EXPECT_LE(peak, 32767 / 6) << "not quiet";
    EXPECT_GE(peak, 32767 / 20) << "too quiet to hear";
    const size_t tenth = SeaSoundRate / 10;
    const double end = Loudness(samples, samples.size() - tenth, tenth);
    const double start = Loudness(samples, 0, tenth);
    EXPECT_GT(start, 0);
    EXPECT_LT(std::max(start, end) / std::min(start, end), 1.5)
        << "the last tenth of a second " << end << ", the first " << start;
}
} // namespace
