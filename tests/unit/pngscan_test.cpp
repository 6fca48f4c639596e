/*
 * Checks the PNG length scan and the decode length derived from it, on byte streams built in
 * memory. Png strings chunks behind the signature, the tests then cut, extend or spoil the bytes,
 * and ScanExact scans a tight copy. The scan gives 0 without a signature and the end of IEND when
 * that chunk is complete. Otherwise the tests only ask for a result above the bound minus 8, while
 * the decode length has to stay within the bound.
 */
#include "pngscan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {
const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// A chunk is a big-endian length, four type letters, the data and a 4-byte CRC, so it takes length
// + 12 bytes. The type must have at least four characters.
void AppendChunk(std::vector<uint8_t>& png, const char* type, uint32_t length) {
    const uint8_t header[8] = {uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8),
                               uint8_t(length),       uint8_t(type[0]),      uint8_t(type[1]),
                               uint8_t(type[2]),      uint8_t(type[3])};
    png.insert(png.end(), header, header + 8);
    png.insert(png.end(), length + 4, 0); // data and CRC (never read)
}

std::vector<uint8_t> Png(std::initializer_list<std::pair<const char*, uint32_t>> chunks) {
    std::vector<uint8_t> png(kSignature, kSignature + 8);
    for (const auto& c : chunks)
        AppendChunk(png, c.first, c.second);
    return png;
}

// Copies into an exactly sized heap block so a read past its end is an
// out-of-bounds access the scan must not make.
uint32_t ScanExact(const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> block(bytes);
    return PngLengthScan(block.data(), static_cast<uint32_t>(block.size()));
}
} // namespace

TEST(PngLengthScan, WalksChunksToTheEndOfIend) {
    // 8 for the signature, 13 + 12 for IHDR and 0 + 12 for IEND make 45.
    EXPECT_EQ(ScanExact(Png({{"IHDR", 13}, {"IEND", 0}})), 45u);
    EXPECT_EQ(
        ScanExact(Png(
            {{"IHDR", 13}, {"pHYs", 9}, {"tIME", 7}, {"IDAT", 8192}, {"IDAT", 4246}, {"IEND", 0}})),
        8u + 25 + 21 + 19 + 8204 + 4258 + 12);
}

TEST(PngLengthScan, TrailingBytesAfterIendAreNotCounted) {
    std::vector<uint8_t> png = Png({{"IHDR", 13}, {"IEND", 0}});
    png.insert(png.end(), 100, 0xAB);
    EXPECT_EQ(ScanExact(png), 45u);
    EXPECT_EQ(PngDecodeLength(png.data(), uint32_t(png.size())), 45u);
}

TEST(PngLengthScan, NoSignatureGivesZeroAndTheDecoderUsesTheBound) {
    std::vector<uint8_t> png = Png({{"IHDR", 13}, {"IEND", 0}});
    png[1] = 'Q';
    EXPECT_EQ(ScanExact(png), 0u);
    EXPECT_EQ(PngDecodeLength(png.data(), uint32_t(png.size())), uint32_t(png.size()));
    EXPECT_EQ(ScanExact(std::vector<uint8_t>(kSignature, kSignature + 5)), 0u);
}

TEST(PngLengthScan, StopsNearTheBoundWhenNoIendFollows) {
    std::vector<uint8_t> iendCut = Png({{"IHDR", 13}, {"IEND", 0}});
    // IEND starts at offset 33, so 40 bytes keep its length field and three of its four type
    // letters.
    iendCut.resize(40);
    std::vector<uint8_t> halfLength = Png({{"IHDR", 13}});
    halfLength.resize(10);
    // IHDR ends exactly at the bound minus 8, where IEND's length and type
    // still fit but its CRC does not.
    std::vector<uint8_t> iendCrcCut = Png({{"IHDR", 13}, {"IEND", 0}});
    iendCrcCut.resize(iendCrcCut.size() - 4);
    std::vector<uint8_t> hugeLength = Png({{"IHDR", 13}});
    // Offsets 8 to 11 hold IHDR's length. In 32 bits 0xFFFFFFFF + 12 is 11, which would send the
    // scan back into bytes it has passed.
    hugeLength[8] = hugeLength[9] = hugeLength[10] = hugeLength[11] = 0xFF; // must not wrap
    const std::pair<const char*, std::vector<uint8_t>> cases[] = {
        {"no IEND at all", Png({{"IHDR", 13}, {"IDAT", 100}})},
        {"IEND cut off", iendCut},
        {"IEND's CRC cut off, IHDR ending at the bound minus 8", iendCrcCut},
        {"signature and half a length field", halfLength},
        {"signature only", std::vector<uint8_t>(kSignature, kSignature + 8)},
        {"length field beyond 4 GiB", hugeLength},
    };
    for (const auto& c : cases) {
        const uint32_t bound = uint32_t(c.second.size());
        // The subtraction is unsigned, so a case needs at least 8 bytes; the shortest, the bare
        // signature, gives 0 here.
        EXPECT_GT(ScanExact(c.second), bound - 8) << c.first;
        std::vector<uint8_t> block(c.second);
        EXPECT_LE(PngDecodeLength(block.data(), bound), bound) << c.first;
    }
    EXPECT_EQ(PngDecodeLength(hugeLength.data(), uint32_t(hugeLength.size())),
              uint32_t(hugeLength.size()));
}
