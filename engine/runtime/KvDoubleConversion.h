#ifndef KV_DOUBLE_CONVERSION_H
#define KV_DOUBLE_CONVERSION_H

// Correctly rounded conversion between IEEE doubles and decimal text, in both directions:
// round to nearest, exact ties to even, independent of the C locale. Every real the engine
// writes as text takes its digits from kvrxDoubleToDigits, and every real it reads goes through
// kvrxStrToDouble or kvrxWcsToDouble. All functions are reentrant and take no lock.

#include <cstddef>
#include <cstdint>

#include "KvRuntimeTypes.h"

// Unsigned magnitude in 32-bit words, least significant word first. The first kInlineWords
// words live inside the object, so the exact path of a conversion normally never touches the
// heap; a larger value moves to a block of the runtime heap, released with the object.
class KvBigInt {
 public:
  static constexpr uint32_t kInlineWords = 80;

  KvBigInt() noexcept : words_(inlineWords_) {}
  explicit KvBigInt(uint32_t value) noexcept : length_(value ? 1 : 0), words_(inlineWords_) {
    inlineWords_[0] = value;
  }
  // From constant words, count at most kInlineWords; usable in constant initialisation.
  constexpr KvBigInt(const uint32_t* words, uint32_t count) noexcept
      : length_(count), words_(inlineWords_) {
    for (uint32_t i = 0; i < count; ++i)
      inlineWords_[i] = words[i];
  }
  constexpr ~KvBigInt() {
    if (words_ != inlineWords_) release();
  }
  KvBigInt(const KvBigInt&) = delete;
  KvBigInt& operator=(const KvBigInt&) = delete;

  uint32_t length() const { return length_; }
  uint32_t capacity() const { return capacity_; }
  bool isOnHeap() const { return words_ != inlineWords_; }
  uint32_t word(uint32_t i) const { return words_[i]; }
  bool isZero() const { return length_ == 0; }

  // Makes room for n words. Past the capacity it grows to max(n, capacity + 80) words.
  // Raises std::bad_alloc (message "bad allocation") when the heap is exhausted.
  void reserve(uint32_t n);
  // Frees a heap block and returns to the inline words; the value becomes 0.
  void release() noexcept;

  void assign(uint64_t value);
  void assign(const KvBigInt& other);
  void swap(KvBigInt& other);

  void multiplyAdd(uint32_t factor, uint32_t addend);
  void multiply(const KvBigInt& factor);
  // Multiplies by 5^k for any k >= 0, through the power-of-five table.
  void multiplyByPowerOfFive(uint32_t k);
  void shiftLeft(uint32_t bits);
  // this -= other; requires this >= other.
  void subtract(const KvBigInt& other);
  // Sign of this - other.
  int compare(const KvBigInt& other) const;

 private:
  friend struct KvBigIntOps;

  uint32_t length_ = 0;
  uint32_t capacity_ = kInlineWords;
  uint32_t inlineWords_[kInlineWords] = {};
  uint32_t* words_;
};

// 5^4, 5^8, ..., 5^1024, each the square of the one before; constant-initialised, so it is
// ready before any dynamic initialisation runs. Entry i multiplies by 5^(4 * 2^i).
inline constexpr int kvrxPowersOfFiveCount = 9;
extern const KvBigInt kvrxPowersOfFive[kvrxPowersOfFiveCount];

// Runtime start-up check of the power-of-five table; raises when its first entry is not 625.
void kvrxCheckPowersOfFive();

// The digit generator's output: the digit text, zero-terminated, inline when it fits and
// otherwise in a heap block that the buffer frees when it is destroyed or reused.
class KvDigitBuffer {
 public:
  static constexpr size_t kInlineChars = 80;

  KvDigitBuffer() noexcept = default;
  ~KvDigitBuffer();
  KvDigitBuffer(const KvDigitBuffer&) = delete;
  KvDigitBuffer& operator=(const KvDigitBuffer&) = delete;

  const char* digits() const { return heap_ ? heap_ : inline_; }
  size_t length() const { return length_; }

 private:
  friend struct KvDigitWriter;

  char inline_[kInlineChars] = {};
  char* heap_ = nullptr;
  size_t length_ = 0;
};

// Digits of x and the position of the decimal point: |x| = 0.d1d2... * 10^decpt. The digits
// carry no trailing zeros; they are "0" with decpt 1 for a zero, "Infinity" or "NaN" with decpt
// 9999 for the special values. negative receives the sign bit (also of zeros and NaNs).
//
// mode 0 (and 1): the shortest digits that read back as x, the nearest such on a choice.
// mode 2: ndigits significant digits (at least 1), correctly rounded.
// mode 3: correctly rounded at ndigits places after the point; a value that rounds to nothing
//   gives no digits and decpt = -ndigits.
// mode 4 and 5: as 2 and 3, but the shortest digits that read back as x when they fit.
// mode 6 to 9: as 2 to 5, always on the exact path. Any other mode counts as 0.
// Returns the digits; *end (when end is not null) receives the terminating zero.
const char* kvrxDoubleToDigits(KvDigitBuffer& buffer, double x, int mode, int ndigits, int* decpt,
                               bool* negative, const char** end);

// Mode 5 of kvrxDoubleToDigits without the digit text, where its exact path serves (places up
// to 27 and |x| * 10^places below 2^63; most reals a drawing file holds): *digits the same
// digits as an integer with no trailing zeros (0 when nothing is left), *decpt and *negative as
// there. False where that path does not serve; nothing is set then, and kvrxDoubleToDigits
// answers. For writers that lay the digits out themselves.
bool kvrxDigitsWithinPlaces(double x, int places, uint64_t* digits, int* decpt, bool* negative);

// Writes the decimal digits of digits (not 0, no trailing zeros) to dst, which must have room
// for kvrxIntegerDigitsRoom characters; returns how many are digits. No terminating zero.
inline constexpr size_t kvrxIntegerDigitsRoom = 24;
size_t kvrxWriteIntegerDigits(char* dst, uint64_t digits);

// The fixed form of x at places after the point, 1 to 18 (kvrxFormatDoubleNarrow's 'f'), with
// the fraction's trailing zeros taken off down to one ("12.5", "-0.25", "3.0"), written to dst,
// which must have room for kvrxTrimmedFixedRoom characters; no terminating zero. It serves where
// exact integers of 128 bits settle the digits: x normal, below 2^63 units of the last place, not
// an integer number of them nor spaced closer than 2^-64 of one, and neither rounded to nothing
// nor of more than 17 integer digits.
// That is most reals a drawing file holds at the places DXF writes. Returns the count of
// characters, 0 where it does not serve (nothing meaningful is written then): the caller takes
// the general path.
inline constexpr size_t kvrxTrimmedFixedRoom = 64;
size_t kvrxTrimmedFixedText(char* dst, double x, int places);

// Parses a decimal number: optional white space (tab, LF, VT, FF, CR, space), optional sign,
// digits with an optional "." (whatever the locale), an optional exponent "e"/"E" with optional
// sign and digits (magnitude clamped to 19999). No "inf", "nan" or hexadecimal forms. Overflow
// gives an infinity, underflow a zero, both of the parsed sign. Text that is no number gives 0
// with *end at the start. *end (when end is not null) receives the first character not used.
//
// The zero-terminated forms stop at the terminating zero; the ranged forms never read at or
// past last.
double kvrxStrToDouble(const char* text, const char** end);
double kvrxStrToDouble(const char* first, const char* last, const char** end);
double kvrxWcsToDouble(const KvChar* text, const KvChar** end);
double kvrxWcsToDouble(const KvChar* first, const KvChar* last, const KvChar** end);

class KvString;
class KvAnsiString;
// The number at the start of a string's text; what follows it is ignored.
double kvrxStringToDouble(const KvString& text);
double kvrxAnsiStringToDouble(const KvAnsiString& text);

#endif  // KV_DOUBLE_CONVERSION_H
