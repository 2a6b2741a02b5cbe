#include "KvValueFormat.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbHostAppServices.h"
#include "KvDbMText.h"
#include "KvDbScale.h"
#include "KvDoubleConversion.h"
#include "KvError.h"
#include "KvFormatDouble.h"
#include "KvPlatformText.h"
#include "KvTimeStamp.h"
#include "KvUnitsFormatter.h"
#include "KvValue.h"
#include "KvValueImpl.h"

namespace {

using Text = std::u16string;

// The separator that "%th1" asks for without a drawing; with one, its host's setting. The
// formatter never asks the process locale, so that a drawing formats alike on every machine.
constexpr char16_t kUserThousandsSeparator[] = u",";
// Digits read after a number code: more would only overflow, never select anything.
constexpr size_t kMaxCodeDigits = 9;

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

Text toText(const KvString& s) { return Text(s.view()); }
KvString toKv(const Text& s) { return KvString(std::u16string_view(s)); }

void appendAscii(Text& out, std::string_view s) {
  for (char c : s)
    out.push_back(char16_t(static_cast<unsigned char>(c)));
}

// --- printf-style formats -----------------------------------------------------------------

struct PrintfSpec {
  size_t start = 0;
  size_t end = 0;
  bool minus = false, plus = false, space = false, hash = false, zero = false;
  int width = -1;
  int precision = -1;
  char16_t conversion = 0;
};

// Reads a width or precision of at most kvValueMaxPrintfField; false for a larger one.
bool readField(std::u16string_view f, size_t& j, int& value) {
  value = 0;
  size_t digits = 0;
  while (j < f.size() && isDigit(f[j])) {
    if (++digits > 3) return false;
    value = value * 10 + (f[j] - u'0');
    ++j;
  }
  return value <= kvValueMaxPrintfField;
}

bool parsePrintf(std::u16string_view f, KvValueConversion kind, PrintfSpec& spec) {
  int found = 0;
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] != u'%') continue;
    if (i + 1 >= f.size()) break;  // a "%" at the very end is text
    if (f[i + 1] == u'%') {
      ++i;
      continue;
    }
    if (found != 0) return false;
    PrintfSpec s;
    s.start = i;
    size_t j = i + 1;
    for (; j < f.size(); ++j) {
      const char16_t c = f[j];
      if (c == u'-') s.minus = true;
      else if (c == u'+') s.plus = true;
      else if (c == u' ') s.space = true;
      else if (c == u'#') s.hash = true;
      else if (c == u'0') s.zero = true;
      else break;
    }
    if (j < f.size() && isDigit(f[j]) && !readField(f, j, s.width)) return false;
    if (j < f.size() && f[j] == u'.') {
      ++j;
      if (!readField(f, j, s.precision)) return false;
    }
    if (j < f.size() && (f[j] == u'h' || f[j] == u'L')) {
      ++j;
    } else if (j < f.size() && f[j] == u'l') {
      ++j;
      if (j < f.size() && f[j] == u'l') ++j;
    }
    if (j >= f.size()) return false;
    const char16_t c = f[j];
    const bool accepted = kind == KvValueConversion::integer
                              ? (c == u'd' || c == u'i' || c == u'x' || c == u'X')
                              : (c == u'f' || c == u'e' || c == u'E' || c == u'g' || c == u'G');
    if (!accepted) return false;
    s.conversion = c;
    s.end = j + 1;
    spec = s;
    found = 1;
    i = j;
  }
  return found == 1;
}

// The text between conversions: "%%" gives "%".
void appendLiteral(Text& out, std::u16string_view f) {
  for (size_t i = 0; i < f.size(); ++i) {
    out.push_back(f[i]);
    if (f[i] == u'%' && i + 1 < f.size() && f[i + 1] == u'%') ++i;
  }
}

// Sign or prefix, then the digits, padded to the width as printf pads.
void appendPadded(Text& out, const PrintfSpec& s, std::string_view head, std::string_view body,
                  bool zeroPad) {
  const int length = int(head.size() + body.size());
  const int pad = s.width > length ? s.width - length : 0;
  if (!s.minus && !zeroPad) out.append(size_t(pad), u' ');
  appendAscii(out, head);
  if (!s.minus && zeroPad) out.append(size_t(pad), u'0');
  appendAscii(out, body);
  if (s.minus) out.append(size_t(pad), u' ');
}

void renderInteger(Text& out, const PrintfSpec& s, int64_t value) {
  char digits[32];
  std::string head;
  std::string body;
  const bool hex = s.conversion == u'x' || s.conversion == u'X';
  if (hex) {
    const uint64_t bits = value < 0 && value >= INT32_MIN ? uint64_t(uint32_t(value)) : uint64_t(value);
    const auto r = std::to_chars(digits, digits + sizeof digits, bits, 16);
    body.assign(digits, r.ptr);
    if (s.conversion == u'X')
      for (char& c : body)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    if (s.hash && bits != 0) head = s.conversion == u'X' ? "0X" : "0x";
  } else {
    const uint64_t magnitude = value < 0 ? uint64_t(0) - uint64_t(value) : uint64_t(value);
    const auto r = std::to_chars(digits, digits + sizeof digits, magnitude);
    body.assign(digits, r.ptr);
    if (value < 0) head = "-";
    else if (s.plus) head = "+";
    else if (s.space) head = " ";
  }
  if (s.precision >= 0) {
    if (s.precision == 0 && value == 0) body.clear();
    if (int(body.size()) < s.precision) body.insert(0, size_t(s.precision) - body.size(), '0');
  }
  appendPadded(out, s, head, body, s.zero && !s.minus && s.precision < 0);
}

std::string charsOf(double magnitude, std::chars_format form, int precision) {
  char buffer[512];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, magnitude, form, precision);
  return r.ec == std::errc() ? std::string(buffer, r.ptr) : std::string("0");
}

void renderReal(Text& out, const PrintfSpec& s, double value) {
  const bool upper = s.conversion == u'E' || s.conversion == u'G';
  std::string head = std::signbit(value) ? "-" : (s.plus ? "+" : (s.space ? " " : ""));
  const double magnitude = std::fabs(value);
  std::string body;
  if (std::isnan(value) || std::isinf(value)) {
    body = std::isnan(value) ? "nan" : "inf";
    if (upper)
      for (char& c : body)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    appendPadded(out, s, head, body, false);
    return;
  }
  const int precision = s.precision < 0 ? 6 : s.precision;
  if (s.conversion == u'f') {
    body = charsOf(magnitude, std::chars_format::fixed, precision);
  } else if (s.conversion == u'e' || s.conversion == u'E') {
    body = charsOf(magnitude, std::chars_format::scientific, precision);
  } else {
    // The C rule of %g: the exponent X of the scientific form at precision P - 1 chooses fixed
    // form when P > X >= -4.
    const int p = precision == 0 ? 1 : precision;
    const std::string sci = charsOf(magnitude, std::chars_format::scientific, p - 1);
    const size_t e = sci.find('e');
    int x = 0;
    if (e != std::string::npos) std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+'), sci.data() + sci.size(), x);
    body = p > x && x >= -4 ? charsOf(magnitude, std::chars_format::fixed, p - 1 - x) : sci;
    if (!s.hash) {
      const size_t point = body.find('.');
      if (point != std::string::npos) {
        const size_t exponent = body.find('e');
        const size_t fractionEnd = exponent == std::string::npos ? body.size() : exponent;
        size_t cut = fractionEnd;
        while (cut > point + 1 && body[cut - 1] == '0')
          --cut;
        if (cut == point + 1) cut = point;
        body.erase(cut, fractionEnd - cut);
      }
    }
  }
  if (s.hash && body.find('.') == std::string::npos) {
    const size_t exponent = body.find('e');
    body.insert(exponent == std::string::npos ? body.size() : exponent, ".");
  }
  if (upper)
    for (char& c : body)
      if (c == 'e') c = 'E';
  appendPadded(out, s, head, body, s.zero && !s.minus);
}

template <class Render>
KvString printfWith(std::u16string_view format, std::u16string_view fallback,
                    KvValueConversion kind, Render render) {
  PrintfSpec spec;
  if (!parsePrintf(format, kind, spec)) {
    format = fallback;
    if (!parsePrintf(format, kind, spec)) return KvString();
  }
  Text out;
  appendLiteral(out, format.substr(0, spec.start));
  render(out, spec);
  appendLiteral(out, format.substr(spec.end));
  return toKv(out);
}

// --- Reading codes ------------------------------------------------------------------------

// The number after the code at pos (none: -1); length gets the digits' count.
int64_t digitsAt(const Text& w, size_t pos, size_t& length) {
  length = 0;
  int64_t value = 0;
  while (pos + length < w.size() && isDigit(w[pos + length])) {
    if (length < kMaxCodeDigits) value = value * 10 + (w[pos + length] - u'0');
    ++length;
  }
  return length == 0 ? -1 : value;
}

// The first occurrence of the code with its number, removed; without a number the text stays.
int64_t takeNumber(Text& w, std::u16string_view code, int64_t fallback) {
  const size_t at = w.find(code);
  if (at == Text::npos) return fallback;
  size_t length = 0;
  const int64_t value = digitsAt(w, at + code.size(), length);
  if (value < 0) return fallback;
  w.erase(at, code.size() + length);
  return value;
}

// The number that directly follows the first occurrence of the code, the text left alone.
int64_t peekNumber(const Text& w, std::u16string_view code) {
  const size_t at = w.find(code);
  if (at == Text::npos) return -1;
  size_t length = 0;
  return digitsAt(w, at + code.size(), length);
}

bool escapedAt(const Text& w, size_t at) {
  size_t backslashes = 0;
  while (at > backslashes && w[at - 1 - backslashes] == u'\\')
    ++backslashes;
  return backslashes % 2 == 1;
}

size_t findUnescaped(const Text& w, char16_t c, size_t from) {
  for (size_t i = from; i < w.size(); ++i)
    if (w[i] == c && !escapedAt(w, i)) return i;
  return Text::npos;
}

Text unescape(Text s) {
  static const char16_t* const kPairs[] = {u"\\,", u"\\[", u"\\]", u"\\'", u"\\\"", u"\\\\"};
  for (const char16_t* pair : kPairs) {
    Text result;
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] == pair[0] && i + 1 < s.size() && s[i + 1] == pair[1]) {
        result.push_back(pair[1]);
        ++i;
      } else {
        result.push_back(s[i]);
      }
    }
    s = std::move(result);
  }
  return s;
}

// "[text]" after the code, or a number giving the character of that code, else the default.
Text takeText(Text& w, std::u16string_view code, const Text& fallback) {
  const size_t at = w.find(code);
  if (at == Text::npos) return fallback;
  const size_t open = at + code.size();
  if (open < w.size() && w[open] == u'[') {
    const size_t close = findUnescaped(w, u']', open + 1);
    if (close != Text::npos && close > open + 1) {
      Text inside = unescape(w.substr(open + 1, close - open - 1));
      w.erase(at, close + 1 - at);
      return inside;
    }
  }
  const int64_t number = takeNumber(w, code, -1);
  if (number < 0) return fallback;
  return Text(1, char16_t(number & 0xFFFF));
}

// The last c before the position that lies outside square brackets.
size_t findLastOutsideBrackets(const Text& w, char16_t c, size_t before) {
  size_t last = Text::npos;
  int depth = 0;
  for (size_t i = 0; i < before && i < w.size(); ++i) {
    if (w[i] == u'[' && !escapedAt(w, i)) ++depth;
    else if (w[i] == u']' && !escapedAt(w, i) && depth > 0) --depth;
    else if (w[i] == c && depth == 0) last = i;
  }
  return last;
}

// "%ps[prefix,suffix]": the prefix goes in front of the out text, the suffix to the pending one.
void takePrefixSuffix(Text& w, Text& out, Text& pending) {
  const size_t percent = w.find(u'%');
  if (percent == Text::npos) return;
  const size_t ps = w.find(u"ps[", percent);
  if (ps == Text::npos) {
    const size_t bare = w.find(u"%ps");
    if (bare != Text::npos) w.erase(bare, 3);
    return;
  }
  const size_t start = findLastOutsideBrackets(w, u'%', ps);
  if (start == Text::npos) return;
  const size_t open = ps + 2;
  const size_t close = findUnescaped(w, u']', open + 1);
  if (close == Text::npos) return;
  const size_t comma = findUnescaped(w, u',', open + 1);
  if (comma == Text::npos || comma > close) return;
  out.insert(0, unescape(w.substr(open + 1, comma - open - 1)));
  pending += unescape(w.substr(comma + 1, close - comma - 1));
  w.erase(start, close + 1 - start);
}

// "%tf[text]": taken from the first "%tf" wherever the value's kind.
Text takeTextPrefix(Text& w) {
  const size_t at = w.find(u"%tf");
  if (at == Text::npos) return Text();
  const size_t close = w.find(u']', at + 4);
  if (close == Text::npos) {
    w.erase(at, 5);
    return Text();
  }
  Text prefix = at + 4 <= close ? w.substr(at + 4, close - at - 4) : Text();
  w.erase(at, close + 1 - at);
  return prefix;
}

// "%ct" n: 1, 5, 7 reciprocal; 2 x 12; 3 1 / (x 12); 4 / 144; 8 and 9 with a bracketed factor.
void applyConversion(Text& w, double& real) {
  const size_t at = w.find(u"%ct");
  if (at == Text::npos) return;
  size_t length = 0;
  const int64_t kind = digitsAt(w, at + 3, length);
  if (kind < 0) return;
  size_t end = at + 3 + length;
  const bool zero = std::fabs(real) <= 1e-10;
  switch (kind) {
    case 1:
    case 5:
    case 7:
      if (!zero) real = 1.0 / real;
      break;
    case 2:
      real *= 12.0;
      break;
    case 3:
      if (!zero) real = 1.0 / (real * 12.0);
      break;
    case 4:
      real /= 144.0;
      break;
    case 8:
    case 9: {
      if (end < w.size() && w[end] == u'[') {
        const size_t close = w.find(u']', end);
        if (close != Text::npos) {
          const Text inside = w.substr(end + 1, close - end - 1);
          const double factor = kvrxStringToDouble(toKv(inside));
          if (kind == 8) real *= factor;
          else if (!zero) real = factor / real;
          end = close + 1;
        }
      }
      break;
    }
    default:
      break;
  }
  w.erase(at, end - at);
}

// --- Distances, angles and points ---------------------------------------------------------

struct Separators {
  Text decimal = u".";
  Text thousands;
};

void takeSeparators(Text& w, Separators& s, bool withThousands, KvDbDatabase* db) {
  s.decimal = takeText(w, u"%ds", u".");
  if (!withThousands) return;
  s.thousands = takeText(w, u"%th", Text());
  if (s.thousands != Text(1, char16_t(1))) return;
  KvDbHostAppServices* host = db ? db->hostServices() : nullptr;
  s.thousands = host ? toText(host->userThousandsSeparator()) : Text(kUserThousandsSeparator);
}

// The position and number of "%lu" or "%au", removed; npos without the code.
size_t takeUnitsCode(Text& w, std::u16string_view code, int64_t fallback, int64_t& units) {
  const size_t at = w.find(code);
  if (at == Text::npos) return at;
  size_t length = 0;
  const int64_t value = digitsAt(w, at + code.size(), length);
  units = value < 0 ? fallback : value;
  w.erase(at, code.size() + length);
  return at;
}

KvString linearText(double value, int units, int precision, int zeroSuppression,
                    const Separators& s) {
  return KvUnitsFormatter::lengthToText(value, units, precision, zeroSuppression, 0,
                                       s.decimal.c_str(),
                                       s.thousands.empty() ? nullptr : s.thousands.c_str());
}

int precisionOf(int64_t value) { return int(value > 64 ? 64 : value); }

// Expressions need numbers another program parses back: full precision, no suppressed zeros
// except where feet and inches need them, fractions as decimals, the "C" separators.
void useExpressionForm(int64_t& units, int& zs, int& precision, Separators& sep) {
  if (units == 3 || units == 4) {
    zs = 11;
    precision = 15;
  } else {
    if (units == 5) units = 2;
    zs = 0;
    precision = 16;
  }
  sep = Separators();
}

bool formatDistance(Text& out, Text& w, double real, uint32_t options, KvDbDatabase* db) {
  const bool expression = (options & KvValue::foExpression) != 0;
  Text pending;
  if (!expression) takePrefixSuffix(w, out, pending);
  int zs = int(takeNumber(w, u"%zs", 0) & 0xFFFF);
  Separators sep;
  takeSeparators(w, sep, true, db);
  int precision = precisionOf(takeNumber(w, u"%pr", db ? db->fetchLUPREC() : 4));
  if (options & KvValue::foFullPrecision) precision = 16;
  if (!expression) {
    applyConversion(w, real);
    if (takeNumber(w, u"%qf", -1) >= 0 && zs == 0) zs = 10;
  }
  int64_t units = 2;
  const size_t at = takeUnitsCode(w, u"%lu", 2, units);
  if (at == Text::npos || units < 1 || units > 6) return false;
  if (units == 6) units = db ? db->fetchLUNITS() : 2;
  if (expression) {
    useExpressionForm(units, zs, precision, sep);
  } else {
    out += w.substr(0, at);
    pending.insert(0, w.substr(at));
  }
  const KvString text = units == 2 && expression
                            ? kvValueRoundTripDecimal(real)
                            : linearText(real, int(units), precision, zs, sep);
  out += toText(text);
  if (!expression) out += pending;
  return true;
}

bool formatAngle(Text& out, Text& w, double angle, uint32_t options, KvDbDatabase* db) {
  const bool expression = (options & KvValue::foExpression) != 0;
  Text pending;
  if (!expression) takePrefixSuffix(w, out, pending);
  int zs = int(takeNumber(w, u"%zs", 0) & 0xFFFF);
  Separators sep;
  takeSeparators(w, sep, false, db);
  int precision = precisionOf(takeNumber(w, u"%pr", db ? db->fetchAUPREC() : 2));
  if (options & (KvValue::foFullPrecision | KvValue::foExpression)) precision = 16;
  int64_t units = 2;
  const size_t at = takeUnitsCode(w, u"%au", 2, units);
  if (at == Text::npos || units > 5) return false;
  if (units == 5 || expression) units = db ? db->fetchAUNITS() : 0;
  if (expression) {
    sep.decimal = u".";
    zs = 8;
  } else {
    out += w.substr(0, at);
    pending.insert(0, w.substr(at));
  }
  if (db) {
    angle -= db->fetchANGBASE();
    if (db->fetchANGDIR()) angle = -angle;
  }
  out += toText(KvUnitsFormatter::angleToText(angle, int(units), precision, zs, 0,
                                              sep.decimal.c_str()));
  if (!expression) out += pending;
  return true;
}

bool formatPoint(Text& out, Text& w, const double (&p)[3], uint32_t options, KvDbDatabase* db,
                 bool twoDimensional) {
  const bool expression = (options & KvValue::foExpression) != 0;
  bool coded = w.empty();
  for (const char16_t* code : {u"%ls", u"%ps", u"%ds", u"%th", u"%zs", u"%pt"})
    coded = coded || w.find(code) != Text::npos;
  const bool empty = w.empty();
  Text pending;
  if (!expression) takePrefixSuffix(w, out, pending);
  int zs = int(takeNumber(w, u"%zs", 0) & 0xFFFF);
  Separators sep;
  takeSeparators(w, sep, true, db);
  int precision = empty ? 6 : precisionOf(takeNumber(w, u"%pr", db ? db->fetchLUPREC() : 6));
  if (options & KvValue::foFullPrecision) precision = 16;
  int64_t coordinates = takeNumber(w, u"%pt", 7);
  if (twoDimensional) coordinates &= ~int64_t(4);
  const Text list = takeText(w, u"%ls", u",");
  if (w.find(u"%lu") == Text::npos && !coded) {
    out = w;
    return false;
  }
  int64_t units = 2;
  const size_t at = takeUnitsCode(w, u"%lu", 2, units);
  const Text head = at == Text::npos ? Text() : w.substr(0, at);
  const Text tail = at == Text::npos ? w : w.substr(at);
  int count = 0;
  for (int i = 0; i < 3; ++i)
    count += (coordinates >> i) & 1;
  if (expression) {
    useExpressionForm(units, zs, precision, sep);
    if (count > 1) out += u"[";
  }
  const Text listSeparator = expression ? Text(u",") : list;
  int written = 0;
  for (int i = 0; i < 3; ++i) {
    if (((coordinates >> i) & 1) == 0) continue;
    if (written > 0) {
      out += listSeparator;
      out += u' ';
    }
    if (units == 2 && expression) {
      out += toText(kvValueRoundTripDecimal(p[i]));
    } else {
      out += head;
      out += toText(linearText(p[i], int(units), precision, zs, sep));
      out += tail;
    }
    ++written;
  }
  if (expression && count > 1) out += u"]";
  else if (!expression) out += pending;
  return true;
}

// --- Integers, texts ----------------------------------------------------------------------

void applyTextCase(Text& text, const Text& format) {
  const int64_t kind = peekNumber(format, u"%tc");
  if (text.empty() || kind < 0) return;
  switch (kind) {
    case 1:
      for (char16_t& c : text)
        c = kvrxToUpper(c);
      break;
    case 2:
      for (char16_t& c : text)
        c = kvrxToLower(c);
      break;
    case 3:
      text[0] = kvrxToUpper(text[0]);
      break;
    case 4:
      for (size_t i = 0; i < text.size(); ++i)
        if (i == 0 || text[i - 1] == u' ') text[i] = kvrxToUpper(text[i]);
      break;
    default:
      break;
  }
}

Text withoutLastFour(const Text& w) { return w.substr(0, w.size() > 4 ? w.size() - 4 : 0); }

bool formatInteger(Text& out, Text& w, int32_t value, uint32_t options, KvDbDatabase* db) {
  if (w.find(u"%by") != Text::npos) {
    const int64_t kind = peekNumber(w, u"%by");
    const Text f = withoutLastFour(w);
    if (kind == 1) out = toText(kvValuePrintfInteger(f, value));
    else if (kind == 2) out = toText(kvValuePrintfReal(f, value * 0.0009765625, u"%.2f"));
    else if (kind == 3) out = toText(kvValuePrintfReal(f, value * 9.5367431640625e-07, u"%.2f"));
    return true;
  }
  if (w.find(u"%bl") != Text::npos) {
    static const char16_t* const kWords[][2] = {
        {u"True", u"False"}, {u"Yes", u"No"}, {u"On", u"Off"}, {u"Enabled", u"Disabled"}};
    const int64_t kind = peekNumber(w, u"%bl");
    if (kind < 0) return true;
    const int index = value != 0 ? 0 : 1;
    out = kind >= 1 && kind <= 4 ? Text(kWords[kind - 1][index]) : Text(value != 0 ? u"1" : u"0");
    applyTextCase(out, withoutLastFour(w));
    return true;
  }
  if (w.find(u"%lw") != Text::npos) {
    if (value < 0) {
      if (value == -3) out = u"Default";
      else if (value == -2) out = u"ByBlock";
      else if (value == -1) out = u"ByLayer";
      return true;
    }
    int removed = 0;
    char16_t last = 0;
    for (size_t at = w.find(u"%lw"); at != Text::npos; at = w.find(u"%lw", at)) {
      last = at + 3 < w.size() ? w[at + 3] : char16_t(0);
      w.erase(at, std::min<size_t>(4, w.size() - at));
      ++removed;
    }
    std::erase(w, u'\\');
    const double real = last == u'1' ? value / 100.0 : last == u'2' ? value / 25.4 / 100.0 : value;
    out = removed <= 6 ? toText(kvValuePrintfReal(w, real, u"%.2f")) : Text(u"0.00");
    return true;
  }
  if (w.find(u"%ds") != Text::npos) {
    out = toText(kvValuePrintfInteger(u"%d", value));
  } else if (w.find(u"%x") != Text::npos) {
    out = toText(kvValuePrintfInteger(u"%x", value));
  } else if (w.find(u"%X") != Text::npos) {
    out = toText(kvValuePrintfInteger(u"%X", value));
  } else if (w.find(u"%lu") != Text::npos) {
    return formatDistance(out, w, double(value), options, db);
  } else if (w.find(u"%au") != Text::npos) {
    return formatAngle(out, w, double(value), options, db);
  } else {
    out = toText(kvValuePrintfInteger(w.find(u'%') != Text::npos ? w : Text(u"%d"), value));
  }
  return true;
}

KvString scaleName(double ratio, KvDbDatabase* db) {
  if (db) {
    const KvDbObjectId listId = db->scaleListDictionaryId(false);
    if (!listId.isNull()) {
      const KvSmartPtr<KvDbDictionary> list = KvDbDictionary::cast(listId.openOrThrow().get());
      for (KvSmartPtr<KvDbDictionaryIterator> it = list->createIterator(); !it->atEnd();
           it->advance()) {
        const KvDbObjectPtr entry = it->object();
        if (!entry) continue;
        const KvSmartPtr<KvDbScale> scale = KvDbScale::cast(entry.get());
        if (std::fabs(scale->fetchScaleRatio() - ratio) <= 1e-10) return scale->fetchScaleName();
      }
    }
  }
  return kvValuePrintfReal(u"%.6f", ratio);
}

bool formatReal(Text& out, Text& w, double value, uint32_t options, KvDbDatabase* db) {
  if (w.find(u"%lu") != Text::npos) return formatDistance(out, w, value, options, db);
  if (w.find(u"%au") != Text::npos) return formatAngle(out, w, value, options, db);
  bool distance = w.empty();
  for (const char16_t* code : {u"%ct", u"%ps", u"%ds", u"%th", u"%zs"})
    distance = distance || w.find(code) != Text::npos;
  if (distance) {
    w += u"%lu2%pr6";
    return formatDistance(out, w, value, options, db);
  }
  if (w.find(u"%sn") != Text::npos) {
    out = toText(scaleName(value, db));
  } else if (w.find(u"%q") != Text::npos || w.find(u"%en") != Text::npos) {
    out = toText(kvValuePrintfReal(u"%g", value));
  } else {
    out = toText(kvValuePrintfReal(w, value));
  }
  return true;
}

void applyFileName(Text& text, const Text& format) {
  const int64_t parts = peekNumber(format, u"%fn");
  if (parts < 0) return;
  if ((parts & 4) == 0) text.erase(text.size() > 4 ? text.size() - 4 : 0);
  const size_t split = text.find_last_of(u"\\/");
  if (split == Text::npos) return;
  if ((parts & 2) == 0) text.erase(split);
  else if ((parts & 1) == 0) text.erase(0, split + 1);
}

// --- Dates --------------------------------------------------------------------------------

const char16_t* const kDayNames[] = {u"Sunday",   u"Monday", u"Tuesday", u"Wednesday",
                                     u"Thursday", u"Friday", u"Saturday"};
const char16_t* const kMonthNames[] = {u"January", u"February", u"March",     u"April",
                                       u"May",     u"June",     u"July",      u"August",
                                       u"September", u"October", u"November", u"December"};

void appendNumber(Text& out, int value, int width) {
  Text digits;
  const auto t = std::to_string(value);
  appendAscii(digits, t);
  if (int(digits.size()) < width) out.append(size_t(width) - digits.size(), u'0');
  out += digits;
}

// One part of a Windows picture: date mode reads d, M, y and g, time mode h, H, m, s and t;
// every other character, and text in single quotes ('' for a quote), is copied.
Text interpretPicture(const KvTimeStamp& stamp, const Text& picture, bool dateMode) {
  Text out;
  for (size_t i = 0; i < picture.size();) {
    const char16_t c = picture[i];
    if (c == u'\'') {
      size_t j = i + 1;
      for (; j < picture.size(); ++j) {
        if (picture[j] != u'\'') {
          out.push_back(picture[j]);
        } else if (j + 1 < picture.size() && picture[j + 1] == u'\'') {
          out.push_back(u'\'');
          ++j;
        } else {
          break;
        }
      }
      i = j + 1;
      continue;
    }
    size_t run = 1;
    while (i + run < picture.size() && picture[i + run] == c)
      ++run;
    const int n = int(run);
    bool used = true;
    if (dateMode && c == u'd') {
      if (n >= 4) out += kDayNames[stamp.dayOfWeek()];
      else if (n == 3) out += Text(kDayNames[stamp.dayOfWeek()]).substr(0, 3);
      else appendNumber(out, stamp.day(), n);
    } else if (dateMode && c == u'M') {
      const int month = std::clamp(int(stamp.month()), 1, 12);
      if (n >= 4) out += kMonthNames[month - 1];
      else if (n == 3) out += Text(kMonthNames[month - 1]).substr(0, 3);
      else appendNumber(out, month, n);
    } else if (dateMode && c == u'y') {
      if (n >= 3) appendNumber(out, stamp.year(), 1);
      else appendNumber(out, stamp.year() % 100, n);
    } else if (dateMode && c == u'g') {
      out += u"A.D.";
    } else if (!dateMode && (c == u'h' || c == u'H')) {
      int hour = stamp.hour();
      if (c == u'h') hour = hour % 12 == 0 ? 12 : hour % 12;
      appendNumber(out, hour, std::min(n, 2));
    } else if (!dateMode && c == u'm') {
      appendNumber(out, stamp.minute(), std::min(n, 2));
    } else if (!dateMode && c == u's') {
      appendNumber(out, stamp.second(), std::min(n, 2));
    } else if (!dateMode && c == u't') {
      out += stamp.hour() < 12 ? (n >= 2 ? u"AM" : u"A") : (n >= 2 ? u"PM" : u"P");
    } else {
      used = false;
    }
    if (!used) out.append(run, c);
    i += run;
  }
  return out;
}

// The strftime conversions a picture may use; Windows' "#" flag maps to the long forms and to
// numbers without leading zeros.
bool strftimePicture(const Text& picture, Text& mapped) {
  mapped.clear();
  size_t at = 1;
  bool hash = false;
  if (at < picture.size() && picture[at] == u'#') {
    hash = true;
    ++at;
  }
  if (at >= picture.size()) return false;
  const char16_t c = picture[at];
  static const std::u16string_view kAccepted = u"aAbBcdHIjmMpSUwWxXyYzZ";
  if (kAccepted.find(c) == std::u16string_view::npos) return false;
  if (hash && c == u'c') mapped = u"%A, %B %d, %Y %H:%M:%S";
  else if (hash && c == u'x') mapped = u"%A, %B %d, %Y";
  else if (hash && std::u16string_view(u"dHIjmMSUwWy").find(c) != std::u16string_view::npos)
    mapped = Text(u"%-") + c;
  else mapped = Text(u"%") + c;
  mapped += picture.substr(at + 1);
  return true;
}

}  // namespace

// --- Public pieces ------------------------------------------------------------------------

bool kvValueIsSafePrintf(std::u16string_view format, KvValueConversion kind) {
  PrintfSpec spec;
  return parsePrintf(format, kind, spec);
}

KvString kvValuePrintfInteger(std::u16string_view format, int64_t value,
                              std::u16string_view fallback) {
  return printfWith(format, fallback, KvValueConversion::integer,
                    [value](Text& out, const PrintfSpec& s) { renderInteger(out, s, value); });
}

KvString kvValuePrintfReal(std::u16string_view format, double value,
                           std::u16string_view fallback) {
  return printfWith(format, fallback, KvValueConversion::real,
                    [value](Text& out, const PrintfSpec& s) { renderReal(out, s, value); });
}

KvString kvValueRoundTripDecimal(double value) {
  if (value == 0.0) return KvString(u"0.000000000000000");
  const bool negative = value < 0.0;
  const double magnitude = std::fabs(value);
  KvString digits;
  if (magnitude > 999998.0 || magnitude <= 0.00001 || !std::isfinite(magnitude)) {
    kvrxFormatDouble(digits, magnitude, 'E', 15, 0);
    return negative ? KvString(u"-") + digits : digits;
  }
  kvrxFormatDouble(digits, magnitude, 'f', 19, 0);
  Text text = negative ? Text(u"-") + toText(digits) : toText(digits);
  size_t limit = negative ? 18 : 17;
  if (magnitude < 1.0) limit += size_t(-std::ceil(std::log10(magnitude)));
  if (text.size() > limit) text.resize(limit);
  return toKv(text);
}

KvString kvValueFormatDate(const KvTimeStamp& stamp, const KvString& pictureText) {
  const Text picture = toText(pictureText);
  const size_t lastPercent = picture.rfind(u'%');
  if (lastPercent != Text::npos) {
    Text mapped;
    if (!strftimePicture(picture.substr(lastPercent), mapped))
      strftimePicture(u"%#c", mapped);
    KvString out;
    stamp.format(toKv(mapped), out);
    return out;
  }
  const size_t time = picture.find_first_of(u"hHmst");
  const size_t date = picture.find_first_of(u"dMyg");
  Text datePart, timePart;
  if (time == Text::npos) {
    datePart = picture;
  } else if (date == Text::npos) {
    timePart = picture;
  } else if (time > date) {
    timePart = picture.substr(time);
    datePart = picture.substr(0, time > 0 ? time - 1 : 0);
  } else {
    datePart = picture.substr(date);
    timePart = picture.substr(0, date > 0 ? date - 1 : 0);
  }
  Text out;
  const bool withDate = time == Text::npos || date != Text::npos;
  const bool withTime = time != Text::npos;
  if (withDate) out = interpretPicture(stamp, datePart, true);
  if (withTime) {
    if (withDate) out += u' ';
    out += interpretPicture(stamp, timePart, false);
  }
  return toKv(out);
}

// --- The formatter ------------------------------------------------------------------------

bool KvValueImpl::format(const KvString& formatText, KvString& outText, uint32_t options,
                         KvDbDatabase* database) const {
  outText = KvString();
  if (flags & KvValue::kNoValue) return true;
  Text w = toText(formatText);
  const Text prefix = takeTextPrefix(w);
  Text out;
  bool ok = true;
  switch (dataType) {
    case KvValue::dtLong:
      ok = formatInteger(out, w, longPayload(), options, database);
      break;
    case KvValue::dtDouble:
      ok = formatReal(out, w, doublePayload(), options, database);
      break;
    case KvValue::dtString:
      out = toText(textPayload());
      applyFileName(out, w);
      applyTextCase(out, w);
      break;
    case KvValue::dtDate: {
      const int64_t date = datePayload();
      if (date != KvValue::kNoDate) {
        KvTimeStamp stamp = kvValueStampOf(date);
        stamp.universalToLocal();
        out = toText(kvValueFormatDate(stamp, w.empty() ? KvString(u"%#c") : toKv(w)));
      }
      break;
    }
    case KvValue::dtPoint2d:
    case KvValue::dtPoint3d: {
      const bool flat = dataType == KvValue::dtPoint2d;
      const KvGePoint3d point = pointPayload();
      const double p[3] = {point.x, point.y, flat ? 0.0 : point.z};
      ok = formatPoint(out, w, p, options, database, flat);
      break;
    }
    case KvValue::dtObjectId:
      out = toText(idPayload().handle().toHexText());
      break;
    default:
      return false;
  }
  if (!ok) {
    // A point format without codes leaves what remained of it.
    if (dataType == KvValue::dtPoint2d || dataType == KvValue::dtPoint3d) outText = toKv(out);
    return false;
  }
  outText = toKv(prefix + out);
  return true;
}

KvString KvValue::format(const KvString& formatText, uint32_t options,
                         KvDbDatabase* database) const {
  KvString out;
  return impl_->format(formatText, out, options, database) ? out : KvString();
}

KvString KvValue::valueString(KvDbDatabase* database) {
  KvValueImpl& v = *impl_;
  if (v.flags & kFixedValueString) return v.valueString;
  v.valueString = KvString();
  KvString out;
  v.format(v.formatString, out, 0, database);
  v.valueString = out;
  return v.valueString;
}

KvString KvValue::formattedText(uint32_t options, KvDbDatabase* database) {
  KvValueImpl& v = *impl_;
  v.valueString = KvString();
  if ((options & foExpression) && v.formatString.isEmpty() && v.dataType == dtDouble) {
    v.valueString = format(KvString(u"%lu2"), options, database);
    return v.valueString;
  }
  v.valueString = format(v.formatString, options, database);
  if (options != foPlainText) return v.valueString;
  const std::u16string_view coded = v.valueString.view();
  if (coded.find(u'\\') == coded.npos && coded.find(u'{') == coded.npos) return v.valueString;
  const KvSmartPtr<KvDbMText> mtext = KvDbMText::createInstance();
  mtext->putContents(v.valueString);
  return mtext->fetchText();
}
