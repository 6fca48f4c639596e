/*
 * Runs NextFocusIndex over a table of eligibility arrays, starting positions and directions, and
 * compares the index it returns with the one each row expects.
 */
#include "window.h"

#include <gtest/gtest.h>

TEST(FocusOrder, TabAndShiftTabWrapOverEligibleControls) {
    // Installer start: picture, install button, close (hidden), texts.
    const bool installerStart[] = {false, true, false, false, false};
    // The eligible indices are 1 and 3, so Tab from 3 runs off the end of the five and comes round
    // to 1, and Shift+Tab from 1 comes round to 3.
    const bool twoStops[] = {false, true, false, true, false};
    const bool none[] = {false, false, false};
    const struct {
        const bool* eligible;
        int count, focused;
        bool forward;
        int expected;
    } cases[] = {
        {installerStart, 5, -1, true, 1}, {installerStart, 5, -1, false, 1},
        {installerStart, 5, 1, true, 1},  {installerStart, 5, 1, false, 1},
        {twoStops, 5, -1, true, 1},       {twoStops, 5, -1, false, 3},
        {twoStops, 5, 1, true, 3},        {twoStops, 5, 3, true, 1}, // wraps
        {twoStops, 5, 1, false, 3},       {twoStops, 5, 3, false, 1},
        {twoStops, 5, 0, true, 1},        {twoStops, 5, 4, true, 1}, // from a non-stop
        {none, 3, -1, true, -1},          {none, 0, -1, true, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NextFocusIndex(c.eligible, c.count, c.focused, c.forward), c.expected)
            << "focused " << c.focused << (c.forward ? " Tab" : " Shift+Tab");
}
