// The Brimwater sunset drawn procedurally: the sky, the sun, clouds and a
// headland are drawn once per size; the sea's swell and its path of light,
// the stars and the odd passing bird are drawn again for every frame. No
// Windows calls, so the drawing can be run and measured anywhere.
#pragma once

#include <cstdint>
#include <vector>

struct SceneStar {
    int x, y;
    float level; // brightness added at its peak, 0 to 255
    float speed; // radians per second of its slow twinkle
    float phase;
};

// One whole scene at one size. Pixels are 0x00RRGGBB, rows top to bottom.
struct Scene {
    int width = 0;
    int height = 0;
    int horizon = 0;
    float sunX = 0;
    float sunRadius = 0;
    std::vector<uint32_t> still; // everything that does not move
    std::vector<uint32_t> frame; // the last frame drawn
    // Per pixel of the sea: the colour its crests catch, and how much the
    // path of light under the sun glitters there (0 to 255).
    std::vector<uint32_t> crestLight;
    std::vector<uint8_t> glitter;
    // Per row of the sea: its distance in wavelets from the horizon and the
    // length of one wavelet across.
    std::vector<float> waveIndex;
    std::vector<float> dashLength;
    std::vector<SceneStar> stars;
};

// Lays out a scene of that size and draws its still part.
void PrepareScene(Scene& scene, int width, int height);

// Draws scene.frame as it looks `seconds` after the start.
void DrawSceneFrame(Scene& scene, double seconds);

// The reduced size a scene is drawn at for an area of that size, so that
// the cost stays small on large screens; the frame is stretched to the area.
int SceneReduction(int areaWidth, int areaHeight);
