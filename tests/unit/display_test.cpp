/*
 * Pins the arithmetic between 96-dpi units and device pixels, plus centring and rounding. The
 * directions round differently, so each has its own table, and a tie shows which rule is in force:
 * 370 units at 120 dpi are 462.5 pixels, expected as 463 here though ties-to-even would give 462.
 */
#include "display.h"

#include <gtest/gtest.h>

struct ScaleCase {
    int units, dpi, device;
};

TEST(LogicalUnits, ScaleWithMulDivRounding) {
    const ScaleCase cases[] = {
        {640, 96, 640},  {405, 96, 405},  {405, 120, 506}, {405, 144, 608}, // 607.5 rounds up
        {370, 120, 463}, {150, 120, 188}, {25, 120, 31},   {220, 120, 275},
        {200, 120, 250}, {640, 144, 960}, {323, 144, 485}, {75, 144, 113},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeviceFromUnits(c.units, c.dpi), c.device) << c.units << " at " << c.dpi;
}

// 152 pixels at 144 dpi are 101.33 units; adding a half gives 101.83, rounded down to 101.
TEST(LogicalUnits, ReadBackIsPixelsOverScalePlusHalfRoundedDown) {
    const ScaleCase cases[] = {
        {640, 96, 640},  {640, 120, 800}, {640, 144, 960},
        {250, 144, 375}, {101, 144, 152}, // 101.33
        {75, 144, 112},                   // 74.67
        {2, 144, 3},                      // exactly 2
        {7, 120, 9},                      // 7.2
        {9, 120, 11},                     // 8.8
        {1, 144, 2},                      // 1.33
    };
    for (const auto& c : cases)
        EXPECT_EQ(UnitsFromDevice(c.device, c.dpi), c.units) << c.device << " at " << c.dpi;
}

// The origin is half the space left over, (1280 - 646) / 2 = 317, and 0 where that would be
// negative.
TEST(Centring, FitsOrStartsAtTheEdge) {
    EXPECT_EQ(CentredOrigin(646, 1280), 317);
    EXPECT_EQ(CentredOrigin(647, 1280), 316); // truncating division
    EXPECT_EQ(CentredOrigin(1280, 1280), 0);
    EXPECT_EQ(CentredOrigin(900, 800), 0); // wider than the screen
    EXPECT_EQ(CentredOrigin(5000, 600), 0);
}

TEST(Rounding, TiesGoToEven) {
    EXPECT_EQ(RoundTiesToEven(640 * 1.0), 640);
    EXPECT_EQ(RoundTiesToEven(640 * 1.25), 800);
    EXPECT_EQ(RoundTiesToEven(360 * 1.25), 450);
    EXPECT_EQ(RoundTiesToEven(128 * 1.5), 192);
    EXPECT_EQ(RoundTiesToEven(2.5), 2);
    EXPECT_EQ(RoundTiesToEven(3.5), 4);
    EXPECT_EQ(RoundTiesToEven(101.5), 102);
    EXPECT_EQ(RoundTiesToEven(100.5), 100);
    EXPECT_EQ(RoundTiesToEven(74.6667), 75);
}
