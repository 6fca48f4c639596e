// A quiet sea sound made at start-up and looped by the sound device, so
// that no sound file is needed and playing costs nothing after the start.
#pragma once

#include <cstdint>
#include <vector>

const int SeaSoundRate = 22050; // samples per second, mono, 16 bits

// `seconds` of surf, two slow waves breaking on a shore, whose end runs
// seamlessly into its start.
std::vector<int16_t> MakeSeaSound(int samplesPerSecond, int seconds);

// Loops the samples on the default sound device until StopSeaSound. False,
// and silent, when no device can play them.
bool StartSeaSound(const std::vector<int16_t>& samples, int samplesPerSecond);
void StopSeaSound();
