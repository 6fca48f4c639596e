#pragma once

#include <cstdint>

// The length of the PNG at start, walked chunk by chunk to the end of its
// IEND chunk: 0 without the PNG signature; when no IEND lies within the
// bound, the first chunk position within 8 bytes of the bound or beyond it.
// Reads nothing at or beyond start + bound.
uint32_t PngLengthScan(const uint8_t* start, uint32_t bound);

// The length a decoder should use: the scan's result when non-zero and
// smaller than the bound, else the bound.
uint32_t PngDecodeLength(const uint8_t* start, uint32_t bound);
