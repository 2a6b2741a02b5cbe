#include "KvFormatDouble.h"

#include "KvString.h"

#include <algorithm>
#include <cstdint>

#include "KvDoubleConversion.h"

namespace {

// Collects the text into a bounded buffer while counting the length of the whole text, so
// that no precision, however large, writes past the caller's room.
template <typename Char>
class Sink {
 public:
  Sink(Char* buffer, size_t bufferSize)
      : buffer_(buffer), room_(bufferSize ? bufferSize - 1 : 0), hasRoom_(bufferSize != 0) {}

  void put(char c) {
    if (length_ < room_) buffer_[length_] = static_cast<Char>(c);
    ++length_;
  }
  void put(const char* s, size_t n) {
    size_t fit = length_ < room_ ? std::min(n, room_ - length_) : 0;
    for (size_t i = 0; i < fit; ++i)
      buffer_[length_ + i] = static_cast<Char>(s[i]);
    length_ += n;
  }
  void zeros(int64_t n) {
    if (n <= 0) return;
    size_t count = static_cast<size_t>(n);
    size_t fit = length_ < room_ ? std::min(count, room_ - length_) : 0;
    for (size_t i = 0; i < fit; ++i)
      buffer_[length_ + i] = static_cast<Char>('0');
    length_ += count;
  }
  void exponent(char letter, int e) {
    char text[5] = {letter, e < 0 ? '-' : '+', 0, 0, 0};
    unsigned a = static_cast<unsigned>(e < 0 ? -e : e);
    text[2] = static_cast<char>('0' + a / 100 % 10);
    text[3] = static_cast<char>('0' + a / 10 % 10);
    text[4] = static_cast<char>('0' + a % 10);
    put(text, 5);
  }
  size_t finish() {
    if (hasRoom_) buffer_[std::min(length_, room_)] = static_cast<Char>(0);
    return length_;
  }

 private:
  Char* buffer_;
  size_t room_;
  bool hasRoom_;
  size_t length_ = 0;
};

// Digit requests past these change nothing (see kvrxDoubleToDigits) and keep int arithmetic
// on the precision from overflowing.
int digitRequest(int64_t n, int64_t limit) { return static_cast<int>(std::min(n, limit)); }

template <typename Char>
size_t formatDouble(Char* buffer, size_t bufferSize, double x, char conversion, int precision,
                    int option) {
  Sink<Char> out(buffer, bufferSize);
  const int64_t P = std::max(precision, 0);
  KvDigitBuffer digits;
  int decpt = 0;
  bool neg = false;
  const char* end = nullptr;

  if (conversion == 'f') {
    const char* D = kvrxDoubleToDigits(digits, x, 5, digitRequest(P, 1100), &decpt, &neg, &end);
    const int64_t n = end - D;
    if (neg) out.put('-');
    if (decpt == 9999) {
      out.put(D, static_cast<size_t>(n));
    } else if (decpt <= 0) {
      out.put('0');
      if (P > 0) {
        out.put('.');
        int64_t z = std::min<int64_t>(-decpt, P);
        out.zeros(z);
        int64_t take = std::min(n, P - z);
        out.put(D, static_cast<size_t>(take));
        out.zeros(P - z - take);
      }
    } else {
      int64_t whole = std::min<int64_t>(n, decpt);
      out.put(D, static_cast<size_t>(whole));
      out.zeros(decpt - whole);
      if (P > 0) {
        out.put('.');
        out.put(D + whole, static_cast<size_t>(n - whole));
        out.zeros(P - (n - whole));
      }
    }
    return out.finish();
  }

  if (conversion == 'e' || conversion == 'E') {
    const char* D = kvrxDoubleToDigits(digits, x, 2, digitRequest(P + 1, 800), &decpt, &neg, &end);
    const int64_t n = end - D;
    if (neg) out.put('-');
    if (decpt == 9999) {
      out.put(D, static_cast<size_t>(n));
      return out.finish();
    }
    out.put(D[0]);
    if (P > 0) {
      out.put('.');
      out.put(D + 1, static_cast<size_t>(n - 1));
      out.zeros(P - (n - 1));
    }
    out.exponent(conversion, decpt - 1);
    return out.finish();
  }

  // General form, also for letters the callers never pass.
  const int64_t G = P == 0 ? 1 : P;
  const char letter = conversion == 'G' ? 'E' : 'e';
  const char* D = kvrxDoubleToDigits(digits, x, 2, digitRequest(G, 800), &decpt, &neg, &end);
  int64_t n = end - D;
  if (decpt == 9999) {
    out.put(D, static_cast<size_t>(n));
    return out.finish();
  }
  // The digits carry no trailing zeros except the single one of a zero.
  if (option != 1 && n == 1 && D[0] == '0') n = 0;
  if (neg) out.put('-');
  if (decpt < -3 || decpt > G) {
    out.put(D[0]);
    if (n > 1) {
      out.put('.');
      out.put(D + 1, static_cast<size_t>(n - 1));
      if (option == 1) out.zeros(G - 1 - (n - 1));
    } else if (option == 1) {
      out.put('.');
      out.zeros(G - 1);
    } else if (option == 2) {
      out.put(".0", 2);
    }
    out.exponent(letter, decpt - 1);
  } else if (decpt <= 0) {
    out.put("0.", 2);
    out.zeros(-decpt);
    out.put(D, static_cast<size_t>(n));
    if (option == 1) out.zeros(G - n);
  } else {
    int64_t whole = std::min<int64_t>(n, decpt);
    out.put(D, static_cast<size_t>(whole));
    out.zeros(decpt - whole);
    if (n > decpt) {
      out.put('.');
      out.put(D + decpt, static_cast<size_t>(n - decpt));
    } else if (option == 1) {
      out.put('.');
      out.zeros(G - decpt);
    } else if (option == 2) {
      out.put(".0", 2);
    }
  }
  return out.finish();
}

}  // namespace

size_t kvrxFormatDoubleNarrow(char* buffer, size_t bufferSize, double x, char conversion,
                              int precision, int option) {
  return formatDouble(buffer, bufferSize, x, conversion, precision, option);
}

size_t kvrxFormatDoubleWide(KvChar* buffer, size_t bufferSize, double x, char conversion,
                            int precision, int option) {
  return formatDouble(buffer, bufferSize, x, conversion, precision, option);
}

KvString& kvrxFormatDouble(KvString& out, double x, char conversion, int precision, int option) {
  KvChar buffer[kvrxFormatDoubleBufferSize];
  const size_t n = kvrxFormatDoubleWide(buffer, sizeof buffer / sizeof buffer[0], x, conversion,
                                        precision, option);
  if (n < kvrxFormatDoubleBufferSize) {
    out = KvString(buffer, int32_t(n));
    return out;
  }
  // Large fixed-form values need more than the usual buffer.
  KvString text;
  KvChar* w = text.writableBufferOfLength(int32_t(n));
  kvrxFormatDoubleWide(w, n + 1, x, conversion, precision, option);
  out = text;
  return out;
}
