/*
 * Checks the Mitchell-Netravali kernel at known points and then the resampler built on it. The
 * resampler takes tightly packed 4-byte pixels and returns a buffer of the new size. The pictures
 * are chosen so that the right output is known beforehand: a flat colour, one bright pixel and a
 * vertical edge.
 */
#include "resample.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
// Bytes go in the order blue, green, red, alpha, with no padding between rows. The size is
// computed in size_t so that large pictures do not overflow int.
std::vector<uint8_t> Flat(int w, int h, uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
    std::vector<uint8_t> p(size_t(w) * h * 4);
    for (size_t i = 0; i < p.size(); i += 4) {
        p[i] = b;
        p[i + 1] = g;
        p[i + 2] = r;
        p[i + 3] = a;
    }
    return p;
}
} // namespace

TEST(MitchellNetravali, KnownValues) {
    // The value at 0 and the two at distance 1 add up to 8/9 + 2/18 = 1, so whole-offset taps keep
    // the brightness.
    EXPECT_NEAR(MitchellNetravali(0), 8.0 / 9.0, 1e-12);
    EXPECT_NEAR(MitchellNetravali(1), 1.0 / 18.0, 1e-12);
    EXPECT_NEAR(MitchellNetravali(-1), 1.0 / 18.0, 1e-12);
    EXPECT_NEAR(MitchellNetravali(2), 0.0, 1e-12);
    EXPECT_EQ(MitchellNetravali(2.5), 0.0);
    EXPECT_LT(MitchellNetravali(1.5), 0.0); // the negative lobe that sharpens
}

TEST(Resample, OutputHasTheAskedSize) {
    const struct {
        int w, h, nw, nh;
    } cases[] = {{640, 360, 800, 450}, {640, 360, 960, 540}, {202, 202, 128, 128},
                 {202, 202, 192, 192}, {400, 300, 152, 112}, {3, 2, 1, 1}};
    // The sizes cover enlarging, shrinking, a changed aspect ratio and a result of a single pixel.
    for (const auto& c : cases) {
        std::vector<uint8_t> src = Flat(c.w, c.h, 1, 2, 3, 255);
        EXPECT_EQ(ResamplePixels(src.data(), c.w, c.h, c.nw, c.nh).size(), size_t(c.nw) * c.nh * 4);
    }
}

TEST(Resample, FlatPictureStaysFlat) {
    for (auto size :
         {std::make_pair(800, 450), std::make_pair(128, 128), std::make_pair(960, 540)}) {
        // The weights of each output pixel have to add up to 1, also at the borders where taps
        // fall outside the picture; otherwise the flat colour would drift there.
        std::vector<uint8_t> src = Flat(640, 360, 200, 100, 50, 255);
        std::vector<uint8_t> out = ResamplePixels(src.data(), 640, 360, size.first, size.second);
        for (size_t i = 0; i < out.size(); i += 4) {
            ASSERT_EQ(out[i], 200) << i;
            ASSERT_EQ(out[i + 1], 100) << i;
            ASSERT_EQ(out[i + 2], 50) << i;
            ASSERT_EQ(out[i + 3], 255) << i;
        }
    }
}

TEST(Resample, SameSizeSamplesTheKernelAtWholeOffsets) {
    // Unit-spaced taps at integer offsets: weights 1/18, 8/9, 1/18, which a
    // single bright pixel shows; the picture service skips this case entirely.
    std::vector<uint8_t> src = Flat(5, 1, 0, 0, 0, 255);
    src[2 * 4] = 180;
    std::vector<uint8_t> out = ResamplePixels(src.data(), 5, 1, 5, 1);
    EXPECT_EQ(out[2 * 4], 160); // 180 * 8/9
    EXPECT_EQ(out[1 * 4], 10);  // 180 / 18
    EXPECT_EQ(out[3 * 4], 10);
    // Pixel 0 lies two pixels from the bright one, where the kernel is 0.
    EXPECT_EQ(out[0], 0);
}

TEST(Resample, ChannelsStayIndependentAndSeparable) {
    // A vertical edge: left half red, right half blue. Enlarging across must
    // keep every row identical and never mix alpha.
    const int w = 8, h = 4;
    std::vector<uint8_t> src(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &src[(size_t(y) * w + x) * 4];
            p[0] = x < w / 2 ? 0 : 255;
            p[2] = x < w / 2 ? 255 : 0;
            p[3] = 255;
        }
    std::vector<uint8_t> out = ResamplePixels(src.data(), w, h, 10, 5);
    // Rows 1 to 4 are compared with row 0, so any trace of the vertical pass shows as a
    // difference.
    for (int y = 1; y < 5; ++y)
        for (int x = 0; x < 10; ++x)
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(out[(size_t(y) * 10 + x) * 4 + c], out[size_t(x) * 4 + c]);
    for (size_t i = 3; i < out.size(); i += 4)
        ASSERT_EQ(out[i], 255);
    EXPECT_EQ(out[2], 255);     // far left still red
    EXPECT_EQ(out[9 * 4], 255); // far right still blue
}
