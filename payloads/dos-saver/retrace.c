// The PIT's channel 0 runs TimerShare times the BIOS's 18.2 Hz while the
// scene shows; its handler in start.asm counts each tick and hands every
// TimerShare-th on to the BIOS, so the BIOS's clock keeps time. The scene's
// own clock is the count of those ticks. After a retrace the program halts
// for as many whole ticks as surely end before the retrace it waits for,
// then polls the card for the rest.
#include "retrace.h"

#include "dos.h"

enum {
    TimerVector = 0x08,
    TimerShare = 65536 / TimerDivisor,
    // Mode 13h shows 70.086 frames a second: 17025 counts of the PIT's
    // 1.193182 MHz. A quarter of a millisecond is kept in hand.
    FrameCounts = 17025,
    MarginCounts = 298,
};

// From start.asm.
extern void TimerInterrupt(void);
extern volatile uint16_t TimerTicks;
extern volatile uint8_t TimerEvery, TimerCountdown;
extern uint16_t BiosTimer[2]; // offset, segment

static int Sleeping;
static uint16_t RetraceTick;
static uint16_t LastTicks;
static uint32_t ElapsedTicks;

// Channel 0, low then high byte, square wave as the BIOS sets it; 0 is 65536.
static void SetTimerDivisor(uint16_t divisor) {
    OutPort(0x43, 0x36);
    OutPort(0x40, (uint8_t)divisor);
    OutPort(0x40, (uint8_t)(divisor >> 8));
}

// Bounded, so that no card can hold the program.
static void PollForRetrace(void) {
    for (uint32_t i = 0; i < 200000 && (InPort(0x3DA) & 8); ++i) {
    }
    for (uint32_t i = 0; i < 200000 && !(InPort(0x3DA) & 8); ++i) {
    }
}

void WaitForRetraces(int count) {
    if (Sleeping) {
        // A tick may come at once after the last retrace, so the last whole
        // one slept through must end in time: ticks times the divisor within
        // the frames.
        const uint16_t ticks =
            (uint16_t)(((uint32_t)count * FrameCounts - MarginCounts) / TimerDivisor);
        while ((uint16_t)(TimerTicks - RetraceTick) < ticks)
            Halt();
        PollForRetrace();
    } else {
        for (int i = 0; i < count; ++i)
            PollForRetrace();
    }
    RetraceTick = TimerTicks;
}

uint32_t TimerTicksSinceStart(void) {
    const uint16_t now = TimerTicks;
    ElapsedTicks += (uint16_t)(now - LastTicks);
    LastTicks = now;
    return ElapsedTicks;
}

void StartRetraceSleep(void) {
    GetVector(TimerVector, &BiosTimer[1], &BiosTimer[0]);
    TimerEvery = TimerCountdown = TimerShare;
    RetraceTick = LastTicks = TimerTicks;
    ElapsedTicks = 0;
    DisableInterrupts();
    SetVector(TimerVector, CodeSegment(), (uint16_t)(uintptr_t)TimerInterrupt);
    SetTimerDivisor(TimerDivisor);
    EnableInterrupts();
    Sleeping = 1;
}

void StopRetraceSleep(void) {
    if (!Sleeping) return;
    DisableInterrupts();
    SetTimerDivisor(0);
    SetVector(TimerVector, BiosTimer[1], BiosTimer[0]);
    EnableInterrupts();
    Sleeping = 0;
}
