#include "KvDieselEvaluator.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "KvTimeStamp.h"
#include "KvUnitsFormatter.h"

namespace {

const std::u16string kOverflow = u" $(++)";
const std::u16string kMalformed = u"$?";

// Active "EVAL" calls of the thread: evaluations on other threads do not eat into each other's
// depth.
thread_local int32_t tEvalDepth = 0;

constexpr const char16_t* kFunctionNames[] = {
    u"+",      u"-",     u"*",      u"/",      u"=",      u"<",     u">",     u"!=",
    u"<=",     u">=",    u"AND",    u"EQ",     u"EVAL",   u"FIX",   u"IF",    u"INDEX",
    u"NTH",    u"OR",    u"STRFILL", u"STRLEN", u"SUBSTR", u"UPPER", u"XOR",   u"EDTIME",
    u"GETENV", u"TIME",  u"GETVAR", u"ANGTOS", u"RTOS",   u"GETPROP"};
constexpr int32_t kFunctionCount = int32_t(std::size(kFunctionNames));

constexpr const char16_t* kMonthNames[] = {u"January", u"February", u"March",     u"April",
                                           u"May",     u"June",     u"July",      u"August",
                                           u"September", u"October", u"November", u"December"};
constexpr const char16_t* kDayNames[] = {u"Sunday",   u"Monday", u"Tuesday", u"Wednesday",
                                         u"Thursday", u"Friday", u"Saturday"};

bool isBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

char16_t upperAscii(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; }
char16_t lowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

std::u16string upperText(const std::u16string& text) {
  KvString s{std::u16string_view(text)};
  s.toUpper();
  return std::u16string(s.view());
}

std::u16string ascii(const std::string& text) { return std::u16string(text.begin(), text.end()); }

std::u16string decimal(int64_t value) { return ascii(std::to_string(value)); }

// Trimmed of white space and lower-cased (ASCII letters: numbers and the two words only).
std::string numberText(const std::u16string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && isBlank(text[begin])) ++begin;
  while (end > begin && isBlank(text[end - 1])) --end;
  std::string out;
  for (size_t i = begin; i < end; ++i) {
    const char16_t c = lowerAscii(text[i]);
    // Characters beyond ASCII end every number; one stands for them all.
    out += c < 0x80 ? char(c) : '\x7f';
  }
  return out;
}

// Names for "GETENV", "GETVAR" and "GETPROP": without blanks and quotes at the ends, upper-cased.
KvString lookupName(const std::u16string& text) {
  const auto trimmed = [](char16_t c) { return c == u' ' || c == u'"' || c == u'\''; };
  size_t begin = 0, end = text.size();
  while (begin < end && trimmed(text[begin])) ++begin;
  while (end > begin && trimmed(text[end - 1])) --end;
  KvString name{std::u16string_view(text).substr(begin, end - begin)};
  name.toUpper();
  return name;
}

bool startsWithIgnoringCase(std::u16string_view text, size_t at, std::u16string_view code) {
  if (text.size() - at < code.size()) return false;
  for (size_t i = 0; i < code.size(); ++i)
    if (upperAscii(text[at + i]) != upperAscii(code[i])) return false;
  return true;
}

// Days and time of day of a Julian date.
void julianToCalendar(int64_t julianDay, int& year, int& month, int& day) {
  // The Gregorian calendar from the Julian day number (Fliegel and Van Flandern).
  int64_t l = julianDay + 68569;
  const int64_t n = 4 * l / 146097;
  l -= (146097 * n + 3) / 4;
  const int64_t i = 4000 * (l + 1) / 1461001;
  l = l - 1461 * i / 4 + 31;
  const int64_t j = 80 * l / 2447;
  day = int(l - 2447 * j / 80);
  l = j / 11;
  month = int(j + 2 - 12 * l);
  year = int(100 * (n - 49) + i + l);
}

}  // namespace

std::u16string KvDieselEvaluator::formatReal(double value) {
  const int size = std::snprintf(nullptr, 0, "%.12f", value);
  std::string text(size_t(size > 0 ? size : 0), '\0');
  if (size > 0) std::snprintf(text.data(), text.size() + 1, "%.12f", value);
  if (text.find('E') == std::string::npos && text.find('.') != std::string::npos) {
    while (text.size() > 1 && text.back() == '0' && text[text.size() - 2] != '.') text.pop_back();
    if (text.size() > 2 && text.ends_with(".0")) text.resize(text.size() - 2);
  }
  return ascii(text);
}

int32_t KvDieselEvaluator::evaluate(std::u16string_view source, std::u16string& output) {
  work_ = 0;
  nesting_ = 0;
  return evaluateNested(source, output);
}

int32_t KvDieselEvaluator::evaluateNested(std::u16string_view source, std::u16string& output) {
  output.clear();
  work_ += int64_t(source.size()) + 1;
  // Arguments nest at most as deep as the source is long; the count also keeps the stack small
  // when "EVAL" feeds evaluated text back in.
  if (work_ > kWorkBudget || nesting_ > 2 * kBufferSize) {
    output = kMalformed;
    return 1;
  }
  ++nesting_;
  struct Leave {
    int32_t& n;
    ~Leave() { --n; }
  } leave{nesting_};

  size_t pos = 0;
  bool quoted = false;
  for (;;) {
    // A literal run.
    while (pos < source.size()) {
      const char16_t c = source[pos];
      if (c == u'"') {
        if (quoted && pos + 1 < source.size() && source[pos + 1] == u'"') {
          output += u'"';
          pos += 2;
        } else {
          quoted = !quoted;
          ++pos;
          continue;
        }
      } else if (!quoted && c == u'$' && pos + 1 < source.size() && source[pos + 1] == u'(') {
        break;
      } else {
        output += c;
        ++pos;
      }
      // The whole output counts, not only this run: literals after results could otherwise
      // pass the buffer's end.
      if (int32_t(output.size()) > kMaxText) {
        output += kOverflow;
        return 0;
      }
    }
    if (pos >= source.size()) return quoted ? -1 : 0;

    pos += 2;  // "$("
    std::u16string result;
    const Call call = callFunction(source, pos, result);
    if (call == Call::kMalformed) {
      output += kMalformed;
      return int32_t(std::min<size_t>(pos, size_t(std::numeric_limits<int32_t>::max())));
    }
    if (output.size() + result.size() > size_t(kMaxText)) {
      output += kOverflow;
      return int32_t(std::max<size_t>(pos, 1));
    }
    output += result;
    if (call == Call::kError) return int32_t(std::max<size_t>(pos, 1));
  }
}

KvDieselEvaluator::Call KvDieselEvaluator::callFunction(std::u16string_view source,
                                                        size_t& pos, std::u16string& result) {
  // Split the call into its items up to the closing parenthesis.
  std::u16string items[kMaxItems];
  int32_t count = 0;
  int32_t depth = 0;
  int32_t listLength = 0;
  bool quoted = false;
  bool closed = false;
  while (pos < source.size()) {
    const char16_t c = source[pos++];
    if (c == u'"') {
      if (quoted && pos < source.size() && source[pos] == u'"') {
        ++pos;
      } else {
        quoted = !quoted;
        continue;
      }
    } else if (!quoted && c == u'(') {
      ++depth;
    } else if (!quoted && c == u')') {
      if (--depth < 0) {
        closed = true;
        break;
      }
    } else if (!quoted && c == u',' && depth == 0) {
      if (++count >= kMaxItems) return Call::kMalformed;
      continue;
    }
    if (++listLength > kMaxText) return Call::kMalformed;
    items[count] += c;
  }
  if (!closed) return Call::kMalformed;
  ++count;

  std::u16string name;
  if (evaluateNested(items[0], name) != 0) return Call::kMalformed;
  name = upperText(name);
  int32_t index = 0;
  while (index < kFunctionCount && name != kFunctionNames[index]) ++index;
  if (index == kFunctionCount) {
    result = u" $(" + name + u")?? ";
    return Call::kError;
  }
  const int32_t answer = runFunction(index, count - 1, items + 1, result);
  if (answer == 1) return Call::kDone;
  // Written in two pieces so that no "??)" trigraph appears in the source.
  if (answer == 0) result = u" $(" + name + u",?" u"?) ";
  return Call::kError;
}

bool KvDieselEvaluator::argumentAsText(const std::u16string& argument, std::u16string& text) {
  return evaluateNested(argument, text) == 0;
}

bool KvDieselEvaluator::argumentAsReal(const std::u16string& argument, double& value) {
  std::u16string text;
  if (!argumentAsText(argument, text)) return false;
  const std::string s = numberText(text);
  if (s == "false") return value = 0.0, true;
  if (s == "true") return value = 1.0, true;
  // The longest decimal number at the start: sign, digits, fraction, exponent.
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && s[i] == 'e') {
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    if (j < s.size() && s[j] >= '0' && s[j] <= '9') {
      while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
      i = j;
    }
  }
  value = std::strtod(s.substr(0, i).c_str(), nullptr);
  return true;
}

bool KvDieselEvaluator::argumentAsInteger(const std::u16string& argument, int32_t& value) {
  std::u16string text;
  if (!argumentAsText(argument, text)) return false;
  const std::string s = numberText(text);
  if (s == "false") return value = 0, true;
  if (s == "true") return value = 1, true;
  // As "%i" reads: decimal, "0x" hexadecimal, a leading 0 octal.
  const char* begin = s.c_str();
  char* end = nullptr;
  errno = 0;
  const long long read = std::strtoll(begin, &end, 0);
  if (end == begin) return false;
  value = int32_t(std::clamp<long long>(read, std::numeric_limits<int32_t>::min(),
                                        std::numeric_limits<int32_t>::max()));
  return true;
}

int32_t KvDieselEvaluator::runFunction(int32_t index, int32_t n, const std::u16string* args,
                                       std::u16string& result) {
  const auto reals = [&](double* values) {
    for (int32_t i = 0; i < n; ++i)
      if (!argumentAsReal(args[i], values[i])) return false;
    return true;
  };
  const auto integers = [&](int32_t* values) {
    for (int32_t i = 0; i < n; ++i)
      if (!argumentAsInteger(args[i], values[i])) return false;
    return true;
  };
  double r[kMaxItems] = {};
  int32_t k[kMaxItems] = {};
  switch (index) {
    case 0: case 1: case 2: case 3: {  // + - * /
      if (!reals(r)) return 0;
      double value = index == 2 || index == 3 ? 1.0 : 0.0;
      if (n > 0) value = r[0];
      for (int32_t i = 1; i < n; ++i) {
        if (index == 0) value += r[i];
        if (index == 1) value -= r[i];
        if (index == 2) value *= r[i];
        if (index == 3) value /= r[i];
      }
      result = formatReal(value);
      return 1;
    }
    case 4: case 5: case 6: case 7: case 8: case 9: {  // = < > != <= >=
      if (n != 2 || !reals(r)) return 0;
      const double a = r[0], b = r[1];
      bool answer = false;
      switch (index) {
        case 4: answer = std::fabs(a - b) < 1e-10; break;
        case 5: answer = a < b; break;
        case 6: answer = a > b; break;
        case 7: answer = !(std::fabs(a - b) < 1e-10); break;
        case 8: answer = a <= b; break;
        default: answer = a >= b; break;
      }
      result = answer ? u"1" : u"0";
      return 1;
    }
    case 10: case 17: case 22: {  // AND OR XOR
      if (!integers(k)) return 0;
      int32_t value = index == 10 ? 1 : 0;
      if (n > 0) value = k[0];
      for (int32_t i = 1; i < n; ++i) {
        if (index == 10) value &= k[i];
        if (index == 17) value |= k[i];
        if (index == 22) value ^= k[i];
      }
      result = decimal(value);
      return 1;
    }
    case 11: {  // EQ
      std::u16string a, b;
      if (n != 2 || !argumentAsText(args[0], a) || !argumentAsText(args[1], b)) return 0;
      result = a == b ? u"1" : u"0";
      return 1;
    }
    case 12: {  // EVAL
      std::u16string text;
      if (n != 1 || !argumentAsText(args[0], text)) return 0;
      if (tEvalDepth >= kMaxEvalDepth) return 0;
      ++tEvalDepth;
      const int32_t status = evaluateNested(text, result);
      --tEvalDepth;
      return status == 0 ? 1 : 0;
    }
    case 13: {  // FIX
      if (n != 1 || !reals(r)) return 0;
      const double t = std::trunc(r[0]);
      if (!(t >= -2147483648.0 && t <= 2147483647.0)) return 0;
      result = decimal(int64_t(t));
      return 1;
    }
    case 14: {  // IF
      if (n < 2 || n > 3 || !argumentAsInteger(args[0], k[0])) return 0;
      result.clear();
      if (k[0] != 0) {
        if (!argumentAsText(args[1], result)) return 0;
      } else if (n == 3) {
        if (!argumentAsText(args[2], result)) return 0;
      }
      if (int32_t(result.size()) > kMaxText) result.resize(size_t(kMaxText));
      return 1;
    }
    case 15: {  // INDEX
      std::u16string text;
      if (n != 2 || !argumentAsInteger(args[0], k[0]) || k[0] < 0 ||
          !argumentAsText(args[1], text))
        return 0;
      result.clear();
      size_t start = 0;
      for (int32_t item = 0; item < k[0]; ++item) {
        const size_t comma = text.find(u',', start);
        if (comma == std::u16string::npos) return 1;
        start = comma + 1;
      }
      result = text.substr(start, text.find(u',', start) - start);
      return 1;
    }
    case 16: {  // NTH
      if (n < 2 || n > 9 || !argumentAsInteger(args[0], k[0])) return 0;
      if (k[0] < 0 || k[0] >= n - 1) return 0;
      return argumentAsText(args[k[0] + 1], result) ? 1 : 0;
    }
    case 18: {  // STRFILL
      std::u16string text;
      if (n != 2 || !argumentAsText(args[0], text) || !argumentAsInteger(args[1], k[0])) return 0;
      result.clear();
      if (k[0] <= 0) return 1;
      if (int64_t(text.size()) * k[0] > 235) {
        result = kOverflow;
        return 2;
      }
      for (int32_t i = 0; i < k[0]; ++i) result += text;
      return 1;
    }
    case 19: {  // STRLEN
      std::u16string text;
      if (n != 1 || !argumentAsText(args[0], text)) return 0;
      result = decimal(int64_t(text.size()));
      return 1;
    }
    case 20: {  // SUBSTR
      std::u16string text;
      if (n < 2 || n > 3 || !argumentAsText(args[0], text) || !argumentAsInteger(args[1], k[0]))
        return 0;
      // Every text is bounded by the buffer, so the length that means "the rest" is the buffer's.
      int32_t length = kBufferSize - 1;
      if (n == 3 && !argumentAsInteger(args[2], length)) return 0;
      result.clear();
      if (k[0] <= 0 || k[0] > int32_t(text.size()) || length <= 0) return 1;
      result = text.substr(size_t(k[0] - 1), size_t(length));
      return 1;
    }
    case 21: {  // UPPER
      std::u16string text;
      if (n != 1 || !argumentAsText(args[0], text)) return 0;
      result = upperText(text);
      return 1;
    }
    case 23:
      return editTime(n, args, result);
    case 24: case 26: case 29: {  // GETENV GETVAR GETPROP
      std::u16string text;
      if (n != 1 || !argumentAsText(args[0], text)) return 0;
      const KvString name = lookupName(text);
      KvString value;
      bool found = false;
      if (service_) {
        if (index == 24) found = service_->getEnvironment(name, value);
        if (index == 26) found = service_->getVariable(name, value);
        if (index == 29) found = service_->getProperty(name, value);
      }
      if (index == 24 && !found) value.clear();
      else if (!found) return 0;
      if (value.length() >= kMaxText) {
        result = kOverflow;
        return 2;
      }
      result = std::u16string(value.view());
      return 1;
    }
    case 25: {  // TIME
      if (n != 0) return 0;
      const auto now = std::chrono::system_clock::now().time_since_epoch();
      result = decimal(int64_t(std::chrono::duration_cast<std::chrono::seconds>(now).count()));
      return 1;
    }
    case 27: case 28:
      return formatUnits(index == 27, n, args, result);
    default:
      return 0;
  }
}

int32_t KvDieselEvaluator::editTime(int32_t n, const std::u16string* args,
                                    std::u16string& result) {
  double when = 0.0;
  std::u16string picture;
  if (n != 2 || !argumentAsReal(args[0], when) || !argumentAsText(args[1], picture)) return 0;
  int64_t julianDay = 0;
  int64_t msec = 0;
  if (std::fabs(when) <= 1e-10) {
    KvTimeStamp now(KvTimeStamp::kLocalNow);
    julianDay = now.julianDay();
    msec = now.msecPastMidnight();
  } else {
    // Julian dates of the years 1 to 9999 only: the calendar arithmetic needs no more.
    if (!(when >= 1721426.0 && when < 5373485.0)) return 0;
    julianDay = int64_t(std::floor(when));
    msec = int64_t(std::llround((when - double(julianDay)) * 86400000.0));
    if (msec >= 86400000) msec = 86399999;
  }
  int year = 0, month = 1, day = 1;
  julianToCalendar(julianDay, year, month, day);
  const int hour24 = int(msec / 3600000);
  const int minute = int(msec / 60000 % 60);
  const int second = int(msec / 1000 % 60);
  int hour = hour24;
  for (const char16_t* marker : {u"AM/PM", u"A/P", u"am/pm", u"a/p"})
    if (picture.find(marker) != std::u16string::npos) {
      hour = hour24 % 12;
      if (hour == 0) hour = 12;
      break;
    }
  const int weekday = int((julianDay + 1) % 7);
  const auto two = [](int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", value);
    return ascii(text);
  };
  result.clear();
  size_t at = 0;
  while (at < picture.size()) {
    if (int32_t(result.size()) > kMaxText) {
      result += kOverflow;
      return 2;
    }
    const std::u16string_view p(picture);
    if (startsWithIgnoringCase(p, at, u"MONTH")) {
      result += kMonthNames[month - 1], at += 5;
    } else if (startsWithIgnoringCase(p, at, u"MON")) {
      result += std::u16string_view(kMonthNames[month - 1]).substr(0, 3), at += 3;
    } else if (startsWithIgnoringCase(p, at, u"DDDD")) {
      result += kDayNames[weekday], at += 4;
    } else if (startsWithIgnoringCase(p, at, u"DDD")) {
      result += std::u16string_view(kDayNames[weekday]).substr(0, 3), at += 3;
    } else if (startsWithIgnoringCase(p, at, u"AM/PM") || startsWithIgnoringCase(p, at, u"A/P")) {
      const size_t length = startsWithIgnoringCase(p, at, u"AM/PM") ? 5 : 3;
      const bool lower = picture[at] >= u'a' && picture[at] <= u'z';
      char16_t letter = hour24 < 12 ? u'A' : u'P';
      result += lower ? lowerAscii(letter) : letter;
      if (picture[at + 1] != u'/') result += picture[at + 1];
      at += length;
    } else if (startsWithIgnoringCase(p, at, u"YYYY")) {
      result += two(year), at += 4;
    } else if (startsWithIgnoringCase(p, at, u"DD")) {
      result += two(day), at += 2;
    } else if (startsWithIgnoringCase(p, at, u"HH")) {
      result += two(hour), at += 2;
    } else if (startsWithIgnoringCase(p, at, u"MM")) {
      result += two(minute), at += 2;
    } else if (startsWithIgnoringCase(p, at, u"MO")) {
      result += two(month), at += 2;
    } else if (startsWithIgnoringCase(p, at, u"SS")) {
      result += two(second), at += 2;
    } else if (startsWithIgnoringCase(p, at, u"YY")) {
      result += two(year % 100), at += 2;
    } else if (startsWithIgnoringCase(p, at, u"D")) {
      result += decimal(day), at += 1;
    } else if (startsWithIgnoringCase(p, at, u"H")) {
      result += decimal(hour), at += 1;
    } else if (startsWithIgnoringCase(p, at, u"M")) {
      result += decimal(month), at += 1;
    } else {
      result += picture[at++];
    }
  }
  return 1;
}

int32_t KvDieselEvaluator::formatUnits(bool angle, int32_t n, const std::u16string* args,
                                       std::u16string& result) {
  double value = 0.0;
  if (n < 1 || n > 4 || !argumentAsReal(args[0], value)) return 0;
  int32_t units = angle ? 0 : 2, precision = angle ? 0 : 4, zeros = 0, unitMode = 0;
  if (service_) {
    if (angle)
      service_->getUnitSettings(&units, &precision, nullptr, nullptr, &zeros, &unitMode);
    else
      service_->getUnitSettings(nullptr, nullptr, &units, &precision, &zeros, &unitMode);
  }
  int32_t* given[3] = {&units, &precision, &zeros};
  for (int32_t i = 1; i < n; ++i)
    if (!argumentAsInteger(args[i], *given[i - 1])) return 0;
  const KvString text = angle
                           ? KvUnitsFormatter::angleToText(value, units, precision, zeros, unitMode)
                           : KvUnitsFormatter::lengthToText(value, units, precision, zeros, unitMode);
  result = std::u16string(text.view());
  if (int32_t(result.size()) > kMaxText) result.resize(size_t(kMaxText));
  return 1;
}
