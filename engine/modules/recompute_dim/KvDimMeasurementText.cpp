// The measurement text: a dimension's value written in its unit mode, with rounding, zero
// suppression, tolerances or limits, alternate units, prefix and suffix and the text override,
// as the contents of a multiline text with inline format codes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "KvDbDatabase.h"
#include "KvDbDimStyleTableRecord.h"
#include "KvDbDimVarSet.h"
#include "KvDimRecomputeUtils.h"
#include "KvDimRecomputor.h"
#include "KvFormatDouble.h"
#include "KvMTextStackPart.h"
#include "KvPlatformLocale.h"
#include "KvUnitsFormatting.h"

namespace {

constexpr KvChar kInch = u'"';

// Files carry any number as a precision; beyond 8 places nothing changes, and a negative count
// means none.
int clampPrecision(int16_t precision) { return std::clamp<int>(precision, 0, 8); }

std::u16string fixed(double x, int places) {
  KvString s;
  kvrxFormatDouble(s, x, 'f', places, 0);
  return std::u16string(s.view());
}

std::u16string integer(int64_t x) {
  std::string narrow = std::to_string(x);
  return std::u16string(narrow.begin(), narrow.end());
}

std::u16string sixPlaces(double x) { return fixed(x, 6); }

bool holds(const KvString& text, const KvChar* what) { return text.indexOf(what) >= 0; }

// The stacked fraction of a fraction format: "\S" n "/" d ";" in a group of relative height h,
// preceded by the whole number unless it is left out.
std::u16string stackedFraction(int16_t fractionFormat, const std::u16string* whole, int64_t n,
                               int64_t d, double stackHeightFactor) {
  std::u16string lead = whole ? *whole : std::u16string();
  switch (fractionFormat) {
    case 0:
    case 1:
      return lead + u"{\\H" + sixPlaces(stackHeightFactor) + u"x;\\S" + integer(n) +
             (fractionFormat == 0 ? u"/" : u"#") + integer(d) + u";}";
    case 2:
      return whole ? lead + u" " + integer(n) + u"/" + integer(d) : integer(n) + u"/" + integer(d);
    default:
      return std::u16string();
  }
}

}  // namespace

double kvRoundToIncrement(double value, double roundoff, int16_t precision) {
  const double r = std::fabs(roundoff);
  double result = value;
  if (r > 1e-10) {
    const double q = value / r;
    const double fl = std::floor(q);
    double multiple;
    if (kvgeZero(r / 2.0 - std::fmod(value, r)))
      multiple = std::fmod(std::trunc(q), 2.0) == 0.0 ? fl : fl + 1.0;
    else
      multiple = q - fl > 0.5 ? fl + 1.0 : fl;
    result = multiple * r;
  }
  // A negative precision rounds to tens, hundreds and so on; beyond 10^300 every value rounds to
  // 0 instead of overflowing the step.
  const double step = precision < 0 ? std::pow(10.0, std::min(-int(precision), 300))
                                    : std::pow(10.0, -clampPrecision(precision));
  if (step > r) result = step * kvRoundHalfUp((result + 1e-10) / step);
  return result;
}

void kvFormatDecimal(KvString& out, bool suppressLeading, bool suppressTrailing, int16_t precision,
                     double value, double roundoff, KvChar separator) {
  const int places = clampPrecision(precision);
  std::u16string s = fixed(kvRoundToIncrement(value, roundoff, precision), places);
  if (suppressLeading) {
    size_t zeros = 0;
    while (zeros < s.size() && s[zeros] == u'0') ++zeros;
    s.erase(0, zeros);
  }
  if (suppressTrailing && places > 0 && s.find(u'.') != std::u16string::npos) {
    while (!s.empty() && s.back() == u'0') s.pop_back();
    if (!s.empty() && s.back() == u'.') s.pop_back();
  }
  if (s.empty() || s == u"-") s = u"0";
  if (separator) std::replace(s.begin(), s.end(), u'.', char16_t(separator));
  out = KvString(s);
}

void kvFormatScientific(KvString& out, int16_t precision, double value, double roundoff) {
  if (std::fabs(roundoff) > 1e-10) value = roundoff * kvRoundHalfUp(value / roundoff);
  KvString s;
  kvrxFormatDouble(s, value, 'E', clampPrecision(precision), 0);
  std::u16string text(s.view());
  // The formatter always writes three exponent digits; drop the first only when it is a 0, so
  // that exponents of 100 and more keep every digit.
  const size_t e = text.find(u'E');
  if (e != std::u16string::npos && e + 2 < text.size() && text[e + 2] == u'0' &&
      text.size() - (e + 2) == 3)
    text.erase(e + 2, 1);
  out = KvString(text);
}

void kvFormatArchitectural(KvString& out, int16_t precision, double value, double roundoff,
                           int16_t fractionFormat, bool escaped, bool inlineFractions,
                           bool suppressZeroFeet, bool suppressZeroInches,
                           double stackHeightFactor) {
  if (std::fabs(roundoff) > 1e-10) value = roundoff * kvRoundHalfUp(value / roundoff);
  // A negative length is written as its magnitude behind a minus sign: splitting the sign over
  // feet and inches (or losing it below one unit) misreads.
  const bool negative = value < 0;
  int64_t w, n, d;
  kvrxSplitFraction(std::fabs(value), w, n, d, clampPrecision(precision));
  const int64_t feet = w / 12;
  const int64_t inches = w % 12;
  std::u16string s;
  if (n != 0) {
    const std::u16string in = integer(inches);
    if (escaped) {
      s = in + u" " + integer(n) + u"\\/" + integer(d) + kInch;
    } else if (inlineFractions) {
      s = in + u" " + integer(n) + u"/" + integer(d) + kInch;
    } else {
      const bool bare = suppressZeroFeet && inches == 0 && feet <= 0;
      s = stackedFraction(fractionFormat, bare ? nullptr : &in, n, d, stackHeightFactor);
      if (!s.empty()) s += kInch;
    }
  } else if (inches != 0 || !suppressZeroInches) {
    s = integer(inches) + kInch;
  }
  if (feet != 0 || !suppressZeroFeet) {
    const std::u16string f = integer(feet) + u"'";
    s = s.empty() ? f : f + u"-" + s;
  }
  if (s.empty()) s = std::u16string(u"0") + kInch;
  if (negative && (w != 0 || n != 0)) s = u"-" + s;
  out = KvString(s);
}

void kvFormatFractional(KvString& out, int16_t precision, double value, double roundoff,
                        int16_t fractionFormat, bool escaped, bool inlineFractions,
                        double stackHeightFactor) {
  if (std::fabs(roundoff) > 1e-10) value = roundoff * kvRoundHalfUp(value / roundoff);
  const bool negative = value < 0;
  int64_t w, n, d;
  kvrxSplitFraction(std::fabs(value), w, n, d, clampPrecision(precision));
  std::u16string s;
  const std::u16string whole = integer(w);
  if (n == 0) {
    s = whole;
  } else if (escaped) {
    s = (w != 0 ? whole + u" " : std::u16string()) + integer(n) + u"\\/" + integer(d);
  } else if (inlineFractions) {
    s = (w != 0 ? whole + u" " : std::u16string()) + integer(n) + u"/" + integer(d);
  } else {
    s = stackedFraction(fractionFormat, w != 0 ? &whole : nullptr, n, d, stackHeightFactor);
  }
  if (negative && (w != 0 || n != 0) && !s.empty()) s = u"-" + s;
  out = KvString(s);
}

KvString kvConvertControlCodes(const KvString& text) {
  if (!holds(text, u"%%")) return text;
  const std::u16string_view in = text.view();
  std::u16string s;
  bool underline = false, overline = false;
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] == u'%' && i + 2 < in.size() && in[i + 1] == u'%') {
      const KvChar c = in[i + 2];
      if (c == u'U' || c == u'u') {
        underline = !underline;
        s += underline ? u"\\L" : u"\\l";
        i += 2;
        continue;
      }
      if (c == u'O' || c == u'o') {
        overline = !overline;
        s += overline ? u"\\O" : u"\\o";
        i += 2;
        continue;
      }
    }
    s += in[i];
  }
  return KvString(s);
}

KvString kvGroupThousands(const KvString& number, KvChar separator, KvChar group) {
  if (!group) return number;
  std::u16string s(number.view());
  const size_t sep = separator ? s.find(char16_t(separator)) : std::u16string::npos;
  const size_t start = !s.empty() && s[0] == u'-' ? 1 : 0;
  const size_t end = sep == std::u16string::npos ? s.size() : sep;
  if (end <= start + 3) return number;
  std::u16string digits = s.substr(start, end - start), grouped;
  const size_t lead = digits.size() % 3;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i != 0 && (i - lead) % 3 == 0 && i >= lead) grouped += char16_t(group);
    grouped += digits[i];
  }
  return KvString(s.substr(0, start) + grouped + s.substr(end));
}

void KvDimRecomputor::formatMeasurement(KvString& out, double value, int16_t unitMode,
                                        int16_t precision, double roundoff,
                                        uint8_t zeroSuppression, KvChar decimalSeparator,
                                        int16_t fractionFormat, bool escaped, bool inlineFractions,
                                        double stackHeightFactor) const {
  const int z = zeroSuppression & 3;
  const bool leading = (zeroSuppression & 4) != 0, trailing = (zeroSuppression & 8) != 0;
  switch (unitMode) {
    case 1:
      kvFormatScientific(out, precision, value, roundoff);
      break;
    case 2:
      kvFormatDecimal(out, leading, trailing, precision, value, roundoff, decimalSeparator);
      break;
    case 3: {
      const double x = kvRoundToIncrement(value, roundoff, precision);
      const double magnitude = std::fabs(x);
      const int64_t feet = int64_t(std::floor(magnitude / 12.0));
      const double inches = std::fmod(magnitude, 12.0);
      KvString i;
      kvFormatDecimal(i, leading, trailing, precision, inches, roundoff, u'.');
      std::u16string s;
      if (feet == 0 && (z == 0 || z == 3))
        s = std::u16string(i.view()) + kInch;
      else if (std::fabs(inches) > 1e-10 || z == 1 || z == 3)
        s = integer(feet) + u"'-" + std::u16string(i.view()) + kInch;
      else
        s = integer(feet) + u"'";
      // As the other feet-and-inches modes: the magnitude behind one minus sign.
      if (x < 0 && magnitude > 1e-10) s = u"-" + s;
      out = KvString(s);
      break;
    }
    case 4:
      kvFormatArchitectural(out, precision, value, roundoff, fractionFormat, escaped,
                            inlineFractions, z == 0 || z == 3, z == 0 || z == 2,
                            stackHeightFactor);
      break;
    case 5:
      kvFormatFractional(out, precision, value, roundoff, fractionFormat, escaped,
                         inlineFractions, stackHeightFactor);
      break;
    case 6: {
      const KvNumericSeparators user = kvrxUserNumericSeparators();
      KvString d;
      kvFormatDecimal(d, leading, trailing, precision, value, roundoff, user.decimalPoint);
      out = kvGroupThousands(d, user.decimalPoint, user.thousands);
      break;
    }
    case 7:
      kvFormatFractional(out, precision, value, roundoff, 2, escaped, inlineFractions,
                         stackHeightFactor);
      break;
    default:
      break;
  }
}

void KvDimRecomputor::buildMeasurementText(
    KvString& out, bool limits, bool tolerance, double value, int16_t unitMode,
    double minusTolerance, double plusTolerance, uint8_t toleranceZeroSuppression,
    double toleranceHeightFactor, int16_t tolerancePrecision, double roundoff,
    KvChar decimalSeparator, int16_t fractionFormat, double textHeight, uint8_t zeroSuppression,
    int16_t precision, const KvString& postfix, bool isPrimary, bool alternateOn) const {
  // Prefix and suffix around the placeholder of the postfix.
  KvString prefix, suffix = postfix;
  bool placeholder = false;
  const int32_t brackets = postfix.indexOf(u"[]");
  const int32_t angles = postfix.indexOf(u"<>");
  int32_t split = -1;
  if (isPrimary)
    split = angles < 0 ? -1 : (brackets >= 0 ? brackets : angles);
  else
    split = brackets;
  if (split >= 0) {
    prefix = postfix.firstChars(split);
    suffix = postfix.substring(split + 2);
    placeholder = true;
  }
  const KvChar sep = decimalSeparator ? decimalSeparator : KvChar(u'.');
  const std::u16string stackMark =
      toleranceAlignDecimal ? std::u16string(u"~") + char16_t(sep) : std::u16string(u"^");
  const bool scaledStack = std::fabs(toleranceHeightFactor - 1.0) > 1e-10;
  const std::u16string stackHeight = sixPlaces(toleranceHeightFactor * textHeight);

  std::u16string body;
  if (limits) {
    KvString lower, upper;
    formatMeasurement(lower, value - minusTolerance, unitMode, tolerancePrecision, roundoff,
                      toleranceZeroSuppression, decimalSeparator, fractionFormat, true, false, 1.0);
    formatMeasurement(upper, value + plusTolerance, unitMode, tolerancePrecision, roundoff,
                      toleranceZeroSuppression, decimalSeparator, fractionFormat, true, false, 1.0);
    body = u"\\S" + std::u16string(upper.view()) + stackMark + std::u16string(lower.view()) + u";";
    if (scaledStack) body = u"{\\H" + stackHeight + u";" + body + u"}";
  } else {
    KvString v;
    formatMeasurement(v, value, unitMode, precision, roundoff, zeroSuppression, decimalSeparator,
                      fractionFormat, false, false, toleranceHeightFactor);
    body = std::u16string(v.view());
  }

  std::u16string t;
  if (tolerance) {
    const bool metric = database && database->fetchMEASUREMENT() != 0;
    if (std::fabs(plusTolerance - minusTolerance) < 1e-14) {
      KvString n;
      formatMeasurement(n, minusTolerance, unitMode, tolerancePrecision, 0.0,
                        toleranceZeroSuppression, decimalSeparator, fractionFormat, false, true,
                        1.0);
      t = u"%%p" + std::u16string(n.view());
      if (!placeholder) t += std::u16string(suffix.view());
    } else {
      KvString u, l;
      formatMeasurement(u, std::fabs(plusTolerance), unitMode, tolerancePrecision, 0.0,
                        toleranceZeroSuppression, decimalSeparator, fractionFormat, true, false,
                        1.0);
      formatMeasurement(l, std::fabs(minusTolerance), unitMode, tolerancePrecision, 0.0,
                        toleranceZeroSuppression, decimalSeparator, fractionFormat, true, false,
                        1.0);
      std::u16string us(u.view()), ls(l.view());
      if (!placeholder && !suffix.isEmpty()) {
        // Inside the stack a "/", "#", "^" or ";" of the suffix would split or end it: each part
        // takes the suffix as text.
        std::u16string stacked;
        kvMTextAppendStackPart(stacked, suffix.view().data(), int32_t(suffix.length()));
        us += stacked;
        ls += stacked;
      }
      std::u16string upperSign, lowerSign;
      if (std::fabs(plusTolerance) > 1e-11)
        upperSign = plusTolerance >= 0 ? u"+" : u"-";
      else
        upperSign = metric ? u" " : (plusTolerance >= 0 ? u"+" : u"-");
      if (std::fabs(minusTolerance) > 1e-11)
        lowerSign = minusTolerance >= 0 ? u"-" : u"+";
      else
        lowerSign = metric ? u" " : (minusTolerance >= 0 ? u"-" : u"+");
      t = u"\\S" + upperSign + us + stackMark + lowerSign + ls + u";";
    }
    if (scaledStack) t = u"{\\H" + stackHeight + u";" + t + u"}";
  }

  std::u16string s;
  const std::u16string pre(prefix.view());
  std::u16string suf(suffix.view());
  if (!t.empty() && !placeholder && !suffix.isEmpty()) {
    s = body + suf + t;
  } else if (!t.empty()) {
    s = pre + body + t + suf;
  } else {
    if (!alternateOn && suf.size() >= 2 && suf.substr(suf.size() - 2) == u"\\X") {
      for (size_t p; (p = suf.find(u"\\X")) != std::u16string::npos;) suf.erase(p, 2);
    }
    s = pre + body + suf;
  }
  out = KvString(s);
}

void KvDimRecomputor::composeDimensionText(KvString& out, const KvDbDimStyleTableRecord& style) const {
  composeDimensionText(out, style.storedDimVars());
}

void KvDimRecomputor::composeDimensionText(KvString& out, const KvDbDimVarSet& v) const {
  const bool tolerance = v.dimtol != 0;
  const bool limits = v.dimlim != 0 && !tolerance;
  double m = measurement;
  const double textHeight = v.dimtxt * v.dimscale;
  const int16_t precision = v.dimdec < 0 ? int16_t(0) : v.dimdec;
  const bool hasAngles = holds(textOverride, u"<>");
  const bool hasBrackets = holds(textOverride, u"[]");

  if (!textOverride.isEmpty() && !hasAngles) {
    out = textOverride;
  } else {
    KvString postfix = v.dimpost;
    if (!v.dimmzs.isEmpty() && (v.dimlunit == 2 || v.dimlunit == 6) && v.dimzin != 0 &&
        m * v.dimmzf < v.dimmzf) {
      m *= v.dimmzf;
      const int32_t at = v.dimpost.indexOf(u"<>");
      postfix = (at >= 0 ? v.dimpost.firstChars(at) : KvString()) + u"<>" + v.dimmzs;
    }
    buildMeasurementText(out, limits, tolerance, m, v.dimlunit, v.dimtm, v.dimtp, v.dimtzin,
                         v.dimtfac, v.dimtdec, v.dimrnd, KvChar(v.dimdsep), v.dimfrac,
                         textHeight, v.dimzin, precision, postfix, true, v.dimalt != 0);

    KvString alternateText;
    if (v.dimalt != 0 || hasBrackets) {
      int16_t mode = v.dimaltu;
      int16_t fraction = 2;
      switch (v.dimaltu) {
        case 4:
        case 5:
          fraction = v.dimfrac;
          break;
        case 6:
          mode = 4;
          break;
        case 7:
          mode = 5;
          break;
        case 8:
          mode = v.dimlunit == 2 ? 2 : 6;
          break;
        case 2:
          mode = v.dimlunit == 6 ? 6 : 2;
          break;
        default:
          break;
      }
      const double f = v.dimaltf;
      KvString alt;
      buildMeasurementText(alt, limits, tolerance, f * measurement, mode, f * v.dimtm,
                           f * v.dimtp, v.dimalttz, v.dimtfac, v.dimalttd, v.dimaltrnd,
                           KvChar(v.dimdsep), fraction, textHeight, v.dimaltz, v.dimaltd,
                           v.dimapost, false, v.dimalt != 0);
      KvString left(u"["), right(u"]");
      if (limits || (tolerance && std::fabs(v.dimtm - v.dimtp) > 1e-10)) {
        const KvString h(sixPlaces(textHeight * 2.4 * v.dimtfac));
        left = KvString(u"{\\o\\l\\H") + h + u";[}";
        right = KvString(u"{\\o\\l\\H") + h + u";]}";
      }
      const KvString s = KvString(u" ") + left + alt + right;
      if (hasBrackets)
        alternateText = s;
      else
        out += s;
    }
    if (hasAngles) {
      const int32_t at = textOverride.indexOf(u"<>");
      out = textOverride.firstChars(at) + out + textOverride.substring(at + 2);
    }
    if (v.dimtolj != 0) out = KvString(u"\\A") + KvString(integer(v.dimtolj)) + u";" + out;
    if (hasBrackets && !alternateText.isEmpty()) {
      const int32_t at = out.indexOf(u"[]");
      if (at >= 0) out = out.firstChars(at) + alternateText + out.substring(at + 2);
    }
    return;
  }
  if (v.dimtolj != 0) out = KvString(u"\\A") + KvString(integer(v.dimtolj)) + u";" + out;
}
