#include "KvDbAsciiDxfFilerImpl.h"

#include <algorithm>
#include <bit>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "KvCodePageTable.h"
#include "KvDbDxfFormat.h"
#include "KvDoubleConversion.h"
#include "KvError.h"
#include "KvFormatDouble.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeScale3d.h"
#include "KvGeVector2d.h"
#include "KvGeVector3d.h"
#include "KvNarrowText.h"
#include "KvRaise.h"
#include "KvTextConversion.h"

KV_RX_DEFINE_MEMBERS(KvDbAsciiDxfFilerImpl, KvDbCommonDxfFilerImpl,
                     kvrxConstructPlain<KvDbAsciiDxfFilerImpl>)

namespace {

using namespace KvDbDxfFormat;

constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;
constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;

constexpr double kPowersOfTen[17] = {1e0, 1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7, 1e8,
                                    1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16};

// floor(log10 m) + 1 for 1 <= m < 10^16 as std::log10 answers it: away from the powers of ten
// the comparisons settle it, and right next to them (where log10's last bit decides) log10
// itself is asked, as it always was.
int integerDigitsOf(double magnitude) {
  int n = 1;
  while (n < 16 && magnitude >= kPowersOfTen[n])
    ++n;
  if (magnitude < kPowersOfTen[n - 1] * (1 + 1e-12) || magnitude > kPowersOfTen[n] * (1 - 1e-12))
    return int(std::floor(std::log10(magnitude))) + 1;
  return n;
}

// 0.5 * 10^-n for n = 0 to 16: a real whose magnitude is below it prints as "0.0".
constexpr double kZeroTolerance[17] = {0.5,   0.05,  0.005, 5e-4,  5e-5,  5e-6,  5e-7,  5e-8, 5e-9,
                                       5e-10, 5e-11, 5e-12, 5e-13, 5e-14, 5e-15, 5e-16, 5e-17};

double zeroToleranceFor(int precision) {
  if (precision <= 16) return kZeroTolerance[precision];
  double tol = kZeroTolerance[16];
  for (int i = 16; i < precision; ++i)
    tol *= 0.1;
  return tol;
}

// Right-aligned in width columns, as the C formats "%6d" and the like, made from the right
// into the characters before end, of which there are at least 21 (the longest number); blanks
// stop at begin. The first character.
char* padded(char* begin, char* end, uint64_t magnitude, bool negative, int width) {
  char* p = end;
  do {
    *--p = char('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  if (negative) *--p = '-';
  while (p > begin && end - p < width)
    *--p = ' ';
  return p;
}

// The code lines of codes 0 to 1999 as padded() makes them ("%3d" and CR LF).
constexpr int kMadeCodeLines = 2000;
struct CodeLine {
  char text[7];
  uint8_t length;
};
struct CodeLines {
  CodeLine lines[kMadeCodeLines];
};
constexpr CodeLines makeCodeLines() {
  CodeLines t{};
  for (int code = 0; code < kMadeCodeLines; ++code) {
    char digits[4] = {};
    int n = 0;
    int v = code;
    do {
      digits[n++] = char('0' + v % 10);
      v /= 10;
    } while (v);
    CodeLine& line = t.lines[code];
    int k = 0;
    for (int pad = n; pad < 3; ++pad)
      line.text[k++] = ' ';
    while (n > 0)
      line.text[k++] = digits[--n];
    line.text[k++] = '\r';
    line.text[k++] = '\n';
    line.length = uint8_t(k);
  }
  return t;
}
constexpr CodeLines kCodeLines = makeCodeLines();

// Every integer value passes here: made in a buffer and appended at once.
void appendPadded(KvDxfItemText& out, uint64_t magnitude, bool negative, int width) {
  char text[24];
  char* const end = text + sizeof text;
  char* p = end;
  do {
    *--p = char('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  if (negative) *--p = '-';
  const auto digits = size_t(end - p);
  const size_t blanks = int(digits) < width ? size_t(width) - digits : 0;
  char* const at = out.extend(blanks + digits);
  for (size_t i = 0; i < blanks; ++i)
    at[i] = ' ';
  std::memcpy(at + blanks, p, digits);
}

void appendSigned(KvDxfItemText& out, int64_t value, int width) {
  const uint64_t magnitude = value < 0 ? 0 - uint64_t(value) : uint64_t(value);
  appendPadded(out, magnitude, value < 0, width);
}

// Written in place: room for the longest text and its terminator, the rest given back.
void appendHex(KvDxfItemText& out, uint64_t value) {
  constexpr size_t kRoom = KvDbHandle::kMaxHexTextLength + 1;
  const int n = KvDbHandle(value).writeHexText(out.extend(kRoom));
  out.shrink(kRoom - size_t(n));
}

bool isCodeLineBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Nearly every code line is three characters, as "%3d" writes them: spaces, then digits. Those
// give their code here; any other shape of three goes the general way of parseGroupCode, which
// gives these the same values.
bool threeCharacterCode(uint8_t c0, uint8_t c1, uint8_t c2, int16_t& code) {
  const unsigned d0 = unsigned(c0) - '0';
  const unsigned d1 = unsigned(c1) - '0';
  const unsigned d2 = unsigned(c2) - '0';
  if (d2 >= 10) return false;
  if (d1 < 10) {
    if (d0 < 10) {
      code = int16_t(100 * d0 + 10 * d1 + d2);
      return true;
    }
    if (c0 != ' ') return false;
    code = int16_t(10 * d1 + d2);
    return true;
  }
  if (c0 != ' ' || c1 != ' ') return false;
  code = int16_t(d2);
  return true;
}

// The code of a line of one to three characters in the shapes parseGroupCode gives most often:
// digits, after spaces.
bool shortLineCode(const KvDxfStreamReader::ShortLine& line, int16_t& code) {
  const uint8_t c0 = uint8_t(line.bytes), c1 = uint8_t(line.bytes >> 8);
  switch (line.length) {
    case 3:
      return threeCharacterCode(c0, c1, uint8_t(line.bytes >> 16), code);
    case 2: {
      const unsigned d0 = unsigned(c0) - '0';
      const unsigned d1 = unsigned(c1) - '0';
      if (d1 >= 10) return false;
      if (d0 < 10)
        code = int16_t(10 * d0 + d1);
      else if (c0 == ' ')
        code = int16_t(d1);
      else
        return false;
      return true;
    }
    default: {
      const unsigned d0 = unsigned(c0) - '0';
      if (d0 >= 10) return false;
      code = int16_t(d0);
      return true;
    }
  }
}

// A run of one to five digits after blanks; the value is taken in 16 bits, and a fifth digit
// counts only when it is 1 to 3.
int16_t parseGroupCode(std::string_view line) {
  int16_t code = 0;
  if (line.size() == 3 &&
      threeCharacterCode(uint8_t(line[0]), uint8_t(line[1]), uint8_t(line[2]), code))
    return code;
  size_t i = 0;
  while (i < line.size() && isCodeLineBlank(line[i]))
    ++i;
  const size_t first = i;
  while (i < line.size() && line[i] >= '0' && line[i] <= '9')
    ++i;
  const size_t digits = i - first;
  if (digits == 0 || digits > 5) kvThrowError(eInvalidGroupCode);
  static constexpr uint16_t kWeights[4] = {1, 10, 100, 1000};
  uint16_t value = 0;
  for (size_t k = 0; k < digits; ++k) {
    const uint16_t d = uint16_t(line[i - 1 - k] - '0');
    if (k < 4)
      value = uint16_t(value + d * kWeights[k]);
    else if (d >= 1 && d <= 3)
      value = uint16_t(value + d * 10000);
  }
  return int16_t(value);
}

// As C atoi, in 64 bits with wrap-around instead of undefined overflow.
int64_t parseInteger(const char* p, const char* end) {
  while (p < end && isCodeLineBlank(*p))
    ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  uint64_t value = 0;
  while (p < end && *p >= '0' && *p <= '9')
    value = value * 10 + uint64_t(*p++ - '0');
  return int64_t(negative ? 0 - value : value);
}

// The value of each byte as a hexadecimal digit, kNoHexDigit for the bytes that are none: every
// object's handle and owner pass here, a table step a digit instead of three range tests.
constexpr uint8_t kNoHexDigit = 0xFF;
struct HexDigitValues {
  uint8_t value[256];
};
constexpr HexDigitValues makeHexDigitValues() {
  HexDigitValues t{};
  for (int c = 0; c < 256; ++c) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    t.value[c] = hex ? uint8_t(kvdbHexDigitValue(KvChar(c))) : kNoHexDigit;
  }
  return t;
}
constexpr HexDigitValues kHexDigitValues = makeHexDigitValues();

// Hexadecimal digits up to the first other character.
KvDbHandle parseHandle(const char* p, const char* end) {
  uint64_t value = 0;
  for (; p < end; ++p) {
    const uint8_t digit = kHexDigitValues.value[uint8_t(*p)];
    if (digit == kNoHexDigit) break;
    value = value << 4 | digit;
  }
  return KvDbHandle(value);
}

// Caret escapes undone: caret and space is a caret, caret and a character from '@' on is the
// control character 64 below it. A caret before any other character, or last, stays as it is.
template <class Char>
size_t unescapeInPlace(Char* text, size_t length) {
  size_t out = 0;
  for (size_t i = 0; i < length; ++i) {
    Char c = text[i];
    if (c == Char('^') && i + 1 < length) {
      const auto next = std::make_unsigned_t<Char>(text[i + 1]);
      if (next == ' ') {
        ++i;
      } else if (next >= 64) {
        c = Char(next - 64);
        ++i;
      }
    }
    text[out++] = c;
  }
  return out;
}

void unescapeString(KvString& s) {
  if (s.indexOf(u'^') < 0) return;
  const int32_t n = s.length();
  KvChar* buffer = s.writableBuffer(n);
  s.commitWritableBuffer(int32_t(unescapeInPlace(buffer, size_t(n))));
}

bool needsEscape(uint8_t byte) { return byte < 0x20 || byte == '^'; }

// What each byte of a text value asks of its reading: decoding (bytes from 0x80 on, backslashes
// and NUL), or the undoing of caret escapes. One table step a byte, where names and layers are
// tested whole before every use.
constexpr uint8_t kDecodedByte = 1;
constexpr uint8_t kCaretByte = 2;
struct TextByteKinds {
  uint8_t kind[256];
};
constexpr TextByteKinds makeTextByteKinds() {
  TextByteKinds t{};
  for (int c = 0; c < 256; ++c)
    t.kind[c] = c >= 0x80 || c == '\\' || c == 0 ? kDecodedByte : c == '^' ? kCaretByte : 0;
  return t;
}
constexpr TextByteKinds kTextByteKinds = makeTextByteKinds();

// True when no byte of text is of the kinds given.
bool noByteOfKinds(std::string_view text, uint8_t kinds) {
  for (const char c : text)
    if (kTextByteKinds.kind[uint8_t(c)] & kinds) return false;
  return true;
}

bool isAsciiText(const KvString& text) {
  for (KvChar c : text.view())
    if (c >= 0x80) return false;
  return true;
}

// Names of at most this many units go straight into the line.
constexpr size_t kDirectNameUnits = 64;

// Narrows the leading units of text that are plain ASCII to dst, which has room for size
// characters; returns how many. Plain are 1 to 0x7F for names, which are written as they are,
// and 0x20 to 0x7F but the caret for text, which escapes the others. Blocks of eight units, then
// of four, are tested and narrowed at once; a last block that would run past the end is taken
// from the end, overlapping units already narrowed, as they narrow to the same characters.
template <bool kText>
size_t narrowPlainAscii(char* dst, const char16_t* text, size_t size) {
  size_t k = 0;
#if defined(__SSE2__)
  // Signed lanes: units from 0x8000 on test as negative, so below the lower bound.
  const __m128i below = _mm_set1_epi16(kText ? 0x1F : 0);
  const __m128i limit = _mm_set1_epi16(0x80);
  const __m128i caret = _mm_set1_epi16('^');
  auto plain = [&](__m128i v) {
    __m128i ok = _mm_and_si128(_mm_cmpgt_epi16(v, below), _mm_cmplt_epi16(v, limit));
    if constexpr (kText) ok = _mm_andnot_si128(_mm_cmpeq_epi16(v, caret), ok);
    return _mm_movemask_epi8(ok);
  };
  if (size >= 8) {
    for (; k + 8 <= size; k += 8) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + k));
      if (plain(v) != 0xFFFF) break;
      _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + k), _mm_packus_epi16(v, v));
    }
    if (k + 8 > size && k < size) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + size - 8));
      if (plain(v) == 0xFFFF) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + size - 8), _mm_packus_epi16(v, v));
        k = size;
      }
    }
  } else if (size >= 4) {
    const auto four = [&](size_t at) {
      const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(text + at));
      if ((plain(v) & 0xFF) != 0xFF) return false;
      const int32_t narrowed = _mm_cvtsi128_si32(_mm_packus_epi16(v, v));
      std::memcpy(dst + at, &narrowed, 4);
      return true;
    };
    if (four(0)) k = four(size - 4) ? size : 4;
  }
#endif
  for (; k < size; ++k) {
    const char16_t c = text[k];
    if (kText ? (c < 0x20 || c >= 0x80 || c == '^') : (c == 0 || c >= 0x80)) break;
    dst[k] = char(c);
  }
  return k;
}

}  // namespace

KvDbAsciiDxfFilerImpl::KvDbAsciiDxfFilerImpl() {
  valueStore_.reserve(1024);
  codeLine_.reserve(kMaxCodeLineLength);
  out_.reserve(512);
}

KvSmartPtr<KvDbAsciiDxfFilerImpl> KvDbAsciiDxfFilerImpl::createInstance() {
  if (!staticClass()) kvThrowError(eNotInitializedYet);
  return KvRxObjectImpl<KvDbAsciiDxfFilerImpl>::createObject();
}

void KvDbAsciiDxfFilerImpl::seek(int64_t offset, int32_t origin) {
  KvDbCommonDxfFilerImpl::seek(offset, origin);
  pending_ = false;
}

void KvDbAsciiDxfFilerImpl::setPrecision(int32_t decimalPlaces) {
  if (decimalPlaces < 0) kvThrowError(eInvalidInput);
  precision_ = decimalPlaces;
  zeroTolerance_ = zeroToleranceFor(decimalPlaces);
}

// ---------------------------------------------------------------------------------------------
// Reading

// Nearly every item: a code line of three characters and CR LF, as this program and most others
// write them (no other line of that shape can be taken for it, so peekShortLine need not
// look), and a value line that ends within the bytes one look at the block's line ends takes.
// Everything else is left to readItemInFull, out of line and reached by a jump, so that this
// common step makes no call and saves next to no registers.
void KvDbAsciiDxfFilerImpl::readItem() {
  KvDxfStreamReader* in = attachedInput();
  const uint8_t* c = nullptr;
  uint32_t crs = 0, lfs = 0;
  int16_t code = 0;
  if (!in || !in->peekLineEnds(c, crs, lfs) || (crs & 0x1F) != 0x08 || (lfs & 0x1F) != 0x10 ||
      !threeCharacterCode(c[0], c[1], c[2], code) || code == kCodeComment)
    return readItemInFull();
  const uint32_t ends = (crs | lfs) >> 5;
  if (ends == 0) return readItemInFull();
  const auto at = size_t(std::countr_zero(ends)) + 5;
  value_ = std::string_view(reinterpret_cast<const char*>(c + 5), at - 5);
  // CR LF and LF CR are one line end; CR CR and LF LF are two.
  in->skipBytes(at + 1 + size_t(c[at + 1] == (c[at] == '\r' ? '\n' : '\r')));
  codeLineNumber_ = lineCount_ + 1;
  lineCount_ += 2;
  code_ = code;
  codeUnread_ = false;
  pending_ = true;
}

void KvDbAsciiDxfFilerImpl::readItemInFull() {
  KvDxfStreamReader& in = input();
  do {
    KvDxfStreamReader::ShortLine line;
    int16_t code = 0;
    if (in.peekShortLine(line) && shortLineCode(line, code)) {
      in.skipShortLine(line);
      ++lineCount_;
      codeLineNumber_ = lineCount_;
      code_ = code;
    } else {
      std::string_view codeText;
      if (!in.takeBufferedLine(codeText, kMaxCodeLineLength)) {
        codeLine_.clear();
        in.readLine(codeLine_, kMaxCodeLineLength);
        codeText = codeLine_;
      }
      ++lineCount_;
      codeLineNumber_ = lineCount_;
      try {
        code_ = parseGroupCode(codeText);
      } catch (const KvError&) {
        // Enough of the line to recognize it, without flooding a message with a binary run.
        badCodeLine_.assign(codeText.substr(0, 24));
        codeUnread_ = true;
        throw;
      }
    }
    codeUnread_ = false;
    if (!in.takeShortLine(value_)) readValueLine(in);
    ++lineCount_;
  } while (code_ == kCodeComment);
  pending_ = true;
}

void KvDbAsciiDxfFilerImpl::readValueLine(KvDxfStreamReader& in) {
  // A line taken in place lies within one block, shorter than either bound; only a line read
  // across blocks needs the bound of its code.
  static_assert(KvDxfStreamReader::kBlockSize <= kMaxValueLength);
  if (in.takeBufferedLine(value_, kMaxValueLength + 1)) return;
  const size_t limit =
      kvdbGroupCodeKind(code_) == KvDb::kBinaryChunk ? kMaxChunkLineLength : kMaxValueLength;
  valueStore_.clear();
  const size_t stored = in.readLine(valueStore_, limit + 1);
  value_ = valueStore_;
  if (stored > limit) {
    ++lineCount_;
    kvThrowError(eBadDxfFile);
  }
}

KvString KvDbAsciiDxfFilerImpl::itemPlace() const {
  KvString text;
  text.setFormatted(u"at line %llu", static_cast<unsigned long long>(codeLineNumber_));
  return text;
}

KvString KvDbAsciiDxfFilerImpl::itemCodeText() const {
  if (!codeUnread_) return KvDbCommonDxfFilerImpl::itemCodeText();
  std::string shown;
  for (const char c : badCodeLine_)
    shown += (uint8_t(c) < 0x20 || uint8_t(c) >= 0x7F) ? '?' : c;
  return KvString(u"\"") + KvString(shown.c_str(), kvCodePageUtf8) + KvString(u"\"");
}

int KvDbAsciiDxfFilerImpl::peekCode() {
  if (!pending_) readItem();
  return code_;
}

int KvDbAsciiDxfFilerImpl::nextGroupCode() {
  if (!pending_) readItem();
  pending_ = false;
  return code_;
}

bool KvDbAsciiDxfFilerImpl::atSubclassDataEnd() {
  const int code = peekCode();
  return code == kCodeRecordName || code == kCodeSubclassMarker || code == kCodeEmbeddedObject ||
         code == kCodeXDataStart;
}

bool KvDbAsciiDxfFilerImpl::atStreamEnd() { return !pending_ && input().atEnd(); }

bool KvDbAsciiDxfFilerImpl::atEndOfObject() { return peekCode() == kCodeRecordName; }
bool KvDbAsciiDxfFilerImpl::atExtendedData() { return peekCode() == kCodeXDataStart; }

bool KvDbAsciiDxfFilerImpl::atSubclassMarker(const KvString& className) {
  if (peekCode() != kCodeSubclassMarker || !valueIs(className)) return false;
  pending_ = false;
  return true;
}

bool KvDbAsciiDxfFilerImpl::atEmbeddedObjectStart() {
  if (peekCode() != kCodeEmbeddedObject || !valueIs(KvString(kEmbeddedObject.text))) return false;
  pending_ = false;
  return true;
}

bool KvDbAsciiDxfFilerImpl::valueIs(const KvString& text) {
  // ASCII text compares with the line as it stands, in one pass that stops at the first
  // difference; only text beyond ASCII needs the value decoded.
  const std::u16string_view wide = text.view();
  const size_t common = std::min(wide.size(), value_.size());
  size_t i = 0;
  // Eight units a step, then four, while they are ASCII and equal to the line's bytes: class
  // names are compared whole nearly every time, as they match.
#if defined(__SSE2__)
  for (; i + 8 <= common; i += 8) {
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(wide.data() + i));
    // A unit from 0x80 on sets a bit of its own 0xFF80 part; packed, it could pass for a byte.
    const __m128i beyond = _mm_and_si128(units, _mm_set1_epi16(int16_t(0xFF80)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(beyond, _mm_setzero_si128())) != 0xFFFF) break;
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(value_.data() + i));
    const __m128i packed = _mm_packus_epi16(units, units);
    if ((_mm_movemask_epi8(_mm_cmpeq_epi8(packed, bytes)) & 0xFF) != 0xFF) break;
  }
#endif
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 4 <= common; i += 4) {
      uint64_t w;
      std::memcpy(&w, wide.data() + i, 8);
      if ((w & 0xFF80FF80FF80FF80ull) != 0) break;
      w = (w | (w >> 8)) & 0x0000FFFF0000FFFFull;
      w = (w | (w >> 16)) & 0xFFFFFFFFull;
      uint32_t bytes;
      std::memcpy(&bytes, value_.data() + i, 4);
      if (uint32_t(w) != bytes) break;
    }
  }
  while (i < common && wide[i] < 0x80 && wide[i] == KvChar(uint8_t(value_[i])))
    ++i;
  if (i == wide.size()) return i == value_.size();
  if (std::all_of(wide.begin() + ptrdiff_t(i), wide.end(), [](KvChar c) { return c < 0x80; }))
    return false;
  KvString decoded = decodeValue();
  unescapeString(decoded);
  return decoded == text;
}

bool KvDbAsciiDxfFilerImpl::takeNext(int code) {
  if (input().atEnd()) return false;
  readItem();
  if (code_ != int16_t(code)) return false;
  pending_ = false;
  return true;
}

double KvDbAsciiDxfFilerImpl::valueAsDouble() const {
  return kvrxStrToDouble(value_.data(), value_.data() + value_.size(), nullptr);
}

int64_t KvDbAsciiDxfFilerImpl::valueAsInteger() const {
  return parseInteger(value_.data(), value_.data() + value_.size());
}

KvString KvDbAsciiDxfFilerImpl::decodeValue() const {
  const int32_t length = int32_t(value_.size());
  if (length == 0) return KvString();
  if (writesUtf8()) {
    KvArray<KvChar> wide;
    if (!kvrxUtf8ToWide(value_.data(), length, wide)) kvThrowError(eBadDxfFile);
    return KvString(wide.data());
  }
  KvArray<KvChar> wide;
  kvrxMultiByteToWide(drawingCodePage(), value_.data(), length, wide);
  return KvString(wide.data());
}

bool KvDbAsciiDxfFilerImpl::plainTextValue(std::string_view& bytes) const {
  // What readString would decode, unescape or convert (caret escapes included).
  if (!noByteOfKinds(value_, kDecodedByte | kCaretByte)) return false;
  bytes = value_;
  return true;
}

void KvDbAsciiDxfFilerImpl::readString(KvString& value) {
  if (noByteOfKinds(value_, kDecodedByte)) {
    // ASCII reads the same in every code page and in UTF-8.
    value = KvString(std::u16string_view());
    KvChar* buffer = value.writableBuffer(int32_t(value_.size()));
    for (size_t i = 0; i < value_.size(); ++i)
      buffer[i] = KvChar(uint8_t(value_[i]));
    value.commitWritableBuffer(int32_t(value_.size()));
  } else {
    value = decodeValue();
  }
  unescapeString(value);
}

void KvDbAsciiDxfFilerImpl::readAnsiString(KvAnsiString& value) {
  bool wide = false;
  if (writesUtf8())
    for (char c : value_)
      if (uint8_t(c) >= 0x80) wide = true;
  if (wide) {
    KvString text = decodeValue();
    unescapeString(text);
    value = KvAnsiString(text, drawingCodePage());
    return;
  }
  narrow_.assign(value_);
  narrow_.resize(unescapeInPlace(narrow_.data(), narrow_.size()));
  value = KvAnsiString(narrow_.data(), int32_t(narrow_.size()), drawingCodePage());
}

bool KvDbAsciiDxfFilerImpl::readBool() { return valueAsInteger() != 0; }
int8_t KvDbAsciiDxfFilerImpl::readInt8() { return int8_t(valueAsInteger()); }
int16_t KvDbAsciiDxfFilerImpl::readInt16() { return int16_t(valueAsInteger()); }
int32_t KvDbAsciiDxfFilerImpl::readInt32() { return int32_t(valueAsInteger()); }
int64_t KvDbAsciiDxfFilerImpl::readInt64() { return valueAsInteger(); }
uint8_t KvDbAsciiDxfFilerImpl::readUInt8() { return uint8_t(valueAsInteger()); }
uint16_t KvDbAsciiDxfFilerImpl::readUInt16() { return uint16_t(valueAsInteger()); }
uint32_t KvDbAsciiDxfFilerImpl::readUInt32() { return uint32_t(valueAsInteger()); }
uint64_t KvDbAsciiDxfFilerImpl::readUInt64() { return uint64_t(valueAsInteger()); }

KvDbHandle KvDbAsciiDxfFilerImpl::readHandle() {
  const char* p = value_.data();
  const char* end = p + value_.size();
  while (p < end && (*p == ' ' || *p == '\t'))
    ++p;
  return parseHandle(p, end);
}

KvDbHandle KvDbAsciiDxfFilerImpl::referenceValue() {
  return parseHandle(value_.data(), value_.data() + value_.size());
}

double KvDbAsciiDxfFilerImpl::readDouble() {
  const double value = valueAsDouble();
  return kvdbGroupCodeKind(code_) == KvDb::kAngle ? value * kRadiansPerDegree : value;
}

double KvDbAsciiDxfFilerImpl::readAngle() {
  double degrees = valueAsDouble();
  // Release 12 files may hold angles outside one turn.
  if (version_ <= kLastR12Version) degrees -= std::floor(degrees / 360.0) * 360.0;
  return degrees * kRadiansPerDegree;
}

void KvDbAsciiDxfFilerImpl::readPoint2d(KvGePoint2d& point) {
  const int code = code_;
  point = KvGePoint2d(valueAsDouble(), 0.0);
  if (!takeNext(code + 10)) return;
  point.y = valueAsDouble();
  takeNext(code + 20);  // a Z of a 2D point is dropped
}

void KvDbAsciiDxfFilerImpl::readPoint3d(KvGePoint3d& point) {
  const int code = code_;
  point = KvGePoint3d(valueAsDouble(), 0.0, 0.0);
  if (!takeNext(code + 10)) return;
  point.y = valueAsDouble();
  if (!takeNext(code + 20)) return;
  point.z = valueAsDouble();
  // Release 12 writes the Y and Z of extended-data points twice.
  if (version_ <= kLastR12Version && code + 10 >= kCodeXDataStart && takeNext(code + 10)) {
    point.y = valueAsDouble();
    if (takeNext(code + 20)) point.z = valueAsDouble();
  }
}

void KvDbAsciiDxfFilerImpl::readVector2d(KvGeVector2d& vector) {
  const int code = code_;
  vector = KvGeVector2d(valueAsDouble(), 0.0);
  if (takeNext(code + 10)) vector.y = valueAsDouble();
}

void KvDbAsciiDxfFilerImpl::readVector3d(KvGeVector3d& vector) {
  const int code = code_;
  vector = KvGeVector3d(valueAsDouble(), 0.0, 0.0);
  if (!takeNext(code + 10)) return;
  vector.y = valueAsDouble();
  if (takeNext(code + 20)) vector.z = valueAsDouble();
}

void KvDbAsciiDxfFilerImpl::readScale3d(KvGeScale3d& scale) {
  const int code = code_;
  scale = KvGeScale3d(valueAsDouble(), 1.0, 1.0);
  if (!takeNext(code + 10)) return;
  scale.sy = valueAsDouble();
  if (takeNext(code + 20)) scale.sz = valueAsDouble();
}

void KvDbAsciiDxfFilerImpl::readBinaryChunk(KvBinaryData& data) {
  const size_t n = value_.size();
  data.resize(int32_t((n + 1) / 2));
  if (n == 0) return;
  uint8_t* out = data.writableData();
  size_t i = 0;
  // An odd count: the first digit alone is the first byte.
  if (n % 2) {
    *out++ = uint8_t(kvdbHexDigitValue(KvChar(uint8_t(value_[0]))));
    i = 1;
  }
  for (; i < n; i += 2)
    *out++ = uint8_t(kvdbHexDigitValue(KvChar(uint8_t(value_[i]))) << 4 |
                     kvdbHexDigitValue(KvChar(uint8_t(value_[i + 1]))));
}

// ---------------------------------------------------------------------------------------------
// Writing

// Every item starts with one: the lines of the codes files use are made once, and taken in
// line by every writer.
inline void KvDbAsciiDxfFilerImpl::appendCodeLine(int code) {
  if (code >= 0 && code < kMadeCodeLines) {
    const CodeLine& line = kCodeLines.lines[code];
    static_assert(sizeof(CodeLine) >= KvDxfItemText::kShortCopy);
    out_.appendShort(reinterpret_cast<const char*>(&line), line.length);
    return;
  }
  appendOtherCodeLine(code);
}

void KvDbAsciiDxfFilerImpl::beginItem(int code) {
  startItem();
  appendCodeLine(code);
}

void KvDbAsciiDxfFilerImpl::appendOtherCodeLine(int code) {
  checkCode(code);
  // The code line in one piece: most items are a short code line and a short value.
  char line[32];
  char* const end = line + sizeof line - 2;
  end[0] = '\r';
  end[1] = '\n';
  const uint64_t magnitude = code < 0 ? 0 - uint64_t(int64_t(code)) : uint64_t(code);
  const char* p = padded(line, end, magnitude, code < 0, 3);
  out_.append(p, size_t(end + 2 - p));
}

void KvDbAsciiDxfFilerImpl::endItem() {
  out_.append("\r\n", 2);
  finishItem();
}

// The places a real is written at and the value rounded for them (kZero: it prints as "0.0",
// kExponent: in the exponent form, unrounded). Raises eInvalidInput for a precision below -1.
inline KvDbAsciiDxfFilerImpl::RealForm KvDbAsciiDxfFilerImpl::realForm(double value, int precision,
                                                                       double* rounded,
                                                                       int* places) const {
  double tolerance = zeroTolerance_;
  if (precision == -1)
    precision = precision_;
  else if (precision < 0)
    kvThrowError(eInvalidInput);
  else
    tolerance = zeroToleranceFor(precision);

  *places = precision;
  *rounded = value;
  const double magnitude = std::fabs(value);
  if (magnitude < tolerance) return kZero;
  if (magnitude >= 1e16) return kExponent;
  if (magnitude >= 1.0) {
    const int integerDigits = integerDigitsOf(magnitude);
    if (integerDigits + precision > 16) precision = 16 - integerDigits;
  }
  *places = precision;
  // Rounding first keeps values like 0.15 from printing as 0.1 at one place.
  if (precision == 0) {
    const double f = std::floor(value);
    *rounded = value - f >= 0.5 ? f + 1 : f;
  } else if (precision <= 12) {
    // A value that log10 puts at 17 integer digits leaves a negative precision.
    const double scale = precision >= 0 ? kPowersOfTen[precision] : std::pow(10.0, precision);
    const double b = value > 1e-10 ? scale * (value + 1e-15) : scale * (1e-15 - value);
    double r = std::floor(b);
    if (b - r >= 0.5) r += 1;
    *rounded = value > 1e-10 ? r / scale : -(r / scale);
  }
  return kFixed;
}

void KvDbAsciiDxfFilerImpl::appendReal(double value, int precision) {
  double rounded = 0;
  int places = 0;
  switch (realForm(value, precision, &rounded, &places)) {
    case kZero:
      out_.append("0.0");
      return;
    case kExponent:
      appendExponentForm(value, places);
      return;
    case kFixed:
      break;
  }
  // Most reals are settled by one exact rounding at the places and laid out in one go.
  if (places > 0) {
    char* const room = out_.extend(kvrxTrimmedFixedRoom);
    if (const size_t n = kvrxTrimmedFixedText(room, rounded, places)) {
      out_.shrink(kvrxTrimmedFixedRoom - n);
      return;
    }
    out_.shrink(kvrxTrimmedFixedRoom);
  }
  appendFixed(rounded, places);
}

// Magnitudes from 10^16 on, in the exponent form; rare, so out of the fixed form's way.
void KvDbAsciiDxfFilerImpl::appendExponentForm(double value, int precision) {
  char text[kvrxFormatDoubleBufferSize + 400];
  if (std::isinf(value)) value = std::copysign(std::numeric_limits<double>::max(), value);
  const int places = precision == 16 ? 15 : precision;
  size_t n = kvrxFormatDoubleNarrow(text, sizeof text, value, 'E', places, 0);
  const char* e = std::strchr(text, 'E');
  if (!e || n >= sizeof text) {
    out_.append(text);
    return;
  }
  // At the top of the range the digits may round up past the largest double, which no reader
  // takes back as a number: seventeen significant digits, which always read back, do instead.
  if (std::strcmp(e + 2, "308") == 0 && std::isinf(kvrxStrToDouble(text, text + n, nullptr))) {
    n = kvrxFormatDoubleNarrow(text, sizeof text, value, 'E', 16, 0);
    e = std::strchr(text, 'E');
    if (!e || n >= sizeof text) {
      out_.append(text);
      return;
    }
  }
  // A leading zero of the exponent goes (E+016 is written E+16); an exponent of three
  // significant digits stays whole, as the value needs it.
  const size_t mantissaAndSign = size_t(e - text) + 2;
  out_.append(text, mantissaAndSign);
  out_.append(e[2] == '0' ? e + 3 : e + 2);
}

// The fixed form with the given places as kvrxFormatDoubleNarrow's 'f' conversion writes it
// (the shortest digits that read back when they fit in the places, zeros to fill them), with
// the trailing zeros taken off down to one after the point. Laid out here from the digits:
// every real of a file passes, and the general formatter's bounded writes cost more than the
// digits.
void KvDbAsciiDxfFilerImpl::appendFixed(double value, int places) {
  char text[kvrxFormatDoubleBufferSize + 400];
  const size_t size = sizeof text;
  // A negative count of places counts as none.
  const size_t p = size_t(std::max(places, 0));
  int decpt = 0;
  bool negative = false;
  // Most reals take their digits as an integer, written straight into the line; the others
  // from the digit text.
  uint64_t integer = 0;
  if (kvrxDigitsWithinPlaces(value, int(p), &integer, &decpt, &negative) && decpt <= 17) {
    appendFixedDigits(integer, decpt, negative, p);
    return;
  }
  const char* end = nullptr;
  const char* digits = kvrxDoubleToDigits(digits_, value, 5, int(p), &decpt, &negative, &end);
  const size_t count = size_t(end - digits);
  char* out = text;
  // A sign, at most 17 integer digits (the value is below 10^16, or rounded up to it), the
  // point and the places; special values keep the formatter's words. Laid out here already
  // trimmed: the fraction's trailing zeros never written, one zero where none is left.
  if (decpt != 9999 && decpt <= 17 && p + 24 <= size &&
      count <= p + size_t(std::max(decpt, 0))) {
    if (negative) *out++ = '-';
    if (decpt <= 0) {
      *out++ = '0';
      if (p > 0) {
        *out++ = '.';
        const size_t zeros = std::min(size_t(-int64_t(decpt)), p);
        size_t take = std::min(count, p - zeros);
        while (take > 0 && digits[take - 1] == '0')
          --take;
        if (take == 0) {
          *out++ = '0';
        } else {
          std::memset(out, '0', zeros);
          out += zeros;
          std::memcpy(out, digits, take);
          out += take;
        }
      }
    } else {
      const size_t whole = std::min(count, size_t(decpt));
      std::memcpy(out, digits, whole);
      out += whole;
      std::memset(out, '0', size_t(decpt) - whole);
      out += size_t(decpt) - whole;
      if (p > 0) {
        *out++ = '.';
        size_t fraction = count - whole;
        while (fraction > 0 && digits[whole + fraction - 1] == '0')
          --fraction;
        if (fraction == 0) *out++ = '0';
        std::memcpy(out, digits + whole, fraction);
        out += fraction;
      }
    }
    out_.append(text, size_t(out - text));
    return;
  }
  size_t n = kvrxFormatDoubleNarrow(text, size, value, 'f', places, 0);
  n = std::min(n, size - 1);
  if (std::memchr(text, '.', n)) {
    while (n > 1 && text[n - 1] == '0' && text[n - 2] != '.')
      --n;
    if (n > 1 && text[n - 1] == '.') --n;
  }
  out_.append(text, n);
}

// The fixed form of digits * 10^(decpt - count) (count the digits of digits, none for 0) at
// places <= 27, as appendFixed lays it out, written straight into the line. Each run of
// characters goes in one copy of fixed size: the digits are at most 24 and padded to 48 with
// zeros, runs of zeros at most 27 (places) or 17 (integer digits), so 64 characters of room
// hold any copy's end.
void KvDbAsciiDxfFilerImpl::appendFixedDigits(uint64_t integer, int decpt, bool negative,
                                              size_t places) {
  constexpr size_t kRoom = 64;
  char digits[2 * kvrxIntegerDigitsRoom] = {};
  const size_t count = integer == 0 ? 0 : kvrxWriteIntegerDigits(digits, integer);
  char zeros[32];
  std::memset(zeros, '0', sizeof zeros);
  char* const start = out_.extend(kRoom);
  char* out = start;
  if (negative) *out++ = '-';
  if (decpt <= 0) {
    *out++ = '0';
    if (places > 0) {
      *out++ = '.';
      const size_t leading = std::min(size_t(-int64_t(decpt)), places);
      const size_t take = std::min(count, places - leading);
      if (take == 0) {
        *out++ = '0';
      } else {
        std::memcpy(out, zeros, sizeof zeros);
        out += leading;
        std::memcpy(out, digits, kvrxIntegerDigitsRoom);
        out += take;
      }
    }
  } else {
    const size_t whole = std::min(count, size_t(decpt));
    std::memcpy(out, digits, kvrxIntegerDigitsRoom);
    out += whole;
    std::memcpy(out, zeros, sizeof zeros);
    out += size_t(decpt) - whole;
    if (places > 0) {
      *out++ = '.';
      const size_t fraction = count - whole;
      if (fraction == 0) *out++ = '0';
      std::memcpy(out, digits + whole, kvrxIntegerDigitsRoom);
      out += fraction;
    }
  }
  out_.shrink(kRoom - size_t(out - start));
}

void KvDbAsciiDxfFilerImpl::appendVectorComponent(double value) {
  if (value == 0.0) {
    out_.append("0.0");
    return;
  }
  char text[kvrxFormatDoubleBufferSize];
  size_t n = kvrxFormatDoubleNarrow(text, sizeof text, value, 'G', 16, 1);
  if (n >= sizeof text) n = sizeof text - 1;
  if (const char* e = static_cast<const char*>(std::memchr(text, 'E', n))) {
    // Exponent digits without leading zeros; the mantissa keeps its zeros.
    size_t digits = size_t(e - text) + 2;
    out_.append(text, digits);
    while (digits + 1 < n && text[digits] == '0')
      ++digits;
    out_.append(text + digits, n - digits);
    return;
  }
  if (std::memchr(text, '.', n))
    while (n > 1 && text[n - 1] == '0' && text[n - 2] != '.')
      --n;
  out_.append(text, n);
}

void KvDbAsciiDxfFilerImpl::writeRealItem(int code, double value, int precision) {
  startItem();
  appendRealItem(code, value, precision);
  finishItem();
}

void KvDbAsciiDxfFilerImpl::appendEscaped(const char* bytes, size_t length, KvCodePage codePage) {
  size_t i = 0;
  while (i < length && !needsEscape(uint8_t(bytes[i])))
    ++i;
  if (i == length) {
    out_.append(bytes, length);
    return;
  }
  if (kvrxIsDoubleByteCodePage(codePage)) {
    // Trail bytes of double-byte characters may equal a caret; only single bytes are tested.
    KvNarrowTextWalker walker;
    walker.start(bytes, int32_t(length), codePage);
    while (walker.position() < int32_t(length)) {
      walker.next();
      const int32_t at = walker.currentOffset();
      const uint8_t b = uint8_t(bytes[at]);
      if (walker.position() - at == 1 && needsEscape(b)) {
        out_.push_back('^');
        out_.push_back(b == '^' ? ' ' : char(b + 0x40));
      } else {
        out_.append(bytes + at, size_t(walker.position() - at));
      }
    }
    return;
  }
  out_.append(bytes, i);
  for (; i < length; ++i) {
    const uint8_t b = uint8_t(bytes[i]);
    if (needsEscape(b)) {
      out_.push_back('^');
      out_.push_back(b == '^' ? ' ' : char(b + 0x40));
    } else {
      out_.push_back(char(b));
    }
  }
}

void KvDbAsciiDxfFilerImpl::appendEncoded(int code, const KvString& text) {
  const std::u16string_view units = text.view();
  // Most text is ASCII with nothing to escape: it goes straight into the line. Anything else
  // takes the path below from the start.
  {
    const size_t size = units.size();
    char* const out = out_.extend(size);
    if (narrowPlainAscii<true>(out, units.data(), size) == size) return;
    out_.shrink(size);
  }
  narrow_.clear();
  if (isAsciiText(text)) {
    for (KvChar c : units)
      narrow_.push_back(char(c));
    appendEscaped(narrow_.data(), narrow_.size(), kvCodePageUndefined);
  } else if (writesUtf8()) {
    encodeUtf8(code, units, utf8_);
    appendEscaped(utf8_.data(), size_t(utf8_.length() - 1), kvCodePageUtf8);
  } else {
    kvAppendTextAsNarrow(units.data(), int32_t(units.size()), drawingCodePage(), drawingCodePage(),
                         narrow_);
    appendEscaped(narrow_.data(), narrow_.size(), drawingCodePage());
  }
}

void KvDbAsciiDxfFilerImpl::writeString(int code, const KvString& value) {
  noteRecord(code, value);
  startItem();
  const std::u16string_view units = value.view();
  // Short plain text goes in one reservation with its code line and line end; other text after
  // the code line, as appendEncoded makes it.
  if (code >= 0 && code < kMadeCodeLines && units.size() <= kDirectNameUnits) {
    constexpr size_t kRoom = sizeof(CodeLine) + kDirectNameUnits + 2;
    char* const start = out_.extend(kRoom);
    const CodeLine& line = kCodeLines.lines[code];
    std::memcpy(start, &line, sizeof line);
    char* const out = start + line.length;
    const size_t size = units.size();
    if (narrowPlainAscii<true>(out, units.data(), size) == size) {
      std::memcpy(out + size, "\r\n", 2);
      out_.shrink(kRoom - (line.length + size + 2));
      finishItem();
      return;
    }
    out_.shrink(kRoom - line.length);
  } else {
    appendCodeLine(code);
  }
  appendEncoded(code, value);
  endItem();
}

void KvDbAsciiDxfFilerImpl::writeTagString(int code, const KvString& value) {
  if (code != kCodeRecordName && code != kCodeSubclassMarker) {
    writeString(code, value);
    return;
  }
  // Record and class names: plain text in the system code page, which writes ASCII as it is
  // (up to a first zero unit, as the narrow form ends there). Most names are literals made
  // afresh for each record, so their narrow form is not kept anywhere to reuse.
  noteRecord(code, value);
  startItem();
  const std::u16string_view units = value.view();
  const size_t size = units.size();
  // Names of up to 64 units are narrowed straight into the line, between the code line and the
  // line end, in one reservation.
  static_assert(kCodeRecordName < kMadeCodeLines && kCodeSubclassMarker < kMadeCodeLines);
  if (size <= kDirectNameUnits) {
    constexpr size_t kRoom = sizeof(CodeLine) + kDirectNameUnits + 2;
    char* const start = out_.extend(kRoom);
    const CodeLine& line = kCodeLines.lines[code];
    std::memcpy(start, &line, sizeof line);
    char* const out = start + line.length;
    const size_t k = narrowPlainAscii<false>(out, units.data(), size);
    if (k == size || units[k] == 0) {
      std::memcpy(out + k, "\r\n", 2);
      out_.shrink(kRoom - (line.length + k + 2));
      finishItem();
      return;
    }
    out_.shrink(kRoom - line.length);
  } else {
    appendCodeLine(code);
  }
  out_.append(value.toAnsi(), size_t(value.ansiLength()));
  endItem();
}

void KvDbAsciiDxfFilerImpl::writeAnsiString(int code, const KvAnsiString& value) {
  beginItem(code);
  appendEscaped(value.c_str(), size_t(value.length()),
                writesUtf8() ? kvCodePageUndefined : drawingCodePage());
  endItem();
}

void KvDbAsciiDxfFilerImpl::writeBool(int code, bool value) {
  beginItem(code);
  appendSigned(out_, uint8_t(value), 6);
  endItem();
}

void KvDbAsciiDxfFilerImpl::writeInt8(int code, int8_t value) {
  beginItem(code);
  appendSigned(out_, value, 6);
  endItem();
}

void KvDbAsciiDxfFilerImpl::writeUInt8(int code, uint8_t value) {
  beginItem(code);
  appendSigned(out_, value, 6);
  endItem();
}

void KvDbAsciiDxfFilerImpl::writeInt16(int code, int16_t value) {
  beginItem(code);
  appendSigned(out_, value, 6);
  endItem();
}

void KvDbAsciiDxfFilerImpl::writeUInt16(int code, uint16_t value) {
  beginItem(code);
  appendSigned(out_, value, 6);
  endItem();
}

void KvDbAsciiDxfFilerImpl::writeInt32(int code, int32_t value) {
  beginItem(code);
  appendSigned(out_, value, 9);
  endItem();
}

void KvDbAsciiDxfFilerImpl::writeUInt32(int code, uint32_t value) {
  writeInt32(code, int32_t(value));
}

void KvDbAsciiDxfFilerImpl::writeInt64(int code, int64_t value) {
  beginItem(code);
  appendSigned(out_, value, 18);
  endItem();
}

void KvDbAsciiDxfFilerImpl::writeUInt64(int code, uint64_t value) {
  writeInt64(code, int64_t(value));
}

void KvDbAsciiDxfFilerImpl::writeHandle(int code, KvDbHandle value) {
  noteHandle(code, value);
  if (code >= 0 && code < kMadeCodeLines) {
    // The code line, the digits and their terminator, then the line end over the terminator:
    // one reservation.
    constexpr size_t kRoom = sizeof(CodeLine) + KvDbHandle::kMaxHexTextLength + 2;
    startItem();
    char* const start = out_.extend(kRoom);
    const CodeLine& line = kCodeLines.lines[code];
    std::memcpy(start, &line, sizeof line);
    char* const digits = start + line.length;
    const size_t n = size_t(value.writeHexText(digits));
    std::memcpy(digits + n, "\r\n", 2);
    out_.shrink(kRoom - (line.length + n + 2));
    finishItem();
    return;
  }
  beginItem(code);
  appendHex(out_, value.value());
  endItem();
}

void KvDbAsciiDxfFilerImpl::writeDouble(int code, double value, int precision) {
  if (kvdbGroupCodeKind(code) == KvDb::kAngle) value *= kDegreesPerRadian;
  writeRealItem(code, value, precision);
}

void KvDbAsciiDxfFilerImpl::writeAngle(int code, double radians, int precision) {
  writeRealItem(code, radians * kDegreesPerRadian, precision);
}

// The items of a point or vector are kept as one: a coordinate that cannot be written leaves
// none of its point in the file.
void KvDbAsciiDxfFilerImpl::appendRealItem(int code, double value, int precision) {
  // Most real items are a made code line, a real that prints as zero or that the trimmed fixed
  // text serves, and the line end: one reservation holds them all. The others are made again
  // from the start, out of line, so that this common step keeps few registers to save.
  constexpr size_t kRoom = sizeof(CodeLine) + kvrxTrimmedFixedRoom + 2;
  if (code >= 0 && code < kMadeCodeLines) {
    double rounded = 0;
    int places = 0;
    const RealForm form = realForm(value, precision, &rounded, &places);
    if (form == kZero || (form == kFixed && places > 0)) {
      char* const start = out_.extend(kRoom);
      const CodeLine& line = kCodeLines.lines[code];
      std::memcpy(start, &line, sizeof line);
      char* const out = start + line.length;
      size_t n = 3;
      if (form == kZero)
        std::memcpy(out, "0.0", 3);
      else
        n = kvrxTrimmedFixedText(out, rounded, places);
      if (n != 0) {
        std::memcpy(out + n, "\r\n", 2);
        out_.shrink(kRoom - (line.length + n + 2));
        return;
      }
      out_.shrink(kRoom);
    }
  }
  appendOtherRealItem(code, value, precision);
}

void KvDbAsciiDxfFilerImpl::appendOtherRealItem(int code, double value, int precision) {
  appendCodeLine(code);
  appendReal(value, precision);
  out_.append("\r\n", 2);
}

void KvDbAsciiDxfFilerImpl::appendVectorItem(int code, double value) {
  appendCodeLine(code);
  appendVectorComponent(value);
  out_.append("\r\n");
}

void KvDbAsciiDxfFilerImpl::writePoint2d(int code, const KvGePoint2d& point, int precision) {
  startItem();
  appendRealItem(code, point.x, precision);
  appendRealItem(code + 10, point.y, precision);
  finishItem();
}

void KvDbAsciiDxfFilerImpl::writePoint3d(int code, const KvGePoint3d& point, int precision) {
  startItem();
  appendRealItem(code, point.x, precision);
  appendRealItem(code + 10, point.y, precision);
  appendRealItem(code + 20, point.z, precision);
  // Release 12 readers expect the Y and Z of extended-data points twice.
  if (code >= 1011 && version_ <= kLastR12Version) {
    appendRealItem(code + 10, point.y, precision);
    appendRealItem(code + 20, point.z, precision);
  }
  finishItem();
}

void KvDbAsciiDxfFilerImpl::writeVector2d(int code, const KvGeVector2d& vector, int) {
  startItem();
  appendVectorItem(code, vector.x);
  appendVectorItem(code + 10, vector.y);
  finishItem();
}

void KvDbAsciiDxfFilerImpl::writeVector3d(int code, const KvGeVector3d& vector, int) {
  startItem();
  appendVectorItem(code, vector.x);
  appendVectorItem(code + 10, vector.y);
  appendVectorItem(code + 20, vector.z);
  finishItem();
}

void KvDbAsciiDxfFilerImpl::writeScale3d(int code, const KvGeScale3d& scale, int precision) {
  writeRealItem(code, scale.sx, precision);
  writeRealItem(code + 10, scale.sy, precision);
  writeRealItem(code + 20, scale.sz, precision);
}

void KvDbAsciiDxfFilerImpl::writeBinaryChunk(int code, const uint8_t* data, uint32_t length) {
  static constexpr char kHexDigits[] = "0123456789ABCDEF";
  uint32_t done = 0;
  do {
    const uint32_t n = std::min(length - done, kMaxChunkBytes);
    beginItem(code);
    for (uint32_t i = 0; i < n; ++i) {
      const uint8_t b = data[done + i];
      out_.push_back(kHexDigits[b >> 4]);
      out_.push_back(kHexDigits[b & 0xF]);
    }
    endItem();
    done += n;
  } while (done < length);
}
