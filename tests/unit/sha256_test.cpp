#include "sha256.h"

#include <windows.h>
#include <bcrypt.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
std::string Hex(const uint8_t* bytes, size_t length) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < length; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// The bytes fed in pieces of the given sizes, cycling through them.
std::string Digest(const std::vector<uint8_t>& bytes, const std::vector<size_t>& pieces) {
    Sha256 hash;
    StartSha256(hash);
    size_t at = 0;
    for (size_t i = 0; at < bytes.size(); ++i) {
        // A piece is cut to what is left, so the last one may be shorter. The sizes must include
        // one above zero, or the loop would not get on; an empty message does not enter it.
        const size_t length = std::min(pieces[i % pieces.size()], bytes.size() - at);
        AddToSha256(hash, bytes.data() + at, length);
        at += length;
    }
    uint8_t digest[kSha256Size];
    FinishSha256(hash, digest);
    return Hex(digest, sizeof(digest));
}

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// The system's own SHA-256, as an independent reference.
std::string SystemDigest(const std::vector<uint8_t>& bytes) {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    uint8_t digest[32] = {};
    // These calls return a negative status on failure, and the chain stops at the first one, so a
    // later call does not get a handle that was not made.
    const bool ok =
        BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) >= 0 &&
        BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) >= 0 &&
        BCryptHashData(hash, const_cast<PUCHAR>(bytes.data()), ULONG(bytes.size()), 0) >= 0 &&
        BCryptFinishHash(hash, digest, sizeof(digest), 0) >= 0;
    // The hash object goes before the provider it was created from.
    if (hash) BCryptDestroyHash(hash);
    if (algorithm) BCryptCloseAlgorithmProvider(algorithm, 0);
    // This text cannot equal a hex digest, so a failed system call fails the comparison instead of
    // passing unnoticed.
    return ok ? Hex(digest, sizeof(digest)) : "no reference";
}
} // namespace

// Each test runs on both kinds of rounds: the processor's SHA instructions
// and the portable ones.
class Sha256Rounds : public ::testing::TestWithParam<bool> {
  protected:
    // Asking for the instructions does not guarantee them, so the answer is read back: a processor
    // without them skips the test, and any other mismatch fails it.
    void SetUp() override {
        UseShaInstructions(GetParam());
        if (GetParam() && !UsingShaInstructions())
            GTEST_SKIP() << "this processor has no SHA instructions";
        ASSERT_EQ(UsingShaInstructions(), GetParam());
    }
    // The setting outlives the test object, so without this a portable run would leave its choice
    // to whatever runs next.
    void TearDown() override { UseShaInstructions(true); }
};

INSTANTIATE_TEST_SUITE_P(Both, Sha256Rounds, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "ShaInstructions" : "Portable";
                         });

TEST_P(Sha256Rounds, PublishedExamples) {
    const struct {
        std::string message;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    // One piece size larger than the message feeds it in a single call and stays above zero for
    // the empty message.
    for (const auto& c : cases)
        EXPECT_EQ(Digest(Bytes(c.message), {c.message.size() + 1}), c.digest)
            << c.message.size() << " bytes";
}

// Every length around the padding's edges (55, 56, 63, 64 bytes into a
// block), fed at once and in pieces that straddle block boundaries.
TEST_P(Sha256Rounds, AgreesWithTheSystemAtEveryLengthAndAnySplit) {
    std::vector<uint8_t> bytes(300);
    // 167 is odd, so the pattern repeats only after 256 bytes and neighbouring 64-byte blocks
    // differ; mixed-up blocks would change the digest.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 167 + 13);
    for (size_t length = 0; length <= bytes.size(); ++length) {
        const std::vector<uint8_t> message(bytes.begin(), bytes.begin() + length);
        const std::string expected = SystemDigest(message);
        EXPECT_EQ(Digest(message, {length + 1}), expected) << length << " bytes at once";
        // 1 and 63 fill a block exactly, 7 and 64 leave 7 bytes waiting, and 65 makes that 8. The
        // next round then starts 8 bytes into a block, so the offsets shift.
        EXPECT_EQ(Digest(message, {1, 63, 7, 64, 65}), expected) << length << " bytes in pieces";
    }
}

namespace {
struct ThreadJob {
    std::vector<uint8_t> message = Bytes("abc");
    std::string digest;
};

DWORD WINAPI DigestOnThread(void* parameter) {
    ThreadJob* job = static_cast<ThreadJob*>(parameter);
    job->digest = Digest(job->message, {job->message.size()});
    return 0;
}
} // namespace

// A thread's stack on 32-bit Windows is aligned to 4 bytes only, and the
// self-check hashes on a thread of its own.
TEST_P(Sha256Rounds, WorksOnAThreadOfItsOwn) {
    ThreadJob job;
    HANDLE thread = CreateThread(nullptr, 0, DigestOnThread, &job, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    // A successful wait means the thread has ended, so digest is completely written when it is
    // compared.
    EXPECT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    CloseHandle(thread);
    EXPECT_EQ(job.digest, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

namespace {
// The digest from the portable rounds alone, padded here, so that neither
// the flag nor the processor decides which rounds run.
std::string PortableDigest(const std::vector<uint8_t>& bytes) {
    Sha256 hash;
    StartSha256(hash);
    std::vector<uint8_t> padded = bytes;
    padded.push_back(0x80);
    while (padded.size() % 64 != 56)
        padded.push_back(0);
    const uint64_t bits = uint64_t(bytes.size()) * 8;
    for (int i = 7; i >= 0; --i)
        padded.push_back(uint8_t(bits >> (8 * i)));
    for (size_t at = 0; at < padded.size(); at += 64)
        CompressSha256Portably(hash.state, padded.data() + at);
    uint8_t digest[kSha256Size];
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 4; ++j)
            digest[4 * i + j] = uint8_t(hash.state[i] >> (24 - 8 * j));
    return Hex(digest, sizeof(digest));
}
} // namespace

TEST(Sha256PortableRounds, AgreeWithTheSystemWhateverTheProcessorHas) {
    EXPECT_EQ(PortableDigest(Bytes("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    std::vector<uint8_t> bytes(300);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 167 + 13);
    for (size_t length = 0; length <= bytes.size(); length += 7) {
        const std::vector<uint8_t> message(bytes.begin(), bytes.begin() + length);
        EXPECT_EQ(PortableDigest(message), SystemDigest(message)) << length << " bytes";
    }
}
