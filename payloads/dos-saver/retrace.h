// Pacing by the vertical retrace without spinning through the frame: the
// emulator carries out every cycle of a poll of the card's status, but skips
// the rest of its time slice when the processor halts.
#ifndef BRIMWATER_RETRACE_H
#define BRIMWATER_RETRACE_H

// Waits for the retrace that begins count retraces after the last one waited
// for; if that one is gone by, for the next. Bounded, so that no card can
// hold the program.
void WaitForRetraces(int count);
// From now on, halts between retraces, woken by the timer run faster.
void StartRetraceSleep(void);
// Gives the timer back its rate and its interrupt.
void StopRetraceSleep(void);

#endif
