#include "KvFormat.h"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

#include "KvArray.h"
#include "KvTextConversion.h"

namespace {

// Where formatted units go: at most capacity - 1 of them are stored, all of them are counted.
template <class C>
struct Sink {
  C* out;
  size_t capacity;
  size_t count = 0;

  void put(C c) {
    if (count + 1 < capacity) out[count] = c;
    ++count;
  }
  void repeat(C c, size_t n) {
    for (size_t i = 0; i < n; ++i)
      put(c);
  }
  template <class S>
  void write(const S* s, size_t n) {
    for (size_t i = 0; i < n; ++i)
      put(C(static_cast<std::make_unsigned_t<S>>(s[i])));
  }
  size_t finish() {
    if (capacity) out[count < capacity ? count : capacity - 1] = 0;
    return count;
  }
};

enum class Size { Default, Short, Long, LongLong, SizeT };

struct Spec {
  bool left = false, plus = false, space = false, alt = false, zero = false;
  int width = 0;
  int precision = -1;
  Size size = Size::Default;
  bool narrowMark = false;  // 'h'
  bool wideMark = false;    // 'l'
  char conv = 0;
};

// Reads one conversion specification after '%'; returns the position after it.
template <class C>
const C* parseSpec(const C* f, Spec& s, va_list& args, bool consumeStars) {
  for (;; ++f) {
    if (*f == '-')
      s.left = true;
    else if (*f == '+')
      s.plus = true;
    else if (*f == ' ')
      s.space = true;
    else if (*f == '#')
      s.alt = true;
    else if (*f == '0')
      s.zero = true;
    else
      break;
  }
  if (*f == '*') {
    ++f;
    if (consumeStars) {
      s.width = va_arg(args, int);
      if (s.width < 0) {
        s.left = true;
        s.width = s.width == INT32_MIN ? 0 : -s.width;
      }
    }
  } else {
    for (; *f >= '0' && *f <= '9'; ++f)
      s.width = s.width < 100000000 ? s.width * 10 + (*f - '0') : s.width;
  }
  if (*f == '.') {
    ++f;
    s.precision = 0;
    if (*f == '*') {
      ++f;
      if (consumeStars) {
        s.precision = va_arg(args, int);
        if (s.precision < 0) s.precision = -1;
      }
    } else {
      for (; *f >= '0' && *f <= '9'; ++f)
        s.precision = s.precision < 100000000 ? s.precision * 10 + (*f - '0') : s.precision;
    }
  }
  for (;;) {
    if (f[0] == 'I' && f[1] == '6' && f[2] == '4') {
      s.size = Size::LongLong;
      f += 3;
    } else if (f[0] == 'l' && f[1] == 'l') {
      s.size = Size::LongLong;
      f += 2;
    } else if (*f == 'l') {
      s.size = Size::Long;
      s.wideMark = true;
      ++f;
    } else if (*f == 'h') {
      s.size = Size::Short;
      s.narrowMark = true;
      ++f;
    } else if (*f == 'z' || *f == 'I') {
      s.size = Size::SizeT;
      ++f;
    } else if (*f == 'F' || *f == 'L' || *f == 'N') {
      ++f;
    } else {
      break;
    }
  }
  s.conv = *f ? char(*f) : 0;
  return *f ? f + 1 : f;
}

long long signedArg(const Spec& s, va_list& args) {
  switch (s.size) {
    case Size::LongLong:
      return va_arg(args, long long);
    case Size::Long:
      return va_arg(args, long);
    case Size::SizeT:
      return va_arg(args, ptrdiff_t);
    case Size::Short:
      return short(va_arg(args, int));
    default:
      return va_arg(args, int);
  }
}

unsigned long long unsignedArg(const Spec& s, va_list& args) {
  switch (s.size) {
    case Size::LongLong:
      return va_arg(args, unsigned long long);
    case Size::Long:
      return va_arg(args, unsigned long);
    case Size::SizeT:
      return va_arg(args, size_t);
    case Size::Short:
      return static_cast<unsigned short>(va_arg(args, unsigned));
    default:
      return va_arg(args, unsigned);
  }
}

// Pads and writes a body that is already formatted (sign and prefix separate, for zero padding).
template <class C, class B>
void emitPadded(Sink<C>& out, const Spec& s, const char* prefix, const B* body, size_t bodyLen,
                size_t zeros, bool zeroPadAllowed) {
  const size_t prefixLen = std::strlen(prefix);
  size_t total = prefixLen + zeros + bodyLen;
  size_t pad = size_t(s.width) > total ? size_t(s.width) - total : 0;
  if (s.zero && !s.left && zeroPadAllowed) {
    zeros += pad;
    pad = 0;
  }
  if (!s.left) out.repeat(C(' '), pad);
  out.write(prefix, prefixLen);
  out.repeat(C('0'), zeros);
  out.write(body, bodyLen);
  if (s.left) out.repeat(C(' '), pad);
}

template <class C>
void formatInteger(Sink<C>& out, const Spec& s, va_list& args) {
  char digits[72];
  char prefix[4] = {0};
  unsigned long long v;
  bool negative = false;
  unsigned base = 10;
  bool upper = false;
  switch (s.conv) {
    case 'd':
    case 'i': {
      const long long x = signedArg(s, args);
      negative = x < 0;
      v = negative ? 0ull - static_cast<unsigned long long>(x) : static_cast<unsigned long long>(x);
      break;
    }
    case 'p':
      v = reinterpret_cast<uintptr_t>(va_arg(args, void*));
      base = 16;
      upper = true;
      break;
    default:
      v = unsignedArg(s, args);
      base = s.conv == 'o' ? 8 : s.conv == 'u' ? 10 : 16;
      upper = s.conv == 'X';
      break;
  }
  auto r = std::to_chars(digits, digits + sizeof digits, v, int(base));
  size_t n = size_t(r.ptr - digits);
  if (upper)
    for (size_t i = 0; i < n; ++i)
      digits[i] = char(std::toupper(static_cast<unsigned char>(digits[i])));
  size_t zeros = 0;
  int precision = s.precision;
  if (s.conv == 'p') precision = int(sizeof(void*) * 2);
  if (precision == 0 && v == 0) n = 0;  // "%.0d" of 0 prints no digits
  if (precision > 0 && size_t(precision) > n) zeros = size_t(precision) - n;
  if (negative)
    prefix[0] = '-';
  else if ((s.conv == 'd' || s.conv == 'i') && s.plus)
    prefix[0] = '+';
  else if ((s.conv == 'd' || s.conv == 'i') && s.space)
    prefix[0] = ' ';
  else if (s.alt && v != 0 && (s.conv == 'x' || s.conv == 'X')) {
    prefix[0] = '0';
    prefix[1] = s.conv;
  } else if (s.alt && s.conv == 'o' && zeros == 0 && (n == 0 || digits[0] != '0')) {
    prefix[0] = '0';
  }
  emitPadded(out, s, prefix, digits, n, zeros, s.precision < 0);
}

template <class C>
void formatDouble(Sink<C>& out, const Spec& s, double x) {
  const int precision = s.precision < 0 ? 6 : s.precision;
  const char lower = char(s.conv | 0x20);
  std::string text;
  const bool finite = x - x == 0;
  if (s.alt && lower == 'g' && finite) {
    // The alternate general form keeps trailing zeros: choose the form as %g does from the
    // exponent of the rounded value, then write it without removing any digit.
    const int p = precision == 0 ? 1 : precision;
    text.resize(size_t(p) + 400);
    auto r = std::to_chars(text.data(), text.data() + text.size(), x, std::chars_format::scientific,
                           p - 1);
    const int exponent = std::atoi(std::strchr(text.data(), 'e') + 1);
    if (exponent >= -4 && exponent < p)
      r = std::to_chars(text.data(), text.data() + text.size(), x, std::chars_format::fixed,
                        p - 1 - exponent);
    text.resize(size_t(r.ptr - text.data()));
    if (text.find('.') == std::string::npos) {
      const size_t e = text.find('e');
      text.insert(e == std::string::npos ? text.size() : e, 1, '.');
    }
  } else {
    text.resize(size_t(precision) + 400);
    const std::chars_format form = lower == 'e'   ? std::chars_format::scientific
                                   : lower == 'f' ? std::chars_format::fixed
                                                  : std::chars_format::general;
    auto r = std::to_chars(text.data(), text.data() + text.size(), x, form, precision);
    text.resize(size_t(r.ptr - text.data()));
    if (s.alt && finite && text.find('.') == std::string::npos) {
      const size_t e = text.find_first_of("eE");
      text.insert(e == std::string::npos ? text.size() : e, 1, '.');
    }
  }
  if (s.conv >= 'A' && s.conv <= 'Z')
    for (char& c : text)
      c = char(std::toupper(static_cast<unsigned char>(c)));
  char prefix[2] = {0};
  const char* body = text.c_str();
  size_t n = text.size();
  if (*body == '-') {
    prefix[0] = '-';
    ++body;
    --n;
  } else if (s.plus) {
    prefix[0] = '+';
  } else if (s.space) {
    prefix[0] = ' ';
  }
  emitPadded(out, s, prefix, body, n, 0, finite);
}

size_t cutLength(size_t length, int precision) {
  return precision >= 0 && size_t(precision) < length ? size_t(precision) : length;
}

void formatNarrowText(Sink<KvChar>& out, const Spec& s, const char* text) {
  const size_t n = cutLength(std::strlen(text), s.precision);
  KvArray<KvChar> units;
  kvrxMultiByteToWide(kvCodePageSystem, text, int32_t(n), units);
  emitPadded(out, s, "", units.data(), size_t(units.length() - 1), 0, false);
}
void formatNarrowText(Sink<char>& out, const Spec& s, const char* text) {
  emitPadded(out, s, "", text, cutLength(std::strlen(text), s.precision), 0, false);
}
void formatWideText(Sink<KvChar>& out, const Spec& s, const KvChar* text) {
  emitPadded(out, s, "", text, cutLength(std::char_traits<KvChar>::length(text), s.precision), 0,
             false);
}
void formatWideText(Sink<char>& out, const Spec& s, const KvChar* text) {
  const size_t n = cutLength(std::char_traits<KvChar>::length(text), s.precision);
  KvArray<char> bytes;
  kvrxWideToMultiByte(kvCodePageSystem, text, int32_t(n), bytes);
  emitPadded(out, s, "", bytes.data(), size_t(bytes.length() - 1), 0, false);
}

// Whether a string or character conversion takes narrow text in this output width.
template <class C>
bool takesNarrow(const Spec& s) {
  if constexpr (std::is_same_v<C, char>)
    return !s.wideMark;
  else
    return s.narrowMark || ((s.conv == 'S' || s.conv == 'C') && !s.wideMark);
}

template <class C>
size_t formatV(C* outBuffer, size_t capacity, const C* f, va_list args) {
  Sink<C> out{outBuffer, capacity};
  va_list ap;
  va_copy(ap, args);
  while (*f) {
    if (*f != '%') {
      out.put(*f++);
      continue;
    }
    ++f;
    if (*f == '%') {
      out.put(C('%'));
      ++f;
      continue;
    }
    Spec s;
    f = parseSpec(f, s, ap, true);
    switch (s.conv) {
      case 'd':
      case 'i':
      case 'u':
      case 'o':
      case 'x':
      case 'X':
      case 'p':
        formatInteger(out, s, ap);
        break;
      case 'e':
      case 'E':
      case 'f':
      case 'g':
      case 'G':
        formatDouble(out, s, va_arg(ap, double));
        break;
      case 'c':
      case 'C': {
        const int c = va_arg(ap, int);
        if (takesNarrow<C>(s)) {
          const char text[2] = {char(c), 0};
          formatNarrowText(out, Spec{s.left, false, false, false, false, s.width, -1}, text);
        } else {
          const KvChar text[2] = {KvChar(c), 0};
          formatWideText(out, Spec{s.left, false, false, false, false, s.width, -1}, text);
        }
        break;
      }
      case 's':
      case 'S':
        if (takesNarrow<C>(s)) {
          const char* text = va_arg(ap, const char*);
          formatNarrowText(out, s, text ? text : "(null)");
        } else {
          const KvChar* text = va_arg(ap, const KvChar*);
          formatWideText(out, s, text ? text : u"(null)");
        }
        break;
      case 'n':
        (void)va_arg(ap, void*);  // never written through: a format must not store into memory
        break;
      default:
        break;
    }
  }
  va_end(ap);
  return out.finish();
}

template <class C>
size_t unitsOf(const C* text) {
  return std::char_traits<C>::length(text);
}

template <class C>
int32_t estimateV(const C* f, va_list args) {
  constexpr int64_t unit = std::is_same_v<C, char> ? 1 : 2;
  int64_t total = 0;
  va_list ap;
  va_copy(ap, args);
  while (*f) {
    if (*f != '%') {
      total += unit;
      ++f;
      continue;
    }
    ++f;
    if (*f == '%') {
      total += unit;
      ++f;
      continue;
    }
    Spec s;
    f = parseSpec(f, s, ap, true);
    if (s.alt) total += 2;
    const int64_t width = s.width;
    const int64_t precision = s.precision < 0 ? 0 : s.precision;
    switch (s.conv) {
      case 'c':
      case 'C':
        (void)va_arg(ap, int);
        total += 2;
        break;
      case 's':
      case 'S': {
        int64_t len;
        if (takesNarrow<C>(s)) {
          const char* t = va_arg(ap, const char*);
          len = !t ? 6 : *t ? int64_t(unitsOf(t)) : 1;
        } else {
          const KvChar* t = va_arg(ap, const KvChar*);
          len = !t ? 6 : *t ? int64_t(unitsOf(t)) : 1;
        }
        if (precision > 0 && len > precision) len = precision;
        total += len > width ? len : width;
        break;
      }
      case 'e':
      case 'E':
      case 'g':
      case 'G':
        (void)va_arg(ap, double);
        total += width + precision > 128 ? width + precision : 128;
        break;
      case 'f':
        (void)va_arg(ap, double);
        total += precision + 319;
        break;
      case 'd':
      case 'i':
      case 'o':
      case 'u':
      case 'x':
      case 'X':
        (void)unsignedArg(s, ap);
        total += width + precision > 32 ? width + precision : 32;
        break;
      case 'p':
        (void)va_arg(ap, void*);
        total += width + precision > 32 ? width + precision : 32;
        break;
      case 'n':
        (void)va_arg(ap, void*);
        break;
      default:
        break;
    }
    if (total > INT32_MAX / 2) break;
  }
  va_end(ap);
  return int32_t(total > INT32_MAX / 2 ? INT32_MAX / 2 : total);
}

}  // namespace

size_t kvrxFormatV(KvChar* out, size_t capacity, const KvChar* format, va_list args) {
  return formatV(out, capacity, format ? format : u"", args);
}

size_t kvrxFormatV(char* out, size_t capacity, const char* format, va_list args) {
  return formatV(out, capacity, format ? format : "", args);
}

int32_t kvrxFormattedLengthEstimate(const KvChar* format, va_list args) {
  return estimateV(format ? format : u"", args);
}

int32_t kvrxFormattedLengthEstimate(const char* format, va_list args) {
  return estimateV(format ? format : "", args);
}
