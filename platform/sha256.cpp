#include "sha256.h"

#include <cpuid.h>
#include <immintrin.h>

#include <cstring>

namespace {
// The portable routine reads these singly and the SHA-instruction one four at a time, so both
// depend on their order.
const uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

const uint32_t kInitial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                              0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// n must lie between 1 and 31, because a shift by 32 bits is undefined.
inline uint32_t Rotate(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

inline uint32_t BigEndianAt(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

} // namespace

void CompressSha256Portably(uint32_t (&state)[8], const uint8_t* block) {
    uint32_t w[64];
    for (int i = 0; i < 16; ++i)
        w[i] = BigEndianAt(block + 4 * i);
    for (int i = 16; i < 64; ++i) {
        const uint32_t s0 = Rotate(w[i - 15], 7) ^ Rotate(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const uint32_t s1 = Rotate(w[i - 2], 17) ^ Rotate(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int i = 0; i < 64; ++i) {
        const uint32_t t1 = h + (Rotate(e, 6) ^ Rotate(e, 11) ^ Rotate(e, 25)) +
                            ((e & f) ^ (~e & g)) + kRound[i] + w[i];
        const uint32_t t2 =
            (Rotate(a, 2) ^ Rotate(a, 13) ^ Rotate(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

namespace {
// The same rounds on the processor's SHA instructions, which keep the state
// as the pairs ABEF and CDGH and take the round constants plus the message
// two rounds at a time. 32-bit Windows aligns a thread's stack to 4 bytes
// only, so the function aligns its own for the vectors it keeps there.
__attribute__((target("sha,sse4.1"), force_align_arg_pointer)) void
CompressWithShaInstructions(uint32_t (&state)[8], const uint8_t* block) {
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    const __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0]));
    const __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4]));
    const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
    const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
    const __m128i abefBefore = abef, cdghBefore = cdgh;

    __m128i message[4]; // four words of the schedule each, group g in message[g % 4]
    for (int i = 0; i < 4; ++i)
        message[i] = _mm_shuffle_epi8(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i)), byteSwap);
    for (int group = 0; group < 16; ++group) {
        __m128i sum =
            _mm_add_epi32(message[group % 4],
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(&kRound[4 * group])));
        cdgh = _mm_sha256rnds2_epu32(cdgh, abef, sum);
        sum = _mm_shuffle_epi32(sum, 0x0E);
        abef = _mm_sha256rnds2_epu32(abef, cdgh, sum);
        if (group < 12) { // the words of group + 4, from the four groups before it
            const __m128i& w0 = message[group % 4];
            const __m128i& w3 = message[(group + 3) % 4];
            __m128i next = _mm_sha256msg1_epu32(w0, message[(group + 1) % 4]);
            next = _mm_add_epi32(next, _mm_alignr_epi8(w3, message[(group + 2) % 4], 4));
            message[group % 4] = _mm_sha256msg2_epu32(next, w3);
        }
    }
    abef = _mm_add_epi32(abef, abefBefore);
    cdgh = _mm_add_epi32(cdgh, cdghBefore);

    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), _mm_alignr_epi8(dchg, feba, 8));
}

bool ProcessorHasShaInstructions() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    // SSE4.1 and SSSE3 are checked too, because the blends, byte shuffles and aligned shifts
    // around the SHA instructions need them.
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_SSE4_1) || !(c & bit_SSSE3)) return false;
    return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & bit_SHA);
}

// -1 until first asked; a race only works the same answer out twice.
int g_shaInstructions = -1;

void CompressBlock(uint32_t (&state)[8], const uint8_t* block) {
    if (UsingShaInstructions())
        CompressWithShaInstructions(state, block);
    else
        CompressSha256Portably(state, block);
}
} // namespace

void UseShaInstructions(bool use) {
    // Asking for the instructions on a processor without them selects the portable routine.
    g_shaInstructions = use && ProcessorHasShaInstructions() ? 1 : 0;
}

bool UsingShaInstructions() {
    if (g_shaInstructions < 0) g_shaInstructions = ProcessorHasShaInstructions() ? 1 : 0;
    return g_shaInstructions == 1;
}

void StartSha256(Sha256& hash) {
    std::memcpy(hash.state, kInitial, sizeof(kInitial));
    hash.length = 0;
    hash.used = 0;
}

void AddToSha256(Sha256& hash, const uint8_t* bytes, size_t length) {
    hash.length += length;
    // Between calls used stays below 64. With 60 bytes waiting and 10 arriving, 4 complete the
    // block, which is compressed, and the other 6 are kept at the end.
    if (hash.used > 0) {
        const size_t take = length < 64 - hash.used ? length : 64 - hash.used;
        std::memcpy(hash.block + hash.used, bytes, take);
        hash.used += take;
        bytes += take;
        length -= take;
        if (hash.used < 64) return;
        CompressBlock(hash.state, hash.block);
        hash.used = 0;
    }
    // Whole blocks are compressed straight from the caller's memory, without passing through
    // hash.block.
    for (; length >= 64; bytes += 64, length -= 64)
        CompressBlock(hash.state, bytes);
    std::memcpy(hash.block, bytes, length);
    hash.used = length;
}

void FinishSha256(Sha256& hash, uint8_t (&digest)[kSha256Size]) {
    // Taken before the padding is added, because AddToSha256 counts those bytes into length as
    // well.
    const uint64_t bits = hash.length * 8;
    // A one bit, zeros up to 56 bytes into a block, then the length in bits.
    uint8_t tail[72] = {0x80};
    // With 3 bytes waiting, padding is 53 and the 8 length bytes fill the block to 64. With 60,
    // too little room is left, so padding is 60 and the end falls at 128. The longest case, 56
    // waiting, needs 64 + 8 bytes, exactly the size of tail.
    const size_t padding = (hash.used < 56 ? 56 : 120) - hash.used;
    for (int i = 0; i < 8; ++i)
        tail[padding + i] = uint8_t(bits >> (56 - 8 * i));
    AddToSha256(hash, tail, padding + 8);
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 4; ++j)
            digest[4 * i + j] = uint8_t(hash.state[i] >> (24 - 8 * j));
}
