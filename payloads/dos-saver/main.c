// WIN.COM of the project's kit: where the old Windows would start, it shows
// the Brimwater scene until a key, a click or a clear mouse movement, with
// the sea's sound when the saver's settings ask for it, and then returns to
// DOS, where the configuration's next line ends the emulator.
#include "dos.h"
#include "retrace.h"
#include "saver_rules.h"
#include "scene.h"
#include "scene_clock.h"
#include "sea_sound.h"

// gcc may call these for copies and clears even when freestanding.
void* memcpy(void* to, const void* from, unsigned n) {
    uint8_t* t = to;
    const uint8_t* f = from;
    while (n--)
        *t++ = *f++;
    return to;
}

void* memset(void* to, int value, unsigned n) {
    uint8_t* t = to;
    while (n--)
        *t++ = (uint8_t)value;
    return to;
}

static const char SettingsPath[] = "C:\\WINDOWS\\PLOVERIX.INI";
// One line of the 80 columns.
static const char WrongTail[] =
    "WIN.COM (Brimwater scene) runs only as: win runexit c:\\windows\\ploverix.exe /s\r\n";

// Rows redrawn each frame (one every RetracesPerFrame retraces): a whole
// picture every 5.7 seconds, so that where a pass meets the last one, the
// sun and the clouds have moved by a few pixels at most.
enum { RowsPerFrame = 2 };
// A move of the mouse counts once it has gone this many mickeys from where it
// was, about ten pixels either way. Motion, not position: the driver's
// position jumps when the emulator first takes the pointer.
enum { MoveMickeys = 10 };
// A mode set takes effect in the emulator's drawing only 50 ms of its time
// after the mode set began (DOSBox's VGA_StartResize): until then it draws
// the new mode's memory by text mode's rules, so the first rows drawn would
// show as characters. So the rows are drawn with every colour black until
// the BIOS's clock has ticked twice (at least 55 ms), or, should they be
// drawn sooner, for five retraces (at least 57 ms), and only then do the
// scene's colours come.
enum { ModeSetTicks = 2, ModeSetRetraces = 5 };
// For the first second the mouse may settle where the emulator puts it.
enum { SettleFrames = SCENE_RATE };

// From start.asm: the keyboard's interrupt, which notes a press and hands
// on to the BIOS's handler.
extern void KeyboardInterrupt(void);
extern volatile uint8_t KeyPresses;
extern uint16_t BiosKeyboard[2]; // offset, segment
enum { KeyboardVector = 0x09 };

static uint8_t Row[SCENE_WIDTH];
static uint8_t Palette[768];
static int16_t Gull[2 * SCENE_GULL_PIXELS];
static uint8_t UnderGull[SCENE_GULL_PIXELS];
static int GullCount;

static int ReadSettings(void* file, char* into, uint16_t count) {
    return ReadFile(*(const int*)file, into, count);
}

// The settings window's own reader, so the two never disagree on a file.
static int SoundIsOn(void) {
    int file = OpenForReading(SettingsPath);
    if (file < 0) return 0;
    SoundScan scan;
    SoundScanStart(&scan);
    static char buffer[512];
    const int sound = SoundScanRead(&scan, ReadSettings, &file, buffer, sizeof(buffer));
    CloseFile(file);
    return sound == SOUND_ON;
}

// The colours from that number on: each port write costs the emulated
// processor as much as a few instructions.
static void LoadPalette(int first) {
    OutPort(0x3C8, (uint8_t)first);
    OutPortBytes(0x3C9, &Palette[first * 3], (uint16_t)(768 - first * 3));
}

static __seg_gs uint8_t* Screen(int x, int y) {
    return (__seg_gs uint8_t*)(uintptr_t)(y * SCENE_WIDTH + x);
}

static void PutRow(int y) {
    uint32_t from = (uint32_t)(uintptr_t)Row, to = (uint32_t)(y * SCENE_WIDTH), count = SCENE_WIDTH;
    __asm__ volatile("pushw %%es\n\tmov %3, %%es\n\trep movsb\n\tpopw %%es"
                     : "+S"(from), "+D"(to), "+c"(count)
                     : "r"((uint16_t)0xA000)
                     : "memory");
}

static void RestoreUnderGull(void) {
    for (int i = 0; i < GullCount; ++i)
        *Screen(Gull[2 * i], Gull[2 * i + 1]) = UnderGull[i];
}

static void DrawGull(uint32_t frame) {
    GullCount = SceneGullPixels(frame, Gull);
    for (int i = 0; i < GullCount; ++i)
        UnderGull[i] = *Screen(Gull[2 * i], Gull[2 * i + 1]);
    for (int i = 0; i < GullCount; ++i)
        *Screen(Gull[2 * i], Gull[2 * i + 1]) = SCENE_GULL_COLOUR;
}

// The scene's clock: the frame the scene started at, and the faster timer's
// ticks since then. The count of ticks only grows, so neither does the clock
// go back.
static uint32_t FrameNow(uint32_t first) { return SceneFrameAfter(first, TimerTicksSinceStart()); }

// Any key ends the scene, also one that the BIOS keeps no code for.
static void StartKeyWatch(void) {
    GetVector(KeyboardVector, &BiosKeyboard[1], &BiosKeyboard[0]);
    KeyPresses = 0;
    SetVector(KeyboardVector, CodeSegment(), (uint16_t)(uintptr_t)KeyboardInterrupt);
}

static void StopKeyWatch(void) { SetVector(KeyboardVector, BiosKeyboard[1], BiosKeyboard[0]); }

static int32_t Magnitude(int32_t moved) { return moved < 0 ? -moved : moved; }

static void ForgetInput(void) {
    while (TakeKey()) {
    }
    MousePresses(0);
    MousePresses(1);
}

int SaverMain(void) {
    uint16_t startSecond = 0;
    if (!TailRunsScene((const char*)&Psp[0x81], Psp[0x80], &startSecond)) {
        WriteOut(WrongTail, sizeof(WrongTail) - 1);
        return 1;
    }
    const int sound = SoundIsOn();
    StartKeyWatch();
    SceneInit();
    SetVideoMode(0x13);
    SetGs(0xA000);
    const uint16_t modeSet = BiosTicks();
    LoadPalette(0); // all black: nothing is in the palette yet

    uint32_t frame = (uint32_t)startSecond * SCENE_RATE;
    ScenePalette(frame, Palette);
    SceneBeginPass(frame);
    int coloured = 0;
    for (int y = 0; y < SCENE_HEIGHT; ++y) {
        SceneDrawRow(y, Row);
        PutRow(y);
        if (!coloured && (uint16_t)(BiosTicks() - modeSet) >= ModeSetTicks) {
            WaitForRetraces(1);
            LoadPalette(0);
            coloured = 1;
        }
    }
    // Drawn sooner than that: as many retraces as surely outlast it.
    if (!coloured) {
        WaitForRetraces(ModeSetRetraces);
        LoadPalette(0);
    }

    // A key since WIN.COM started, or a click since the emulator started,
    // counts: it came after the saver was started. The driver's reset clears
    // its button counts.
    const int mouse = ResetMouse();
    int32_t movedX = 0, movedY = 0;
    if (sound) StartSeaSound();
    StartRetraceSleep();

    int nextRow = 0;
    const uint32_t first = frame, settled = frame + SettleFrames;
    for (;;) {
        frame = FrameNow(first);
        const int changed = ScenePalette(frame, Palette);
        WaitForRetraces(RetracesPerFrame);
        LoadPalette(changed);
        RestoreUnderGull();
        for (int i = 0; i < RowsPerFrame; ++i) {
            if (nextRow == 0) SceneBeginPass(frame);
            SceneDrawRow(nextRow, Row);
            PutRow(nextRow);
            if (++nextRow == SCENE_HEIGHT) nextRow = 0;
        }
        DrawGull(frame);
        KeepSeaSoundGoing();

        if (KeyPresses || TakeKey()) break;
        if (mouse) {
            int16_t x, y;
            if (MouseButtons() || MousePresses(0) || MousePresses(1)) break;
            MouseMotion(&x, &y);
            if (frame >= settled) {
                movedX += x;
                movedY += y;
            }
            if (Magnitude(movedX) >= MoveMickeys || Magnitude(movedY) >= MoveMickeys) break;
        }
    }

    // The sound and the picture go at once: a black palette, held for a few
    // frames until the emulator's window has surely shown it. The emulator
    // shows a new video mode only some 50 ms after it is set and draws
    // nothing between, so text mode alone would leave the scene standing
    // that much longer.
    StopSeaSound();
    for (int i = 0; i < (int)sizeof(Palette); ++i)
        Palette[i] = 0;
    LoadPalette(0);
    WaitForRetraces(8);
    StopRetraceSleep();
    StopKeyWatch();
    SetVideoMode(0x03);
    // What ended the scene is not left for DOS.
    ForgetInput();
    return 0;
}
