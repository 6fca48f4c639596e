#include "scene.h"

#include <algorithm>
#include <cmath>

namespace {

struct Colour {
    float r, g, b;
};

struct Stop {
    float at;
    Colour colour;
};

// The palette of the project's pictures: a violet evening sky warming to
// gold at the horizon over a deep blue sea.
const Stop SkyStops[] = {{0.00f, {12, 18, 52}},    {0.30f, {30, 40, 96}},
                         {0.58f, {92, 70, 132}},   {0.78f, {196, 108, 118}},
                         {0.92f, {232, 140, 102}}, {1.00f, {246, 178, 124}}};
const Stop SeaStops[] = {
    {0.00f, {168, 112, 116}}, {0.06f, {104, 76, 112}}, {0.30f, {38, 46, 92}}, {1.00f, {8, 16, 42}}};
const Colour SunCore = {255, 253, 242};
const Colour SunRim = {255, 222, 150};
const Colour Glow = {255, 156, 84};
const Colour Glitter = {255, 214, 150};
const Colour Trough = {6, 10, 30};
const Colour CloudShade = {74, 52, 100};
const Colour CloudLight = {250, 150, 110};
const Colour HeadlandTop = {52, 36, 74};
const Colour HeadlandFoot = {104, 64, 96};
const Colour Bird = {36, 28, 58};

const float Pi = 3.14159265f;
const float HorizonShare = 0.62f; // of the height, from the top
const float SunShare = 0.075f;    // the sun's radius, of the height

// Heights of the distant headland above the horizon (in horizon heights)
// along its length from the edge of the picture.
const float HeadlandProfile[][2] = {{0.0f, 0.075f},  {0.10f, 0.092f}, {0.22f, 0.080f},
                                    {0.38f, 0.052f}, {0.55f, 0.030f}, {0.75f, 0.014f},
                                    {0.92f, 0.004f}, {1.0f, 0.0f}};

// The bird: when the first one comes, how often, and how long it takes to
// cross, in seconds.
const float BirdFirst = 6.0f;
const float BirdEvery = 37.0f;
const float BirdCrossing = 26.0f;

// A small fixed generator: the same layout on every run and every monitor.
struct Random {
    uint32_t state;
    float Next() {
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) / 16777216.0f;
    }
    float Between(float low, float high) { return low + (high - low) * Next(); }
};

// Sines by table: the sea needs a few per pixel and every frame, and exact
// values gain nothing there.
const int SineSteps = 4096;
float SineTable[SineSteps];

void FillSineTable() {
    if (SineTable[SineSteps / 4] != 0) return;
    for (int i = 0; i < SineSteps; ++i)
        SineTable[i] = std::sin(2 * Pi * i / SineSteps);
}

float FastSin(float radians) {
    return SineTable[int(radians * (SineSteps / (2 * Pi))) & (SineSteps - 1)];
}

// Blends a packed pixel towards a colour by share/256.
uint32_t Towards(uint32_t p, Colour c, int share) {
    const int r = int(p >> 16 & 255), g = int(p >> 8 & 255), b = int(p & 255);
    return uint32_t(r + ((int(c.r) - r) * share >> 8)) << 16 |
           uint32_t(g + ((int(c.g) - g) * share >> 8)) << 8 |
           uint32_t(b + ((int(c.b) - b) * share >> 8));
}

// A value from 0 to 1 that looks random, fixed for each whole number.
float Hash(int n) {
    uint32_t x = uint32_t(n) * 2654435761u;
    x ^= x >> 15;
    x *= 2246822519u;
    x ^= x >> 13;
    return float(x & 0xFFFFFF) / 16777216.0f;
}

Colour Mix(Colour a, Colour b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Colour Add(Colour a, Colour light, float amount) {
    return {a.r + light.r * amount, a.g + light.g * amount, a.b + light.b * amount};
}

template <size_t N> Colour Gradient(const Stop (&stops)[N], float t) {
    for (size_t i = 1; i < N; ++i)
        if (t <= stops[i].at)
            return Mix(stops[i - 1].colour, stops[i].colour,
                       (t - stops[i - 1].at) / (stops[i].at - stops[i - 1].at));
    return stops[N - 1].colour;
}

// peak/255 at the centre, falling as (1 - d)^power to 0 at the ellipse.
float Spot(float x, float y, float cx, float cy, float rx, float ry, float peak, float power) {
    const float dx = (x - cx) / rx, dy = (y - cy) / ry;
    const float d = std::sqrt(dx * dx + dy * dy);
    return d >= 1 ? 0.0f : peak / 255.0f * std::pow(1 - d, power);
}

float Clamp01(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

uint8_t Channel(float v) { return uint8_t(v <= 0 ? 0 : v >= 255 ? 255 : v + 0.5f); }

uint32_t Pack(Colour c) {
    return uint32_t(Channel(c.r)) << 16 | uint32_t(Channel(c.g)) << 8 | Channel(c.b);
}

Colour Unpack(uint32_t p) { return {float(p >> 16 & 255), float(p >> 8 & 255), float(p & 255)}; }

// Adds light to a packed pixel, each channel saturating.
uint32_t Lighten(uint32_t p, int r, int g, int b) {
    r += int(p >> 16 & 255);
    g += int(p >> 8 & 255);
    b += int(p & 255);
    return uint32_t(std::min(r, 255)) << 16 | uint32_t(std::min(g, 255)) << 8 |
           uint32_t(std::min(b, 255));
}

// A soft-edged ellipse, 1 inside and 0 beyond its rim.
float Lobe(float x, float y, float cx, float cy, float rx, float ry) {
    const float dx = (x - cx) / rx, dy = (y - cy) / ry;
    const float d = dx * dx + dy * dy;
    return d >= 1 ? 0.0f : (1 - d) * (1 - d);
}

struct Cloud {
    float x, y, rx, ry;
};

void LayOutClouds(const Scene& s, Random& random, std::vector<Cloud>& clouds) {
    for (int i = 0; i < 9; ++i) {
        const float cx = random.Between(-0.1f, 1.1f) * s.width;
        const float cy = s.horizon * random.Between(0.50f, 0.86f);
        const float length = s.width * random.Between(0.12f, 0.34f);
        const float thick = s.horizon * random.Between(0.010f, 0.024f);
        for (int j = 0; j < 5; ++j)
            clouds.push_back({cx + random.Between(-0.5f, 0.5f) * length,
                              cy + random.Between(-1.2f, 1.2f) * thick,
                              length * random.Between(0.35f, 0.75f) / 2, thick * 1.6f});
    }
}

float HeadlandRise(float along) {
    for (size_t i = 1; i < sizeof(HeadlandProfile) / sizeof(HeadlandProfile[0]); ++i) {
        const float t0 = HeadlandProfile[i - 1][0], t1 = HeadlandProfile[i][0];
        if (along <= t1) {
            float u = (along - t0) / (t1 - t0);
            u = u * u * (3 - 2 * u);
            return HeadlandProfile[i - 1][1] +
                   (HeadlandProfile[i][1] - HeadlandProfile[i - 1][1]) * u;
        }
    }
    return 0;
}

Colour SkyPixel(const Scene& s, const std::vector<Cloud>& clouds, float x, float y) {
    const float hz = float(s.horizon), w = float(s.width), r = s.sunRadius;
    const float sunY = hz + r * 0.25f;
    Colour c = Gradient(SkyStops, y / hz);
    // A wide warm haze along the horizon, then the tighter halo round the sun.
    c = Add(c, Glow, Spot(x, y, s.sunX, hz, w * 0.75f, hz * 0.55f, 90, 1.6f));
    c = Add(c, {255, 170, 100}, Spot(x, y, s.sunX, sunY, r * 5.0f, r * 4.2f, 110, 2.2f));

    // Long thin clouds low in the sky, shaded above and lit from below.
    float shade = 0, lit = 0;
    for (const Cloud& k : clouds) {
        shade += Lobe(x, y, k.x, k.y, k.rx, k.ry);
        lit += Lobe(x, y, k.x, k.y + k.ry * 0.55f, k.rx * 0.87f, k.ry * 0.6f);
    }
    c = Mix(c, CloudShade, Clamp01(shade) * 0.43f);
    c = Add(c, CloudLight,
            Clamp01(lit) * 0.6f * Spot(x, y, s.sunX, hz, w * 0.6f, hz * 0.9f, 255, 1.0f));

    // The sun, its lower rim already below the sea, with a soft edge.
    const float d = std::hypot(x - s.sunX, y - sunY);
    const float disc = Clamp01(r - d + 0.5f);
    if (disc > 0) {
        const Colour sun =
            Mix(SunRim, SunCore, Spot(x, y, s.sunX, sunY, r * 2.2f, r * 2.2f, 255, 0.8f));
        c = Mix(c, sun, disc);
    }
    c = Add(c, {255, 220, 170}, Spot(x, y, s.sunX, sunY, r * 1.7f, r * 1.7f, 70, 2.0f));

    // A low headland in haze, rising from the right-hand edge.
    const float span = w * 0.34f;
    const float along = (w - x) / span;
    if (along < 1) {
        const float top = hz - HeadlandRise(along) * hz;
        const float cover = Clamp01(y - top + 0.5f);
        if (cover > 0) {
            const Colour land =
                Mix(HeadlandTop, HeadlandFoot, Clamp01((y - hz * 0.9f) / (hz * 0.1f)));
            c = Mix(c, land, cover);
        }
    }
    return c;
}

Colour SeaPixel(const Scene& s, float x, float y) {
    const float hz = float(s.horizon), w = float(s.width), seaHeight = float(s.height - s.horizon);
    const float sy = y - hz;
    Colour c = Gradient(SeaStops, sy / seaHeight);
    c = Add(c, Glow, Spot(x, sy, s.sunX, 0, w * 0.7f, seaHeight * 0.35f, 90, 1.5f));
    // A soft column of reflected light under the sun.
    c = Add(
        c, {230, 130, 70},
        Spot(x, sy, s.sunX, seaHeight * 0.35f, s.sunRadius * 2.2f, seaHeight * 0.9f, 110, 1.3f));
    // A bright hairline where the sea meets the sky.
    const float line = std::max(1.5f, 2.2f * w / 640.0f);
    return Add(c, {255, 200, 150}, Spot(x, sy, s.sunX, 0, w * 0.9f, line, 200, 1.2f));
}

void PrepareSea(Scene& s) {
    const int seaHeight = s.height - s.horizon;
    // Sized by the height, so a wide screen has as many rows of waves as a square one.
    const float scale = s.height / 400.0f;
    s.waveIndex.assign(seaHeight, 0);
    s.dashLength.assign(seaHeight, 0);
    s.crestLight.assign(size_t(s.width) * seaHeight, 0);
    s.glitter.assign(size_t(s.width) * seaHeight, 0);
    float index = 0;
    for (int row = 0; row < seaHeight; ++row) {
        const float near = (row + 0.5f) / seaHeight; // 0 at the horizon, 1 at the bottom edge
        // Wavelets close up are further apart and longer, as perspective has it.
        const float gap = (0.45f + 7.5f * std::pow(near, 1.6f)) * scale;
        index += 1 / gap;
        s.waveIndex[row] = index;
        s.dashLength[row] = (5 + 58 * std::pow(near, 1.2f)) * scale;
        const float spread = s.sunRadius * (0.6f + 3.0f * near);
        for (int x = 0; x < s.width; ++x) {
            // Crests catch the sky's light, more so under the glow.
            const float warm =
                Spot(float(x), float(row), s.sunX, 0, s.width * 0.55f, seaHeight * 1.2f, 255, 0.7f);
            const float amount = 0.5f + 0.5f * near;
            Colour crest = Add({0, 0, 0}, {120, 96, 150}, amount * 0.45f);
            crest = Add(crest, {160, 90, 40}, amount * 0.45f * warm);
            s.crestLight[size_t(row) * s.width + x] = Pack(crest);
            const float dx = (x - s.sunX) / spread;
            s.glitter[size_t(row) * s.width + x] = Channel(255 * std::exp(-dx * dx * 1.6f));
        }
    }
}

void PrepareStars(Scene& s, Random& random) {
    const int count = s.width * s.horizon / 2400;
    for (int i = 0; i < count; ++i) {
        const float x = random.Between(0, float(s.width));
        const float y = random.Between(0, s.horizon * 0.52f);
        const float level = random.Between(40, 190) * (1 - y / (s.horizon * 0.58f));
        const float speed = random.Between(0.5f, 1.6f);
        const float phase = random.Between(0, 2 * Pi);
        if (std::fabs(x - s.sunX) < s.width * 0.18f && y > s.horizon * 0.3f) continue;
        s.stars.push_back({int(x), int(y), level, speed, phase});
    }
}

// Waves roll slowly towards the viewer and drift sideways; each wavelet
// is a lit crest over a shaded hollow, broken into dashes along its row.
void DrawSea(Scene& s, double seconds) {
    const float t = float(std::fmod(seconds, 3600.0 * 24));
    const int seaHeight = s.height - s.horizon;
    const float roll = t * 0.22f;
    for (int row = 0; row < seaHeight; ++row) {
        const float near = (row + 0.5f) / seaHeight;
        const float index = s.waveIndex[row] - roll;
        const int wave = int(std::floor(index));
        const float within = index - wave; // the crest's near half, then its hollow
        const float phase = Hash(wave) * 2 * Pi;
        const float drift = (Hash(wave + 7919) - 0.5f) * 0.5f;
        // Near the horizon the wavelets are finer than a pixel: let them fade
        // into the smooth sheen there rather than shimmer as a moire.
        const float distant = std::min(1.0f, near / 0.14f);
        // Broad, slow swell: whole bands of wavelets rise and fall.
        const float swell =
            (0.72f + 0.28f * std::sin(index * 0.23f - t * 0.35f)) * distant * (2 - distant);
        const float crestShape = within < 0.45f ? std::sin(within / 0.45f * Pi) : 0.0f;
        const float hollowShape = within >= 0.5f ? std::sin((within - 0.5f) / 0.5f * Pi) : 0.0f;
        const float dash = 2 * Pi / s.dashLength[row];
        const float patchStep = dash * 0.21f;
        const float patchPhase = index * 0.61f + t * 0.17f;
        // Wrapped in double, so the phase stays exact on a saver left running for days.
        const float shimmer = float(std::fmod(seconds * (0.9 + drift), 2 * 3.14159265358979));
        uint32_t* out = &s.frame[size_t(s.horizon + row) * s.width];
        const uint32_t* crest = &s.crestLight[size_t(row) * s.width];
        const uint8_t* glitter = &s.glitter[size_t(row) * s.width];
        const float hollowDepth = 0.35f * (0.4f + 0.6f * near) * hollowShape;
        for (int x = 0; x < s.width; ++x) {
            const float along = x * dash + phase + shimmer;
            // Two sines a little apart give dashes of varying length.
            const float v = 0.6f * FastSin(along) + 0.4f * FastSin(along * 2.3f - shimmer * 1.7f);
            // Broad patches of livelier water keep the rows from looking ruled.
            const float patch = 0.55f + 0.45f * FastSin(x * patchStep + patchPhase);
            const float lift = v > 0.2f ? (v - 0.2f) * 1.25f * crestShape * swell * patch : 0.0f;
            uint32_t p = out[x];
            if (v < 0.2f && hollowDepth > 0)
                p = Towards(p, Trough, int(hollowDepth * (0.2f - v) * (256 / 1.2f)));
            if (lift > 0) {
                const uint32_t c = crest[x];
                p = Lighten(p, int((c >> 16 & 255) * lift), int((c >> 8 & 255) * lift),
                            int((c & 255) * lift));
                // The path of light: the highest crests under the sun glitter.
                const float g = glitter[x] * (1.0f / 255) * std::max(0.0f, lift - 0.18f) * 2.6f;
                if (g > 0.01f)
                    p = Lighten(p, int(Glitter.r * g), int(Glitter.g * g), int(Glitter.b * g));
            }
            out[x] = p;
        }
    }
}

// Stars brighten and dim slowly, each at its own pace; none blinks out.
void DrawStars(Scene& s, float t) {
    for (const SceneStar& star : s.stars) {
        const float level = star.level * (0.55f + 0.45f * std::sin(t * star.speed + star.phase));
        uint32_t& p = s.frame[size_t(star.y) * s.width + star.x];
        const int l = int(level);
        p = Lighten(p, l, l, l * 15 / 16);
    }
}

// Blends the bird's colour into pixels near the segment a-b.
void DrawWing(Scene& s, float ax, float ay, float bx, float by, float halfWidth) {
    const int x0 = std::max(0, int(std::min(ax, bx) - 2)),
              x1 = std::min(s.width - 1, int(std::max(ax, bx) + 2));
    const int y0 = std::max(0, int(std::min(ay, by) - 2)),
              y1 = std::min(s.height - 1, int(std::max(ay, by) + 2));
    const float dx = bx - ax, dy = by - ay;
    const float length2 = std::max(1e-4f, dx * dx + dy * dy);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const float u = Clamp01(((x + 0.5f - ax) * dx + (y + 0.5f - ay) * dy) / length2);
            const float d = std::hypot(x + 0.5f - (ax + u * dx), y + 0.5f - (ay + u * dy));
            const float cover = Clamp01(halfWidth + 0.5f - d);
            if (cover <= 0) continue;
            uint32_t& p = s.frame[size_t(y) * s.width + x];
            p = Pack(Mix(Unpack(p), Bird, cover * 0.9f));
        }
}

// Now and then a gull glides across the sky, beating its wings a few times
// and then sailing on.
void DrawBird(Scene& s, float t) {
    if (t < BirdFirst) return;
    const int flight = int((t - BirdFirst) / BirdEvery);
    const float into = t - BirdFirst - flight * BirdEvery;
    if (into > BirdCrossing) return;
    const float span = s.width * 0.013f + 1.5f;
    const float progress = into / BirdCrossing;
    const float x = -span * 2 + progress * (s.width + span * 4);
    const float height = s.horizon * (0.25f + 0.3f * Hash(flight));
    const float y = height + std::sin(into * 0.7f) * s.horizon * 0.01f;
    // Two seconds of beats in every five, otherwise a glide.
    const float cycle = std::fmod(into, 5.0f);
    const float beat = cycle < 2 ? std::sin(cycle * 2 * Pi * 1.5f) : 0.15f;
    const float lift = span * (0.30f + 0.25f * beat);
    const float halfWidth = std::max(0.5f, span * 0.07f);
    DrawWing(s, x - span, y - lift * 0.8f, x - span * 0.45f, y - lift, halfWidth);
    DrawWing(s, x - span * 0.45f, y - lift, x, y, halfWidth);
    DrawWing(s, x, y, x + span * 0.45f, y - lift, halfWidth);
    DrawWing(s, x + span * 0.45f, y - lift, x + span, y - lift * 0.8f, halfWidth);
}

} // namespace

int SceneReduction(int areaWidth, int areaHeight) {
    // About 512 rows are plenty for soft gradients and slow waves.
    const int bySize = (std::max(areaWidth * 4 / 5, areaHeight) + 383) / 512;
    return std::max(1, bySize);
}

void PrepareScene(Scene& s, int width, int height) {
    s = Scene();
    s.width = std::max(1, width);
    s.height = std::max(2, height);
    s.horizon = std::max(1, int(s.height * HorizonShare));
    s.sunX = s.width * 0.5f;
    s.sunRadius = s.height * SunShare;
    FillSineTable();
    Random random{2020};
    std::vector<Cloud> clouds;
    LayOutClouds(s, random, clouds);
    s.still.resize(size_t(s.width) * s.height);
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            s.still[size_t(y) * s.width + x] =
                Pack(y < s.horizon ? SkyPixel(s, clouds, x + 0.5f, y + 0.5f)
                                   : SeaPixel(s, x + 0.5f, y + 0.5f));
    PrepareSea(s);
    PrepareStars(s, random);
    s.frame = s.still;
}

void DrawSceneFrame(Scene& s, double seconds) {
    const float t = float(seconds);
    std::copy(s.still.begin(), s.still.end(), s.frame.begin());
    DrawStars(s, t);
    DrawSea(s, seconds);
    DrawBird(s, t);
}
