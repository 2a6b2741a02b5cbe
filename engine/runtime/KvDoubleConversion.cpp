#include "KvDoubleConversion.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "KvAnsiString.h"
#include "KvRaise.h"
#include "KvResult.h"
#include "KvRuntimeHeap.h"
#include "KvString.h"

// Two cooperating paths in each direction. The fast paths scale by a 128-bit power of ten and
// decide only where the scaled value lies clearly away from every rounding boundary; anything
// closer than the error bound (exact ties, values next to an interval end) goes to the exact
// path over big integers, after Gay's correctly rounded conversions.

namespace {

using u128 = unsigned __int128;

constexpr int bitLength(uint64_t v) { return 64 - std::countl_zero(v); }

// floor(log10(2^e)) for the exponents of doubles and their neighbours.
constexpr int floorLog10Pow2(int e) { return (e * 78913) >> 18; }

constexpr bool floorLog10Pow2IsExact() {
  // log10(2) * 2^64, rounded down: no e * log10(2) in range lies near enough to an integer for
  // the missing fraction of a unit to matter.
  constexpr __int128 kLog10Of2 = 0x4D104D427DE7FBCCll;
  for (int e = -1200; e <= 1200; ++e) {
    __int128 product = kLog10Of2 * e;
    if (floorLog10Pow2(e) != static_cast<int>(product >> 64)) return false;
  }
  return true;
}
static_assert(floorLog10Pow2IsExact());

constexpr uint64_t kPow10U64[20] = {1ull,
                                    10ull,
                                    100ull,
                                    1000ull,
                                    10000ull,
                                    100000ull,
                                    1000000ull,
                                    10000000ull,
                                    100000000ull,
                                    1000000000ull,
                                    10000000000ull,
                                    100000000000ull,
                                    1000000000000ull,
                                    10000000000000ull,
                                    100000000000000ull,
                                    1000000000000000ull,
                                    10000000000000000ull,
                                    100000000000000000ull,
                                    1000000000000000000ull,
                                    10000000000000000000ull};

// The powers of ten that doubles hold exactly.
constexpr double kExactPow10[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                    1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                    1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Decimal digits of v (1 for 0). 1233 / 4096 lies just below log10(2), so the guess from the
// bit length is the digit count or one less, which the table settles.
int decimalLength(uint64_t v) {
  int guess = (bitLength(v | 1) * 1233) >> 12;
  return guess + (v >= kPow10U64[guess] ? 1 : 0);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Big integers

struct KvBigIntOps {
  static void setLength(KvBigInt& v, uint32_t n) {
    while (n > 0 && v.words_[n - 1] == 0)
      --n;
    v.length_ = n;
  }
  static uint32_t bitLength(const KvBigInt& v) {
    if (v.length_ == 0) return 0;
    return 32 * (v.length_ - 1) + (32 - std::countl_zero(v.words_[v.length_ - 1]));
  }

  static void add(KvBigInt& a, const KvBigInt& b) {
    uint32_t n = std::max(a.length_, b.length_);
    a.reserve(n + 1);
    uint64_t carry = 0;
    for (uint32_t i = 0; i < n; ++i) {
      uint64_t s = carry + (i < a.length_ ? a.words_[i] : 0) + (i < b.length_ ? b.words_[i] : 0);
      a.words_[i] = static_cast<uint32_t>(s);
      carry = s >> 32;
    }
    a.words_[n] = static_cast<uint32_t>(carry);
    setLength(a, n + 1);
  }

  // Sign of (a + b) - c.
  static int compareSum(const KvBigInt& a, const KvBigInt& b, const KvBigInt& c) {
    KvBigInt s;
    s.assign(a);
    add(s, b);
    return s.compare(c);
  }

  // One decimal digit of b / S with b < 10 S; leaves b mod S in b. S must be normalised so
  // that its top word lies in [2^27, 2^28): then the estimate from the top words is low by at
  // most one and b fits in S's length.
  static uint32_t quotientDigit(KvBigInt& b, const KvBigInt& S) {
    uint32_t n = S.length_;
    if (b.length_ < n) return 0;
    uint32_t* bw = b.words_;
    const uint32_t* sw = S.words_;
    uint32_t q = bw[n - 1] / (sw[n - 1] + 1);
    if (q != 0) {
      uint64_t borrow = 0, carry = 0;
      for (uint32_t i = 0; i < n; ++i) {
        uint64_t p = static_cast<uint64_t>(sw[i]) * q + carry;
        carry = p >> 32;
        uint64_t d = static_cast<uint64_t>(bw[i]) - (p & 0xFFFFFFFFu) - borrow;
        bw[i] = static_cast<uint32_t>(d);
        borrow = (d >> 32) & 1;
      }
      setLength(b, n);
    }
    if (b.compare(S) >= 0) {
      ++q;
      b.subtract(S);
    }
    return q;
  }
};

void KvBigInt::reserve(uint32_t n) {
  if (capacity_ >= n) return;
  uint32_t newCapacity = std::max(n, capacity_ + kInlineWords);
  if (words_ == inlineWords_) {
    auto* block = static_cast<uint32_t*>(kvrxAlloc(size_t{newCapacity} * sizeof(uint32_t)));
    if (!block) throw KvBadAllocation();
    std::memcpy(block, inlineWords_, size_t{length_} * sizeof(uint32_t));
    words_ = block;
  } else {
    auto* block = static_cast<uint32_t*>(kvrxRealloc(words_, size_t{newCapacity} * sizeof(uint32_t),
                                                     size_t{capacity_} * sizeof(uint32_t)));
    if (!block) throw KvBadAllocation();
    words_ = block;
  }
  capacity_ = newCapacity;
}

void KvBigInt::release() noexcept {
  if (words_ != inlineWords_) kvrxFree(words_);
  words_ = inlineWords_;
  capacity_ = kInlineWords;
  length_ = 0;
}

void KvBigInt::assign(uint64_t value) {
  words_[0] = static_cast<uint32_t>(value);
  words_[1] = static_cast<uint32_t>(value >> 32);
  KvBigIntOps::setLength(*this, 2);
}

void KvBigInt::assign(const KvBigInt& other) {
  if (&other == this) return;
  reserve(other.length_);
  std::memcpy(words_, other.words_, size_t{other.length_} * sizeof(uint32_t));
  length_ = other.length_;
}

void KvBigInt::swap(KvBigInt& other) {
  if (isOnHeap() && other.isOnHeap()) {
    std::swap(words_, other.words_);
    std::swap(capacity_, other.capacity_);
  } else if (isOnHeap() || other.isOnHeap()) {
    KvBigInt& heap = isOnHeap() ? *this : other;
    KvBigInt& inl = isOnHeap() ? other : *this;
    std::memcpy(heap.inlineWords_, inl.inlineWords_, size_t{inl.length_} * sizeof(uint32_t));
    inl.words_ = heap.words_;
    inl.capacity_ = heap.capacity_;
    heap.words_ = heap.inlineWords_;
    heap.capacity_ = kInlineWords;
  } else {
    uint32_t n = std::max(length_, other.length_);
    for (uint32_t i = 0; i < n; ++i)
      std::swap(inlineWords_[i], other.inlineWords_[i]);
  }
  std::swap(length_, other.length_);
}

void KvBigInt::multiplyAdd(uint32_t factor, uint32_t addend) {
  reserve(length_ + 1);
  uint64_t carry = addend;
  for (uint32_t i = 0; i < length_; ++i) {
    uint64_t p = static_cast<uint64_t>(words_[i]) * factor + carry;
    words_[i] = static_cast<uint32_t>(p);
    carry = p >> 32;
  }
  if (carry) words_[length_++] = static_cast<uint32_t>(carry);
}

void KvBigInt::multiply(const KvBigInt& factor) {
  if (length_ == 0) return;
  if (factor.length_ == 0) {
    length_ = 0;
    return;
  }
  KvBigInt product;
  uint32_t n = length_ + factor.length_;
  product.reserve(n);
  uint32_t* pw = product.words_;
  std::memset(pw, 0, size_t{n} * sizeof(uint32_t));
  for (uint32_t i = 0; i < factor.length_; ++i) {
    uint64_t f = factor.words_[i];
    if (f == 0) continue;
    uint64_t carry = 0;
    for (uint32_t j = 0; j < length_; ++j) {
      uint64_t p = f * words_[j] + pw[i + j] + carry;
      pw[i + j] = static_cast<uint32_t>(p);
      carry = p >> 32;
    }
    pw[i + length_] = static_cast<uint32_t>(carry);
  }
  KvBigIntOps::setLength(product, n);
  swap(product);
}

void KvBigInt::multiplyByPowerOfFive(uint32_t k) {
  static constexpr uint32_t kSmall[4] = {1, 5, 25, 125};
  if (length_ == 0) return;
  if (k & 3) multiplyAdd(kSmall[k & 3], 0);
  uint32_t rest = k >> 2;
  // The table's bits cover k < 2048, more than any conversion needs (the parser's exact
  // comparison stays below 5^1130); past that the top entry is applied repeatedly.
  constexpr uint32_t kTop = 1u << (kvrxPowersOfFiveCount - 1);
  while (rest >= 2 * kTop) {
    multiply(kvrxPowersOfFive[kvrxPowersOfFiveCount - 1]);
    rest -= kTop;
  }
  for (int i = 0; rest != 0; ++i, rest >>= 1) {
    if (rest & 1) multiply(kvrxPowersOfFive[i]);
  }
}

void KvBigInt::shiftLeft(uint32_t bits) {
  if (length_ == 0 || bits == 0) return;
  uint32_t wordShift = bits / 32, bitShift = bits % 32;
  bool carry = bitShift != 0 && (words_[length_ - 1] >> (32 - bitShift)) != 0;
  uint32_t n = length_ + wordShift + (carry ? 1 : 0);
  reserve(n);
  if (carry) words_[n - 1] = 0;
  if (bitShift == 0) {
    for (uint32_t i = length_; i-- > 0;)
      words_[i + wordShift] = words_[i];
  } else {
    for (uint32_t i = length_; i-- > 0;) {
      if (i + wordShift + 1 < n) words_[i + wordShift + 1] |= words_[i] >> (32 - bitShift);
      words_[i + wordShift] = words_[i] << bitShift;
    }
  }
  for (uint32_t i = 0; i < wordShift; ++i)
    words_[i] = 0;
  KvBigIntOps::setLength(*this, n);
}

void KvBigInt::subtract(const KvBigInt& other) {
  uint64_t borrow = 0;
  for (uint32_t i = 0; i < length_; ++i) {
    uint64_t d =
        static_cast<uint64_t>(words_[i]) - (i < other.length_ ? other.words_[i] : 0) - borrow;
    words_[i] = static_cast<uint32_t>(d);
    borrow = (d >> 32) & 1;
  }
  KvBigIntOps::setLength(*this, length_);
}

int KvBigInt::compare(const KvBigInt& other) const {
  if (length_ != other.length_) return length_ < other.length_ ? -1 : 1;
  for (uint32_t i = length_; i-- > 0;) {
    if (words_[i] != other.words_[i]) return words_[i] < other.words_[i] ? -1 : 1;
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Power-of-five table, computed by the compiler so that it exists before any code runs.

namespace {

struct PowersOfFiveWords {
  uint32_t words[kvrxPowersOfFiveCount][KvBigInt::kInlineWords];
  uint32_t length[kvrxPowersOfFiveCount];
};

constexpr PowersOfFiveWords computePowersOfFive() {
  PowersOfFiveWords t{};
  t.words[0][0] = 625;
  t.length[0] = 1;
  for (int i = 1; i < kvrxPowersOfFiveCount; ++i) {
    const uint32_t* a = t.words[i - 1];
    uint32_t n = t.length[i - 1];
    uint32_t* r = t.words[i];
    for (uint32_t x = 0; x < n; ++x) {
      uint64_t carry = 0;
      for (uint32_t y = 0; y < n; ++y) {
        uint64_t p = static_cast<uint64_t>(a[x]) * a[y] + r[x + y] + carry;
        r[x + y] = static_cast<uint32_t>(p);
        carry = p >> 32;
      }
      r[x + n] = static_cast<uint32_t>(carry);
    }
    uint32_t len = 2 * n;
    while (len > 0 && r[len - 1] == 0)
      --len;
    t.length[i] = len;
  }
  return t;
}

constexpr PowersOfFiveWords kPowersOfFiveWords = computePowersOfFive();
static_assert(kPowersOfFiveWords.length[kvrxPowersOfFiveCount - 1] <= KvBigInt::kInlineWords);

}  // namespace

constinit const KvBigInt kvrxPowersOfFive[kvrxPowersOfFiveCount] = {
    {kPowersOfFiveWords.words[0], kPowersOfFiveWords.length[0]},
    {kPowersOfFiveWords.words[1], kPowersOfFiveWords.length[1]},
    {kPowersOfFiveWords.words[2], kPowersOfFiveWords.length[2]},
    {kPowersOfFiveWords.words[3], kPowersOfFiveWords.length[3]},
    {kPowersOfFiveWords.words[4], kPowersOfFiveWords.length[4]},
    {kPowersOfFiveWords.words[5], kPowersOfFiveWords.length[5]},
    {kPowersOfFiveWords.words[6], kPowersOfFiveWords.length[6]},
    {kPowersOfFiveWords.words[7], kPowersOfFiveWords.length[7]},
    {kPowersOfFiveWords.words[8], kPowersOfFiveWords.length[8]},
};

void kvrxCheckPowersOfFive() {
  if (kvrxPowersOfFive[0].length() != 1 || kvrxPowersOfFive[0].word(0) != 625) {
    kvThrowError(eNotInitializedYet);
  }
}

// ---------------------------------------------------------------------------------------------
// 128-bit powers of ten for the fast paths: 10^n ~ (hi:lo) * 2^exp2 with the top bit of hi set.
// Each entry is a truncation: exact - 2 ulp < entry <= exact; exact for 0 <= n <= 55.

namespace {

constexpr int kPow10Min = -350;
constexpr int kPow10Max = 350;
constexpr int kPow10ExactMax = 55;  // 5^55 < 2^128

struct Pow10Entry {
  uint64_t hi;
  uint64_t lo;
  int32_t exp2;
};

struct Pow10Table {
  Pow10Entry e[kPow10Max - kPow10Min + 1];
};

constexpr Pow10Table computePowersOfTen() {
  Pow10Table t{};
  // A 256-bit working mantissa keeps the accumulated truncation far below the 128 bits kept.
  uint64_t m[4] = {0, 0, 0, uint64_t{1} << 63};
  int ex = -255;
  t.e[-kPow10Min] = {m[3], m[2], ex + 128};
  for (int n = 1; n <= kPow10Max; ++n) {
    uint64_t carry = 0;
    for (int i = 0; i < 4; ++i) {
      u128 p = static_cast<u128>(m[i]) * 10 + carry;
      m[i] = static_cast<uint64_t>(p);
      carry = static_cast<uint64_t>(p >> 64);
    }
    int sh = bitLength(carry);
    for (int i = 0; i < 3; ++i)
      m[i] = (m[i] >> sh) | (m[i + 1] << (64 - sh));
    m[3] = (m[3] >> sh) | (carry << (64 - sh));
    ex += sh;
    t.e[n - kPow10Min] = {m[3], m[2], ex + 128};
  }
  uint64_t d[4] = {0, 0, 0, uint64_t{1} << 63};
  ex = -255;
  for (int n = 1; n <= -kPow10Min; ++n) {
    uint64_t q[5] = {};
    uint64_t rem = 0;
    for (int i = 3; i >= 0; --i) {
      u128 cur = (static_cast<u128>(rem) << 64) | d[i];
      q[i + 1] = static_cast<uint64_t>(cur / 10);
      rem = static_cast<uint64_t>(cur % 10);
    }
    q[0] = static_cast<uint64_t>((static_cast<u128>(rem) << 64) / 10);
    int lz = std::countl_zero(q[4]);
    for (int i = 4; i > 0; --i)
      q[i] = (q[i] << lz) | (q[i - 1] >> (64 - lz));
    for (int i = 0; i < 4; ++i)
      d[i] = q[i + 1];
    ex -= lz;
    t.e[-n - kPow10Min] = {d[3], d[2], ex + 128};
  }
  return t;
}

constexpr Pow10Table kPow10 = computePowersOfTen();
static_assert(kPow10.e[1 - kPow10Min].hi == 0xA000000000000000ull &&
              kPow10.e[1 - kPow10Min].exp2 == -124);
static_assert(kPow10.e[-1 - kPow10Min].hi == 0xCCCCCCCCCCCCCCCCull &&
              kPow10.e[-1 - kPow10Min].lo == 0xCCCCCCCCCCCCCCCCull);

inline const Pow10Entry& pow10Entry(int n) { return kPow10.e[n - kPow10Min]; }

// Fixed-point value with 64 integer and 64 fraction bits.
struct Scaled {
  uint64_t whole;
  uint64_t frac;
  bool exact;
};

// Truncating error bound of a Scaled, in units of 2^-64; the result is never above the truth.
constexpr uint64_t kScaledError = 4;

// M * 2^e2 * 10^n in 64.64 fixed point. The caller keeps the result below 2^64 and leaves at
// least 64 fraction bits in the product, which the choice of n guarantees for doubles.
Scaled scaleToFixed(uint64_t M, int e2, int n) {
  const Pow10Entry& t = pow10Entry(n);
  u128 a = static_cast<u128>(M) * t.lo;
  u128 b = static_cast<u128>(M) * t.hi;
  uint64_t w[5];
  w[0] = static_cast<uint64_t>(a);
  u128 mid = (a >> 64) + static_cast<uint64_t>(b);
  w[1] = static_cast<uint64_t>(mid);
  w[2] = static_cast<uint64_t>(b >> 64) + static_cast<uint64_t>(mid >> 64);
  w[3] = 0;
  w[4] = 0;
  int s = -(e2 + t.exp2);  // fraction bits of the product
  auto bitsAt = [&w](int pos) -> uint64_t {
    int idx = pos >> 6, sh = pos & 63;
    uint64_t v = w[idx] >> sh;
    if (sh) v |= w[idx + 1] << (64 - sh);
    return v;
  };
  Scaled r;
  r.whole = bitsAt(s);
  int low = s - 64;
  r.frac = bitsAt(low);
  bool dropped = false;
  int idx = low >> 6, sh = low & 63;
  for (int i = 0; i < idx; ++i)
    dropped |= w[i] != 0;
  if (sh) dropped |= (w[idx] & ((uint64_t{1} << sh) - 1)) != 0;
  r.exact = !dropped && n >= 0 && n <= kPow10ExactMax;
  return r;
}

bool nearInteger(const Scaled& v) {
  return !v.exact && (v.frac < kScaledError || v.frac > ~uint64_t{0} - kScaledError);
}

// ---------------------------------------------------------------------------------------------
// Digit generation

struct Decoded {
  uint64_t m;  // x = m * 2^e, m > 0
  int e;
  bool asymmetric;  // the lower neighbour is half as far as the upper one
};

// x / 10^kk lies in [10^16, 2 * 10^18): enough integer digits for every mode the fast path
// serves, and the rounding interval of x spans more than one unit.
struct FastScale {
  int kk;
  Scaled X;
};

FastScale fastScale(const Decoded& d) {
  int E = d.e + bitLength(d.m) - 1;
  FastScale f;
  f.kk = floorLog10Pow2(E) - 16;
  f.X = scaleToFixed(d.m << 2, d.e - 2, -f.kk);
  return f;
}

// The scaled value divided by p and rounded to the nearest integer, ties to even. False when
// the value lies too close to the halfway point to decide without exact arithmetic.
bool roundScaled(const Scaled& X, uint64_t p, uint64_t* q) {
  const uint64_t q0 = X.whole / p, r = X.whole % p;
  const u128 rem = (static_cast<u128>(r) << 64) | X.frac;
  const u128 half = static_cast<u128>(p) << 63;
  const u128 dist = rem > half ? rem - half : half - rem;
  if (!X.exact && dist < kScaledError) return false;
  *q = q0 + ((rem > half || (rem == half && (q0 & 1))) ? 1 : 0);
  return true;
}

// The shortest digits of x (positive, finite) when at most 15 significant digits read back as
// it, as most values of drawings do, from one product and one quotient; false otherwise.
// With k chosen so that x * 10^k lies below 10^15, the rounding interval of x is narrower than
// 10^-k: it holds at most one multiple of 10^-k, and every shorter candidate is such a
// multiple, so a multiple that reads back is the shortest digits and the nearest. The product
// is within 0.2 of that multiple (half an interval and half a unit of the product), so
// rounding it finds it; the quotient of two exact doubles, correctly rounded, reads the
// candidate back as a parser does, ties to even included.
bool quickShortest(const Decoded& d, double x, uint64_t* digits, int* decpt) {
  // floor(log10 x) is this or one more.
  const int low = floorLog10Pow2(d.e + bitLength(d.m) - 1);
  int k = 14 - low;
  if (k < 1 || k > 22) return false;
  double scaled = x * kExactPow10[k];
  if (scaled >= 1e15) scaled = x * kExactPow10[--k];
  const uint64_t m = static_cast<uint64_t>(scaled + 0.5);
  if (static_cast<double>(m) / kExactPow10[k] != x) return false;
  *digits = m;
  *decpt = decimalLength(m) - k;
  return true;
}

constexpr uint64_t kPow5[28] = {1ull,
                                5ull,
                                25ull,
                                125ull,
                                625ull,
                                3125ull,
                                15625ull,
                                78125ull,
                                390625ull,
                                1953125ull,
                                9765625ull,
                                48828125ull,
                                244140625ull,
                                1220703125ull,
                                6103515625ull,
                                30517578125ull,
                                152587890625ull,
                                762939453125ull,
                                3814697265625ull,
                                19073486328125ull,
                                95367431640625ull,
                                476837158203125ull,
                                2384185791015625ull,
                                11920928955078125ull,
                                59604644775390625ull,
                                298023223876953125ull,
                                1490116119384765625ull,
                                7450580596923828125ull};

// The largest j such that [lo, hi] (lo <= hi) holds a multiple of 10^j, and the quotients
// [a, b] of the multiples it holds: holding one at j + s implies holding one at j, so the steps
// can be taken greedily from the largest.
struct Multiples {
  uint64_t a;
  uint64_t b;
  int j;
};

Multiples widestMultiples(uint64_t lo, uint64_t hi) {
  Multiples w{lo, hi, 0};
  // Most intervals hold no multiple of 10, and then none of any larger power.
  if (hi / 10 * 10 < lo) return w;
  auto step = [&w](auto power, int digits) {
    constexpr uint64_t p = decltype(power)::value;
    const uint64_t a1 = w.a / p + (w.a % p != 0);
    const uint64_t b1 = w.b / p;
    if (a1 <= b1) {
      w.a = a1;
      w.b = b1;
      w.j += digits;
    }
  };
  step(std::integral_constant<uint64_t, 10000000000000000ull>{}, 16);
  step(std::integral_constant<uint64_t, 100000000ull>{}, 8);
  step(std::integral_constant<uint64_t, 10000ull>{}, 4);
  step(std::integral_constant<uint64_t, 100ull>{}, 2);
  step(std::integral_constant<uint64_t, 10ull>{}, 1);
  return w;
}

// Mode 5 in exact integers, where 128 bits hold them: places up to 27, x * 10^places below
// 2^63 and not an integer. Then x * 10^places = n / 2^s with n = m * 5^places, and the ends of
// the rounding interval of x, in units of 10^-places times 4, are 4n - 5^places (2 * 5^places
// where the neighbours are evenly spaced) and 4n + 2 * 5^places over 2^s. The interval holds a
// number of that many places exactly when the shortest digits fit in them; the shortest digits
// are then the multiples of the largest power of ten it holds, the one nearest x (ties to even,
// as reading back rounds). Otherwise the answer is x rounded at the places. No error bound and
// no second path: most reals of a drawing file take this one, as DXF writes them.
bool exactWithinPlaces(const Decoded& d, int places, uint64_t* digits, int* decpt) {
  if (places < 0 || places > 27) return false;
  const int s = -(d.e + places);
  // The interval's ends carry two more fraction bits than n.
  if (s <= 0 || s > 125) return false;
  const uint64_t p5 = kPow5[places];
  const u128 n = static_cast<u128>(d.m) * p5;
  if ((n >> s) >> 63) return false;
  const uint64_t whole = static_cast<uint64_t>(n >> s);
  const u128 rest = n - (static_cast<u128>(whole) << s);
  const u128 half = static_cast<u128>(1) << (s - 1);
  // Where a unit of the last place is wider than the interval (10^places * 2^e < 1), the
  // interval holds at most one number of the places; if it holds one, that is the nearest to x,
  // so the rounding answers whether the shortest digits fit or not.
  if (s >= 64 || p5 < (uint64_t{1} << s)) {
    const uint64_t c = whole + ((rest > half || (rest == half && (whole & 1))) ? 1 : 0);
    *digits = c;
    *decpt = c == 0 ? -places : decimalLength(c) - places;
    return true;
  }
  const int t = s + 2;
  const u128 fraction = (static_cast<u128>(1) << t) - 1;
  const u128 low = (n << 2) - static_cast<u128>(p5) * (d.asymmetric ? 1 : 2);
  const u128 high = (n << 2) + static_cast<u128>(p5) * 2;
  // Reading back rounds ties to even, so an even mantissa owns the ends of its interval.
  const bool inclusive = (d.m & 1) == 0;
  const uint64_t lo =
      static_cast<uint64_t>(low >> t) + (((low & fraction) != 0 || !inclusive) ? 1 : 0);
  const uint64_t hi =
      static_cast<uint64_t>(high >> t) - (((high & fraction) == 0 && !inclusive) ? 1 : 0);
  if (lo > hi) {
    const uint64_t c = whole + ((rest > half || (rest == half && (whole & 1))) ? 1 : 0);
    *digits = c;
    *decpt = c == 0 ? -places : decimalLength(c) - places;
    return true;
  }
  const Multiples w = widestMultiples(lo, hi);
  // x * 10^places / 10^j = q + (2r + f) / (2 * 10^j), with f = 2 * rest / 2^s in [0, 2); r is
  // below 10^j <= hi < 2^63, so 2r + 2 does not overflow.
  const uint64_t p10 = kPow10U64[w.j];
  // No division for the common j = 0.
  uint64_t q = w.j == 0 ? whole : whole / p10;
  const uint64_t twiceR = w.j == 0 ? 0 : 2 * (whole % p10);
  int above;  // sign of 2r + f - 10^j
  if (rest == 0) {
    above = twiceR > p10 ? 1 : twiceR < p10 ? -1 : 0;
  } else if (p10 <= twiceR) {
    above = 1;
  } else if (p10 >= twiceR + 2) {
    above = -1;
  } else {
    above = rest > half ? 1 : rest < half ? -1 : 0;
  }
  if (above > 0 || (above == 0 && (q & 1))) ++q;
  q = std::clamp(q, w.a, w.b);
  *digits = q;
  *decpt = w.j - places + decimalLength(q);
  return true;
}

// Shortest digits that read back as x, the nearest such, ties to even. False when the
// scaled values are too close to a decision boundary to decide without exact arithmetic.
bool fastShortest(const Decoded& d, const FastScale& f, uint64_t* digits, int* decpt) {
  int n = -f.kk;
  Scaled U = scaleToFixed((d.m << 2) + 2, d.e - 2, n);
  Scaled L = scaleToFixed((d.m << 2) - (d.asymmetric ? 1 : 2), d.e - 2, n);
  if (nearInteger(U) || nearInteger(L)) return false;
  // Reading back rounds ties to even, so an even mantissa owns the ends of its interval.
  bool inclusive = (d.m & 1) == 0;
  uint64_t lo = L.whole + ((L.frac != 0 || !inclusive) ? 1 : 0);
  uint64_t hi = U.whole - ((U.frac == 0 && !inclusive) ? 1 : 0);
  if (lo > hi) return false;
  const Multiples w = widestMultiples(lo, hi);
  uint64_t q;
  if (!roundScaled(f.X, kPow10U64[w.j], &q)) return false;
  q = std::clamp(q, w.a, w.b);
  *digits = q;
  *decpt = f.kk + w.j + decimalLength(q);
  return true;
}

// x rounded to count significant digits (0 <= count <= 17), ties to even. digits 0 means
// nothing is left; otherwise decpt is the point position of the rounded value.
bool fastRound(const FastScale& f, int count, uint64_t* digits, int* decpt) {
  const Scaled& X = f.X;
  int nI = decimalLength(X.whole);
  if (count > nI) return false;
  uint64_t q;
  if (!roundScaled(X, kPow10U64[nI - count], &q)) return false;
  int dp = f.kk + nI;
  if (q == kPow10U64[count]) {
    q = 1;
    ++dp;
  }
  *digits = q;
  *decpt = dp;
  return true;
}

// floor(log10 x) from the fast scale; false when x lies too close below a power of ten.
bool fastFloorLog10(const FastScale& f, int* k) {
  int nI = decimalLength(f.X.whole);
  if (!f.X.exact && f.X.frac > ~uint64_t{0} - kScaledError && nI < 20 &&
      f.X.whole + 1 == kPow10U64[nI]) {
    return false;
  }
  *k = f.kk + nI - 1;
  return true;
}

}  // namespace

struct KvDigitWriter {
  // Room for capacity digits and the terminating zero; a heap block when the inline
  // characters do not suffice, its size the next multiple of 8 above capacity + 1.
  static char* prepare(KvDigitBuffer& buf, size_t capacity) {
    if (buf.heap_) {
      kvrxFree(buf.heap_);
      buf.heap_ = nullptr;
    }
    buf.length_ = 0;
    if (capacity + 1 <= KvDigitBuffer::kInlineChars) return buf.inline_;
    size_t size = (capacity + 1 + 8) & ~size_t{7};
    buf.heap_ = static_cast<char*>(kvrxAlloc(size));
    if (!buf.heap_) throw KvBadAllocation();
    return buf.heap_;
  }
  static const char* finish(KvDigitBuffer& buf, size_t length) {
    char* p = buf.heap_ ? buf.heap_ : buf.inline_;
    p[length] = '\0';
    buf.length_ = length;
    return p;
  }
};

KvDigitBuffer::~KvDigitBuffer() {
  if (heap_) kvrxFree(heap_);
}

namespace {

// q without its trailing zeros (q > 0), in at most five steps: eight at a time twice, then
// four, two and one; *removed receives how many went.
uint64_t withoutTrailingZeros(uint64_t q, int* removed) {
  int r = 0;
  // Most digits of computed values end in another digit.
  if (q % 10 != 0) {
    *removed = 0;
    return q;
  }
  for (int i = 0; i < 2 && q % 100000000 == 0; ++i) {
    q /= 100000000;
    r += 8;
  }
  if (q % 10000 == 0) {
    q /= 10000;
    r += 4;
  }
  if (q % 100 == 0) {
    q /= 100;
    r += 2;
  }
  if (q % 10 == 0) {
    q /= 10;
    r += 1;
  }
  *removed = r;
  return q;
}

// The eight digits of v < 10^8, leading zeros included, as the characters of one word: the
// character at place i in byte i. Computed lane by lane within the word: two lanes of four
// digits, then four of two, then eight of one. Each step divides every lane by 100 or 10 through
// one product whose lanes cannot carry into each other (v * 5243 >> 19 is v / 100 below 10^4,
// v * 103 >> 10 is v / 10 below 100).
uint64_t eightDigits(uint32_t v) {
  const uint64_t fours = uint64_t{v / 10000} | (uint64_t{v % 10000} << 32);
  const uint64_t hundreds = ((fours * 5243) >> 19) & 0x0000007F0000007Full;
  const uint64_t twos = hundreds | ((fours - 100 * hundreds) << 16);
  const uint64_t tens = ((twos * 103) >> 10) & 0x000F000F000F000Full;
  const uint64_t ones = tens | ((twos - 10 * tens) << 8);
  return ones + 0x3030303030303030ull;
}

// The eight characters of a word made by eightDigits at dst.
void storeEight(char* dst, uint64_t text) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(dst, &text, 8);
  } else {
    for (int i = 0; i < 8; ++i)
      dst[i] = static_cast<char>(text >> (8 * i));
  }
}

// Writes q (not 0, no trailing zeros); returns the number of digits written. dst has room for
// 24 characters: the leading block goes first, its leading zeros shifted out, then the whole
// blocks of eight, each in one store.
int writeDigits(char* dst, uint64_t q) {
  const int n = decimalLength(q);
  if (n <= 8) {
    storeEight(dst, eightDigits(static_cast<uint32_t>(q)) >> (8 * (8 - n)));
    return n;
  }
  const uint64_t high = q / 100000000;
  const uint32_t low = static_cast<uint32_t>(q % 100000000);
  if (n <= 16) {
    const int lead = n - 8;
    storeEight(dst, eightDigits(static_cast<uint32_t>(high)) >> (8 * (8 - lead)));
    storeEight(dst + lead, eightDigits(low));
    return n;
  }
  const int lead = n - 16;
  storeEight(dst, eightDigits(static_cast<uint32_t>(high / 100000000)) >> (8 * (8 - lead)));
  storeEight(dst + lead, eightDigits(static_cast<uint32_t>(high % 100000000)));
  storeEight(dst + lead + 8, eightDigits(low));
  return n;
}

// Gay's digit generation over big integers. mode is 0, 2, 3, 4 or 5; nd is the digit count
// (2, 4) or the places after the point (3, 5). Returns the digit count and sets *decpt.
size_t exactDigits(KvDigitBuffer& buf, const Decoded& d, int mode, int nd, int* decpt) {
  const bool leftright = mode == 0 || mode == 4 || mode == 5;
  const bool inclusive = (d.m & 1) == 0;
  // x = B * 2^f; the half-gaps to the neighbours are Hlo and Hhi times 2^f.
  uint64_t B = d.asymmetric ? d.m << 2 : d.m << 1;
  int f = d.asymmetric ? d.e - 2 : d.e - 1;
  uint32_t hlo = 1, hhi = d.asymmetric ? 2 : 1;
  int E = d.e + bitLength(d.m) - 1;
  int k = floorLog10Pow2(E) + 1;  // floor(log10 x) is this or one less

  KvBigInt b, S, mlo, mhi;
  b.assign(B);
  S.assign(1);
  int b2 = std::max(f, 0), s2 = std::max(-f, 0);
  if (k >= 0) {
    S.multiplyByPowerOfFive(static_cast<uint32_t>(k));
    s2 += k;
  } else {
    b.multiplyByPowerOfFive(static_cast<uint32_t>(-k));
    b2 += -k;
  }
  if (leftright) {
    mlo.assign(1);
    if (k < 0) mlo.multiplyByPowerOfFive(static_cast<uint32_t>(-k));
    mhi.assign(mlo);
    mlo.multiplyAdd(hlo, 0);
    mhi.multiplyAdd(hhi, 0);
  }
  int common = std::min(b2, s2);
  b2 -= common;
  s2 -= common;
  // Normalise S so that its top word lies in [2^27, 2^28).
  uint32_t sBits = KvBigIntOps::bitLength(S) + static_cast<uint32_t>(s2);
  uint32_t sh = (28 + 32 * 64 - sBits) % 32;
  b.shiftLeft(static_cast<uint32_t>(b2) + sh);
  S.shiftLeft(static_cast<uint32_t>(s2) + sh);
  if (leftright) {
    mlo.shiftLeft(static_cast<uint32_t>(b2) + sh);
    mhi.shiftLeft(static_cast<uint32_t>(b2) + sh);
  }
  if (b.compare(S) < 0) {
    --k;
    b.multiplyAdd(10, 0);
    if (leftright) {
      mlo.multiplyAdd(10, 0);
      mhi.multiplyAdd(10, 0);
    }
  }

  int ilim;
  if (mode == 0) {
    ilim = 18;
  } else if (mode == 2 || mode == 4) {
    ilim = nd;
  } else {
    ilim = nd + k + 1;
  }
  if (ilim <= 0) {
    // Fixed modes only: the value rounds to nothing or to one unit at the first place kept.
    char* out = KvDigitWriter::prepare(buf, 1);
    bool one = false;
    if (ilim == 0) {
      KvBigInt five;
      five.assign(S);
      five.multiplyAdd(5, 0);
      one = b.compare(five) > 0;  // an exact half rounds to the even nothing
    }
    if (one) {
      out[0] = '1';
      *decpt = k + 2;
      KvDigitWriter::finish(buf, 1);
      return 1;
    }
    *decpt = -nd;
    KvDigitWriter::finish(buf, 0);
    return 0;
  }
  // No double has more than 767 significant digits, so larger requests end on a zero remainder.
  size_t capacity = static_cast<size_t>(std::min(ilim, 800)) + 1;
  char* out = KvDigitWriter::prepare(buf, capacity);
  size_t len = 0;
  bool roundUp = false;
  bool decided = false;
  for (int i = 1;; ++i) {
    uint32_t dig = KvBigIntOps::quotientDigit(b, S);
    if (leftright) {
      int j = b.compare(mlo);
      int j1 = KvBigIntOps::compareSum(b, mhi, S);
      bool lowOk = j < 0 || (j == 0 && inclusive);
      bool highOk = j1 > 0 || (j1 == 0 && inclusive);
      if (lowOk || highOk) {
        if (lowOk && highOk) {
          KvBigInt twice;
          twice.assign(b);
          twice.shiftLeft(1);
          int c = twice.compare(S);
          roundUp = c > 0 || (c == 0 && (dig & 1));
        } else {
          roundUp = highOk;
        }
        out[len++] = static_cast<char>('0' + dig);
        decided = true;
        break;
      }
    }
    out[len++] = static_cast<char>('0' + dig);
    if (i == ilim || static_cast<size_t>(i) >= capacity - 1) break;
    if (!leftright && b.isZero()) {
      decided = true;
      break;
    }
    b.multiplyAdd(10, 0);
    if (leftright) {
      mlo.multiplyAdd(10, 0);
      mhi.multiplyAdd(10, 0);
    }
  }
  if (!decided) {
    b.shiftLeft(1);
    int c = b.compare(S);
    roundUp = c > 0 || (c == 0 && ((out[len - 1] - '0') & 1));
  }
  if (roundUp) {
    while (len > 0 && out[len - 1] == '9')
      --len;
    if (len == 0) {
      out[len++] = '1';
      ++k;
    } else {
      ++out[len - 1];
    }
  }
  while (len > 1 && out[len - 1] == '0')
    --len;
  *decpt = k + 1;
  KvDigitWriter::finish(buf, len);
  return len;
}

const char* writeFast(KvDigitBuffer& buf, uint64_t q, size_t* length) {
  char* out = KvDigitWriter::prepare(buf, 24);
  int removed = 0;
  size_t n = q == 0 ? 0 : static_cast<size_t>(writeDigits(out, withoutTrailingZeros(q, &removed)));
  *length = n;
  return KvDigitWriter::finish(buf, n);
}

const char* writeText(KvDigitBuffer& buf, const char* text, size_t* length) {
  size_t n = std::strlen(text);
  char* out = KvDigitWriter::prepare(buf, n);
  std::memcpy(out, text, n);
  *length = n;
  return KvDigitWriter::finish(buf, n);
}

}  // namespace

const char* kvrxDoubleToDigits(KvDigitBuffer& buffer, double x, int mode, int ndigits, int* decpt,
                               bool* negative, const char** end) {
  uint64_t bits = std::bit_cast<uint64_t>(x);
  if (negative) *negative = (bits >> 63) != 0;
  bits &= ~(uint64_t{1} << 63);
  uint32_t biased = static_cast<uint32_t>(bits >> 52);
  uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
  int dp = 0;
  size_t length = 0;
  const char* result;
  if (biased == 0x7FF) {
    dp = 9999;
    result = writeText(buffer, fraction == 0 ? "Infinity" : "NaN", &length);
  } else if (bits == 0) {
    dp = 1;
    result = writeText(buffer, "0", &length);
  } else {
    if (mode < 0 || mode > 9 || mode == 1) mode = 0;
    bool exactOnly = mode >= 6;
    if (exactOnly) mode -= 4;
    Decoded d;
    if (biased == 0) {
      d.m = fraction;
      d.e = -1074;
      d.asymmetric = false;
    } else {
      d.m = fraction | (uint64_t{1} << 52);
      d.e = static_cast<int>(biased) - 1075;
      d.asymmetric = fraction == 0 && biased > 1;
    }
    // Clamps that change no result: no double has more than 767 significant digits or a
    // nonzero digit past the 1074th place, nor a digit above the 309th place.
    int nd;
    if (mode == 2 || mode == 4) {
      nd = std::clamp(ndigits, 1, 800);
    } else {
      nd = std::clamp(ndigits, -400, 1100);
    }
    uint64_t q = 0;
    bool done = !exactOnly && mode == 5 && exactWithinPlaces(d, nd, &q, &dp);
    if (!exactOnly && !done && (mode == 0 || mode == 4 || mode == 5) &&
        quickShortest(d, std::bit_cast<double>(bits), &q, &dp)) {
      // The shortest digits serve mode 4 and 5 when they fit; the others decide afresh.
      int removed = 0;
      q = withoutTrailingZeros(q, &removed);
      const int len = decimalLength(q);
      done = mode == 0 || (mode == 4 ? len <= nd : len - dp <= nd);
    }
    if (!exactOnly && !done) {
      FastScale f = fastScale(d);
      int k = 0;
      switch (mode) {
        case 0:
          done = fastShortest(d, f, &q, &dp);
          break;
        case 2:
          done = nd <= 17 && fastRound(f, nd, &q, &dp);
          break;
        case 3:
          if (fastFloorLog10(f, &k)) {
            int count = nd + k + 1;
            if (count < 0) {
              q = 0;
              done = true;
            } else if (count <= 17) {
              done = fastRound(f, count, &q, &dp);
            }
          }
          break;
        case 4:
        case 5: {
          int count = nd;
          if (mode == 5) {
            if (!fastFloorLog10(f, &k)) break;
            count = nd + k + 1;
          }
          if (!fastShortest(d, f, &q, &dp)) break;
          int len = decimalLength(q);
          while (q % 10 == 0)
            q /= 10, --len;
          if (len <= count) {
            done = true;
          } else if (count < 0) {
            q = 0;
            done = true;
          } else {
            done = fastRound(f, count, &q, &dp);
          }
          break;
        }
      }
      if (done && q == 0) dp = -nd;
    }
    if (done) {
      result = writeFast(buffer, q, &length);
    } else {
      length = exactDigits(buffer, d, mode, nd, &dp);
      result = buffer.digits();
    }
  }
  if (decpt) *decpt = dp;
  if (end) *end = result + length;
  return result;
}

bool kvrxDigitsWithinPlaces(double x, int places, uint64_t* digits, int* decpt, bool* negative) {
  uint64_t bits = std::bit_cast<uint64_t>(x);
  const bool sign = (bits >> 63) != 0;
  bits &= ~(uint64_t{1} << 63);
  const uint32_t biased = static_cast<uint32_t>(bits >> 52);
  // Zeros, subnormals and the special values take the general path.
  if (biased == 0 || biased == 0x7FF) return false;
  const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
  Decoded d;
  d.m = fraction | (uint64_t{1} << 52);
  d.e = static_cast<int>(biased) - 1075;
  d.asymmetric = fraction == 0 && biased > 1;
  uint64_t q = 0;
  int dp = 0;
  if (!exactWithinPlaces(d, places, &q, &dp)) return false;
  int removed = 0;
  *digits = q == 0 ? 0 : withoutTrailingZeros(q, &removed);
  *decpt = dp;
  *negative = sign;
  return true;
}

size_t kvrxWriteIntegerDigits(char* dst, uint64_t digits) {
  return static_cast<size_t>(writeDigits(dst, digits));
}

namespace {

#if defined(__SSE2__)
// The sixteen digits of high * 10^8 + low (both below 10^8), leading zeros included, as the
// characters of one register, as eightDigits makes a word of eight: the four groups of four
// digits split into pairs, the pairs into digits, lane by lane.
[[gnu::always_inline]] inline __m128i sixteenDigits(uint32_t high, uint32_t low) {
  const uint64_t fours = uint64_t{high / 10000} | uint64_t{high % 10000} << 16 |
                         uint64_t{low / 10000} << 32 | uint64_t{low % 10000} << 48;
  const __m128i groups = _mm_cvtsi64_si128(static_cast<long long>(fours));
  const __m128i hundreds = _mm_srli_epi16(_mm_mulhi_epu16(groups, _mm_set1_epi16(5243)), 3);
  const __m128i pairs = _mm_unpacklo_epi16(
      hundreds, _mm_sub_epi16(groups, _mm_mullo_epi16(hundreds, _mm_set1_epi16(100))));
  const __m128i tens = _mm_mulhi_epu16(pairs, _mm_set1_epi16(6592));
  const __m128i ones = _mm_sub_epi16(pairs, _mm_mullo_epi16(tens, _mm_set1_epi16(10)));
  return _mm_add_epi8(_mm_or_si128(tens, _mm_slli_epi16(ones, 8)), _mm_set1_epi8('0'));
}

// The trimmed fixed form of c * 10^-places, c in [1, 10^16) and places 1 to 16, from the
// sixteen digits of c in one register: which of them are zeros tells both where the integer
// digits start and where the fraction's trailing zeros begin, so the text goes out in two
// copies of sixteen. dst has room for 34 characters past the sign.
[[gnu::always_inline]] inline char* layOutSixteen(char* out, uint64_t c, int places) {
  const __m128i text =
      sixteenDigits(static_cast<uint32_t>(c / 100000000), static_cast<uint32_t>(c % 100000000));
  // A zero before the digits serves as the integer part where it has no digit (places 16).
  alignas(16) char line[48];
  _mm_store_si128(reinterpret_cast<__m128i*>(line), _mm_set1_epi8('0'));
  _mm_store_si128(reinterpret_cast<__m128i*>(line + 16), text);
  _mm_store_si128(reinterpret_cast<__m128i*>(line + 32), _mm_set1_epi8('0'));
  const uint32_t nonzero =
      ~static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(text, _mm_set1_epi8('0')))) & 0xFFFFu;
  const int point = 16 - places;  // digits of c before the point
  // c is not 0, so some digit is not; the integer part keeps one digit at least.
  const int start = std::min(__builtin_ctz(nonzero), point - 1);
  const int integerDigits = point - start;
  std::memcpy(out, line + 16 + start, 16);
  out += integerDigits;
  *out++ = '.';
  const int last = 31 - __builtin_clz(nonzero);  // the last digit that is not 0
  std::memcpy(out, line + 32 - places, 16);
  if (last < point) {
    // Nothing but zeros after the point: one stays.
    *out = '0';
    return out + 1;
  }
  return out + (last - point + 1);
}
#endif

// The last count (1 to 19) digits of v, leading zeros included, at dst, in one store of eight
// for each block of eight digits; dst has room for count + 8 characters.
[[gnu::always_inline]] inline void writeLastDigits(char* dst, uint64_t v, int count) {
  if (count <= 8) {
    storeEight(dst, eightDigits(static_cast<uint32_t>(v)) >> (8 * (8 - count)));
    return;
  }
  const uint32_t low = static_cast<uint32_t>(v % 100000000);
  v /= 100000000;
  if (count <= 16) {
#if defined(__SSE2__)
    alignas(16) char sixteen[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(sixteen),
                    sixteenDigits(static_cast<uint32_t>(v), low));
    // The last count of the sixteen, in two copies of eight that overlap where count < 16.
    std::memcpy(dst, sixteen + 16 - count, 8);
    std::memcpy(dst + count - 8, sixteen + 8, 8);
    return;
#else
    // Sixteen digits at most leave fewer than eight above the low ones.
    storeEight(dst, eightDigits(static_cast<uint32_t>(v)) >> (8 * (16 - count)));
#endif
  } else {
    storeEight(dst, eightDigits(static_cast<uint32_t>(v / 100000000 % 100000000)) >>
                        (8 * (24 - count)));
    storeEight(dst + count - 16, eightDigits(static_cast<uint32_t>(v % 100000000)));
  }
  storeEight(dst + count - 8, eightDigits(low));
}

// The trimmed fixed form of x where its spacing is at least a unit of the last place: the
// shortest digits that read back when they fit in the places, else x rounded at them (the digits
// exactWithinPlaces finds), laid out as the general path lays them out. 0 where that path keeps
// a form of its own (nothing left, more than 17 integer digits) or the exact integers do not
// reach.
[[gnu::noinline]] size_t trimmedShortestWithin(char* dst, bool sign, uint64_t m, uint32_t biased,
                                               int places) {
  Decoded d;
  d.m = m;
  d.e = static_cast<int>(biased) - 1075;
  d.asymmetric = m == (uint64_t{1} << 52) && biased > 1;
  uint64_t q = 0;
  int decpt = 0;
  if (!exactWithinPlaces(d, places, &q, &decpt) || q == 0 || decpt > 17) return 0;
#if defined(__SSE2__)
  // The digits fit in the places, so at units of the last place they make an integer, below
  // 10^16 where the places and the integer digits are sixteen at most.
  if (places <= 16 && decpt + places <= 16) {
    const uint64_t c = q * kPow10U64[places + decpt - decimalLength(q)];
    char* out = dst;
    *out = '-';
    out += sign;
    return static_cast<size_t>(layOutSixteen(out, c, places) - dst);
  }
#endif
  int removed = 0;
  q = withoutTrailingZeros(q, &removed);
  const int count = decimalLength(q);
  // The digits once, then every run in one copy of fixed size: at most 19 digits (padded to
  // 48), runs of zeros at most 18 (places) or 17 (integer digits), so the room of 64 holds the
  // end of any copy.
  char digits[48] = {};
  writeLastDigits(digits, q, count);
  char zeros[32];
  std::memset(zeros, '0', sizeof zeros);
  char* out = dst;
  *out = '-';
  out += sign;
  if (decpt <= 0) {
    *out++ = '0';
    *out++ = '.';
    const int leading = std::min(-decpt, places);
    const int take = std::min(count, places - leading);
    if (take == 0) {
      *out++ = '0';
      return static_cast<size_t>(out - dst);
    }
    std::memcpy(out, zeros, sizeof zeros);
    out += leading;
    std::memcpy(out, digits, 24);
    return static_cast<size_t>(out + take - dst);
  }
  const int whole = std::min(count, decpt);
  std::memcpy(out, digits, 24);
  out += whole;
  std::memcpy(out, zeros, sizeof zeros);
  out += decpt - whole;
  *out++ = '.';
  if (whole == count) {
    *out++ = '0';
    return static_cast<size_t>(out - dst);
  }
  std::memcpy(out, digits + whole, 24);
  return static_cast<size_t>(out + (count - whole) - dst);
}

// The trimmed fixed form of c units of the last place (c not 0, below 2^63 + 1) where it has
// more digits than one register holds, or more places; its integer part without a division:
// that of x (2^(1075 - biased) > 1 in the shift), one more where the rounding carried into it.
[[gnu::noinline]] size_t trimmedRoundedWide(char* dst, bool sign, uint64_t m, uint32_t biased,
                                            uint64_t c, int places) {
  const int shift = 1075 - static_cast<int>(biased);
  uint64_t integer = shift >= 64 ? 0 : m >> shift;
  const uint64_t unit = kPow10U64[places];
  uint64_t fraction = c - integer * unit;
  if (fraction >= unit) {
    ++integer;
    fraction -= unit;
  }
  char* out = dst;
  *out = '-';
  out += sign;
  if (integer < 10) {
    // Most reals of a drawing have one digit before the point, or none.
    *out++ = static_cast<char>('0' + integer);
  } else {
    const int count = decimalLength(integer);
    writeLastDigits(out, integer, count);
    out += count;
  }
  *out++ = '.';
  if (fraction == 0) {
    *out++ = '0';
    return static_cast<size_t>(out - dst);
  }
  int removed = 0;
  fraction = withoutTrailingZeros(fraction, &removed);
  const int count = places - removed;
  writeLastDigits(out, fraction, count);
  return static_cast<size_t>(out + count - dst);
}

}  // namespace

size_t kvrxTrimmedFixedText(char* dst, double x, int places) {
  uint64_t bits = std::bit_cast<uint64_t>(x);
  const bool sign = (bits >> 63) != 0;
  bits &= ~(uint64_t{1} << 63);
  const uint32_t biased = static_cast<uint32_t>(bits >> 52);
  if (biased == 0 || biased == 0x7FF || places < 1 || places > 18) return 0;
  const uint64_t m = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
  // x * 10^places = m * 5^places / 2^s. A unit of the last place is wider than the spacing of
  // x where 5^places < 2^s: then, as in exactWithinPlaces, the rounding at the places is the
  // answer whether the shortest digits fit or not.
  const int s = 1075 - static_cast<int>(biased) - places;
  if (s <= 0 || s >= 64) return 0;
  const uint64_t p5 = kPow5[places];
  if (p5 >= (uint64_t{1} << s)) return trimmedShortestWithin(dst, sign, m, biased, places);
  const u128 n = static_cast<u128>(m) * p5;
  const u128 scaled = n >> s;
  if (scaled >> 63) return 0;
  const uint64_t whole = static_cast<uint64_t>(scaled);
  const uint64_t rest = static_cast<uint64_t>(n) & ((uint64_t{1} << s) - 1);
  const uint64_t half = uint64_t{1} << (s - 1);
  const uint64_t c = whole + ((rest > half || (rest == half && (whole & 1))) ? 1 : 0);
  // Nothing left after the rounding keeps the general path's own form.
  if (c == 0) return 0;
#if defined(__SSE2__)
  // Most reals DXF writes have sixteen digits at most, all of them in one register.
  if (c < kPow10U64[16] && places <= 16) {
    char* out = dst;
    *out = '-';
    out += sign;
    return static_cast<size_t>(layOutSixteen(out, c, places) - dst);
  }
#endif
  return trimmedRoundedWide(dst, sign, m, biased, c, places);
}

// ---------------------------------------------------------------------------------------------
// Parsing

namespace {

// Digits that take part in the exact comparison. A halfway point between two doubles has at
// most 767 significant digits, so the digits after these only matter through whether one of
// them is nonzero; that is kept as one extra digit 1.
constexpr int64_t kMaxExactDigits = 800;
constexpr int kMaxExponent = 19999;

struct Scanned {
  uint64_t w;        // the first up to 19 significant digits
  int64_t count;     // significant digits in the text
  int64_t pointPos;  // value = 0.d1d2... * 10^(pointPos + exp10)
  int64_t exp10;
  bool truncated;  // a nonzero digit lies beyond w
};

double fromBits(uint64_t bits) { return std::bit_cast<double>(bits); }

// value = D * 10^q against the halfway point above the candidate m * 2^e2; true when the
// correctly rounded result is the candidate's upper neighbour.
template <typename Char>
bool exactRoundsUp(const Char* sig, const Char* digitsEnd, const Scanned& s, uint64_t m, int e2) {
  KvBigInt D;
  int64_t kept = 0;
  uint32_t chunk = 0, chunkScale = 1;
  const Char* p = sig;
  bool sticky = false;
  for (; p != digitsEnd; ++p) {
    uint32_t c = static_cast<uint32_t>(*p);
    if (c == '.') continue;
    uint32_t dig = c - '0';
    if (kept == kMaxExactDigits) {
      if (dig != 0) {
        sticky = true;
        break;
      }
      continue;
    }
    chunk = chunk * 10 + dig;
    chunkScale *= 10;
    ++kept;
    if (chunkScale == 1000000000u) {
      D.multiplyAdd(chunkScale, chunk);
      chunk = 0;
      chunkScale = 1;
    }
  }
  if (sticky) {
    chunk = chunk * 10 + 1;
    chunkScale *= 10;
    ++kept;
  }
  if (chunkScale != 1) D.multiplyAdd(chunkScale, chunk);
  int64_t q = s.pointPos + s.exp10 - kept;
  KvBigInt H;
  H.assign(2 * m + 1);
  if (q >= 0) {
    D.multiplyByPowerOfFive(static_cast<uint32_t>(q));
  } else {
    H.multiplyByPowerOfFive(static_cast<uint32_t>(-q));
  }
  int64_t d = q - (e2 - 1);
  if (d >= 0) {
    D.shiftLeft(static_cast<uint32_t>(d));
  } else {
    H.shiftLeft(static_cast<uint32_t>(-d));
  }
  int c = D.compare(H);
  return c > 0 || (c == 0 && (m & 1));
}

// Bits of the correctly rounded |value|, value = w * 10^q, q within the power table.
template <typename Char>
uint64_t convertScanned(const Scanned& s, int q, const Char* sig, const Char* digitsEnd) {
  const uint64_t w = s.w;
  if (!s.truncated && w <= (uint64_t{1} << 53)) {
    double v = static_cast<double>(w);
    if (q == 0) return std::bit_cast<uint64_t>(v);
    if (q > 0 && q <= 22) return std::bit_cast<uint64_t>(v * kExactPow10[q]);
    if (q < 0 && q >= -22) return std::bit_cast<uint64_t>(v / kExactPow10[-q]);
    if (q > 22 && q <= 22 + 15) {
      u128 scaled = static_cast<u128>(w) * kPow10U64[q - 22];
      if (scaled <= (u128{1} << 53)) {
        return std::bit_cast<uint64_t>(static_cast<double>(static_cast<uint64_t>(scaled)) *
                                       kExactPow10[22]);
      }
    }
  }
  const Pow10Entry& t = pow10Entry(q);
  int lz = std::countl_zero(w);
  uint64_t wn = w << lz;
  u128 a = static_cast<u128>(wn) * t.lo;
  u128 b = static_cast<u128>(wn) * t.hi;
  uint64_t p0 = static_cast<uint64_t>(a);
  u128 mid = (a >> 64) + static_cast<uint64_t>(b);
  u128 P =
      (static_cast<u128>(static_cast<uint64_t>(b >> 64) + static_cast<uint64_t>(mid >> 64)) << 64) |
      static_cast<uint64_t>(mid);
  int bexp = t.exp2 - lz + 64;  // value ~ P * 2^bexp
  if (!(P >> 127)) {
    P = (P << 1) | (p0 >> 63);
    p0 <<= 1;
    --bexp;
  }
  const bool exact = !s.truncated && p0 == 0 && q >= 0 && q <= kPow10ExactMax;
  // P <= truth < P + slack, in units of P.
  const u128 slack = 8 + (s.truncated ? (u128{1} << 69) : 0);
  int E = bexp + 127;
  if (E > 1023) return 0x7FF0000000000000ull;
  int sh = E >= -1022 ? 75 : -1074 - bexp;
  uint64_t m;
  int e2 = E >= -1022 ? E - 52 : -1074;
  bool up;
  if (sh > 129) return 0;
  if (sh == 129) {
    m = 0;
    if (~P >= slack) return 0;
    up = exactRoundsUp(sig, digitsEnd, s, m, e2);
  } else {
    m = sh == 128 ? 0 : static_cast<uint64_t>(P >> sh);
    u128 low = sh == 128 ? P : P & ((u128{1} << sh) - 1);
    u128 half = u128{1} << (sh - 1);
    if (low > half) {
      up = true;
    } else if (exact) {
      up = low == half && (m & 1);
    } else if (low + slack < half) {
      up = false;
    } else {
      up = exactRoundsUp(sig, digitsEnd, s, m, e2);
    }
  }
  if (up) ++m;
  if (e2 == -1074 && m < (uint64_t{1} << 52)) return m;
  // Normal, or a subnormal that rounded up to the smallest normal: the carry moves into the
  // exponent field by itself.
  uint64_t bits;
  if (e2 == -1074) {
    bits = m;
  } else {
    bits = (static_cast<uint64_t>(e2 + 1075) << 52) + (m - (uint64_t{1} << 52));
  }
  if (bits >= 0x7FF0000000000000ull) return 0x7FF0000000000000ull;
  return bits;
}

inline bool isSpace(uint32_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Eight ASCII digits at once; the first character is the most significant digit.
inline bool isEightDigits(uint64_t v) {
  return ((v & 0xF0F0F0F0F0F0F0F0ull) == 0x3030303030303030ull) &&
         (((v + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull) == 0x3030303030303030ull);
}

inline uint32_t parseEightDigits(uint64_t v) {
  v -= 0x3030303030303030ull;
  v = v * 10 + (v >> 8);  // even bytes now hold two-digit values
  v = ((v & 0x000000FF000000FFull) * (100 + (1000000ull << 32)) +
       ((v >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32))) >>
      32;
  return static_cast<uint32_t>(v);
}

// The number of digits at the start of the word's bytes (byte 0 first), 8 when all are. Adding
// 6 carries out of a byte only where it is 0xFA or above, which is no digit, so the bytes up to
// the first that is none are judged right.
inline int leadingDigitCount(uint64_t v) {
  constexpr uint64_t kHighNibbles = 0xF0F0F0F0F0F0F0F0ull;
  constexpr uint64_t kThrees = 0x3030303030303030ull;
  const uint64_t other =
      ((v & kHighNibbles) ^ kThrees) | (((v + 0x0606060606060606ull) & kHighNibbles) ^ kThrees);
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  const uint64_t marks = (other | ((other & kLow7) + kLow7)) & ~kLow7;
  return marks == 0 ? 8 : std::countr_zero(marks) >> 3;
}

// Takes runs of eight digits while they fit in the 19 kept in w, then, with shortRun, the shorter
// run that ends the digits in one more word; only where the bytes read lie between first and
// last, so it never reads past the text. Most reals of a drawing end their text with several
// digits of a fraction: the last word is then the text's last eight bytes, moved down to begin
// at p. The few digits before a point go faster one by one.
template <typename Char, bool kBounded>
inline void scanEightDigitRuns(const Char* first, const Char*& p, const Char* last, uint64_t& w,
                               int64_t& count, bool shortRun) {
  if constexpr (sizeof(Char) == 1 && kBounded &&
                std::endian::native == std::endian::little) {
    while (count + 8 <= 19 && last - p >= 8) {
      uint64_t v;
      std::memcpy(&v, p, 8);
      if (!isEightDigits(v)) break;
      w = w * 100000000 + parseEightDigits(v);
      count += 8;
      p += 8;
    }
    if (!shortRun) return;
    const ptrdiff_t left = last - p;
    uint64_t v;
    if (left >= 8) {
      std::memcpy(&v, p, 8);
    } else if (left > 0 && last - first >= 8) {
      std::memcpy(&v, last - 8, 8);
      v >>= 8 * (8 - left);
    } else {
      return;
    }
    const int k = leadingDigitCount(v);
    if (k == 0 || k == 8 || count + k > 19) return;
    // The k digits last in a word of eight, '0' before them.
    v = (v << (8 * (8 - k))) | (0x3030303030303030ull >> (8 * k));
    w = w * kPow10U64[k] + parseEightDigits(v);
    count += k;
    p += k;
  } else {
    (void)first;
    (void)p;
    (void)last;
    (void)w;
    (void)count;
    (void)shortRun;
  }
}
inline bool isDigit(uint32_t c) { return c - '0' < 10; }

#if defined(__SSE2__)
// Byte i is 0xFF where i >= 16 - r: the last r bytes of sixteen.
struct LastBytesMasks {
  alignas(16) uint8_t mask[17][16];
};
constexpr LastBytesMasks makeLastBytesMasks() {
  LastBytesMasks t{};
  for (int r = 0; r <= 16; ++r)
    for (int i = 16 - r; i < 16; ++i)
      t.mask[r][i] = 0xFF;
  return t;
}
constexpr LastBytesMasks kLastBytesMasks = makeLastBytesMasks();

// The value of the r digits (1 to 16) that end at last, sixteen bytes at last - 16 being part of
// the text; false when one of the r is no digit. The bytes before them count as zeros. Most reals
// of a drawing end in sixteen or fifteen digits, which one register takes whole: pairs, then
// groups of four, then of eight are made by multiplying each higher group and adding the lower.
inline bool lastDigitsValue(const char* last, ptrdiff_t r, uint64_t& value) {
  const __m128i zeros = _mm_set1_epi8('0');
  const __m128i keep = _mm_load_si128(reinterpret_cast<const __m128i*>(kLastBytesMasks.mask[r]));
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(last - 16));
  const __m128i digits =
      _mm_sub_epi8(_mm_or_si128(_mm_and_si128(keep, bytes), _mm_andnot_si128(keep, zeros)), zeros);
  // A digit is 0 to 9 after the subtraction, every other byte above 9 taken unsigned.
  const __m128i above = _mm_subs_epu8(digits, _mm_set1_epi8(9));
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(above, _mm_setzero_si128())) != 0xFFFF) return false;
  const __m128i high8 = _mm_unpacklo_epi8(digits, _mm_setzero_si128());
  const __m128i low8 = _mm_unpackhi_epi8(digits, _mm_setzero_si128());
  const __m128i tens = _mm_setr_epi16(10, 1, 10, 1, 10, 1, 10, 1);
  const __m128i pairs = _mm_packs_epi32(_mm_madd_epi16(high8, tens), _mm_madd_epi16(low8, tens));
  const __m128i fours = _mm_madd_epi16(pairs, _mm_setr_epi16(100, 1, 100, 1, 100, 1, 100, 1));
  // Below 10^4, the groups of four fit the signed halves the next product takes.
  const __m128i eights = _mm_madd_epi16(_mm_packs_epi32(fours, fours),
                                        _mm_setr_epi16(10000, 1, 10000, 1, 10000, 1, 10000, 1));
  const auto high = static_cast<uint32_t>(_mm_cvtsi128_si32(eights));
  const auto low = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(eights, 4)));
  value = uint64_t{high} * 100000000 + low;
  return true;
}
#endif

// The shape of nearly every real a DXF file holds, "[-]digits.digits" filling the range, with
// at most 19 digits in all and a whole part of one to seven digits that is "0" or starts with
// another digit: scanned into what the general scan below makes of it (s, the first
// significant digit, the sign) without its test per character. False for any other text, which
// the general scan then reads. Little-endian only, as the eight-digit words are.
bool scanPlainFixed(const char* text, const char* last, Scanned& s, const char*& sig,
                    bool& negative) {
  const char* p = text;
  negative = p != last && *p == '-';
  if (negative) ++p;
  const char* const whole = p;
  const char* const wholeLimit = whole + std::min<ptrdiff_t>(last - whole, 8);
  uint64_t w = 0;
  while (p != wholeLimit && isDigit(static_cast<unsigned char>(*p))) {
    w = w * 10 + static_cast<uint64_t>(*p - '0');
    ++p;
  }
  const ptrdiff_t k = p - whole;
  if (k == 0 || k == 8 || p == last || *p != '.') return false;
  if (k > 1 && whole[0] == '0') return false;
  const char* const fraction = ++p;
  const ptrdiff_t r = last - fraction;
  if (r <= 0 || k + r > 19) return false;
#if defined(__SSE2__)
  if (r <= 16 && last - text >= 16) {
    uint64_t digits = 0;
    if (!lastDigitsValue(last, r, digits)) return false;
    w = w * kPow10U64[r] + digits;
  } else
#endif
  {
    ptrdiff_t left = r;
    for (; left >= 8; left -= 8, p += 8) {
      uint64_t v;
      std::memcpy(&v, p, 8);
      if (!isEightDigits(v)) return false;
      w = w * 100000000 + parseEightDigits(v);
    }
    if (left > 0) {
      if (last - text >= 8) {
        // The text's last eight bytes, the ones before the remaining digits turned into zeros.
        uint64_t v;
        std::memcpy(&v, last - 8, 8);
        const uint64_t kept = ~uint64_t{0} << (8 * (8 - left));
        v = (v & kept) | (0x3030303030303030ull & ~kept);
        if (!isEightDigits(v)) return false;
        w = w * kPow10U64[left] + parseEightDigits(v);
      } else {
        for (; p != last; ++p) {
          if (!isDigit(static_cast<unsigned char>(*p))) return false;
          w = w * 10 + static_cast<uint64_t>(*p - '0');
        }
      }
    }
  }
  s.w = w;
  s.exp10 = 0;
  s.truncated = false;
  if (whole[0] == '0') {
    // "0." then the fraction, whose leading zeros are no significant digits.
    ptrdiff_t zeros = 0;
    while (zeros < r && fraction[zeros] == '0')
      ++zeros;
    s.count = r - zeros;
    s.pointPos = -zeros;
    sig = fraction + zeros;
  } else {
    s.count = k + r;
    s.pointPos = k;
    sig = whole;
  }
  return true;
}

template <typename Char, bool kBounded>
double parseDecimal(const Char* text, const Char* last, const Char** endOut) {
  if constexpr (sizeof(Char) == 1 && kBounded && std::endian::native == std::endian::little) {
    Scanned s{};
    const char* sig = nullptr;
    bool negative = false;
    if (scanPlainFixed(text, last, s, sig, negative)) {
      if (endOut) *endOut = last;
      const uint64_t sign = negative ? uint64_t{1} << 63 : 0;
      if (s.count == 0) return fromBits(sign);
      // q is below 0 (there is a fraction); where the digits and the power of ten are both
      // exact doubles the quotient is the correctly rounded value, as convertScanned takes it.
      const int q = static_cast<int>(s.pointPos - s.count);
      if (s.w <= (uint64_t{1} << 53) && q >= -22)
        return fromBits(sign | std::bit_cast<uint64_t>(static_cast<double>(s.w) / kExactPow10[-q]));
      return fromBits(sign | convertScanned(s, q, sig, last));
    }
  }
  auto at = [last](const Char* p) -> uint32_t {
    if constexpr (kBounded) {
      if (p == last) return 0;
    } else {
      (void)last;
    }
    if constexpr (sizeof(Char) == 1) {
      return static_cast<unsigned char>(*p);
    } else {
      return static_cast<uint32_t>(*p);
    }
  };
  const Char* p = text;
  while (isSpace(at(p)))
    ++p;
  bool neg = false;
  if (at(p) == '-') {
    neg = true;
    ++p;
  } else if (at(p) == '+') {
    ++p;
  }
  bool sawDigit = false;
  while (at(p) == '0') {
    ++p;
    sawDigit = true;
  }
  Scanned s{};
  const Char* sig = p;
  uint32_t c;
  // Takes a run of digits into the first 19 significant ones, remembering any nonzero beyond.
  auto scanDigits = [&](bool fraction) {
    scanEightDigitRuns<Char, kBounded>(text, p, last, s.w, s.count, fraction);
    while (isDigit(c = at(p))) {
      if (s.count < 19) {
        s.w = s.w * 10 + (c - '0');
      } else if (c != '0') {
        s.truncated = true;
      }
      ++s.count;
      ++p;
    }
  };
  scanDigits(false);
  s.pointPos = s.count;
  if (s.count > 0) sawDigit = true;
  if (at(p) == '.') {
    ++p;
    if (s.count == 0) {
      while (at(p) == '0') {
        ++p;
        --s.pointPos;
        sawDigit = true;
      }
      sig = p;
    }
    const int64_t before = s.count;
    scanDigits(true);
    if (s.count != before) sawDigit = true;
  }
  if (!sawDigit) {
    if (endOut) *endOut = text;
    return 0.0;
  }
  const Char* digitsEnd = p;
  uint32_t e = at(p);
  if (e == 'e' || e == 'E') {
    const Char* q = p + 1;
    bool eneg = false;
    if (at(q) == '-') {
      eneg = true;
      ++q;
    } else if (at(q) == '+') {
      ++q;
    }
    if (isDigit(at(q))) {
      int value = 0;
      while (isDigit(c = at(q))) {
        value = std::min(value * 10 + static_cast<int>(c - '0'), kMaxExponent);
        ++q;
      }
      s.exp10 = eneg ? -value : value;
      p = q;
    }
  }
  if (endOut) *endOut = p;
  const uint64_t sign = neg ? uint64_t{1} << 63 : 0;
  if (s.count == 0) return fromBits(sign);
  // value lies in [10^(mag - 1), 10^mag).
  int64_t mag = s.pointPos + s.exp10;
  if (mag > 310) return fromBits(sign | 0x7FF0000000000000ull);
  if (mag < -325) return fromBits(sign);
  int q = static_cast<int>(mag - std::min<int64_t>(s.count, 19));
  return fromBits(sign | convertScanned(s, q, sig, digitsEnd));
}

}  // namespace

double kvrxStrToDouble(const char* text, const char** end) {
  return parseDecimal<char, false>(text, nullptr, end);
}

double kvrxStrToDouble(const char* first, const char* last, const char** end) {
  return parseDecimal<char, true>(first, last, end);
}

double kvrxWcsToDouble(const KvChar* text, const KvChar** end) {
  return parseDecimal<KvChar, false>(text, nullptr, end);
}

double kvrxWcsToDouble(const KvChar* first, const KvChar* last, const KvChar** end) {
  return parseDecimal<KvChar, true>(first, last, end);
}

double kvrxStringToDouble(const KvString& text) {
  const KvChar* s = text.wideText();
  return kvrxWcsToDouble(s, s + text.charCount(), nullptr);
}

double kvrxAnsiStringToDouble(const KvAnsiString& text) {
  const char* s = text.c_str();
  return kvrxStrToDouble(s, s + text.length(), nullptr);
}
