// The check values and the random source of the 2007 container: two CRC-64 variants started
// from values derived from the data length and a seed, an Adler-style page checksum, the check
// record that closes the file header block, and the pseudo-random source whose pad bytes fill
// code words and pages and whose words hide small values in header fields.
#ifndef KV_DWG_R21_CHECKS_H
#define KV_DWG_R21_CHECKS_H

#include <cstddef>
#include <cstdint>

#include "KvDwgR21Format.h"

// All check values visit the data in groups of eight bytes, the 16-bit units of a group from last
// to first (6, 7, 4, 5, 2, 3, 0, 1), then four remaining bytes as 2, 3, 0, 1, then the rest in
// order: that is how the files hold them.
// CRC-64 with the reflected polynomial 0xAD93D23594C935A9 from initial, not complemented.
uint64_t kvdbCrc64(const uint8_t* data, size_t length, uint64_t initial);
// CRC-64 with the ECMA-182 polynomial, most significant bit first, result complemented.
uint64_t kvdbCrc64Ecma(const uint8_t* data, size_t length, uint64_t initial);
// The variants the container stores; the initial value depends on the length and the seed.
uint64_t kvdbR21SeededCrc64(const uint8_t* data, size_t length, uint64_t seed);
uint64_t kvdbR21SeededCrc64Ecma(const uint8_t* data, size_t length, uint64_t seed);
uint64_t kvdbR21HeaderCrc64(const uint8_t* data, size_t length, uint64_t seed);
// Adler-32 sums started from a value derived from the length and the seed.
uint32_t kvdbR21PageChecksum(const uint8_t* data, size_t length, uint64_t seed);

// The 10-bit value that scatterBits hid in a word.
uint32_t kvdbR21GatherBits(uint64_t word);
// A seed word from two results of the C runtime's rand.
uint32_t kvdbR21RandomSeedWord();

// The state never changes after seeding: the same seeds give the same pad bytes and words, which
// is what lets a reader complete short code words exactly as the writer did.
class KvDwgR21RandomSource {
 public:
  void seed(uint32_t a, uint32_t b);
  // The word pair at the next even index: that word low, the one before it high.
  uint64_t nextQword();
  // A random word with the ten low bits of value at bits 59, 53, ..., 5.
  uint64_t scatterBits(uint32_t value);
  const uint8_t* padBuffer() const { return pad_; }
  uint32_t seedA() const { return seedA_; }
  uint32_t seedB() const { return seedB_; }

 private:
  uint32_t seedA_ = 0;
  uint32_t seedB_ = 0;
  uint32_t index_ = 0;
  uint32_t state_[KvDwgR21::kRandomStateSize] = {};
  uint8_t pad_[KvDwgR21::kPadBufferSize] = {};
};

// The 40 bytes at the end of the header block. Written by the writer, not verified by readers.
struct KvDwgR21HeaderCheckData {
  uint64_t firstCheck = 0;
  uint64_t secondCheck = 0;
  uint64_t randomA = 0;
  uint64_t randomB = 0;
  uint64_t scatteredFlags = 0;

  // Draws the two random words and the scattered flags from the source.
  void generate(KvDwgR21RandomSource& source, uint32_t flags);
  // The record of the two random words and the scattered flags word.
  static KvDwgR21HeaderCheckData of(uint64_t randomA, uint64_t randomB, uint64_t scattered);
  void read(const uint8_t* bytes);
  void write(uint8_t* bytes) const;
};

#endif  // KV_DWG_R21_CHECKS_H
