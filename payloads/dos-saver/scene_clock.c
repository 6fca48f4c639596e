#include "scene_clock.h"

#include "retrace.h"
#include "scene.h"

// Frames a tick in 1/2^26: each frame shows the moment it is shown at,
// however many retraces its work takes.
#define FRAMES_PER_TICK_Q26 (((uint64_t)SCENE_RATE * TimerDivisor << 26) / TIMER_HZ)

uint32_t SceneFrameAfter(uint32_t first, uint32_t ticks) {
    return first + (uint32_t)((uint64_t)ticks * FRAMES_PER_TICK_Q26 >> 26);
}
