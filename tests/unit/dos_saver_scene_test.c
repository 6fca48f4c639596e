// The DOS program's scene, built with the host's compiler from the program's
// own source and drawn here over two whole cycles: what a screen saver needs
// of it. Sunset colours at the start, a dark night half-way, and no pixel
// bright for long anywhere in the cycle. Times are seconds of the timer's
// own clock, turned into the scene's frames by the program's clock, so that
// a clock that runs fast or slow shows the night at the wrong time.
#include "retrace.h"
#include "scene.h"
#include "scene_clock.h"

#include <stdio.h>
#include <string.h>

static int Failures;

static void Check(int ok, const char* what) {
    if (ok) return;
    printf("FAILED: %s\n", what);
    ++Failures;
}

// The timer's input clock, the hardware's: 1.193182 MHz. The program divides
// it by TimerDivisor.
#define PIT_INPUT_HZ 1193182.0

// The frame the scene shows at that second after it began at second 0.
static uint32_t FrameAt(double second) {
    return SceneFrameAfter(0, (uint32_t)(second * PIT_INPUT_HZ / TimerDivisor));
}

static uint8_t Picture[SCENE_HEIGHT][SCENE_WIDTH];
static uint8_t Dac[768];

// The scene at that frame, as 8-bit red, green and blue sums per pixel.
static void Draw(uint32_t frame) {
    SceneBeginPass(frame);
    for (int y = 0; y < SCENE_HEIGHT; ++y)
        SceneDrawRow(y, Picture[y]);
    // The colours that follow the sun are renewed over several calls.
    for (int i = 0; i < 16; ++i)
        ScenePalette(frame, Dac);
}

static int Light(int x, int y, int channel) { return Dac[Picture[y][x] * 3 + channel] * 255 / 63; }

// Mean of one channel over a band of rows.
static double Mean(int top, int bottom, int channel) {
    double sum = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < SCENE_WIDTH; ++x)
            sum += Light(x, y, channel);
    return sum / ((bottom - top) * SCENE_WIDTH);
}

int main(void) {
    SceneInit();

    Draw(FrameAt(0));
    const int over = SCENE_HORIZON * 4 / 5;
    Check(Mean(over, SCENE_HORIZON, 0) > Mean(over, SCENE_HORIZON, 2) + 40,
          "at the start the sky over the horizon glows warm");
    Check(Mean(0, SCENE_HEIGHT / 10, 2) > Mean(0, SCENE_HEIGHT / 10, 0),
          "at the start the top of the sky is blue");
    Check(Mean(SCENE_HEIGHT * 9 / 10, SCENE_HEIGHT, 2) >
              Mean(SCENE_HEIGHT * 9 / 10, SCENE_HEIGHT, 0),
          "at the start the near sea is blue");

    // A whole day and night by the timer, and the frames that stand for it
    // (each count rounded down).
    const long cycle = (long)FrameAt(SCENE_CYCLE_SECONDS) - SCENE_CYCLE_SECONDS * SCENE_RATE;
    printf("one cycle of the timer's seconds: %ld frames from a cycle of the scene\n", cycle);
    Check(cycle >= -2 && cycle <= 2,
          "one cycle of the timer's seconds is one cycle of the scene's frames");

    Draw(FrameAt(SCENE_CYCLE_SECONDS / 2));
    const double night =
        (Mean(0, SCENE_HEIGHT, 0) + Mean(0, SCENE_HEIGHT, 1) + Mean(0, SCENE_HEIGHT, 2)) / 3;
    Check(night < 25, "half-way through the cycle it is night");

    // Every five seconds over two cycles: how long each pixel has been bright.
    static uint16_t brightFor[SCENE_HEIGHT][SCENE_WIDTH];
    const int step = 5;
    int longest = 0, everBright = 0;
    for (int second = 0; second < 2 * SCENE_CYCLE_SECONDS; second += step) {
        Draw(FrameAt(second));
        for (int y = 0; y < SCENE_HEIGHT; ++y)
            for (int x = 0; x < SCENE_WIDTH; ++x) {
                const int bright = Light(x, y, 0) + Light(x, y, 1) + Light(x, y, 2) > 600;
                brightFor[y][x] = bright ? brightFor[y][x] + step : 0;
                if (brightFor[y][x] > longest) longest = brightFor[y][x];
                everBright += bright;
            }
    }
    printf("the longest a pixel stayed bright: %d s\n", longest);
    Check(everBright > 0, "something is bright at some time");
    Check(longest <= 90, "no pixel stays bright for more than a minute and a half");

    if (Failures)
        printf("%d failed\n", Failures);
    else
        printf("all passed\n");
    return Failures ? 1 : 0;
}
