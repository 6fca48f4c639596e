// Pacing by the vertical retrace without spinning through the frame: the
// emulator carries out every cycle of a poll of the card's status, but skips
// the rest of its time slice when the processor halts.
#ifndef BRIMWATER_RETRACE_H
#define BRIMWATER_RETRACE_H

#include <stdint.h>

enum {
    // The picture changes at every fourth retrace, 17.5 times a second: each
    // change costs the emulator's host a redraw of its window, which under
    // Wine outweighs the frame's own work (bench/run_scene_bench.sh).
    RetracesPerFrame = 4,
    // The timer's rate while the program sleeps: 65536 / TimerDivisor times
    // the BIOS's 18.2 Hz, 1165 ticks a second, 858 microseconds apart.
    TimerDivisor = 1024,
};
#define TIMER_HZ 1193182u // the PIT's input clock

// Waits for the retrace that begins count retraces after the last one waited
// for; if that one is gone by, for the next. Bounded, so that no card can
// hold the program.
void WaitForRetraces(int count);
// From now on, halts between retraces, woken by the timer run faster.
void StartRetraceSleep(void);
// The timer's ticks since StartRetraceSleep, TIMER_HZ / TimerDivisor a
// second. Call it at least every 56 s, after which the count it reads turns over.
uint32_t TimerTicksSinceStart(void);
// Gives the timer back its rate and its interrupt.
void StopRetraceSleep(void);

#endif
