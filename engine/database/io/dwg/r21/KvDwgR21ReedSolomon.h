// The Reed-Solomon codes of the 2007 container: 255-byte code words over GF(256), k data bytes
// then 2t parity bytes, byte j the coefficient of x^j. Decoding corrects up to t wrong bytes
// per word and otherwise leaves the word as it was: it never fails by itself, the CRCs that
// follow decide whether the data is usable.
#ifndef KV_DWG_R21_REED_SOLOMON_H
#define KV_DWG_R21_REED_SOLOMON_H

#include <cstddef>
#include <cstdint>

class KvDwgR21ReedSolomon {
 public:
  // polynomialBits: the coefficients of x^0 to x^7 of the field polynomial (x^8 implied).
  // eInvalidInput for t of 0 or above 8.
  KvDwgR21ReedSolomon(const uint8_t (&polynomialBits)[8], uint32_t t);

  uint32_t dataBytes() const { return k_; }
  uint32_t parityBytes() const { return 2 * t_; }
  uint32_t correctableErrors() const { return t_; }

  // Reads k data bytes and writes 2t parity bytes.
  void computeParity(const uint8_t* data, uint8_t* parity) const;
  // Corrects one 255-byte word in place; returns whether the word is now a code word (false
  // leaves it unchanged).
  bool correct(uint8_t* word) const;

 private:
  uint8_t multiply(uint8_t a, uint8_t b) const;

  uint32_t t_;
  uint32_t k_;
  // exp_ is doubled so that a sum of two logarithms indexes it without reduction.
  uint8_t exp_[512];
  int16_t log_[256];
  // Generator coefficients g0..g2t as field elements.
  uint8_t generator_[17];
};

// Buffer-level coding. The filler (at least k bytes) completes a short last word or block; a
// reader must pass the filler the writer used.
// Writes n * 255 bytes, n = ceil(length / k): byte i of word j at output[j + i * n].
void kvdbR21EncodeInterleaved(uint8_t* output, const uint8_t* data, size_t length,
                              const KvDwgR21ReedSolomon& code, const uint8_t* filler);
// Reads n * 255 bytes and writes the first length data bytes (at most n * k).
void kvdbR21DecodeInterleaved(uint8_t* output, const uint8_t* input, size_t length, size_t n,
                              const KvDwgR21ReedSolomon& code);
// The data stays in place; ceil(length / k) * 2t parity bytes are written block after block.
void kvdbR21EncodeBlocks(const uint8_t* data, size_t length, const KvDwgR21ReedSolomon& code,
                         uint8_t* parityOutput, const uint8_t* filler);
void kvdbR21CorrectBlocks(uint8_t* data, size_t length, const KvDwgR21ReedSolomon& code,
                          const uint8_t* parityInput, const uint8_t* filler);
// The number of code words or blocks that length data bytes take.
inline size_t kvdbR21CodeWordCount(size_t length, const KvDwgR21ReedSolomon& code) {
  return length / code.dataBytes() + (length % code.dataBytes() ? 1 : 0);
}

#endif  // KV_DWG_R21_REED_SOLOMON_H
