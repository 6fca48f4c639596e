// The scene is drawn in colour numbers that stand for places, not colours:
// how far down the sky, how near the sun, which part of a wave. The palette
// then gives those places their colours for the time of day, so the sea's
// waves and glitter move by palette alone, every frame, while the pixels
// are redrawn row by row as the sun and the clouds move on.
#include "scene.h"

#define W SCENE_WIDTH
#define H SCENE_HEIGHT
#define HZ SCENE_HORIZON
#define SEA_ROWS (H - HZ)

// The palette's ranges.
enum {
    SkyFirst = 1,
    SkyCount = 72,
    CloudFirst = 73,
    CloudCount = 24,
    LandFirst = 97,
    LandCount = 8,
    StarFirst = 105,
    StarCount = 16,
    SeaFirst = 128,
    SeaBands = 16,
    SeaPhases = 8
};

// Sky values run from 0 (the top) through 1 (the horizon) to SkyTop (the
// sun's core), 16 steps to a colour number so that dithering finds the mix.
#define SkyTop 1.5f
#define SkyScale ((SkyCount - 1) * 16 / SkyTop)
#define SeaTop 1.2f
#define SeaScale ((SeaBands - 1) * 16 / SeaTop)
#define SunRadius 15.0f
#define Pi 3.14159265f

typedef struct {
    float r, g, b;
} Colour;

typedef struct {
    float at;
    Colour c;
} Stop;

// --- Small float helpers: no library on DOS ---

static float Clamp01(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

static float Frac(float v) {
    int i = (int)v;
    if ((float)i > v) --i;
    return v - (float)i;
}

static float Sqrt(float v) { return v <= 0 ? 0 : __builtin_sqrtf(v); }

// exp and ln by halving and series: only tables and the palette use them.
static float Exp(float x) {
    int halvings = 0;
    while (x > 0.5f || x < -0.5f) {
        x *= 0.5f;
        ++halvings;
    }
    float term = 1, sum = 1;
    for (int n = 1; n < 9; ++n) {
        term *= x / (float)n;
        sum += term;
    }
    while (halvings--)
        sum *= sum;
    return sum;
}

static float Ln(float x) {
    if (x <= 0) return -80;
    float shift = 0;
    while (x > 1.5f) {
        x *= 0.5f;
        shift += 0.693147f;
    }
    while (x < 0.75f) {
        x *= 2;
        shift -= 0.693147f;
    }
    const float y = (x - 1) / (x + 1), y2 = y * y;
    float term = y, sum = 0;
    for (int n = 1; n < 12; n += 2) {
        sum += term / (float)n;
        term *= y2;
    }
    return 2 * sum + shift;
}

static float Pow(float x, float p) { return x <= 0 ? 0 : Exp(p * Ln(x)); }

static float Raise(float x, unsigned n) {
    float result = 1;
    for (; n; n >>= 1, x *= x)
        if (n & 1) result *= x;
    return result;
}

static float Sin(float x) {
    x = Frac(x / (2 * Pi)) * 2 * Pi - Pi; // -pi .. pi
    const float s = -x;                   // sin(x + pi) = -sin(x)
    const float s2 = s * s;
    return s * (1 - s2 / 6 * (1 - s2 / 20 * (1 - s2 / 42 * (1 - s2 / 72))));
}

static Colour Mix(Colour a, Colour b, float t) {
    Colour c = {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
    return c;
}

static Colour Gradient(const Stop* stops, int n, float t) {
    for (int i = 1; i < n; ++i)
        if (t <= stops[i].at)
            return Mix(stops[i - 1].c, stops[i].c,
                       Clamp01((t - stops[i - 1].at) / (stops[i].at - stops[i - 1].at)));
    return stops[n - 1].c;
}

// A value from 0 to 65535 that looks random, fixed for each whole number.
static uint16_t Hash(uint32_t n) {
    n *= 2654435761u;
    n ^= n >> 15;
    n *= 2246822519u;
    n ^= n >> 13;
    return (uint16_t)n;
}

static uint32_t RandomState;
static float Random(float low, float high) {
    RandomState = RandomState * 1664525u + 1013904223u;
    return low + (high - low) * (float)(RandomState >> 8) / 16777216.0f;
}

// --- The times of day, keyed by the sun's height above the horizon ---

// Each key gives a sky, a sea, cloud shade and light, and land top and foot.
typedef struct {
    float elevation;
    Stop sky[9];
    Stop sea[6];
    Colour cloudShade, cloudLit, landTop, landFoot;
} DayKey;

#define C(r, g, b)                                                                                 \
    { r, g, b }
static const DayKey Keys[] = {
    {-36,
     {{0, C(3, 5, 16)},
      {0.3f, C(5, 8, 24)},
      {0.58f, C(9, 13, 34)},
      {0.78f, C(13, 18, 42)},
      {0.92f, C(16, 22, 48)},
      {1.0f, C(19, 25, 52)},
      {1.2f, C(21, 27, 55)},
      {1.35f, C(22, 28, 56)},
      {1.5f, C(22, 28, 56)}},
     {{0, C(2, 4, 12)},
      {0.3f, C(4, 7, 20)},
      {0.6f, C(8, 12, 30)},
      {0.8f, C(11, 15, 36)},
      {1.0f, C(13, 17, 40)},
      {1.2f, C(14, 18, 42)}},
     C(8, 10, 24),
     C(14, 16, 34),
     C(4, 5, 13),
     C(7, 8, 19)},
    {-14,
     {{0, C(8, 10, 34)},
      {0.3f, C(18, 22, 62)},
      {0.58f, C(48, 38, 92)},
      {0.78f, C(104, 54, 88)},
      {0.92f, C(150, 72, 70)},
      {1.0f, C(176, 92, 66)},
      {1.2f, C(196, 110, 72)},
      {1.35f, C(205, 120, 78)},
      {1.5f, C(210, 125, 80)}},
     {{0, C(4, 8, 24)},
      {0.3f, C(16, 20, 50)},
      {0.6f, C(48, 34, 68)},
      {0.8f, C(86, 48, 68)},
      {1.0f, C(124, 66, 66)},
      {1.2f, C(150, 84, 72)}},
     C(36, 26, 56),
     C(150, 68, 66),
     C(24, 18, 40),
     C(46, 32, 58)},
    {2,
     {{0, C(12, 18, 52)},
      {0.3f, C(30, 40, 96)},
      {0.58f, C(92, 70, 132)},
      {0.78f, C(196, 108, 118)},
      {0.92f, C(232, 140, 102)},
      {1.0f, C(246, 178, 124)},
      {1.2f, C(255, 206, 142)},
      {1.35f, C(255, 228, 172)},
      {1.5f, C(255, 252, 240)}},
     {{0, C(8, 16, 42)},
      {0.3f, C(38, 46, 92)},
      {0.6f, C(104, 76, 112)},
      {0.8f, C(168, 112, 116)},
      {1.0f, C(236, 156, 110)},
      {1.2f, C(255, 214, 160)}},
     C(74, 52, 100),
     C(250, 150, 110),
     C(52, 36, 74),
     C(104, 64, 96)},
    {40,
     {{0, C(22, 34, 84)},
      {0.3f, C(46, 66, 128)},
      {0.58f, C(106, 100, 156)},
      {0.78f, C(190, 136, 144)},
      {0.92f, C(222, 158, 122)},
      {1.0f, C(236, 176, 134)},
      {1.2f, C(252, 204, 152)},
      {1.35f, C(255, 236, 190)},
      {1.5f, C(255, 253, 244)}},
     {{0, C(12, 24, 62)},
      {0.3f, C(42, 60, 114)},
      {0.6f, C(106, 100, 146)},
      {0.8f, C(170, 136, 146)},
      {1.0f, C(238, 186, 140)},
      {1.2f, C(255, 226, 180)}},
     C(104, 90, 130),
     C(255, 196, 160),
     C(60, 48, 88),
     C(110, 80, 110)},
};
#undef C
#define KeyCount (int)(sizeof(Keys) / sizeof(Keys[0]))

// --- Where the sun is ---

typedef struct {
    float x, elevation; // centre; elevation in pixels above the horizon
} Sun;

// The sun sinks towards the right, is gone a while, and rises on the left;
// each night it comes back somewhat to one side, so no glow stays put.
static Sun SunAt(uint32_t frame) {
    const uint32_t cycleFrames = (uint32_t)SCENE_CYCLE_SECONDS * SCENE_RATE;
    const uint32_t cycle = frame / cycleFrames;
    const float u = (float)(frame % cycleFrames) / (float)cycleFrames;
    Sun s;
    // A new place each night, chosen at the darkest moment.
    const uint32_t place = u < 0.5f ? cycle : cycle + 1;
    const float centre = W * (0.5f + 0.16f * ((float)(Hash(place + 11) % 1000) / 999 * 2 - 1));
    // Steadily along, never standing still while it is up: the jump back
    // comes at the darkest moment.
    s.x = centre + 240 * (u < 0.5f ? u : u - 1);
    s.elevation = 4 + 44 * Sin(2 * Pi * u + Pi / 2);
    return s;
}

// How much of the haze and of the sun's halo shows at that height.
// The haze is brightest with the sun at the horizon and fades as it climbs,
// so the horizon under a high sun is not lit for minutes on end.
static float HazeAmount(float e) {
    return Clamp01((e + 32) / 34) * (1 - 0.7f * Clamp01((e - 4) / 40));
}
static float HaloAmount(float e) { return Clamp01((e + 20) / 22); }

// --- Tables made once ---

// Falling spots: peak * (1 - d)^power over d squared in 512 steps.
enum { SpotSteps = 512 };
enum { HazeSpot, HaloSpot, InnerSpot, SeaGlowSpot, ColumnSpot, LitSpot, SpotKinds };
// The powers in tenths: one Pow a step gives the tenth power, and the rest is
// multiplying, which the emulated processor does many times faster.
static const uint8_t SpotTenths[SpotKinds] = {16, 22, 20, 15, 13, 10};
static uint16_t SpotTable[SpotKinds][SpotSteps]; // 0..4096
static uint16_t LobeTable[SpotSteps];            // (1 - d)^2 over d, 0..4096

static const uint8_t Bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// Clouds: long thin lobes low in the sky.
enum { CloudGroups = 9, LobesPerGroup = 5 };
typedef struct {
    float dx, y, rx, ry; // dx from the group's centre
} Lobe;
static Lobe Lobes[CloudGroups][LobesPerGroup];
static float GroupX[CloudGroups];
static float GroupSpeed[CloudGroups];

// The headland's top, in 1/16 pixel, per column; 0 where there is none.
static uint16_t LandTop[W];

// The stars: fixed places and how bright each may get.
enum { Stars = 110 };
static uint8_t StarX[Stars], StarY[Stars], StarGroup[Stars];

// The sea's rows: which wave each lies on, how far into it (in eighths), and
// how long the row's dashes are, from which each pixel's part of its wave follows.
typedef struct {
    uint16_t wave;
    uint8_t eighth, dash, start;
} SeaRow;
static SeaRow SeaRows[SEA_ROWS];

static const float HeadlandProfile[][2] = {{0.0f, 0.075f},  {0.10f, 0.092f}, {0.22f, 0.080f},
                                           {0.38f, 0.052f}, {0.55f, 0.030f}, {0.75f, 0.014f},
                                           {0.92f, 0.004f}, {1.0f, 0.0f}};

static float HeadlandRise(float along) {
    for (int i = 1; i < 8; ++i) {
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

static void MakeSea(void) {
    float index = 0;
    for (int row = 0; row < SEA_ROWS; ++row) {
        const float near = (row + 0.5f) / SEA_ROWS;
        // Wavelets close up are further apart and longer, as perspective has it.
        const float gap = (0.45f + 7.0f * Pow(near, 1.5f)) * 0.5f + 0.35f;
        index += 1 / gap;
        SeaRow* r = &SeaRows[row];
        r->wave = (uint16_t)index;
        r->eighth = (uint8_t)((index - (float)r->wave) * 8);
        r->dash = (uint8_t)(2 + (int)(26 * Pow(near, 1.2f)));
        r->start = (uint8_t)(Hash((uint32_t)r->wave * 7u + 3u) % r->dash);
    }
}

// Each pixel's part of its wave (0..7). Neighbouring dashes crest half a
// wave apart, with a little chance thrown in, so a row breaks up as real
// wavelets do.
static void RowPhases(int row, uint8_t* phase) {
    const SeaRow* r = &SeaRows[row];
    int piece = r->start / r->dash, into = r->start % r->dash;
    uint8_t p = 0;
    for (int x = 0; x < W; ++x) {
        if (x == 0 || into == 0)
            p = (uint8_t)((r->eighth + (piece & 1) * 4 +
                           Hash(r->wave * 131u + (uint32_t)piece) % 3) &
                          7);
        phase[x] = p;
        if (++into == r->dash) {
            into = 0;
            ++piece;
        }
    }
}

void SceneInit(void) {
    for (int i = 0; i < SpotSteps; ++i) {
        const float tenth = Pow(1 - Sqrt((i + 0.5f) / SpotSteps), 0.1f);
        for (int k = 0; k < SpotKinds; ++k)
            SpotTable[k][i] = (uint16_t)(4096 * Raise(tenth, SpotTenths[k]) + 0.5f);
    }
    for (int i = 0; i < SpotSteps; ++i) {
        const float d = (i + 0.5f) / SpotSteps;
        LobeTable[i] = (uint16_t)(4096 * (1 - d) * (1 - d));
    }
    RandomState = 2020;
    for (int g = 0; g < CloudGroups; ++g) {
        GroupX[g] = Random(-0.1f, 1.1f) * W;
        GroupSpeed[g] = Random(0.8f, 1.5f);
        const float cy = HZ * Random(0.48f, 0.86f);
        const float length = W * Random(0.12f, 0.34f);
        const float thick = HZ * Random(0.012f, 0.026f);
        for (int j = 0; j < LobesPerGroup; ++j) {
            Lobe* l = &Lobes[g][j];
            l->dx = Random(-0.5f, 0.5f) * length;
            l->y = cy + Random(-1.2f, 1.2f) * thick;
            l->rx = length * Random(0.35f, 0.75f) / 2;
            l->ry = thick * 1.6f;
        }
    }
    for (int x = 0; x < W; ++x) {
        const float along = (W - x - 0.5f) / (W * 0.34f);
        LandTop[x] = along < 1 ? (uint16_t)((HZ - HeadlandRise(along) * HZ) * 16) : 0;
    }
    for (int i = 0; i < Stars; ++i) {
        const float x = Random(0, W - 1), y = Random(1, HZ * 0.55f);
        StarX[i] = (uint8_t)((int)x >> 1);
        StarY[i] = (uint8_t)y;
        StarGroup[i] = (uint8_t)(Random(0, 1.99f));
    }
    MakeSea();
}

// --- One pass: the geometry of the moment ---

// The glow is smooth, so it is worked out every Step columns and drawn
// between them by straight lines; only the sun's rim and the clouds are
// worked out for every pixel.
enum { Step = 4, Samples = W / Step + 1 };

typedef struct {
    int16_t cy;
    uint16_t amount;         // 0..256
    uint32_t yScale;         // table steps per squared pixel of y, 16.16
    uint16_t xTerm[Samples]; // d^2 share from x at each sample, saturated
    uint8_t first, end;      // the samples it may reach
} SpotGeometry;

static SpotGeometry Spots[SpotKinds];
static Sun PassSun;

typedef struct {
    int16_t top, bottom; // rows it may touch
    int32_t cx;          // 16.16
    float y, rx, ry;
} LobePart;
static LobePart Parts[CloudGroups * LobesPerGroup * 2];

static void SetSpot(int kind, float cx, float cy, float rx, float ry, float amount) {
    SpotGeometry* s = &Spots[kind];
    s->cy = (int16_t)cy;
    s->amount = (uint16_t)(Clamp01(amount) * 256);
    const float kx = SpotSteps / (rx * rx);
    s->first = Samples;
    s->end = 0;
    for (int i = 0; i < Samples; ++i) {
        const float dx = (float)(i * Step) + 0.5f - cx;
        const float v = dx * dx * kx;
        s->xTerm[i] = (uint16_t)(v >= SpotSteps ? SpotSteps : v);
        if (s->xTerm[i] < SpotSteps) {
            if (s->first == Samples) s->first = (uint8_t)i;
            s->end = (uint8_t)(i + 1);
        }
    }
    s->yScale = (uint32_t)(SpotSteps / (ry * ry) * 65536);
}

// The spot's y share for a row: table steps, or SpotSteps when outside.
static uint16_t SpotRow(int kind, int y) {
    const SpotGeometry* s = &Spots[kind];
    const int dy = y - s->cy;
    const uint32_t d2 = (uint32_t)(dy * dy);
    if (d2 > 65535) return SpotSteps;
    const uint32_t v = (d2 * s->yScale) >> 16;
    return (uint16_t)(v >= SpotSteps ? SpotSteps : v);
}

void SceneBeginPass(uint32_t frame) {
    PassSun = SunAt(frame);
    const float e = PassSun.elevation, sx = PassSun.x;
    const float sunY = HZ - e;
    const float haze = HazeAmount(e), halo = HaloAmount(e);
    SetSpot(HazeSpot, sx, HZ, W * 0.6f, HZ * 0.55f, haze);
    SetSpot(HaloSpot, sx, sunY, SunRadius * 5.0f, SunRadius * 4.2f, halo);
    SetSpot(InnerSpot, sx, sunY, SunRadius * 1.8f, SunRadius * 1.8f, halo);
    SetSpot(SeaGlowSpot, sx, HZ, W * 0.7f, SEA_ROWS * 0.35f, haze);
    SetSpot(ColumnSpot, sx, HZ + SEA_ROWS * 0.35f, SunRadius * (1.6f + 0.02f * e), SEA_ROWS * 0.95f,
            Clamp01((e + 10) / 20));
    SetSpot(LitSpot, sx, HZ, W * 0.6f, HZ * 0.9f, haze);
    const float seconds = (float)frame / SCENE_RATE;
    int n = 0;
    for (int g = 0; g < CloudGroups; ++g) {
        // The wind carries the clouds to the right; they come back round
        // from the left, well out of sight.
        const float span = W * 1.8f;
        const float x = GroupX[g] + W * 0.4f + seconds * GroupSpeed[g];
        const float shift = x - span * (float)(int)(x / span) - W * 0.4f;
        for (int j = 0; j < LobesPerGroup; ++j) {
            const Lobe* l = &Lobes[g][j];
            // The body, then its underside, lit from below.
            for (int part = 0; part < 2; ++part) {
                LobePart* p = &Parts[n++];
                p->y = part ? l->y + l->ry * 0.55f : l->y;
                p->rx = part ? l->rx * 0.87f : l->rx;
                p->ry = part ? l->ry * 0.6f : l->ry;
                p->cx = (int32_t)((shift + l->dx) * 65536);
                p->top = (int16_t)(p->y - p->ry - 1);
                p->bottom = (int16_t)(p->y + p->ry + 1);
            }
        }
    }
}

// Adds a spot's share to the row's samples.
static void AddSpot(int kind, int y, int32_t* v, int32_t scale) {
    const uint16_t yTerm = SpotRow(kind, y);
    const SpotGeometry* s = &Spots[kind];
    if (yTerm >= SpotSteps || !s->amount) return;
    const int32_t factor = scale * s->amount >> 8;
    const uint16_t* table = SpotTable[kind];
    for (int i = s->first; i < s->end; ++i) {
        const unsigned d2 = s->xTerm[i] + yTerm;
        if (d2 < SpotSteps) v[i] += table[d2] * factor >> 12;
    }
}

static int32_t Sampled[Samples];
static int32_t RowValue[W];
static int16_t Shade[W], Lit[W];

// Draws the samples out to every column.
static void Interpolate(void) {
    int32_t* out = RowValue;
    for (int i = 0; i < Samples - 1; ++i) {
        const int32_t a = Sampled[i], d = (Sampled[i + 1] - a) / Step;
        out[0] = a;
        out[1] = a + d;
        out[2] = a + 2 * d;
        out[3] = a + 3 * d;
        out += Step;
    }
}

// Sky value units: SkyScale per 1.0.
#define SV(v) ((int32_t)((v)*SkyScale))

// Lobe cover along the row, by differences: two additions a pixel.
static void CloudRow(int y, int* any) {
    *any = 0;
    for (int n = 0; n < CloudGroups * LobesPerGroup * 2; ++n) {
        const LobePart* p = &Parts[n];
        if (y < p->top || y > p->bottom) continue;
        const float dy = (y + 0.5f - p->y) / p->ry;
        const float dy2 = dy * dy;
        if (dy2 >= 1) continue;
        const float cx = (float)p->cx / 65536;
        int x0 = (int)(cx - p->rx), x1 = (int)(cx + p->rx) + 1;
        if (x0 < 0) x0 = 0;
        if (x1 > W) x1 = W;
        if (x0 >= x1) continue;
        if (!*any) {
            for (int x = 0; x < W; ++x)
                Shade[x] = Lit[x] = 0;
            *any = 1;
        }
        const float k = SpotSteps / (p->rx * p->rx);
        const float dx = x0 + 0.5f - cx;
        int32_t d = (int32_t)((dx * dx * k + dy2 * SpotSteps) * 65536);
        int32_t step = (int32_t)(k * (2 * dx + 1) * 65536);
        const int32_t bend = (int32_t)(2 * k * 65536);
        int16_t* out = (n & 1) ? Lit : Shade;
        for (int x = x0; x < x1; ++x) {
            const uint32_t i = (uint32_t)d >> 16;
            if (i < SpotSteps) out[x] += LobeTable[i] >> 4; // 0..256
            d += step;
            step += bend;
        }
    }
}

// A sky or sea value with its dither added, as the colour number it falls on.
static uint8_t SkyColourNumber(int32_t dithered) {
    const int32_t i = dithered >> 4;
    return (uint8_t)(SkyFirst + (i > SkyCount - 1 ? SkyCount - 1 : i));
}
static uint8_t SeaBandColour(int32_t dithered) {
    const int32_t band = dithered >> 4;
    return (uint8_t)(SeaFirst + (band > SeaBands - 1 ? SeaBands - 1 : band) * SeaPhases);
}

static void DrawSkyRow(int y, uint8_t* row) {
    const int32_t base = SV((y + 0.5f) / HZ);
    for (int i = 0; i < Samples; ++i)
        Sampled[i] = base;
    // A wide warm haze along the horizon, then the halo round the sun.
    AddSpot(HazeSpot, y, Sampled, SV(0.18f));
    AddSpot(HaloSpot, y, Sampled, SV(0.28f));
    AddSpot(InnerSpot, y, Sampled, SV(0.14f));
    Interpolate();
    int32_t* v = RowValue;
    // The sun's disc, brightest at its core, with a soft rim.
    const float sunY = HZ - PassSun.elevation;
    const float dy = y + 0.5f - sunY;
    if (dy > -SunRadius - 1 && dy < SunRadius + 1) {
        const float half = Sqrt((SunRadius + 1) * (SunRadius + 1) - dy * dy);
        int x0 = (int)(PassSun.x - half), x1 = (int)(PassSun.x + half) + 1;
        if (x0 < 0) x0 = 0;
        if (x1 > W) x1 = W;
        for (int x = x0; x < x1; ++x) {
            const float dx = x + 0.5f - PassSun.x;
            const float d = Sqrt(dx * dx + dy * dy);
            const float cover = Clamp01(SunRadius - d + 0.5f);
            const float core = Clamp01(1 - d / (SunRadius * 2.2f));
            const int32_t disc = SV(1.36f + 0.14f * core * core);
            v[x] += (int32_t)((float)(disc - v[x]) * cover);
        }
    }
    const uint8_t* bayer = Bayer[y & 3];
    // Four columns at a time, one for each of the dither's.
    const int32_t b0 = bayer[0], b1 = bayer[1], b2 = bayer[2], b3 = bayer[3];
    for (int x = 0; x < W; x += 4) {
        row[x] = SkyColourNumber(v[x] + b0);
        row[x + 1] = SkyColourNumber(v[x + 1] + b1);
        row[x + 2] = SkyColourNumber(v[x + 2] + b2);
        row[x + 3] = SkyColourNumber(v[x + 3] + b3);
    }
    int clouds = 0;
    CloudRow(y, &clouds);
    if (clouds) {
        const uint16_t litRow = SpotRow(LitSpot, y);
        const SpotGeometry* lit = &Spots[LitSpot];
        for (int x = 0; x < W; ++x) {
            if (!Shade[x]) continue;
            int cover = Shade[x] * 3 / 2;
            if (cover > 256) cover = 256;
            if ((cover >> 4) <= bayer[x & 3]) continue;
            const unsigned d2 = lit->xTerm[x / Step] + litRow;
            const int32_t near = d2 < SpotSteps ? SpotTable[LitSpot][d2] * lit->amount >> 8 : 0;
            const int32_t under = Lit[x] > 256 ? 256 : Lit[x];
            // Lit from below, the more so near the sun: 0 to 256.
            const int32_t light = (under * 3 / 4 + 64) * near >> 12;
            int32_t level = (((light * (CloudCount - 1) * 16) >> 8) + bayer[x & 3]) >> 4;
            if (level > CloudCount - 1) level = CloudCount - 1;
            row[x] = (uint8_t)(CloudFirst + level);
        }
    }
    // The headland, dark over the haze, rising from the right-hand edge.
    const int y16 = y * 16 + 8;
    if (y16 + 16 >= LandTop[W - 1])
        for (int x = W - (int)(W * 0.34f) - 1; x < W; ++x) {
            const int top = LandTop[x];
            if (!top || y16 + bayer[x & 3] < top) continue;
            int level = (y16 - (HZ - 12) * 16) * LandCount / (12 * 16);
            if (level < 0) level = 0;
            if (level > LandCount - 1) level = LandCount - 1;
            row[x] = (uint8_t)(LandFirst + level);
        }
    // Stars, where the sky is dark and clear; the palette lights them at night.
    for (int i = 0; i < Stars; ++i) {
        if (StarY[i] != y) continue;
        const int x = StarX[i] * 2 + (StarY[i] & 1);
        const uint8_t under = row[x];
        if (under < SkyFirst || under >= SkyFirst + SkyCount) continue;
        const int band = (under - SkyFirst) * 8 / 40;
        if (band > 7) continue;
        row[x] = (uint8_t)(StarFirst + band * 2 + StarGroup[i]);
    }
}

static void DrawSeaRow(int y, uint8_t* row) {
    const int r = y - HZ;
    const float near = (r + 0.5f) / SEA_ROWS;
    // Brightest at the horizon, deep blue close by.
    float base;
    if (near < 0.06f)
        base = 0.8f - near / 0.06f * 0.2f;
    else if (near < 0.3f)
        base = 0.6f - (near - 0.06f) / 0.24f * 0.3f;
    else
        base = 0.3f - (near - 0.3f) / 0.7f * 0.3f;
    const int32_t b = (int32_t)(base * SeaScale);
    for (int i = 0; i < Samples; ++i)
        Sampled[i] = b;
    AddSpot(SeaGlowSpot, y, Sampled, (int32_t)(0.24f * SeaScale));
    AddSpot(ColumnSpot, y, Sampled, (int32_t)(0.62f * SeaScale));
    if (r == 0) AddSpot(HazeSpot, HZ, Sampled, (int32_t)(0.3f * SeaScale));
    Interpolate();
    static uint8_t phase[W];
    RowPhases(r, phase);
    const uint8_t* bayer = Bayer[y & 3];
    const int32_t* v = RowValue;
    const int32_t b0 = bayer[0], b1 = bayer[1], b2 = bayer[2], b3 = bayer[3];
    for (int x = 0; x < W; x += 4) {
        row[x] = (uint8_t)(SeaBandColour(v[x] + b0) + phase[x]);
        row[x + 1] = (uint8_t)(SeaBandColour(v[x + 1] + b1) + phase[x + 1]);
        row[x + 2] = (uint8_t)(SeaBandColour(v[x + 2] + b2) + phase[x + 2]);
        row[x + 3] = (uint8_t)(SeaBandColour(v[x + 3] + b3) + phase[x + 3]);
    }
}

void SceneDrawRow(int y, uint8_t* row) {
    if (y < HZ)
        DrawSkyRow(y, row);
    else
        DrawSeaRow(y, row);
}

// --- The palette ---

// What changes only with the sun's height is worked out a few colours a
// frame; the waves' light, every frame, in whole numbers.

static void KeysFor(float e, const DayKey** a, const DayKey** b, float* t) {
    if (e <= Keys[0].elevation) {
        *a = *b = &Keys[0];
        *t = 0;
        return;
    }
    for (int i = 1; i < KeyCount; ++i)
        if (e <= Keys[i].elevation) {
            *a = &Keys[i - 1];
            *b = &Keys[i];
            const float u =
                (e - Keys[i - 1].elevation) / (Keys[i].elevation - Keys[i - 1].elevation);
            *t = u * u * (3 - 2 * u);
            return;
        }
    *a = *b = &Keys[KeyCount - 1];
    *t = 0;
}

static uint8_t Dac(float v) { return (uint8_t)(v <= 0 ? 0 : v >= 255 ? 63 : (v + 2) / 4.05f); }

static void Put(uint8_t* dac, int index, Colour c) {
    dac[index * 3] = Dac(c.r);
    dac[index * 3 + 1] = Dac(c.g);
    dac[index * 3 + 2] = Dac(c.b);
}

static Colour SkyColour(const DayKey* a, const DayKey* b, float t, float s) {
    return Mix(Gradient(a->sky, 9, s), Gradient(b->sky, 9, s), t);
}

// The slow colours, made in parts: each call makes the next part for the
// moment given; a whole set takes SlowParts frames.
enum { SlowParts = 8 };
static uint8_t SlowDac[128 * 3];       // the set being made
static uint8_t StarSky[StarCount * 3]; // the sky under the stars, in use
typedef struct {
    int16_t water[3], crest[3]; // 8-bit colour, times 4
    uint8_t glint;              // 0..255
} SeaBand;
static SeaBand BandsMaking[SeaBands], Bands[SeaBands];
// What the waves' light is added to, in 8-bit colour times 4.
static const int16_t Trough[3] = {24, 40, 120}, Glitter[3] = {1020, 888, 640};
// Of the bands in use: their colour between crest and hollow, and the way
// from it down to the trough.
static uint8_t StillDac[SeaBands][3];
static int16_t Depth[SeaBands][3];
static int SlowPart = -1;
static float StarNight;

static void MakeSlowPart(float e, int part) {
    const DayKey *a, *b;
    float t;
    KeysFor(e, &a, &b, &t);
    uint8_t* dac = SlowDac;
    for (int i = part; i < SkyCount; i += SlowParts)
        Put(dac, SkyFirst + i, SkyColour(a, b, t, (i + 0.5f) / (SkyCount - 1) * SkyTop));
    const Colour shade = Mix(a->cloudShade, b->cloudShade, t),
                 lit = Mix(a->cloudLit, b->cloudLit, t);
    for (int i = part; i < CloudCount; i += SlowParts)
        Put(dac, CloudFirst + i, Mix(shade, lit, (float)i / (CloudCount - 1)));
    const Colour top = Mix(a->landTop, b->landTop, t), foot = Mix(a->landFoot, b->landFoot, t);
    if (part == 0) {
        for (int i = 0; i < LandCount; ++i)
            Put(dac, LandFirst + i, Mix(top, foot, (float)i / (LandCount - 1)));
        Put(dac, SCENE_GULL_COLOUR, Mix(Mix(shade, top, 0.5f), (Colour){20, 16, 36}, 0.6f));
    }
    // Under each star, the sky it stands in; the stars' light is added each frame.
    for (int i = part; i < StarCount; i += SlowParts) {
        const float s = ((i >> 1) * 40 / 8 + 2.5f) / (SkyCount - 1) * SkyTop;
        Put(dac, StarFirst + i, SkyColour(a, b, t, s));
    }
    const float sunny = Clamp01((e + 8) / 18);
    const Colour crestCool = {60, 52, 84}, crestWarm = {76, 44, 22};
    for (int band = part; band < SeaBands; band += SlowParts) {
        const float level = (band + 0.5f) / (SeaBands - 1) * SeaTop;
        const Colour water = Mix(Gradient(a->sea, 6, level), Gradient(b->sea, 6, level), t);
        const float warm = Clamp01(level / SeaTop);
        const float bright = Clamp01((water.r + water.g + water.b) / 300);
        // Crests catch the sky's light: a share of the water's own colour,
        // warmer where the water is warm, so they fade with the dusk.
        const Colour crest = {(water.r * 0.5f + (crestCool.r + crestWarm.r * warm) * bright) * 0.5f,
                              (water.g * 0.5f + (crestCool.g + crestWarm.g * warm) * bright) * 0.5f,
                              (water.b * 0.5f + (crestCool.b + crestWarm.b * warm) * bright) *
                                  0.5f};
        SeaBand* s = &BandsMaking[band];
        s->water[0] = (int16_t)(water.r * 4);
        s->water[1] = (int16_t)(water.g * 4);
        s->water[2] = (int16_t)(water.b * 4);
        s->crest[0] = (int16_t)(crest.r * 4);
        s->crest[1] = (int16_t)(crest.g * 4);
        s->crest[2] = (int16_t)(crest.b * 4);
        s->glint = (uint8_t)(255 * sunny * Clamp01((level - 0.5f) / 0.45f));
    }
    if (part == SlowParts - 1) StarNight = Clamp01((-e - 6) / 24);
}

// How lit a part of a wave is at that moment: a crest rising and falling,
// then a shaded hollow.
static void Wave(float u, float* lift, float* hollow) {
    *lift = u < 0.3f ? Sin(u / 0.3f * Pi) : 0;
    *hollow = u >= 0.5f ? Sin((u - 0.5f) / 0.5f * Pi) : 0;
}

static uint8_t Dac4(int32_t v) { return (uint8_t)(v <= 0 ? 0 : v >= 1000 ? 63 : (v + 8) >> 4); }

int ScenePalette(uint32_t frame, uint8_t* dac) {
    const Sun sun = SunAt(frame);
    int changed = StarFirst;
    if (SlowPart < 0) {
        // The first call makes a whole set at once.
        for (int part = 0; part < SlowParts; ++part)
            MakeSlowPart(sun.elevation, part);
        SlowPart = SlowParts - 1;
    } else {
        MakeSlowPart(sun.elevation, SlowPart);
    }
    if (SlowPart == SlowParts - 1) {
        for (int i = 0; i < 128 * 3; ++i)
            dac[i] = SlowDac[i];
        dac[0] = dac[1] = dac[2] = 0;
        for (int i = 0; i < StarCount * 3; ++i)
            StarSky[i] = SlowDac[StarFirst * 3 + i];
        for (int i = 0; i < SeaBands; ++i) {
            Bands[i] = BandsMaking[i];
            for (int k = 0; k < 3; ++k) {
                StillDac[i][k] = Dac4(Bands[i].water[k]);
                Depth[i][k] = (int16_t)(Trough[k] - Bands[i].water[k]);
            }
        }
        changed = 0;
    }
    SlowPart = (SlowPart + 1) % SlowParts;

    const float seconds = (float)frame / SCENE_RATE;
    // Stars come out as the dusk deepens, each group breathing at its own pace.
    for (int i = 0; i < StarCount; ++i) {
        const float breath = 0.7f + 0.3f * Sin(seconds * (i & 1 ? 1.3f : 0.9f) + (float)i);
        const int32_t share = (int32_t)(StarNight * breath * 0.75f * 256);
        const uint8_t* sky = &StarSky[i * 3];
        uint8_t* c = &dac[(StarFirst + i) * 3];
        c[0] = (uint8_t)(sky[0] + ((58 - sky[0]) * share >> 8));
        c[1] = (uint8_t)(sky[1] + ((58 - sky[1]) * share >> 8));
        c[2] = (uint8_t)(sky[2] + ((63 - sky[2]) * share >> 8));
    }
    // The sea: each band's colour, lifted on its crests and shaded in its
    // hollows as the waves roll in; the bright bands glitter. A part of a
    // wave is on a crest, in a hollow or between them, never two at once, so
    // each colour takes only the sum it needs.
    const float roll = seconds * 0.24f;
    for (int p = 0; p < SeaPhases; ++p) {
        float lift, hollow;
        Wave(Frac((float)p / SeaPhases - roll), &lift, &hollow);
        const int32_t lifted = (int32_t)(lift * 256);
        const int32_t shaded = (int32_t)(hollow * 64); // a quarter of the way to the trough
        uint8_t* c = &dac[(SeaFirst + p) * 3];
        if (lifted) {
            // Quicker sparkle on top of the slow roll.
            const float sparkle = 0.5f + 0.5f * Sin(seconds * 2.7f + (float)p * 2.4f);
            const int32_t sparkled = (int32_t)(lift * lift * (0.4f + 0.6f * sparkle) * 2.2f * 256);
            for (int band = 0; band < SeaBands; ++band, c += SeaPhases * 3) {
                const SeaBand* s = &Bands[band];
                int32_t g = sparkled * s->glint >> 8;
                if (g > 256) g = 256;
                for (int k = 0; k < 3; ++k) {
                    int32_t v = s->water[k] + (s->crest[k] * lifted >> 8);
                    if (g) v += (Glitter[k] - v) * g >> 8;
                    c[k] = Dac4(v);
                }
            }
        } else if (shaded) {
            for (int band = 0; band < SeaBands; ++band, c += SeaPhases * 3)
                for (int k = 0; k < 3; ++k)
                    c[k] = Dac4(Bands[band].water[k] + (Depth[band][k] * shaded >> 8));
        } else {
            for (int band = 0; band < SeaBands; ++band, c += SeaPhases * 3)
                for (int k = 0; k < 3; ++k)
                    c[k] = StillDac[band][k];
        }
    }
    return changed;
}

// --- The gull ---

// When the first one comes, how often, and how long it takes to cross, in seconds.
#define BirdFirst 6
#define BirdEvery 37
#define BirdCrossing 24

static int Line(int16_t* xy, int n, float ax, float ay, float bx, float by) {
    const int steps = 4;
    for (int i = 0; i < steps && n < SCENE_GULL_PIXELS; ++i) {
        const float u = (i + 0.5f) / steps;
        const int x = (int)(ax + (bx - ax) * u + 0.5f), y = (int)(ay + (by - ay) * u + 0.5f);
        if (x < 0 || x >= W || y < 0 || y >= HZ) continue;
        xy[2 * n] = (int16_t)x;
        xy[2 * n + 1] = (int16_t)y;
        ++n;
    }
    return n;
}

int SceneGullPixels(uint32_t frame, int16_t* xy) {
    const float t = (float)frame / SCENE_RATE;
    if (t < BirdFirst) return 0;
    const int flight = (int)((t - BirdFirst) / BirdEvery);
    const float into = t - BirdFirst - (float)flight * BirdEvery;
    if (into > BirdCrossing) return 0;
    // None at night: a gull roosts.
    if (SunAt(frame).elevation < -14) return 0;
    const float span = 5.5f;
    const float x = -span * 2 + into / BirdCrossing * (W + span * 4);
    const float y =
        HZ * (0.22f + 0.3f * (float)(Hash((uint32_t)flight) % 100) / 100) + Sin(into * 0.7f) * 1.5f;
    // Two seconds of beats in every five, otherwise a glide.
    const float cycle = into - 5.0f * (float)(int)(into / 5.0f);
    const float beat = cycle < 2 ? Sin(cycle * 2 * Pi * 1.5f) : 0.15f;
    const float lift = span * (0.30f + 0.3f * beat);
    int n = 0;
    n = Line(xy, n, x - span, y - lift * 0.8f, x - span * 0.45f, y - lift);
    n = Line(xy, n, x - span * 0.45f, y - lift, x, y);
    n = Line(xy, n, x, y, x + span * 0.45f, y - lift);
    n = Line(xy, n, x + span * 0.45f, y - lift, x + span, y - lift * 0.8f);
    return n;
}
