// The payload blocks, back to back in the executable's read-only data
// (blocks.S.in). A block's length is the next block's start minus its own,
// worked out where it is used; no length is stored.
#pragma once

#include <cstdint>

extern "C" const uint8_t SaverImage[];
extern "C" const uint8_t DataArchive[];
extern "C" const uint8_t BackgroundPng[];
extern "C" const uint8_t PayloadEnd[];

// The blocks are separate symbols to the compiler, so their distance is taken
// between addresses rather than by subtracting pointers.
inline uint32_t PayloadDistance(const uint8_t* from, const uint8_t* to) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(to) -
                                 reinterpret_cast<uintptr_t>(from));
}

inline const uint8_t* SaverImageStart() { return SaverImage; }
inline uint32_t SaverImageLength() { return PayloadDistance(SaverImage, DataArchive); }
inline const uint8_t* DataArchiveStart() { return DataArchive; }
inline uint32_t DataArchiveLength() { return PayloadDistance(DataArchive, BackgroundPng); }
inline const uint8_t* BackgroundPngStart() { return BackgroundPng; }
// The most bytes the picture's reader may touch: the rest of the carried data.
inline uint32_t BackgroundPngBound() { return PayloadDistance(BackgroundPng, PayloadEnd); }
