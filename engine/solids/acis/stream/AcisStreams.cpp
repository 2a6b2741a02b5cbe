#include "AcisStreams.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "KvDoubleConversion.h"
#include "KvFormatDouble.h"
#include "KvRaise.h"
#include "KvResult.h"

namespace ACIS {

const LogicalWords kLogical10 = {"1", "0"};
const LogicalWords kLogicalTF = {"T", "F"};
const LogicalWords kLogicalFiniteInterval = {"F", "I"};

namespace {

// SAT number tokens end within these buffers (terminator included).
constexpr size_t kIntTokenLimit = 30;
constexpr size_t kDoubleTokenLimit = 60;
constexpr size_t kWordLimit = 256;

bool isBlank(uint8_t c) { return c <= 32 || c == 127; }

int64_t parseInteger(const std::string& text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  uint64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = value * 10 + uint64_t(text[i] - '0');
  return negative ? -int64_t(value) : int64_t(value);
}

bool isDecimal(const std::string& text) {
  size_t i = text.size() > 1 && text[0] == '-' ? 1 : 0;
  if (i == text.size()) return false;
  for (; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

std::string intText(int64_t value) { return std::to_string(value); }

double finiteOrZero(double value) { return std::isfinite(value) ? value : 0.0; }

}  // namespace

std::string formatDouble17(double value) {
  char buffer[kvrxFormatDoubleBufferSize];
  kvrxFormatDoubleNarrow(buffer, sizeof buffer, finiteOrZero(value), 'g', 17, 0);
  return buffer;
}

double parseDouble(const std::string& text) {
  return kvrxStrToDouble(text.data(), text.data() + text.size(), nullptr);
}

bool equalsNoCase(const std::string& a, const char* b) {
  const size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = (unsigned char)a[i], y = (unsigned char)b[i];
    if (x != y && std::tolower(x) != std::tolower(y)) return false;
  }
  return true;
}

std::string toLower(std::string text) {
  for (char& c : text)
    c = char(std::tolower((unsigned char)c));
  return text;
}

// ---- reading ---------------------------------------------------------------------------------

AUXStreamIn::AUXStreamIn(const uint8_t* data, size_t size, int32_t version)
    : data_(data), size_(size), version_(version) {}

namespace {

// The place an offset from an origin names in a stream of the given size and position.
size_t seekTarget(int64_t offset, int32_t origin, size_t position, size_t size) {
  int64_t base = 0;
  switch (origin) {
    case 0: base = 0; break;
    case 1: base = int64_t(position); break;
    case 2: base = int64_t(size); break;
    default: kvThrowError(eInvalidInput);
  }
  if ((offset < 0 && -offset > base) || (offset > 0 && offset > int64_t(size) - base))
    kvThrowError(eEndOfFile);
  return size_t(base + offset);
}

}  // namespace

void AUXStreamIn::seek(int64_t offset, int32_t origin) {
  pos_ = seekTarget(offset, origin, pos_, size_);
}

void AUXStreamIn::readHistoryEnd() {
  // The marker's characters only: files hold no terminating zero after it.
  for (const char c : std::string_view(kHistoryEndMarker))
    if (take() != uint8_t(c)) throw ABException(2, "history end marker expected");
}

uint8_t AUXStreamIn::take() {
  if (pos_ >= size_) kvThrowError(eEndOfFile);
  return data_[pos_++];
}

uint8_t AUXStreamIn::peekByte() {
  if (pos_ >= size_) kvThrowError(eEndOfFile);
  return data_[pos_];
}

void AUXStreamIn::skipBlanks() {
  while (pos_ < size_ && isBlank(data_[pos_]))
    ++pos_;
}

std::string AUXStreamIn::textToken(size_t limit) {
  skipBlanks();
  std::string token;
  while (pos_ < size_) {
    const uint8_t c = data_[pos_];
    if (c == '$' || c == '}') break;
    ++pos_;
    if (isBlank(c)) break;
    token.push_back(char(c));
    if (token.size() >= limit) throw ABException(2, "number token too long");
  }
  if (token.empty() && pos_ >= size_) kvThrowError(eEndOfFile);
  return token;
}

int32_t AUXStreamIn::textInt32() { return int32_t(parseInteger(textToken(kIntTokenLimit))); }
int64_t AUXStreamIn::textInt64() { return parseInteger(textToken(kIntTokenLimit)); }
double AUXStreamIn::textDouble() { return parseDouble(textToken(kDoubleTokenLimit)); }

std::string AUXStreamIn::textWord(size_t limit) {
  skipBlanks();
  std::string word;
  while (pos_ < size_) {
    const uint8_t c = data_[pos_++];
    if (isBlank(c)) break;
    word.push_back(char(c));
    if (word.size() >= limit) throw ABException(14, "word too long");
  }
  return word;
}

std::string AUXStreamIn::satString() {
  if (version_ >= 700) {
    skipBlanks();
    if (pos_ < size_ && data_[pos_] == '@') ++pos_;
  }
  const int64_t length = textInt64();
  // The length sizes nothing before it is checked against what the input still holds.
  if (length < 0 || uint64_t(length) > size_ - pos_) throw ABException(2, "string length");
  std::string text(reinterpret_cast<const char*>(data_ + pos_), size_t(length));
  pos_ += size_t(length);
  return text;
}

bool AUXStreamIn::satLogical(const LogicalWords& words) {
  const std::string word = textWord(kWordLimit);
  if (equalsNoCase(word, words.trueWord) || word == "1") return true;
  if (equalsNoCase(word, words.falseWord) || word == "0") return false;
  if (words.acceptsDirection) {
    if (equalsNoCase(word, "reverse")) return true;
    if (equalsNoCase(word, "forward")) return false;
  }
  throw ABException(2, "logical word " + word);
}

int32_t parseEnumWord(const EnumTable& table, const std::string& word) {
  for (int32_t i = 0; i < table.count; ++i)
    if (equalsNoCase(word, table.entries[i].word)) return table.entries[i].value;
  const int64_t value = parseInteger(word);
  if (value < 0 || value >= table.count) throw ABException(2, "enumeration " + word);
  if (intText(value) != word) throw ABException(3, "enumeration " + word);
  return int32_t(value);
}

int32_t AUXStreamIn::satEnum(const EnumTable& table) {
  if (version_ < 106) return textInt32();
  return parseEnumWord(table, textWord(kWordLimit));
}

int32_t AUXStreamIn::readEnumWithDefault(const EnumTable& table, int32_t fallback) {
  if (binary_) return readEnum(table);
  try {
    return satEnum(table);
  } catch (const ABException& e) {
    if (e.code() != 3) throw;
    return fallback;
  }
}

Interval AUXStreamIn::readInterval() {
  Interval interval;
  if (version_ <= 105) {
    interval.lower = readDouble();
    interval.upper = readDouble();
    interval.boundedBelow = interval.boundedAbove = true;
    return interval;
  }
  if (readLogical(kLogicalFiniteInterval)) {
    interval.boundedBelow = true;
    interval.lower = readDouble();
  }
  if (readLogical(kLogicalFiniteInterval)) {
    interval.boundedAbove = true;
    interval.upper = readDouble();
  }
  return interval;
}

int32_t readCount(AUXStreamIn& in, size_t perItem) {
  const int32_t n = in.readInt32();
  if (n < 0 || uint64_t(n) > in.remaining() / std::max<size_t>(perItem, 1))
    throw ABException(2, "count " + std::to_string(n));
  return n;
}

TransformData AUXStreamIn::readTransform(const LogicalWords words[3]) {
  TransformData t;
  for (auto& axis : t.axes)
    readPosition(axis);
  t.scale = readDouble();
  t.rotate = readLogical(words[0]);
  t.reflect = readLogical(words[1]);
  t.shear = readLogical(words[2]);
  return t;
}

AUXStreamInTextKV::AUXStreamInTextKV(const uint8_t* data, size_t size, int32_t version)
    : AUXStreamIn(data, size, version) {}

int32_t AUXStreamInTextKV::readInt32() { return textInt32(); }
int64_t AUXStreamInTextKV::readInt64() { return int64_t(uint32_t(textInt32())); }
int64_t AUXStreamInTextKV::readInt64Split() { return int64_t(uint32_t(textInt32())); }
double AUXStreamInTextKV::readDouble() { return textDouble(); }

void AUXStreamInTextKV::readPosition(double out[3]) {
  for (int i = 0; i < 3; ++i)
    out[i] = textDouble();
}

void AUXStreamInTextKV::readDoublePair(double out[2]) {
  out[0] = textDouble();
  out[1] = textDouble();
}

std::string AUXStreamInTextKV::readString() { return satString(); }

std::string AUXStreamInTextKV::readIdentifier() { return textWord(kWordLimit); }

int32_t AUXStreamInTextKV::readPointer() {
  skipBlanks();
  if (take() != '$') throw ABException(2, "pointer expected");
  return textInt32();
}

// Old versions write 1 or 0, which the words' parse takes as well; a word of neither value is
// damage there too, not a false.
bool AUXStreamInTextKV::readLogical(const LogicalWords& words) { return satLogical(words); }

int32_t AUXStreamInTextKV::readEnum(const EnumTable& table) { return satEnum(table); }

void AUXStreamInTextKV::skipUnsupportedSubtype() {
  throw ABException(3, "subtype not supported");
}

void AUXStreamInTextKV::readSubtypeStart() {
  while (take() != '{') {
  }
}

void AUXStreamInTextKV::readSubtypeEnd() {
  skipBlanks();
  if (take() != '}') throw ABException(2, "subtype end expected");
}

bool AUXStreamInTextKV::atSubtypeStart() {
  skipBlanks();
  return pos_ < size_ && data_[pos_] == '{';
}

int32_t AUXStreamInTextKV::readRecordNumber() {
  skipBlanks();
  if (pos_ >= size_ || data_[pos_] != '-') return -1;
  ++pos_;
  const size_t start = pos_;
  std::string token;
  while (pos_ < size_ && !isBlank(data_[pos_]) && token.size() < kIntTokenLimit)
    token.push_back(char(data_[pos_++]));
  if (token.empty()) throw ABException(2, "record number expected after \"-\"");
  if (isDecimal(token)) return int32_t(parseInteger(token));
  pos_ = start;
  return -1;
}

void AUXStreamInTextKV::readRawTokens(RawTokenList& list) {
  for (;;) {
    skipBlanks();
    const uint8_t c = peekByte();
    if (c == '#') {
      list.stop = kTagRecordEnd;
      return;
    }
    if (c == '{') {
      list.stop = kTagSubtypeStart;
      return;
    }
    if (c == '}') {
      // Closes a subtype kept among the tokens; the caller that opened it takes it.
      list.stop = kTagSubtypeEnd;
      return;
    }
    // Only "$" and a decimal number is a pointer: the number conversion alone would read a word
    // such as "$abc" as a link to record 0 and write it back so, losing the word.
    bool pointer = c == '$';
    if (pointer) {
      size_t end = pos_ + 1;
      while (end < size_ && !isBlank(data_[end]) && data_[end] != '$' && data_[end] != '}')
        ++end;
      const size_t sign = end > pos_ + 1 && data_[pos_ + 1] == '+' ? 1 : 0;
      pointer = isDecimal(std::string(reinterpret_cast<const char*>(data_) + pos_ + 1 + sign,
                                      end - pos_ - 1 - sign));
    }
    if (pointer) {
      const size_t at = pos_;
      try {
        list.tokens.push_back({kTagPointer, intText(readPointer())});
        continue;
      } catch (const ABException&) {
        pos_ = at;
      }
    }
    if (c == '@' && version_ >= 700) {
      const std::string text = satString();
      list.tokens.push_back(
          {text.size() < 256 ? kTagString8 : text.size() < 65536 ? kTagString16 : kTagString32,
           text});
      continue;
    }
    std::string word;
    while (pos_ < size_) {
      const uint8_t w = data_[pos_];
      if (isBlank(w) || w == '#' || w == '}' || w == '{') break;
      word.push_back(char(w));
      ++pos_;
      if (word.size() >= kWordLimit) throw ABException(14, "word too long");
    }
    if (version_ < 700)
      for (char& ch : word)
        if (ch == '$') ch = '_';
    if (word.empty()) kvThrowError(eEndOfFile);
    list.tokens.push_back({kTagTextBlock, word});
  }
}

void AUXStreamInTextKV::skipToRecordEnd() {
  while (take() != '#') {
  }
}

void AUXStreamInTextKV::readHeaderCounts(int32_t out[4]) {
  for (int i = 0; i < 4; ++i)
    out[i] = textInt32();
}

AUXStreamInBinaryKV::AUXStreamInBinaryKV(const uint8_t* data, size_t size)
    : AUXStreamIn(data, size, 0) {
  binary_ = true;
}

bool AUXStreamInBinaryKV::inBlock() {
  if (pos_ < blockEnd_) {
    // Blanks left at the end of a block are the separator of its last token.
    size_t at = pos_;
    while (at < blockEnd_ && isBlank(data_[at]))
      ++at;
    if (at < blockEnd_) return true;
    pos_ = blockEnd_;
  }
  return false;
}

bool AUXStreamInBinaryKV::openBlock(uint8_t tag) {
  if (tag != kTagTextBlock) return false;
  const uint32_t length = binUInt32();
  if (length > size_ - pos_) throw ABException(2, "text block length");
  blockEnd_ = pos_ + length;
  return true;
}

uint32_t AUXStreamInBinaryKV::binUInt32() {
  if (size_ - pos_ < 4) kvThrowError(eEndOfFile);
  const uint8_t* p = data_ + pos_;
  pos_ += 4;
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Kept to this reader: the binary DXF reader decodes its own 8-byte values, so no free helper
// over a kit stream is offered from here.
double AUXStreamInBinaryKV::binDouble() {
  if (size_ - pos_ < 8) kvThrowError(eEndOfFile);
  uint64_t bits = 0;
  for (int i = 7; i >= 0; --i)
    bits = bits << 8 | data_[pos_ + size_t(i)];
  pos_ += 8;
  const uint32_t exponent = uint32_t(bits >> 52) & 0x7FF;
  if (exponent == 0 || exponent == 0x7FF) return 0.0;
  double value;
  std::memcpy(&value, &bits, 8);
  return value;
}

int32_t AUXStreamInBinaryKV::readInt32() {
  if (inBlock()) return textInt32();
  const uint8_t tag = take();
  if (tag == kTagInt32) return int32_t(binUInt32());
  if (openBlock(tag)) return textInt32();
  throw ABException(2, "integer expected");
}

int64_t AUXStreamInBinaryKV::readInt64() {
  if (inBlock()) return textInt64();
  const uint8_t tag = take();
  if (tag == kTagInt64) {
    const uint64_t low = binUInt32();
    return int64_t(low | uint64_t(binUInt32()) << 32);
  }
  if (tag == kTagInt32) return int64_t(int32_t(binUInt32()));
  if (openBlock(tag)) return textInt64();
  throw ABException(2, "integer expected");
}

int64_t AUXStreamInBinaryKV::readInt64Split() {
  if (inBlock()) return textInt64();
  const uint8_t tag = take();
  if (tag == kTagInt64) {
    const uint64_t low = binUInt32();
    return int64_t(low | uint64_t(binUInt32()) << 32);
  }
  if (tag == kTagInt32) {
    const int64_t low = int64_t(int32_t(binUInt32()));
    if (take() != kTagInt32) throw ABException(2, "high word expected");
    binUInt32();
    return low;
  }
  if (openBlock(tag)) return textInt64();
  throw ABException(2, "integer expected");
}

double AUXStreamInBinaryKV::readDouble() {
  if (inBlock()) return textDouble();
  if (take() != kTagDouble) throw ABException(2, "double expected");
  return binDouble();
}

void AUXStreamInBinaryKV::readPosition(double out[3]) {
  if (inBlock()) {
    for (int i = 0; i < 3; ++i)
      out[i] = textDouble();
    return;
  }
  const uint8_t tag = take();
  if (tag == kTagPosition || tag == kTagVector) {
    for (int i = 0; i < 3; ++i)
      out[i] = binDouble();
  } else if (tag == kTagDouble) {
    out[0] = binDouble();
    for (int i = 1; i < 3; ++i) {
      if (take() != kTagDouble) throw ABException(2, "double expected");
      out[i] = binDouble();
    }
  } else if (openBlock(tag)) {
    for (int i = 0; i < 3; ++i)
      out[i] = textDouble();
  } else {
    throw ABException(2, "position expected");
  }
}

void AUXStreamInBinaryKV::readDoublePair(double out[2]) {
  if (inBlock()) {
    out[0] = textDouble();
    out[1] = textDouble();
    return;
  }
  const uint8_t tag = take();
  if (tag == kTagPair) {
    out[0] = binDouble();
    out[1] = binDouble();
  } else if (openBlock(tag)) {
    out[0] = textDouble();
    out[1] = textDouble();
  } else {
    throw ABException(2, "pair expected");
  }
}

std::string AUXStreamInBinaryKV::readString() {
  if (inBlock()) return satString();
  const uint8_t tag = take();
  uint32_t length;
  if (tag == kTagString8) {
    length = take();
  } else if (tag == kTagString16) {
    length = take();
    length |= uint32_t(take()) << 8;
  } else if (tag == kTagString32) {
    length = binUInt32();
  } else if (openBlock(tag)) {
    return satString();
  } else {
    throw ABException(2, "string expected");
  }
  if (length > size_ - pos_) throw ABException(2, "string length");
  std::string text(reinterpret_cast<const char*>(data_ + pos_), length);
  pos_ += length;
  return text;
}

std::string AUXStreamInBinaryKV::readIdentifier() {
  pos_ = std::max(pos_, blockEnd_);
  uint8_t tag = take();
  while (tag != kTagIdentLast && tag != kTagIdentMore)
    tag = take();
  std::string name;
  for (;;) {
    const uint32_t length = take();
    if (length > size_ - pos_) kvThrowError(eEndOfFile);
    name.append(reinterpret_cast<const char*>(data_ + pos_), length);
    pos_ += length;
    if (tag == kTagIdentLast) return name;
    // Type names are short; a run of words past the word limit is damage, not a name.
    if (name.size() >= 4096) throw ABException(14, "identifier too long");
    name.push_back('-');
    tag = take();
    if (tag != kTagIdentLast && tag != kTagIdentMore) throw ABException(2, "identifier word");
  }
}

int32_t AUXStreamInBinaryKV::readPointer() {
  if (inBlock()) {
    skipBlanks();
    if (take() != '$') throw ABException(2, "pointer expected");
    return textInt32();
  }
  if (take() != kTagPointer) throw ABException(2, "pointer expected");
  return int32_t(binUInt32());
}

bool AUXStreamInBinaryKV::readLogical(const LogicalWords& words) {
  if (inBlock()) return satLogical(words);
  const uint8_t tag = take();
  if (tag == kTagTrue) return true;
  if (tag == kTagFalse) return false;
  if (tag == kTagInt32) return binUInt32() != 0;
  throw ABException(2, "logical expected");
}

int32_t AUXStreamInBinaryKV::readEnum(const EnumTable& table) {
  if (inBlock()) return satEnum(table);
  const uint8_t tag = take();
  if (tag != (version_ >= 200 ? kTagEnum : kTagInt32)) throw ABException(2, "enumeration expected");
  return int32_t(binUInt32());
}

void AUXStreamInBinaryKV::skipUnsupportedSubtype() {
  pos_ = std::max(pos_, blockEnd_);
  while (take() != kTagSubtypeEnd) {
  }
  --pos_;
  throw ABException(3, "subtype not supported");
}

void AUXStreamInBinaryKV::readSubtypeStart() {
  pos_ = std::max(pos_, blockEnd_);
  if (take() != kTagSubtypeStart) throw ABException(2, "subtype start expected");
}

void AUXStreamInBinaryKV::readSubtypeEnd() {
  pos_ = std::max(pos_, blockEnd_);
  if (take() != kTagSubtypeEnd) throw ABException(2, "subtype end expected");
}

bool AUXStreamInBinaryKV::atIdentifier() {
  if (inBlock()) return false;
  return pos_ < size_ && (data_[pos_] == kTagIdentLast || data_[pos_] == kTagIdentMore);
}

bool AUXStreamInBinaryKV::atSubtypeStart() {
  if (inBlock()) return false;
  return pos_ < size_ && data_[pos_] == kTagSubtypeStart;
}

void AUXStreamInBinaryKV::readRawTokens(RawTokenList& list) {
  if (pos_ < blockEnd_) {
    while (pos_ < blockEnd_)
      if (data_[pos_++] != ' ') throw ABException(2, "text left in a block");
  }
  for (;;) {
    const uint8_t tag = peekByte();
    switch (tag) {
      case kTagInt32:
        list.tokens.push_back({kTagInt32, intText(readInt32())});
        break;
      case kTagDouble:
        list.tokens.push_back({kTagDouble, formatDouble17(readDouble())});
        break;
      case kTagString8:
      case kTagString16:
      case kTagString32:
        list.tokens.push_back({tag, readString()});
        break;
      case kTagTrue:
      case kTagFalse:
        ++pos_;
        list.tokens.push_back({tag, tag == kTagTrue ? "True" : "False"});
        break;
      case kTagPointer:
        list.tokens.push_back({kTagPointer, intText(readPointer())});
        break;
      case kTagTextBlock: {
        ++pos_;
        const uint32_t length = binUInt32();
        if (length > size_ - pos_) throw ABException(2, "text block length");
        list.tokens.push_back(
            {kTagTextBlock, std::string(reinterpret_cast<const char*>(data_ + pos_), length)});
        pos_ += length;
        break;
      }
      case kTagPosition:
      case kTagVector: {
        double p[3];
        readPosition(p);
        list.tokens.push_back(
            {tag, formatDouble17(p[0]) + " " + formatDouble17(p[1]) + " " + formatDouble17(p[2])});
        break;
      }
      case kTagEnum:
        ++pos_;
        list.tokens.push_back({kTagEnum, intText(int32_t(binUInt32()))});
        break;
      case kTagPair: {
        double p[2];
        readDoublePair(p);
        list.tokens.push_back({kTagPair, formatDouble17(p[0]) + " " + formatDouble17(p[1])});
        break;
      }
      case kTagInt64: {
        const int64_t v = readInt64();
        list.tokens.push_back({kTagInt64, intText(v)});
        break;
      }
      case kTagIdentLast:
      case kTagIdentMore:
      case kTagRecordEnd:
        list.stop = kTagRecordEnd;
        return;
      case kTagSubtypeStart:
        list.stop = kTagSubtypeStart;
        return;
      case kTagSubtypeEnd:
        list.stop = kTagSubtypeEnd;
        return;
      default:
        throw ABException(2, "unknown tag");
    }
  }
}

void AUXStreamInBinaryKV::skipToRecordEnd() {
  pos_ = std::max(pos_, blockEnd_);
  // A record that ends without its tag, right before the next type name, ends there.
  if (pos_ < size_ && (data_[pos_] == kTagIdentLast || data_[pos_] == kTagIdentMore)) return;
  while (take() != kTagRecordEnd) {
  }
}

void AUXStreamInBinaryKV::readHeaderCounts(int32_t out[4]) {
  for (int i = 0; i < 4; ++i)
    out[i] = int32_t(binUInt32());
}

// ---- writing ---------------------------------------------------------------------------------

AUXStreamOut::AUXStreamOut(std::string& out, int32_t version, double tolerance)
    : out_(out), version_(version), tolerance_(tolerance) {
  // The integer form of doubles depends on a usable tolerance.
  if (!(std::isfinite(tolerance_) && tolerance_ > 0.0)) tolerance_ = 1e-7;
}

void AUXStreamOut::seek(int64_t offset, int32_t origin) {
  const size_t at = position();
  if (seekTarget(offset, origin, at, at) != at) kvThrowError(eNotApplicable);
}

int32_t AUXStreamOut::fourthHeaderInteger(int32_t version) {
  if (version < 21200) return 0;
  switch (version) {
    case 21500: return 24;
    case 21600: return 8;
    case 21700: return 4;
    case 21800: return 12;
    case 22300: return 4;
    default: return 26;
  }
}

void AUXStreamOut::writeInterval(const Interval& interval) {
  if (version_ <= 105) {
    writeDouble(interval.lower);
    writeDouble(interval.upper);
    return;
  }
  writeLogical(kLogicalFiniteInterval, interval.boundedBelow);
  if (interval.boundedBelow) writeDouble(interval.lower);
  writeLogical(kLogicalFiniteInterval, interval.boundedAbove);
  if (interval.boundedAbove) writeDouble(interval.upper);
}

void AUXStreamOut::writeTransform(const TransformData& t, const LogicalWords words[3]) {
  for (const auto& axis : t.axes)
    writeVector(axis);
  writeDouble(t.scale);
  writeLogical(words[0], t.rotate);
  writeLogical(words[1], t.reflect);
  writeLogical(words[2], t.shear);
}

void AUXStreamOut::writeRawTokens(const RawTokenList& list) {
  for (const RawToken& token : list.tokens) {
    if (token.kind != kTagSubtypeStart && token.kind != kTagSubtypeEnd) endTextBlock();
    switch (token.kind) {
      case kTagInt32:
        writeInt32(int32_t(parseInteger(token.text)));
        break;
      case kTagInt64:
        writeInt64Split(parseInteger(token.text));
        break;
      case kTagDouble:
        writeDouble(parseDouble(token.text));
        break;
      case kTagString8:
      case kTagString16:
      case kTagString32: {
        std::string text = token.text;
        // Text below 7.0 marks no string: kept tokens are read back word by word there, so a
        // string with a blank in it or none at all would come back as other tokens, and one
        // with a record end or a bracket would end the record or a subtype.
        if (!binary_ && version_ < 700 &&
            (text.empty() || text.find_first_of(" \t\r\n#{}") != std::string::npos))
          throw ABException(10, "kept string that text of this version cannot hold");
        if (!binary_ && version_ < 700)
          for (char& c : text)
            if (c == '$') c = '_';
        writeString(text);
        break;
      }
      case kTagTrue:
      case kTagFalse:
        writeLogical(kLogical10, token.kind == kTagTrue);
        break;
      case kTagPointer:
        writePointer(int32_t(parseInteger(token.text)));
        break;
      case kTagTextBlock: {
        std::string word = token.text;
        // A binary file's text block may hold a record end or a bracket, which text would take
        // as the end of the record or a subtype (blanks only part the words).
        // From 7.0 a word that starts with "@" would be read as a counted string: a word of an
        // older text file ("@33" before 7.0 is a word) cannot go into newer text.
        if (!binary_ && (word.find_first_of("#{}") != std::string::npos ||
                         (version_ >= 700 && !word.empty() && word[0] == '@')))
          throw ABException(10, "kept word that text cannot hold");
        if (!binary_ && version_ < 700)
          for (char& c : word)
            if (c == '$') c = '_';
        writeWord(word);
        break;
      }
      case kTagPosition:
      case kTagVector: {
        double p[3] = {0, 0, 0};
        size_t at = 0;
        for (double& v : p) {
          const size_t next = token.text.find(' ', at);
          v = parseDouble(token.text.substr(at, next == std::string::npos ? next : next - at));
          at = next == std::string::npos ? token.text.size() : next + 1;
        }
        token.kind == kTagPosition ? writePosition(p) : writeVector(p);
        break;
      }
      case kTagEnum:
        writeEnumText(token.text, int32_t(parseInteger(token.text)));
        break;
      case kTagPair: {
        const size_t blank = token.text.find(' ');
        double p[2] = {parseDouble(token.text.substr(0, blank)),
                       blank == std::string::npos ? 0.0 : parseDouble(token.text.substr(blank + 1))};
        writeDoublePair(p);
        break;
      }
      case kTagSubtypeStart:
        writeSubtypeStart();
        break;
      case kTagSubtypeEnd:
        writeSubtypeEnd();
        break;
      case kTagIdentLast:
        writeIdentifier(token.text);
        break;
      default:
        throw ABException(2, "raw token kind");
    }
  }
}

AUXStreamOutTextKV::AUXStreamOutTextKV(std::string& out, int32_t version, double tolerance)
    : AUXStreamOut(out, version, tolerance) {}

void AUXStreamOutTextKV::writeInt32(int32_t value) {
  out_ += std::to_string(value);
  out_.push_back(' ');
}

void AUXStreamOutTextKV::writeInt64Split(int64_t value) { writeInt32(int32_t(uint32_t(value))); }

void AUXStreamOutTextKV::writeDouble(double value) {
  if (!std::isfinite(value)) value = 0.0;
  // The integer form only where it is exact and the 32-bit "%ld" holds it.
  if (std::floor(value) == value && std::fabs(value) * tolerance_ < 1.0 &&
      std::fabs(value) < 2147483648.0) {
    writeInt32(int32_t(value));
    return;
  }
  out_ += formatDouble17(value);
  out_.push_back(' ');
}

void AUXStreamOutTextKV::writePosition(const double value[3]) {
  for (int i = 0; i < 3; ++i)
    writeDouble(value[i]);
}

void AUXStreamOutTextKV::writeDoublePair(const double value[2]) {
  writeDouble(value[0]);
  writeDouble(value[1]);
}

void AUXStreamOutTextKV::writeString(const std::string& text) {
  // Before 7.0 a string has no mark of its own: inside a subtype, which a reader first takes
  // in as tokens, these characters would read as the subtype's or the record's bounds.
  if (version_ < 700 && indent_ > 0 && text.find_first_of("#{}") != std::string::npos)
    throw ABException(10, "string " + text.substr(0, 64) + " below 700");
  if (version_ >= 700) out_.push_back('@');
  out_ += std::to_string(text.size());
  out_.push_back(' ');
  out_ += text;
  out_.push_back(' ');
}

void AUXStreamOutTextKV::writeIdentifier(const std::string& text) {
  out_ += text;
  out_.push_back(' ');
}

void AUXStreamOutTextKV::writeWord(const std::string& word) {
  out_ += word;
  out_.push_back(' ');
}

void AUXStreamOutTextKV::writePointer(int32_t index) {
  out_.push_back('$');
  writeInt32(index);
}

void AUXStreamOutTextKV::writeLogical(const LogicalWords& words, bool value) {
  if (version_ < 200) {
    writeInt32(value ? 1 : 0);
    return;
  }
  writeWord(value ? words.trueWord : words.falseWord);
}

void AUXStreamOutTextKV::writeEnum(const EnumTable& table, int32_t value) {
  if (version_ < 106) {
    writeInt32(value);
    return;
  }
  const EnumEntry* found = nullptr;
  for (int32_t i = 0; i < table.count && !found; ++i)
    if (table.entries[i].value >= value) found = &table.entries[i];
  // A value between or past the entries is written as its number, not as the next entry's
  // word, which would read back as another value.
  if (found && found->value == value)
    writeWord(found->word);
  else
    writeInt32(value);
}

void AUXStreamOutTextKV::writeEnumText(const std::string& text, int32_t value) {
  if (version_ < 106 || isDecimal(text))
    writeInt32(value);
  else
    writeWord(text);
}

void AUXStreamOutTextKV::writeSubtypeStart() {
  out_ += "{ ";
  ++indent_;
}

void AUXStreamOutTextKV::writeSubtypeEnd() {
  out_ += "} ";
  --indent_;
}

void AUXStreamOutTextKV::writeRecordNumber(int32_t number) {
  out_.push_back('-');
  writeInt32(number);
}

void AUXStreamOutTextKV::writeRecordEnd() { out_ += "#\r\n"; }

void AUXStreamOutTextKV::newLine() {
  out_ += "\r\n";
  out_.append(size_t(std::max(indent_, 0)), '\t');
}

void AUXStreamOutTextKV::writeHeaderCounts(int32_t version, int32_t records, int32_t bodies) {
  writeInt32(version);
  writeInt32(records);
  writeInt32(bodies);
  writeInt32(fourthHeaderInteger(version));
}

// ---- output adapters -------------------------------------------------------------------------

void AUXStreamBufKVOutImpl::writeInt32(uint32_t value) {
  for (int i = 0; i < 4; ++i)
    bytes_.push_back(char(uint8_t(value >> (8 * i))));
}

void AUXStreamBufKVOutImpl::writeUInt16(uint16_t value) {
  bytes_.push_back(char(uint8_t(value)));
  bytes_.push_back(char(uint8_t(value >> 8)));
}

void AUXStreamBufKVOutImpl::writeDouble(double value) {
  uint64_t bits;
  const double v = finiteOrZero(value);
  std::memcpy(&bits, &v, 8);
  writeInt64(bits);
}

void AUXStreamBufKVOutImpl::writeInt64(uint64_t value) {
  for (int i = 0; i < 8; ++i)
    bytes_.push_back(char(uint8_t(value >> (8 * i))));
}

namespace {

constexpr int32_t kMarkInt32 = -1;
constexpr int32_t kMarkUInt16 = -2;
constexpr int32_t kMarkByte = -3;
constexpr int32_t kMarkDouble = -4;
constexpr int32_t kMarkInt64 = -5;

// Reads a recording; running past its end throws, which the comparison takes as unequal.
class RecordingReader {
 public:
  explicit RecordingReader(const std::string& bytes) : bytes_(bytes) {}
  bool atEnd() const { return pos_ >= bytes_.size(); }
  uint64_t little(size_t count) {
    if (bytes_.size() - pos_ < count) throw ABException(2, "recording ends inside a value");
    uint64_t value = 0;
    for (size_t i = 0; i < count; ++i)
      value |= uint64_t(uint8_t(bytes_[pos_ + i])) << (8 * i);
    pos_ += count;
    return value;
  }
  std::string_view bytes(size_t count) {
    if (bytes_.size() - pos_ < count) throw ABException(2, "recording ends inside a value");
    const std::string_view view(bytes_.data() + pos_, count);
    pos_ += count;
    return view;
  }

 private:
  const std::string& bytes_;
  size_t pos_ = 0;
};

// The rule of binary doubles: zero, subnormal, infinite and NaN patterns read as 0.0.
double doubleFromBits(uint64_t bits) {
  const uint32_t exponent = uint32_t(bits >> 52) & 0x7FF;
  if (exponent == 0 || exponent == 0x7FF) return 0.0;
  double value;
  std::memcpy(&value, &bits, 8);
  return value;
}

}  // namespace

void CompareStream::marker(int32_t value) { AUXStreamBufKVOutImpl::writeInt32(uint32_t(value)); }

void CompareStream::writeBytes(const char* bytes, size_t count) {
  marker(int32_t(count));
  AUXStreamBufKVOutImpl::writeBytes(bytes, count);
}

void CompareStream::writeInt32(uint32_t value) {
  marker(kMarkInt32);
  AUXStreamBufKVOutImpl::writeInt32(value);
}

void CompareStream::writeByte(uint8_t value) {
  marker(kMarkByte);
  AUXStreamBufKVOutImpl::writeByte(value);
}

void CompareStream::writeUInt16(uint16_t value) {
  marker(kMarkUInt16);
  AUXStreamBufKVOutImpl::writeUInt16(value);
}

void CompareStream::writeDouble(double value) {
  marker(kMarkDouble);
  uint64_t bits;
  const double v = finiteOrZero(value);
  std::memcpy(&bits, &v, 8);
  AUXStreamBufKVOutImpl::writeInt64(bits);
}

void CompareStream::writeInt64(uint64_t value) {
  marker(kMarkInt64);
  AUXStreamBufKVOutImpl::writeInt64(value);
}

bool CompareStream::isEqualTo(const CompareStream& other, double tolerance) const {
  RecordingReader a(recording_), b(other.recording_);
  try {
    for (;;) {
      if (a.atEnd()) return b.atEnd();
      if (b.atEnd()) return false;
      const int32_t mark = int32_t(uint32_t(a.little(4)));
      if (int32_t(uint32_t(b.little(4))) != mark) return false;
      switch (mark) {
        case kMarkInt64:
          if (a.little(8) != b.little(8)) return false;
          break;
        case kMarkDouble: {
          const double difference = doubleFromBits(a.little(8)) - doubleFromBits(b.little(8));
          if (!(difference >= -tolerance && difference <= tolerance)) return false;
          break;
        }
        case kMarkByte:
          if (a.little(1) != b.little(1)) return false;
          break;
        case kMarkUInt16:
          if (a.little(2) != b.little(2)) return false;
          break;
        case kMarkInt32:
          if (a.little(4) != b.little(4)) return false;
          break;
        default:
          if (mark < 0) return false;
          if (a.bytes(size_t(mark)) != b.bytes(size_t(mark))) return false;
      }
    }
  } catch (const ABException&) {
    return false;
  }
}

// ---- the binary token writer ------------------------------------------------------------------

AUXStreamOutBinaryKV::AUXStreamOutBinaryKV(std::string& out, int32_t version, double tolerance)
    : AUXStreamOut(out, version, tolerance),
      ownSink_(std::make_unique<AUXStreamBufKVOutImpl>(out)),
      sink_(ownSink_.get()) {
  binary_ = true;
}

AUXStreamOutBinaryKV::AUXStreamOutBinaryKV(AUXStreamBufKVOutImpl& sink, int32_t version,
                                           double tolerance)
    : AUXStreamOut(sink.bytes(), version, tolerance), sink_(&sink) {
  binary_ = true;
}

AUXStreamOutBinaryKV::~AUXStreamOutBinaryKV() = default;

void AUXStreamOutBinaryKV::beginTextBlock() {
  if (sink_->comparesValues()) return;
  if (!blockWriter_) blockWriter_ = std::make_unique<AUXStreamOutTextKV>(blockBuffer_, version_, tolerance_);
}

void AUXStreamOutBinaryKV::endTextBlock() {
  blockWriter_.reset();
  if (blockBuffer_.empty()) return;
  putByte(kTagTextBlock);
  putUInt32(uint32_t(blockBuffer_.size()));
  putText(blockBuffer_, blockBuffer_.size());
  blockBuffer_.clear();
}

void AUXStreamOutBinaryKV::writeInt32(int32_t value) {
  if (blockWriter_) return blockWriter_->writeInt32(value);
  putByte(kTagInt32);
  putUInt32(uint32_t(value));
}

void AUXStreamOutBinaryKV::writeInt64Split(int64_t value) {
  if (blockWriter_) {
    blockWriter_->writeInt32(int32_t(uint32_t(value)));
    blockWriter_->writeInt32(int32_t(uint32_t(uint64_t(value) >> 32)));
    return;
  }
  if (version_ >= 21500) {
    putByte(kTagInt64);
    sink_->writeInt64(uint64_t(value));
    return;
  }
  putByte(kTagInt32);
  putUInt32(uint32_t(value));
  putByte(kTagInt32);
  putUInt32(uint32_t(uint64_t(value) >> 32));
}

void AUXStreamOutBinaryKV::writeDouble(double value) {
  if (blockWriter_) return blockWriter_->writeDouble(value);
  putByte(kTagDouble);
  putDouble(value);
}

void AUXStreamOutBinaryKV::writePosition(const double value[3]) {
  if (blockWriter_) return blockWriter_->writePosition(value);
  putByte(kTagPosition);
  for (int i = 0; i < 3; ++i)
    putDouble(value[i]);
}

void AUXStreamOutBinaryKV::writeVector(const double value[3]) {
  if (blockWriter_) return blockWriter_->writeVector(value);
  putByte(kTagVector);
  for (int i = 0; i < 3; ++i)
    putDouble(value[i]);
}

void AUXStreamOutBinaryKV::writeDoublePair(const double value[2]) {
  if (blockWriter_) return blockWriter_->writeDoublePair(value);
  putByte(kTagPair);
  putDouble(value[0]);
  putDouble(value[1]);
}

void AUXStreamOutBinaryKV::writeString(const std::string& text) {
  if (blockWriter_) return blockWriter_->writeString(text);
  if (text.size() < 256) {
    putByte(kTagString8);
    putByte(uint8_t(text.size()));
  } else if (text.size() < 65536) {
    putByte(kTagString16);
    sink_->writeUInt16(uint16_t(text.size()));
  } else {
    putByte(kTagString32);
    putUInt32(uint32_t(text.size()));
  }
  putText(text, text.size());
}

void AUXStreamOutBinaryKV::writeIdentifier(const std::string& text) {
  size_t at = 0;
  for (;;) {
    const size_t dash = text.find('-', at);
    const std::string word = text.substr(at, dash == std::string::npos ? dash : dash - at);
    putByte(dash == std::string::npos ? kTagIdentLast : kTagIdentMore);
    putByte(uint8_t(std::min<size_t>(word.size(), 255)));
    putText(word, std::min<size_t>(word.size(), 255));
    if (dash == std::string::npos) return;
    at = dash + 1;
  }
}

void AUXStreamOutBinaryKV::writeWord(const std::string& word) {
  if (blockWriter_) return blockWriter_->writeWord(word);
  putByte(kTagTextBlock);
  putUInt32(uint32_t(word.size()));
  putText(word, word.size());
}

void AUXStreamOutBinaryKV::writePointer(int32_t index) {
  if (blockWriter_) return blockWriter_->writePointer(index);
  putByte(kTagPointer);
  putUInt32(uint32_t(index));
}

void AUXStreamOutBinaryKV::writeLogical(const LogicalWords& words, bool value) {
  if (blockWriter_) return blockWriter_->writeLogical(words, value);
  putByte(value ? kTagTrue : kTagFalse);
}

void AUXStreamOutBinaryKV::writeEnum(const EnumTable& table, int32_t value) {
  if (blockWriter_) return blockWriter_->writeEnum(table, value);
  putByte(version_ >= 200 ? kTagEnum : kTagInt32);
  putUInt32(uint32_t(value));
}

void AUXStreamOutBinaryKV::writeEnumText(const std::string& text, int32_t value) {
  if (blockWriter_) return blockWriter_->writeEnumText(text, value);
  putByte(version_ >= 200 ? kTagEnum : kTagInt32);
  putUInt32(uint32_t(value));
}

void AUXStreamOutBinaryKV::writeSubtypeStart() { putByte(kTagSubtypeStart); }
void AUXStreamOutBinaryKV::writeSubtypeEnd() { putByte(kTagSubtypeEnd); }

void AUXStreamOutBinaryKV::writeRecordEnd() {
  endTextBlock();
  putByte(kTagRecordEnd);
}

void AUXStreamOutBinaryKV::newLine() {
  if (blockWriter_) blockWriter_->newLine();
}

void AUXStreamOutBinaryKV::writeHeaderCounts(int32_t version, int32_t records, int32_t bodies) {
  putUInt32(uint32_t(version));
  putUInt32(uint32_t(records));
  putUInt32(uint32_t(bodies));
  putUInt32(uint32_t(fourthHeaderInteger(version)));
}

}  // namespace ACIS
