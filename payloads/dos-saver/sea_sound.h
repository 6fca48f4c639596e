// The sea's murmur through the Sound Blaster 16 at 220h, IRQ 7, 8-bit DMA 1.
#ifndef BRIMWATER_SEA_SOUND_H
#define BRIMWATER_SEA_SOUND_H

// Starts the looping sound; 0 (and silence) when the card does not answer.
int StartSeaSound(void);
// Refills the half of the buffer that has just been played; call often.
void KeepSeaSoundGoing(void);
// Stops the card and the DMA channel and gives back the interrupt.
void StopSeaSound(void);

#endif
