/*
 * Checks how the preview's inner size follows from the host's client rectangle and the scale,
 * using a table of rectangles that start at 0, 0.
 */
#include "preview.h"

#include <gtest/gtest.h>

struct InnerSizeCase {
    LONG right, bottom;
    double scale;
    LONG width, height;
};

// Both sides are divided by the horizontal scale; ties go to even.
TEST(PreviewInnerSize, HostClientOverScaleRoundedTiesToEven) {
    // 2.5 must give 2 and 3.5 must give 4; rounding halves up would give 3 for the first.
    const InnerSizeCase cases[] = {
        {152, 112, 1.0, 152, 112}, {152, 112, 1.5, 101, 75}, // 101.33, 74.67
        {152, 112, 1.25, 122, 90},                           // 121.6, 89.6
        {5, 7, 2.0, 2, 4},         {150, 113, 2.0, 75, 56},  // 2.5, 3.5, 56.5
        {0, 0, 1.5, 0, 0},                                   // no host
    };
    for (const auto& c : cases) {
        const SIZE size = PreviewInnerSize({0, 0, c.right, c.bottom}, c.scale);
        EXPECT_EQ(size.cx, c.width) << c.right << " at " << c.scale;
        EXPECT_EQ(size.cy, c.height) << c.bottom << " at " << c.scale;
    }
}
