// Auto-initialised DMA over a buffer of two halves: the card interrupts
// after each half, and the main loop writes the next stretch of sea into the
// half just played. The sound is made as it goes: filtered noise swelling
// and falling as two waves break in every loop.
#include "sea_sound.h"

#include "dos.h"
#include "retrace.h"

enum {
    DspReset = 0x226,
    DspRead = 0x22A,
    DspWrite = 0x22C,
    DspReadStatus = 0x22E,
    Rate = 11025,
    HalfBytes = 2048,
    IrqVector = 0x0F, // IRQ 7 on the first controller
    IrqBit = 0x80,
    // The surf's loop: two waves, one a little smaller.
    LoopSamples = Rate * 12,
};

// From start.asm: counts the card's interrupts.
extern void SoundInterrupt(void);
extern volatile uint16_t SoundInterrupts;

static uint16_t OldVectorSegment, OldVectorOffset;
static uint8_t OldMask;
static uint16_t BufferSegment;
static uint16_t HalvesFilled;
static int Playing;

// Every wait on the card is bounded: a card that does not answer means silence.
static int DspPut(uint8_t value) {
    for (uint16_t i = 0; i < 20000; ++i)
        if (!(InPort(DspWrite) & 0x80)) {
            OutPort(DspWrite, value);
            return 1;
        }
    return 0;
}

static int ResetDsp(void) {
    OutPort(DspReset, 1);
    for (int i = 0; i < 16; ++i)
        InPort(DspReset); // a few microseconds
    OutPort(DspReset, 0);
    for (uint16_t i = 0; i < 20000; ++i)
        if (InPort(DspReadStatus) & 0x80) return InPort(DspRead) == 0xAA;
    return 0;
}

// --- The sound itself ---

// The noise is filtered once, into two loops of different lengths beside
// the buffer; playing then only shapes it into breaking waves.
enum { LowLength = 16384, HissLength = 6151 };
static uint16_t LowAt, HissAt;
static uint32_t WavePhase; // through the surf's loop, in 1/2^32
#define WaveStep ((uint32_t)(4294967296.0 / LoopSamples))
static uint8_t Loudness[256]; // over one wave: a swift rise as it breaks, a long hiss

static void MakeLoudness(void) {
    for (int i = 0; i < 256; ++i) {
        const int32_t p = i * 1000 / 256; // thousandths of the wave
        int32_t v;
        if (p < 220) {
            const int32_t u = p * 1000 / 220;
            v = u * u / 1000 * (3000 - 2 * u) / 1000; // 0..1000
        } else {
            // exp(-(p - 0.22) * 3.2), by halving every 0.2166
            v = 1000;
            int32_t left = p - 220;
            while (left >= 217) {
                v /= 2;
                left -= 217;
            }
            v = v * (1000 - left * 1600 / 1000 + left * left * 1280 / 1000000) / 1000;
        }
        Loudness[i] = (uint8_t)(v * 255 / 1000);
    }
}

// One-pole low-pass shares for 160, 700 and 3000 Hz at 11025 samples a second, in 1/65536.
enum { RumbleShare = 5717, BodyShare = 21550, HissShare = 53650 };

static __seg_fs int16_t* Table(uint16_t first) { return (__seg_fs int16_t*)(uintptr_t)first; }

// Fills a loop with noise, then filters it in place, the filters first run
// over the loop's end so that its end joins its start without a click.
static void MakeLoop(__seg_fs int16_t* loop, uint16_t length, int hiss) {
    uint32_t noise = hiss ? 777u : 12345u;
    for (uint16_t i = 0; i < length; ++i) {
        noise = noise * 1664525u + 1013904223u;
        loop[i] = (int16_t)((int16_t)(noise >> 16) >> 1); // halved: the filters multiply it
    }
    int32_t a = 0, b = 0, c = 0;
    for (int pass = 0; pass < 2; ++pass)
        for (uint16_t i = pass ? 0 : length - 512; i < length; ++i) {
            const int32_t white = loop[i];
            int32_t out;
            if (hiss) {
                a += (white - a) * BodyShare >> 16;
                b += (white - b) * HissShare >> 16;
                c += (b - c) * HissShare >> 16;
                out = c - a; // the spray, between the body and the top
            } else {
                a += (white - a) * RumbleShare >> 16;
                b += (white - b) * BodyShare >> 16;
                out = a * 2 + a / 5 + b * 9 / 10;
            }
            if (pass) loop[i] = (int16_t)(out > 32767 ? 32767 : out < -32768 ? -32768 : out);
        }
}

// The half being written and how far: a half is written a stretch a frame
// while the other plays, so no frame carries the whole of it. 11025 bytes a
// second are 158 a retrace; a frame writes 192 for each of its retraces.
static int Writing = -1;
static uint16_t Written;
enum { StretchBytes = 192 * RetracesPerFrame };

// Each sample is the two loops' noise, each swelling with the wave's
// loudness; the loudness holds for runs of some 258 samples, while the
// phase stays within one of its 256 steps. The gains carry the output's
// scale, so a sample is two products and a shift: at full loudness the
// sea stays within 39 of the middle, well below full scale (a background
// murmur), and needs no clamp.
static void WriteStretch(uint16_t bytes) {
    SetFs(BufferSegment);
    __seg_fs uint8_t* out = (__seg_fs uint8_t*)(uintptr_t)(Writing * HalfBytes);
    __seg_fs const int16_t *low = Table(2 * HalfBytes),
                           *hiss = Table(2 * HalfBytes + 2 * LowLength);
    uint16_t end = Written + bytes;
    if (end > HalfBytes) end = HalfBytes;
    uint16_t i = Written, lowAt = LowAt, hissAt = HissAt;
    while (i < end) {
        const uint32_t phase = WavePhase + WaveStep;
        uint32_t run = ((phase | 0x7FFFFF) - phase) / WaveStep + 1;
        if (run > (uint32_t)(end - i)) run = end - i;
        WavePhase = phase + (run - 1) * WaveStep;
        // Two waves a loop, the second a little smaller.
        int32_t loud = Loudness[(phase >> 23) & 255];
        if (phase >> 31) loud = loud * 13 >> 4;
        // (low * (64 + 3/4 loud) / 2^8 + hiss * 5 loud^2 / 2^19) * 24 / 2^15
        const int32_t lowGain = (64 + (loud * 3 >> 2)) * 24, hissGain = (loud * loud >> 8) * 15;
        while (run) {
            // Up to the nearer end of the two loops, where one starts again.
            uint16_t count = (uint16_t)run;
            if (count > LowLength - lowAt) count = LowLength - lowAt;
            if (count > HissLength - hissAt) count = HissLength - hissAt;
            run -= count;
            for (uint16_t n = count; n; --n)
                out[i++] =
                    (uint8_t)(128 + ((low[lowAt++] * lowGain + hiss[hissAt++] * hissGain) >> 23));
            if (lowAt == LowLength) lowAt = 0;
            if (hissAt == HissLength) hissAt = 0;
        }
    }
    LowAt = lowAt;
    HissAt = hissAt;
    Written = end;
    if (Written == HalfBytes) Writing = -1;
}

// The buffer lies past the program's own 64 KB and must not cross a 64 KB
// page of physical memory, which the DMA controller cannot.
static int PlaceBuffer(void) {
    const uint16_t top = (uint16_t)(Psp[2] | Psp[3] << 8); // where our memory ends
    uint32_t physical = ((uint32_t)CodeSegment() + 0x1000) << 4;
    if ((physical & 0xFFFF) > 0x10000 - 2 * HalfBytes) physical = (physical + 0xFFFF) & ~0xFFFFul;
    // The noise loops follow the buffer in its segment.
    if ((physical >> 4) + ((2 * HalfBytes + 2 * (LowLength + HissLength)) >> 4) + 1 > top) return 0;
    BufferSegment = (uint16_t)(physical >> 4);
    return 1;
}

int StartSeaSound(void) {
    if (!ResetDsp() || !PlaceBuffer()) return 0;
    MakeLoudness();
    SetFs(BufferSegment);
    MakeLoop(Table(2 * HalfBytes), LowLength, 0);
    MakeLoop(Table(2 * HalfBytes + 2 * LowLength), HissLength, 1);
    for (int half = 0; half < 2; ++half) {
        Writing = half;
        Written = 0;
        WriteStretch(HalfBytes);
    }
    HalvesFilled = 0;
    SoundInterrupts = 0;

    GetVector(IrqVector, &OldVectorSegment, &OldVectorOffset);
    SetVector(IrqVector, CodeSegment(), (uint16_t)(uintptr_t)SoundInterrupt);
    OldMask = InPort(0x21);
    OutPort(0x21, OldMask & (uint8_t)~IrqBit);
    Playing = 1;

    const uint32_t physical = (uint32_t)BufferSegment << 4;
    const uint16_t count = 2 * HalfBytes - 1;
    OutPort(0x0A, 0x05); // mask channel 1
    OutPort(0x0C, 0x00); // clear the byte flip-flop
    OutPort(0x0B, 0x59); // single, auto-initialised, memory to card, channel 1
    OutPort(0x02, (uint8_t)physical);
    OutPort(0x02, (uint8_t)(physical >> 8));
    OutPort(0x83, (uint8_t)(physical >> 16));
    OutPort(0x03, (uint8_t)count);
    OutPort(0x03, (uint8_t)(count >> 8));
    OutPort(0x0A, 0x01); // unmask channel 1

    const uint16_t block = HalfBytes - 1;
    if (DspPut(0xD1) && DspPut(0x41) && DspPut(Rate >> 8) && DspPut(Rate & 0xFF) && DspPut(0xC6) &&
        DspPut(0x00) && DspPut((uint8_t)block) && DspPut((uint8_t)(block >> 8)))
        return 1;
    StopSeaSound();
    return 0;
}

void KeepSeaSoundGoing(void) {
    if (!Playing) return;
    // Each interrupt means one more half played; the halves alternate.
    if (SoundInterrupts != HalvesFilled) {
        if (Writing >= 0) WriteStretch(HalfBytes); // late: finish the last one now
        Writing = HalvesFilled & 1;
        Written = 0;
        ++HalvesFilled;
        if ((uint16_t)(SoundInterrupts - HalvesFilled) > 1) HalvesFilled = SoundInterrupts;
    }
    if (Writing >= 0) WriteStretch(StretchBytes);
}

void StopSeaSound(void) {
    if (!Playing) return;
    DspPut(0xD0); // pause 8-bit output
    DspPut(0xDA); // leave auto-initialised mode
    DspPut(0xD3); // speaker off
    OutPort(0x0A, 0x05);
    ResetDsp();
    DisableInterrupts();
    OutPort(0x21, (uint8_t)((InPort(0x21) & ~IrqBit) | (OldMask & IrqBit)));
    SetVector(IrqVector, OldVectorSegment, OldVectorOffset);
    EnableInterrupts();
    Playing = 0;
}
