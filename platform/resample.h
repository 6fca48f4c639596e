#pragma once

#include <cstdint>
#include <vector>

// Resamples 4-channel, 8-bit pixels (any channel order, rows top-down,
// tightly packed) to a new size with the Mitchell-Netravali cubic
// (B = C = 1/3), separably: across, then down. When shrinking, the filter is
// widened by the scale factor so the result does not alias.
std::vector<uint8_t> ResamplePixels(const uint8_t* pixels, int width, int height, int newWidth,
                                    int newHeight);

// The filter itself, for tests: k(0) = 8/9, k(±1) = 1/18, k(±2) = 0.
double MitchellNetravali(double x);
