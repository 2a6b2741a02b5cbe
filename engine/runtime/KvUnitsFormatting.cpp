#include "KvUnitsFormatting.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "KvError.h"
#include "KvFormatDouble.h"
#include "KvString.h"

namespace {

using Text = std::u16string;

// Past these a unit's integer parts no longer fit the 32-bit fields that hold feet, inches and
// whole numbers; the value is written in scientific form instead.
constexpr double kDecimalLimit = 9999999999999998.0;
constexpr double kEngineeringLimit = 25769803775.0;
constexpr double kArchitecturalLimit = 25769803776.0;
constexpr double kFractionalLimit = 2147483647.0;
// 2^30 is the finest fraction whose denominator fits an int; 10^16 and 12^16 the finest steps
// that a double can still tell apart from its neighbours for the integer parts allowed above.
constexpr int kMaxFractionPrecision = 30;
constexpr int kMaxStepPrecision = 16;
constexpr int kMaxScientificPrecision = 15;
constexpr int kMaxDmsPrecision = 18;

void appendNumber(Text& out, long long n) {
  const std::string digits = std::to_string(n);
  out.append(digits.begin(), digits.end());
}

Text doubleText(double x, char conversion, int precision) {
  char buffer[kvrxFormatDoubleBufferSize];
  size_t n = kvrxFormatDoubleNarrow(buffer, sizeof buffer, x, conversion, precision, 0);
  if (n < sizeof buffer) return Text(buffer, buffer + n);
  // Fixed texts of large values need more room than the usual buffer.
  std::string big(n + 1, '\0');
  n = kvrxFormatDoubleNarrow(big.data(), big.size(), x, conversion, precision, 0);
  return Text(big.begin(), big.begin() + std::ptrdiff_t(n));
}

Text textOf(const KvString& s) { return Text(s.view()); }

// x^n for a count n >= 0.
double power(double x, int n) {
  double result = 1;
  for (int i = 0; i < n; ++i)
    result *= x;
  return result;
}

bool isDecimalUnits(int units) { return units < 1 || units > 5 || units == 2; }

bool needsScientific(double value, int units, int precision) {
  if (!std::isfinite(value)) return true;
  switch (units) {
    case 1:
      return true;
    case 3:
      return value > kEngineeringLimit;
    case 4:
      return value > kArchitecturalLimit - std::ldexp(1.0, -std::min(precision, 1000));
    case 5:
      return value > kFractionalLimit;
    default:
      return value > kDecimalLimit;
  }
}

Text dmsText(double degrees, int precision) {
  int d = 0, m = 0;
  double s = 0;
  kvrxSplitDms(degrees, d, m, s, precision);
  return textOf(kvrxFormatDms(d, m, s, precision));
}

Text surveyorText(double turn, int precision, int unitMode) {
  const Text space = unitMode == 0 ? Text(u" ") : Text();
  const double scale = kvrxDmsScale(precision);
  const double d = std::floor(scale * turn * 360 + 0.5) / scale;
  const double t = 0.5 / scale;
  auto near = [t, d](double target) { return std::fabs(d - target) <= t; };
  if (near(180)) return precision != 0 ? Text(u"W") : Text(u"S 90d W");
  if (near(0) || near(360)) return precision != 0 ? Text(u"E") : Text(u"N 90d E");
  const bool north = d < 180;
  Text out = north ? u"N" : u"S";
  const double axis = north ? 90 : 270;
  if (near(axis)) return precision > 0 ? out : out + u" 0d E";
  // North of the axis the bearing turns east below 90 degrees and west above; south of it west
  // below 270 degrees and east above.
  const bool below = d < axis;
  const char16_t letter = north == below ? u'E' : u'W';
  out += space + dmsText(below ? axis - d : d - axis, precision) + space;
  out += letter;
  return out;
}

}  // namespace

void kvrxLimitPrecision(double value, int& precision) {
  const double magnitude = std::fabs(value);
  if (magnitude > 1e-16) {
    const double l = std::log10(magnitude);
    double digits = std::ceil(l);
    if (std::fabs(l - digits) <= 1e-16) digits += 1;
    if (digits > 16)
      precision = 0;
    else if (digits + precision > 16)
      precision = int(16 - digits);
  } else if (precision > 15) {
    precision = 15;
  }
}

bool kvrxRoundsToZero(double value, int precision) {
  return 0.5 / power(10, std::max(precision, 0)) > value;
}

KvString kvrxFormatDecimal(double value, int precision, int zeroSuppression,
                           const KvChar* decimalSeparator, const KvChar* thousandsSeparator) {
  const double magnitude = std::fabs(value);
  Text t = doubleText(magnitude, 'f', precision);
  if ((zeroSuppression & 8) && precision > 0 && t.find(u'.') != Text::npos) {
    while (!t.empty() && t.back() == u'0')
      t.pop_back();
    if (!t.empty() && t.back() == u'.') t.pop_back();
  }
  if ((zeroSuppression & 4) && magnitude < 1 && t.size() > 1 && t.front() == u'0') t.erase(0, 1);
  const size_t point = t.find(u'.');
  const Text decimal = decimalSeparator ? Text(decimalSeparator) : Text();
  const bool ownDecimal = decimalSeparator && decimal != u".";
  if (ownDecimal) {
    Text replaced;
    for (const char16_t c : t)
      c == u'.' ? replaced += decimal : replaced += c;
    t = std::move(replaced);
  }
  if (thousandsSeparator && (!decimalSeparator || Text(thousandsSeparator) != decimal) &&
      magnitude >= 1000) {
    size_t at = point == Text::npos ? t.size() : point;
    while (at > 3) {
      at -= 3;
      t.insert(at, thousandsSeparator);
    }
  }
  if (value < 0) t.insert(t.begin(), u'-');
  return KvString(std::u16string_view(t));
}

void kvrxSplitFraction(double value, int64_t& whole, int64_t& numerator, int64_t& denominator,
                       int precision) {
  precision = std::clamp(precision, 0, kMaxFractionPrecision);
  denominator = int64_t(1) << precision;
  const double d = double(denominator);
  // Beyond this the double holds no fraction and the whole number would not fit in 64 bits.
  constexpr double kLargestWhole = 9.0e18;
  const double magnitude = std::min(std::fabs(value), kLargestWhole);
  const double rounded = std::floor(magnitude * d + 0.5) / d;
  const double w = std::floor(rounded);
  whole = int64_t(w);
  numerator = int64_t((rounded - w) * d);
  while (numerator != 0 && numerator % 2 == 0) {
    numerator /= 2;
    denominator /= 2;
  }
  if (value < 0) whole = -whole;
}

KvString kvrxFormatFeetInches(bool negative, int64_t feet, int64_t inches, int64_t numerator,
                              int64_t denominator, int zeroSuppression, int unitMode) {
  Text out;
  if (negative) out += u'-';
  const bool feetWritten = feet > 0 || !(zeroSuppression & 1);
  if (feetWritten) {
    appendNumber(out, feet);
    out += u'\'';
  }
  const bool zeroInch = !(zeroSuppression & 2);
  if (inches == 0 && numerator == 0) {
    if (negative && feet == 0) out.erase(0, 1);
    if (zeroInch || !feetWritten) {
      if (unitMode == 0 && feetWritten) out += u'-';
      out += u"0\"";
    }
    return KvString(std::u16string_view(out));
  }
  if (unitMode == 0 && feetWritten) out += u'-';
  const bool inchesWritten = !(inches == 0 && !feetWritten && (zeroSuppression & 1));
  if (inchesWritten) appendNumber(out, inches);
  if (numerator != 0) {
    if (feetWritten || inchesWritten) out += unitMode == 1 ? u'-' : u' ';
    appendNumber(out, numerator);
    out += u'/';
    appendNumber(out, denominator);
  }
  out += u'"';
  return KvString(std::u16string_view(out));
}

void kvrxFormatDistance(KvString& result, double value, bool area, int units, int precision,
                        int zeroSuppression, int unitMode, const KvChar* decimalSeparator,
                        const KvChar* thousandsSeparator) {
  Text out;
  out.reserve(64);
  const bool negative = value < 0;
  if (negative) {
    out += u'-';
    value = -value;
  }
  precision = std::max(precision, 0);
  const double foot = area ? 144 : 12;

  if (needsScientific(value, units, precision)) {
    Text t = doubleText(value, 'E', std::min(precision, kMaxScientificPrecision));
    // The formatter writes three exponent digits; two suffice below 100.
    if (t.size() >= 3 && t[t.size() - 3] == u'0') t.erase(t.size() - 3, 1);
    out += t;
  } else if (isDecimalUnits(units)) {
    kvrxLimitPrecision(value, precision);
    const Text t = textOf(
        kvrxFormatDecimal(value, precision, zeroSuppression, decimalSeparator, thousandsSeparator));
    if (kvrxRoundsToZero(value, precision))
      out = t;
    else
      out += t;
  } else if (units == 3) {
    precision = std::min(precision, kMaxStepPrecision);
    const double g = power(10, precision);
    const double h = std::floor(g * value + 0.5);
    const int feet = int(h / g / foot);
    const double inches = h / g - foot * feet;
    kvrxLimitPrecision(inches, precision);
    const bool feetWritten = feet > 0 || !(zeroSuppression & 1);
    if (feetWritten) {
      appendNumber(out, feet);
      out += u'\'';
    }
    const bool zeroInch = !(zeroSuppression & 2);
    bool stop = false;
    if (kvrxRoundsToZero(inches, precision)) {
      if (negative && feet == 0) out.erase(0, 1);
      stop = feetWritten && !zeroInch;
    }
    if (!stop) {
      if (unitMode == 0 && feetWritten) out += u'-';
      const Text t = textOf(kvrxFormatDecimal(inches, precision, zeroSuppression, decimalSeparator,
                                              thousandsSeparator));
      out += t;
      if (!t.empty()) out += u'"';
    }
  } else if (units == 4) {
    const int steps = std::min(precision, kMaxStepPrecision);
    const double g = power(12, steps);
    const double h = precision > 8 ? value + 0.5 / g : std::floor(g * value + 0.5) / g;
    int64_t feet = int64_t(std::min(h / foot, 9.0e18));
    int64_t inches = 0, numerator = 0, denominator = 1;
    kvrxSplitFraction(std::max(value - foot * double(feet), 0.0), inches, numerator, denominator,
                      precision);
    if (inches == int64_t(foot)) {
      ++feet;
      inches = 0;
    }
    out = textOf(kvrxFormatFeetInches(negative, feet, inches, numerator, denominator,
                                      zeroSuppression, unitMode));
  } else {
    int64_t whole = 0, numerator = 0, denominator = 1;
    kvrxSplitFraction(value, whole, numerator, denominator, precision);
    if (whole == 0 && numerator == 0) {
      out += u'0';
    } else {
      if (whole != 0) appendNumber(out, whole);
      if (numerator != 0) {
        if (whole != 0) out += unitMode == 1 ? u'-' : u' ';
        appendNumber(out, numerator);
        out += u'/';
        appendNumber(out, denominator);
      }
    }
  }
  result = KvString(std::u16string_view(out));
}

double kvrxTurnOfAngle(double radians) {
  double turn = std::fmod(radians / (2 * std::numbers::pi), 1.0);
  if (turn < 0) turn += 1;
  // A tiny negative angle lands on 1 itself; that is the start of the turn.
  return turn >= 1 ? 0 : turn;
}

void kvrxFormatAngle(KvString& result, double turn, int units, int precision, int zeroSuppression,
                     int unitMode, const KvChar* decimalSeparator) {
  precision = std::max(precision, 0);
  Text out;
  out.reserve(64);
  if (!std::isfinite(turn)) {
    out = doubleText(turn, 'f', 0);
  } else if (units == 1 || units == 4) {
    precision = std::min(precision, kMaxDmsPrecision);
    out = units == 1 ? dmsText(turn * 360, precision) : surveyorText(turn, precision, unitMode);
  } else {
    const double full = units == 2 ? 400 : units == 3 ? 2 * std::numbers::pi : 360;
    const double value = turn * full;
    kvrxLimitPrecision(value, precision);
    out = textOf(kvrxFormatDecimal(value, precision, zeroSuppression, decimalSeparator, nullptr));
    if (units == 2) out += u'g';
    if (units == 3) out += u'r';
  }
  result = KvString(std::u16string_view(out));
}

double kvrxDmsScale(int precision) {
  if (precision <= 0) return 1;
  if (precision <= 2) return 60;
  if (precision <= 4) return 3600;
  return 3600 * power(10, precision - 4);
}

void kvrxSplitDms(double degrees, int& wholeDegrees, int& minutes, double& seconds, int precision) {
  const double s = kvrxDmsScale(precision);
  const double c = std::floor(s * degrees + 0.5);
  const double d = std::floor(c / s);
  const double e = std::floor(s * ((c / s - d) * 60) + 0.5);
  const double m = std::floor(e / s);
  wholeDegrees = int(d);
  minutes = int(m);
  seconds = (e / s - m) * 60;
}

KvString kvrxFormatDms(int degrees, int minutes, double seconds, int precision) {
  Text out;
  appendNumber(out, degrees);
  out += u'd';
  if (precision >= 1) {
    appendNumber(out, minutes);
    out += u'\'';
  }
  if (precision >= 3) {
    out += doubleText(seconds, 'f', std::max(precision - 4, 0));
    out += u'"';
  }
  return KvString(std::u16string_view(out));
}

namespace {

[[noreturn]] void invalidText() { throw KvError(eInvalidInput); }

bool isDigit(KvChar c) { return c >= u'0' && c <= u'9'; }

double parseDigits(const KvChar*& p) { return kvrxParseDigits(p); }

// stopAtE: an "e" that ends the text is the bearing's direction letter, not an exponent.
double parseUnsignedNumber(const KvChar*& p, bool* hadPoint = nullptr, bool* hadExponent = nullptr,
                           bool stopAtE = false) {
  double value = *p == u'.' ? 0 : parseDigits(p);
  if (*p == u'.') {
    ++p;
    if (hadPoint) *hadPoint = true;
    // The fraction's digits form one integer divided once by its power of ten, so "2.25" is
    // exactly 2.25; digits past what a double holds cannot change it and are read but not added.
    constexpr int kSignificantDigits = 18;
    double fraction = 0;
    int places = 0;
    for (; isDigit(*p); ++p) {
      if (places == kSignificantDigits) continue;
      fraction = fraction * 10 + (*p - u'0');
      ++places;
    }
    // Powers of ten up to 1e22 are exact doubles, and so is every integer of up to 15 digits:
    // a fraction of up to 15 digits is one correctly rounded division. Digits 16 to 18 are
    // accumulated with rounding before the division, so a longer fraction may be off by a few
    // units in the last place.
    static constexpr double kPowersOfTen[kSignificantDigits + 1] = {
        1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8, 1e9,
        1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
    if (places > 0) value += fraction / kPowersOfTen[places];
  }
  if ((*p == u'e' || *p == u'E') && !(stopAtE && p[1] == 0)) {
    ++p;
    if (hadExponent) *hadExponent = true;
    if (*p == u'+') ++p;
    bool negative = false;
    if (*p == u'-') {
      negative = true;
      ++p;
    }
    if (isDigit(*p)) {
      const double exponent = parseDigits(p);
      // Zero stays zero however large the exponent, rather than 0 x infinity giving NaN.
      if (value != 0) value *= std::pow(10.0, negative ? -exponent : exponent);
    }
  }
  return value;
}

}  // namespace

// Digits accumulate in a double: a run too long for any integer type grows to infinity instead
// of wrapping, and the callers' range checks refuse it.
double kvrxParseDigits(const KvChar*& cursor) {
  if (!isDigit(*cursor)) invalidText();
  double value = 0;
  for (; isDigit(*cursor); ++cursor)
    value = value * 10 + (*cursor - u'0');
  return value;
}

double kvrxParseUnsignedNumber(const KvChar*& cursor, bool* hadPoint, bool* hadExponent) {
  return parseUnsignedNumber(cursor, hadPoint, hadExponent);
}

namespace {

bool isWhole(double value) { return std::floor(value) == value; }

// "n/D" after an inch or whole part, with an optional inch mark; n < D.
double properFraction(const KvChar*& p) {
  const double numerator = parseDigits(p);
  if (*p != u'/') invalidText();
  ++p;
  const double denominator = parseDigits(p);
  if (denominator <= 0 || denominator <= numerator) invalidText();
  if (*p == u'"') ++p;
  return numerator / denominator;
}

double parseDistanceAt(const KvChar*& p) {
  const double n = parseUnsignedNumber(p);
  switch (*p) {
    case 0:
      return n;
    case u'"':
      ++p;
      return n;
    case u'\'': {
      ++p;
      const double feet = n;
      if (*p == 0) return 12 * feet;
      if (!isWhole(feet)) invalidText();
      if (*p == u' ' || *p == u'-') ++p;
      bool inchPoint = false;
      const double inches = parseUnsignedNumber(p, &inchPoint);
      if (*p == u'/') {
        ++p;
        if (!isWhole(inches) || inchPoint) invalidText();
        const double denominator = parseDigits(p);
        if (denominator <= 0 || denominator <= inches) invalidText();
        if (*p == u'"') ++p;
        return 12 * feet + inches / denominator;
      }
      if (*p == u' ' || *p == u'-') {
        ++p;
        if (inchPoint || !isWhole(inches) || inches >= 12) invalidText();
        return 12 * feet + inches + properFraction(p);
      }
      if (inches >= 12) invalidText();
      if (*p == u'"') ++p;
      return 12 * feet + inches;
    }
    case u'/': {
      ++p;
      if (!isWhole(n)) invalidText();
      const double denominator = parseDigits(p);
      if (denominator <= 0) invalidText();
      if (*p == u'"') ++p;
      return n / denominator;
    }
    case u' ':
    case u'-':
      ++p;
      return n + properFraction(p);
    default:
      invalidText();
  }
}

}  // namespace

double kvrxParseDistance(const KvString& text) {
  const KvChar* p = text.c_str();
  while (*p == u' ')
    ++p;
  bool negative = false;
  if (*p == u'+' || *p == u'-') negative = *p++ == u'-';
  if (*p == 0) invalidText();
  const double value = parseDistanceAt(p);
  if (*p != 0) invalidText();
  return negative ? -value : value;
}

namespace {

// In a bearing a closing "E" is the direction letter, not an exponent.
double parseDms(const KvChar*& p, bool bearing) {
  bool negative = false;
  if (*p == u'-') {
    negative = true;
    ++p;
  } else if (*p == u'+') {
    ++p;
  }
  double degrees = 0, minutes = 0, seconds = 0, bare = 0;
  bool sawDegrees = false, sawMinutes = false, sawSeconds = false, sawBare = false;
  for (int component = 0; component < 3 && (isDigit(*p) || *p == u'.'); ++component) {
    const double value = parseUnsignedNumber(p, nullptr, nullptr, bearing);
    if (*p == u'd' || *p == u'D') {
      if (sawMinutes || sawSeconds || sawDegrees) invalidText();
      degrees = value;
      sawDegrees = true;
      ++p;
    } else if (*p == u'\'') {
      if (sawSeconds || sawMinutes) invalidText();
      minutes = value;
      sawMinutes = true;
      ++p;
    } else if (*p == u'"') {
      if (sawSeconds) invalidText();
      seconds = value;
      sawSeconds = true;
      ++p;
    } else {
      if (sawBare) invalidText();
      bare = value;
      sawBare = true;
    }
  }
  const bool marked = sawDegrees || sawMinutes || sawSeconds;
  if (sawBare == marked) invalidText();
  const double result = marked ? degrees + minutes / 60 + seconds / 3600 : bare;
  return negative ? -result : result;
}

}  // namespace

double kvrxParseDmsDegrees(const KvChar*& cursor) { return parseDms(cursor, false); }

double kvrxParseAngle(const KvString& input) {
  KvString text = input;
  text.trimLeadingSpace();
  text.trimTrailingSpace();
  const KvChar* p = text.c_str();
  bool negative = false;
  for (;; ++p) {
    if (*p == u'-')
      negative = !negative;
    else if (*p != u'+' && *p != u' ')
      break;
  }
  auto skipSpace = [&p] {
    if (*p == u' ') ++p;
  };
  double degrees = 0;
  const KvChar first = *p;
  if (first == u'E' || first == u'e' || first == u'W' || first == u'w') {
    if (p[1] != 0) invalidText();
    degrees = first == u'E' || first == u'e' ? 0 : 180;
    p += 1;
  } else if (first == u'N' || first == u'n' || first == u'S' || first == u's') {
    const bool north = first == u'N' || first == u'n';
    ++p;
    if (*p == 0) {
      degrees = north ? 90 : 270;
    } else {
      skipSpace();
      const double bearing = parseDms(p, true);
      if (std::fabs(bearing) > 90) invalidText();
      skipSpace();
      const bool east = *p == u'E' || *p == u'e';
      if (!east && *p != u'W' && *p != u'w') invalidText();
      ++p;
      degrees =
          north ? (east ? 90 - bearing : 90 + bearing) : (east ? 270 + bearing : 270 - bearing);
    }
  } else {
    degrees = kvrxParseDmsDegrees(p);
  }
  skipSpace();
  double radians = degrees * std::numbers::pi / 180;
  if (*p == u'g' || *p == u'G') {
    radians = degrees * std::numbers::pi / 200;
    ++p;
  } else if (*p == u'r' || *p == u'R') {
    radians = degrees;
    ++p;
  } else if (*p == u'd' || *p == u'D') {
    ++p;
  }
  if (*p != 0) invalidText();
  return negative ? -radians : radians;
}

int kvrxParseIntInRange(const KvString& text, int minimum, int maximum) {
  const KvChar* p = text.c_str();
  if (*p == 0) invalidText();
  const KvChar* start = p;
  while (*p == u'+' || *p == u'-')
    ++p;
  const KvChar* digits = p;
  while (isDigit(*p))
    ++p;
  // A bare sign is refused too, where a plain wcstol would read it as 0: it names no index.
  if (*p != 0 || p == digits) invalidText();
  // One sign at most reads as a number; more are refused like any other malformed text.
  if (digits - start > 1) invalidText();
  // Any value past the int range, however many digits, fails the range check below.
  const KvChar* d = digits;
  double value = kvrxParseDigits(d);
  if (start < digits && *start == u'-') value = -value;
  if (value < minimum || value > maximum) invalidText();
  return int(value);
}
