#include "pngscan.h"

namespace {
const uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

uint32_t BigEndian32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
} // namespace

uint32_t PngLengthScan(const uint8_t* start, uint32_t bound) {
    if (bound < 8) return 0;
    for (int i = 0; i < 8; ++i)
        if (start[i] != kSignature[i]) return 0;
    // 64-bit positions: a hostile length field cannot wrap round.
    uint64_t position = 8;
    const uint64_t limit = uint64_t(bound) - 8;
    while (true) {
        // The length field of the chunk at `position`; the first chunk's is
        // read without a check in the plain walk, so guard it here.
        if (position + 4 > bound) return static_cast<uint32_t>(position);
        position += uint64_t(BigEndian32(start + position)) + 12;
        if (position > limit) return position > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(position);
        const uint8_t* type = start + position + 4;
        if (type[0] == 'I' && type[1] == 'E' && type[2] == 'N' && type[3] == 'D')
            return static_cast<uint32_t>(position + 12);
    }
}

uint32_t PngDecodeLength(const uint8_t* start, uint32_t bound) {
    uint32_t length = PngLengthScan(start, bound);
    return (length != 0 && length < bound) ? length : bound;
}
