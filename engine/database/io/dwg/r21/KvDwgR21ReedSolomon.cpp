#include "KvDwgR21ReedSolomon.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "KvDwgR21Format.h"
#include "KvRaise.h"

using KvDwgR21::kCodeWordSize;

namespace {
constexpr uint32_t kMaxErrors = 8;
constexpr uint32_t kMaxParity = 2 * kMaxErrors;
}  // namespace

KvDwgR21ReedSolomon::KvDwgR21ReedSolomon(const uint8_t (&polynomialBits)[8], uint32_t t)
    : t_(t), k_(kCodeWordSize - 2 * t) {
  if (t == 0 || t > kMaxErrors) kvThrowError(eInvalidInput);
  uint8_t alpha8 = 0;
  for (int i = 0; i < 8; ++i)
    if (polynomialBits[i]) alpha8 |= uint8_t(1u << i);
  for (int i = 0; i < 8; ++i) exp_[i] = uint8_t(1u << i);
  exp_[8] = alpha8;
  for (uint32_t i = 9; i < kCodeWordSize; ++i) {
    const uint8_t previous = exp_[i - 1];
    exp_[i] = (previous & 0x80) ? uint8_t(((previous ^ 0x80) << 1) ^ alpha8)
                                : uint8_t(previous << 1);
  }
  for (uint32_t i = kCodeWordSize; i < 512; ++i) exp_[i] = exp_[i - kCodeWordSize];
  std::fill(std::begin(log_), std::end(log_), int16_t(-1));
  for (uint32_t i = 0; i < kCodeWordSize; ++i) log_[exp_[i]] = int16_t(i);

  // g(x) = (x + alpha)(x + alpha^2)...(x + alpha^2t), lowest coefficient first.
  std::memset(generator_, 0, sizeof generator_);
  generator_[0] = exp_[1];
  generator_[1] = 1;
  for (uint32_t i = 2; i <= 2 * t_; ++i) {
    for (uint32_t j = i; j > 0; --j)
      generator_[j] = uint8_t(generator_[j - 1] ^ multiply(generator_[j], exp_[i]));
    generator_[0] = multiply(generator_[0], exp_[i]);
  }
}

uint8_t KvDwgR21ReedSolomon::multiply(uint8_t a, uint8_t b) const {
  if (a == 0 || b == 0) return 0;
  return exp_[log_[a] + log_[b]];
}

void KvDwgR21ReedSolomon::computeParity(const uint8_t* data, uint8_t* parity) const {
  const uint32_t np = 2 * t_;
  std::memset(parity, 0, np);
  for (uint32_t i = k_; i-- > 0;) {
    const uint8_t feedback = uint8_t(data[i] ^ parity[np - 1]);
    for (uint32_t j = np - 1; j > 0; --j)
      parity[j] = uint8_t(parity[j - 1] ^ multiply(generator_[j], feedback));
    parity[0] = multiply(generator_[0], feedback);
  }
}

bool KvDwgR21ReedSolomon::correct(uint8_t* word) const {
  const uint32_t np = 2 * t_;
  // Syndromes S_1..S_2t: the word evaluated at alpha^i.
  uint8_t s[kMaxParity];
  bool clean = true;
  for (uint32_t i = 0; i < np; ++i) {
    const uint8_t root = exp_[i + 1];
    uint8_t v = 0;
    for (uint32_t j = kCodeWordSize; j-- > 0;) v = uint8_t(multiply(v, root) ^ word[j]);
    s[i] = v;
    if (v) clean = false;
  }
  if (clean) return true;

  // Berlekamp-Massey: the error locator lambda, lowest coefficient first.
  uint8_t lambda[kMaxParity + 1] = {1};
  uint8_t previous[kMaxParity + 1] = {1};
  uint32_t degree = 0;
  uint32_t shift = 1;
  uint8_t previousDiscrepancy = 1;
  for (uint32_t n = 0; n < np; ++n) {
    uint8_t d = s[n];
    for (uint32_t i = 1; i <= degree; ++i) d ^= multiply(lambda[i], s[n - i]);
    if (d == 0) {
      ++shift;
      continue;
    }
    const uint8_t scale = exp_[log_[d] + kCodeWordSize - log_[previousDiscrepancy]];
    uint8_t saved[kMaxParity + 1];
    std::memcpy(saved, lambda, sizeof saved);
    for (uint32_t i = 0; i + shift <= np; ++i)
      lambda[i + shift] ^= multiply(scale, previous[i]);
    if (2 * degree <= n) {
      degree = n + 1 - degree;
      std::memcpy(previous, saved, sizeof previous);
      previousDiscrepancy = d;
      shift = 1;
    } else {
      ++shift;
    }
  }
  if (degree > t_) return false;

  // Chien search: an error at position j makes alpha^-j a root of lambda.
  uint32_t positions[kMaxErrors];
  uint32_t found = 0;
  for (uint32_t j = 0; j < kCodeWordSize; ++j) {
    const uint32_t inverse = (kCodeWordSize - j) % kCodeWordSize;
    uint8_t v = 0;
    for (uint32_t i = 0; i <= degree; ++i)
      v ^= multiply(lambda[i], exp_[(inverse * i) % kCodeWordSize]);
    if (v == 0) {
      if (found == degree) return false;
      positions[found++] = j;
    }
  }
  if (found != degree) return false;

  // Forney: omega = S * lambda mod x^2t; the value at j is omega(X^-1) / lambda'(X^-1).
  uint8_t omega[kMaxParity] = {};
  for (uint32_t i = 0; i < np; ++i)
    for (uint32_t m = 0; m <= i && m <= degree; ++m) omega[i] ^= multiply(lambda[m], s[i - m]);
  uint8_t fix[kMaxErrors];
  for (uint32_t e = 0; e < found; ++e) {
    const uint32_t inverse = (kCodeWordSize - positions[e]) % kCodeWordSize;
    uint8_t numerator = 0;
    for (uint32_t i = 0; i < np; ++i)
      numerator ^= multiply(omega[i], exp_[(inverse * i) % kCodeWordSize]);
    uint8_t denominator = 0;
    for (uint32_t i = 1; i <= degree; i += 2)
      denominator ^= multiply(lambda[i], exp_[(inverse * (i - 1)) % kCodeWordSize]);
    if (denominator == 0) return false;
    fix[e] = numerator == 0 ? 0 : exp_[log_[numerator] + kCodeWordSize - log_[denominator]];
  }
  for (uint32_t e = 0; e < found; ++e) word[positions[e]] ^= fix[e];
  return true;
}

void kvdbR21EncodeInterleaved(uint8_t* output, const uint8_t* data, size_t length,
                              const KvDwgR21ReedSolomon& code, const uint8_t* filler) {
  const size_t k = code.dataBytes();
  const size_t n = kvdbR21CodeWordCount(length, code);
  uint8_t word[kCodeWordSize];
  for (size_t j = 0; j < n; ++j) {
    const size_t start = j * k;
    const size_t take = std::min(k, length - start);
    std::memcpy(word, data + start, take);
    if (take < k) std::memcpy(word + take, filler, k - take);
    code.computeParity(word, word + k);
    for (size_t i = 0; i < kCodeWordSize; ++i) output[j + i * n] = word[i];
  }
}

void kvdbR21DecodeInterleaved(uint8_t* output, const uint8_t* input, size_t length, size_t n,
                              const KvDwgR21ReedSolomon& code) {
  const size_t k = code.dataBytes();
  uint8_t word[kCodeWordSize];
  size_t remaining = length;
  for (size_t j = 0; j < n && remaining > 0; ++j) {
    for (size_t i = 0; i < kCodeWordSize; ++i) word[i] = input[j + i * n];
    code.correct(word);
    const size_t take = std::min(k, remaining);
    std::memcpy(output, word, take);
    output += take;
    remaining -= take;
  }
}

void kvdbR21EncodeBlocks(const uint8_t* data, size_t length, const KvDwgR21ReedSolomon& code,
                         uint8_t* parityOutput, const uint8_t* filler) {
  const size_t k = code.dataBytes();
  uint8_t block[kCodeWordSize];
  for (size_t start = 0; start < length; start += k) {
    const size_t take = std::min(k, length - start);
    std::memcpy(block, data + start, take);
    if (take < k) std::memcpy(block + take, filler, k - take);
    code.computeParity(block, parityOutput);
    parityOutput += code.parityBytes();
  }
}

void kvdbR21CorrectBlocks(uint8_t* data, size_t length, const KvDwgR21ReedSolomon& code,
                          const uint8_t* parityInput, const uint8_t* filler) {
  const size_t k = code.dataBytes();
  uint8_t word[kCodeWordSize];
  for (size_t start = 0; start < length; start += k) {
    const size_t take = std::min(k, length - start);
    std::memcpy(word, data + start, take);
    if (take < k) std::memcpy(word + take, filler, k - take);
    std::memcpy(word + k, parityInput, code.parityBytes());
    if (code.correct(word)) std::memcpy(data + start, word, take);
    parityInput += code.parityBytes();
  }
}
