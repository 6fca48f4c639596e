// The payload blocks, back to back in the executable's read-only data
// (blocks.S.in). A block's length is the next block's start minus its own.
#pragma once

#include <cstdint>

extern "C" const uint8_t BackgroundPng[];
extern "C" const uint8_t PayloadEnd[];

inline const uint8_t* BackgroundPngStart() { return BackgroundPng; }
// The most bytes the picture's reader may touch: the rest of the carried data.
inline uint32_t BackgroundPngBound() { return static_cast<uint32_t>(PayloadEnd - BackgroundPng); }
