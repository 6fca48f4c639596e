#include "sea_sound.h"

#include "system_functions.h"

#include <windows.h>

#include <mmsystem.h>

#include <algorithm>
#include <cmath>

namespace {

// Well below full scale: a background murmur, not a sound effect.
const float Loudness = 0.12f;
// Samples over which the end is faded into the start.
const int JoinSamples = 4096;

HWAVEOUT SoundDevice;
WAVEHDR SoundBlock;

// One-pole low-pass filter: the share of the difference taken per sample.
float LowPassShare(float cutoff, int rate) {
    return 1 - std::exp(-2 * 3.14159265f * cutoff / rate);
}

// How loud the surf is a fraction `p` of the way through one wave: a swift
// rise as it breaks, then a long hiss as it runs out.
float WaveLoudness(float p) {
    if (p < 0.22f) {
        const float u = p / 0.22f;
        return u * u * (3 - 2 * u);
    }
    return std::exp(-(p - 0.22f) * 3.2f);
}

} // namespace

std::vector<int16_t> MakeSeaSound(int rate, int seconds) {
    const int length = std::max(1, rate * seconds);
    const int join = std::min(JoinSamples, length / 4);
    const int warmUp = rate / 4; // lets the filters settle before the first kept sample
    const float rumbleShare = LowPassShare(160, rate);
    const float bodyShare = LowPassShare(700, rate);
    const float hissShare = LowPassShare(3000, rate);
    // Two waves of slightly different size per loop.
    const float wavesPerLoop = 2;
    uint32_t noise = 12345;
    float rumble = 0, body = 0, hissLow = 0, hissLow2 = 0;
    std::vector<float> sea(size_t(length) + join);
    for (int i = -warmUp; i < length + join; ++i) {
        noise = noise * 1664525u + 1013904223u;
        const float white = float(int32_t(noise)) / 2147483648.0f;
        rumble += rumbleShare * (white - rumble);
        body += bodyShare * (white - body);
        hissLow += hissShare * (white - hissLow);
        hissLow2 += hissShare * (hissLow - hissLow2);
        if (i < 0) continue;
        const float along = float(i % length) / length * wavesPerLoop;
        const int wave = int(along);
        const float loud = WaveLoudness(along - wave) * (wave % 2 ? 0.8f : 1.0f);
        const float hiss = hissLow2 - body; // the spray: what lies between body and the top
        sea[i] = (0.25f + 0.75f * loud) * (rumble * 2.2f + body * 0.9f) + loud * loud * hiss * 0.6f;
    }
    // The last samples made continue smoothly from the end; fading them
    // into the start makes the join inaudible.
    for (int i = 0; i < join; ++i) {
        const float in = std::sqrt(float(i) / join);
        const float out = std::sqrt(1 - float(i) / join);
        sea[i] = sea[i] * in + sea[length + i] * out;
    }
    float peak = 1e-6f;
    for (int i = 0; i < length; ++i)
        peak = std::max(peak, std::fabs(sea[i]));
    std::vector<int16_t> samples(length);
    for (int i = 0; i < length; ++i)
        samples[i] = int16_t(std::lround(sea[i] / peak * Loudness * 32767));
    return samples;
}

bool StartSeaSound(const std::vector<int16_t>& samples, int rate) {
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 1;
    format.nSamplesPerSec = DWORD(rate);
    format.wBitsPerSample = 16;
    format.nBlockAlign = 2;
    format.nAvgBytesPerSec = DWORD(rate) * 2;
    if (samples.empty()) return false;
    // winmm is loaded here, once there is sound to play: a silent run never loads it.
    const WinmmFunctions& winmm = Winmm();
    if (winmm.anyMissing || winmm.waveOutOpen(&SoundDevice, WAVE_MAPPER, &format, 0, 0,
                                              CALLBACK_NULL) != MMSYSERR_NOERROR) {
        SoundDevice = nullptr;
        return false;
    }
    SoundBlock = WAVEHDR();
    SoundBlock.lpData = reinterpret_cast<LPSTR>(const_cast<int16_t*>(samples.data()));
    SoundBlock.dwBufferLength = DWORD(samples.size() * sizeof(int16_t));
    if (winmm.waveOutPrepareHeader(SoundDevice, &SoundBlock, sizeof(SoundBlock)) ==
        MMSYSERR_NOERROR) {
        // One block that is its own loop, played over and over: years at a
        // few seconds a loop.
        SoundBlock.dwFlags |= WHDR_BEGINLOOP | WHDR_ENDLOOP;
        SoundBlock.dwLoops = 0xFFFFFFFF;
        if (winmm.waveOutWrite(SoundDevice, &SoundBlock, sizeof(SoundBlock)) == MMSYSERR_NOERROR)
            return true;
    }
    StopSeaSound();
    return false;
}

void StopSeaSound() {
    if (!SoundDevice) return;
    const WinmmFunctions& winmm = Winmm();
    winmm.waveOutReset(SoundDevice);
    winmm.waveOutUnprepareHeader(SoundDevice, &SoundBlock, sizeof(SoundBlock));
    winmm.waveOutClose(SoundDevice);
    SoundDevice = nullptr;
}
