// SHA-256, computed here: the installer's self-check would otherwise load a
// cryptography provider (and, under Wine, a TLS library) for one digest.
#pragma once

#include <cstddef>
#include <cstdint>

const size_t kSha256Size = 32;

struct Sha256 {
    uint32_t state[8];
    uint64_t length; // bytes added so far
    uint8_t block[64];
    size_t used; // bytes waiting in `block`
};

void StartSha256(Sha256& hash);
void AddToSha256(Sha256& hash, const uint8_t* bytes, size_t length);
void FinishSha256(Sha256& hash, uint8_t (&digest)[kSha256Size]);

// The rounds run on the processor's SHA instructions where it has them, and
// portably otherwise. Tests turn the instructions off to check the portable
// rounds as well; UsingShaInstructions tells which are in use.
void UseShaInstructions(bool use);
bool UsingShaInstructions();

// One 64-byte block through the portable rounds, whatever the processor has:
// tests check them directly, since a machine with the instructions never
// runs them otherwise.
void CompressSha256Portably(uint32_t (&state)[8], const uint8_t* block);
