// The Brimwater scene in 320 x 200 with 256 colours: what each pixel's
// colour number is at a moment, and what the colours are at that moment.
// Plain C without a library, so that the DOS program and a host build share it.
#ifndef BRIMWATER_SCENE_H
#define BRIMWATER_SCENE_H

#include <stdint.h>

#define SCENE_WIDTH 320
#define SCENE_HEIGHT 200
#define SCENE_HORIZON 124
// Frames a second: the frame count is the scene's clock.
#define SCENE_RATE 70
// The length of one sunset, night and dawn, in seconds.
#define SCENE_CYCLE_SECONDS 420
// Colour number the gull is drawn in.
#define SCENE_GULL_COLOUR 121
#define SCENE_GULL_PIXELS 24

// Once, before anything else.
void SceneInit(void);
// Fixes where the sun, its glow and the clouds stand for the rows drawn next.
void SceneBeginPass(uint32_t frame);
// Colour numbers of one row of the picture, as the last pass fixed it.
void SceneDrawRow(int y, uint8_t* row);
// The 256 colours at that frame, as 6-bit DAC values (r, g, b). Pass the
// same array every frame: the colours that follow the sun's height are
// renewed there only every few frames. Returns the first colour number that
// may have changed since the last call; those below it have not.
int ScenePalette(uint32_t frame, uint8_t* dac);
// The gull's pixels at that frame as x, y pairs; 0 while none flies.
int SceneGullPixels(uint32_t frame, int16_t* xy);

#endif
