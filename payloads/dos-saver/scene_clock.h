// The scene's clock: the frame (SCENE_RATE a second) that the faster timer's
// ticks since the scene began stand for. Plain C, so that a host build can
// check the scene's pace in seconds of the timer's own clock.
#ifndef BRIMWATER_SCENE_CLOCK_H
#define BRIMWATER_SCENE_CLOCK_H

#include <stdint.h>

// The frame to show `ticks` ticks of the timer (TIMER_HZ / TimerDivisor a
// second) after the scene began at frame `first`.
uint32_t SceneFrameAfter(uint32_t first, uint32_t ticks);

#endif
