#include "KvAnsiString.h"

#include <cstring>
#include <limits>
#include <new>

#include "KvArray.h"
#include "KvFormat.h"
#include "KvInterlockedCounter.h"
#include "KvRaise.h"
#include "KvRuntimeHeap.h"
#include "KvString.h"
#include "KvTextConversion.h"

struct alignas(16) KvAnsiStringRep {
  KvInterlockedCounter refs;  // -1: the shared empty rep, never shared by counting
  int32_t length;
  int32_t allocated;
  KvCodePage codePage;
};
static_assert(sizeof(KvAnsiStringRep) == 16);

namespace {

struct EmptyAnsiRep {
  KvAnsiStringRep header;
  char text[16];
};
constinit EmptyAnsiRep kvrxEmptyAnsiStringRep{{KvInterlockedCounter(-1), 0, 0, kvCodePageUndefined},
                                              {0}};

char* emptyChars() noexcept { return kvrxEmptyAnsiStringRep.text; }
KvAnsiStringRep* repOf(const char* chars) noexcept {
  return reinterpret_cast<KvAnsiStringRep*>(const_cast<char*>(chars)) - 1;
}
bool isEmptyRep(const char* chars) noexcept { return chars == emptyChars(); }

// A new private block for exactly `allocated` characters, length 0, code page 0.
char* allocateBlock(int32_t allocated) {
  if (allocated < 0) kvThrowError(eInvalidInput);
  void* block = kvrxAlloc(sizeof(KvAnsiStringRep) + size_t(allocated) + 1);
  if (!block) kvThrowError(eOutOfMemory);
  auto* rep =
      new (block) KvAnsiStringRep{KvInterlockedCounter(1), 0, allocated, kvCodePageUndefined};
  char* chars = reinterpret_cast<char*>(rep + 1);
  chars[0] = 0;
  return chars;
}

char* blockOf(const char* bytes, int32_t length, KvCodePage codePage) {
  char* chars = allocateBlock(length);
  std::memcpy(chars, bytes, size_t(length));
  chars[length] = 0;
  repOf(chars)->length = length;
  repOf(chars)->codePage = codePage;
  return chars;
}

int32_t checkedLength(size_t n) {
  if (n > size_t(std::numeric_limits<int32_t>::max())) kvThrowError(eOutOfMemory);
  return int32_t(n);
}

void release(char* chars) noexcept {
  if (isEmptyRep(chars)) return;
  if (repOf(chars)->refs.decrement() <= 0) kvrxFree(repOf(chars));
}

}  // namespace

KvAnsiStringRep* KvAnsiString::rep() const noexcept { return repOf(chars_); }

KvAnsiString::KvAnsiString() noexcept : chars_(emptyChars()) {}

KvAnsiString::KvAnsiString(const char* text) : KvAnsiString(text, kvCodePageUndefined) {}

KvAnsiString::KvAnsiString(const char* text, KvCodePage codePage) : chars_(emptyChars()) {
  if (text && *text) chars_ = blockOf(text, checkedLength(std::strlen(text)), codePage);
}

KvAnsiString::KvAnsiString(const char* bytes, int32_t length)
    : KvAnsiString(bytes, length, kvCodePageUndefined) {}

KvAnsiString::KvAnsiString(const char* bytes, int32_t length, KvCodePage codePage)
    : chars_(emptyChars()) {
  if (length < 0) kvThrowError(eInvalidInput);
  if (length > 0) chars_ = blockOf(bytes, length, codePage);
}

KvAnsiString::KvAnsiString(char c, int32_t count) : chars_(emptyChars()) {
  if (count <= 0) return;
  chars_ = allocateBlock(count);
  std::memset(chars_, c, size_t(count));
  chars_[count] = 0;
  rep()->length = count;
}

KvAnsiString::KvAnsiString(const KvString& s, KvCodePage codePage) : chars_(emptyChars()) {
  const char* narrow = s.narrowFormIfAny();
  if (narrow) {
    const KvCodePage have = repOf(narrow)->codePage;
    if (have == codePage || have == kvCodePageUndefined || codePage == kvCodePageUndefined) {
      addReferenceToChars(narrow);
      chars_ = const_cast<char*>(narrow);
      return;
    }
  }
  const KvChar* wide = s.wideText();
  const int32_t n = s.charCount();
  if (n == 0) return;
  KvArray<char> bytes = KvArray<char>::constructWithCapacity(2 * n + 2);
  kvrxWideToMultiByte(codePage, wide, n, bytes);
  chars_ = blockOf(bytes.data(), bytes.length() - 1, codePage);
}

// Only the shared empty rep has a negative count, so every other block can be shared.
KvAnsiString::KvAnsiString(const KvAnsiString& other) noexcept : chars_(other.chars_) {
  if (!isEmptyRep(chars_)) rep()->refs.increment();
}

KvAnsiString::KvAnsiString(KvAnsiString&& other) noexcept : chars_(other.chars_) {
  other.chars_ = emptyChars();
}

KvAnsiString::~KvAnsiString() { release(chars_); }

KvAnsiString& KvAnsiString::operator=(const KvAnsiString& other) {
  if (chars_ == other.chars_) return *this;
  if (!isEmptyRep(other.chars_)) repOf(other.chars_)->refs.increment();
  release(chars_);
  chars_ = other.chars_;
  return *this;
}

KvAnsiString& KvAnsiString::operator=(KvAnsiString&& other) noexcept {
  std::swap(chars_, other.chars_);
  return *this;
}

KvAnsiString& KvAnsiString::operator=(const char* text) {
  if (!text || !*text) {
    clear();
    return *this;
  }
  // text may lie inside this string's own block.
  KvAnsiString copy(text, checkedLength(std::strlen(text)), codePage());
  return *this = std::move(copy);
}

KvAnsiString& KvAnsiString::operator=(const KvString& s) {
  if (const char* narrow = s.narrowFormIfAny()) {
    addReferenceToChars(narrow);
    *this = adoptChars(narrow);
    return *this;
  }
  const int32_t n = s.charCount();
  if (n == 0) {
    clear();
    return *this;
  }
  KvArray<char> bytes = KvArray<char>::constructWithCapacity(2 * n + 2);
  kvrxWideToMultiByte(kvCodePageSystem, s.wideText(), n, bytes);
  assignBytes(bytes.data(), bytes.length() - 1);
  return *this;
}

// Copies bytes into this string keeping its code page (0 for a new block).
void KvAnsiString::assignBytes(const char* bytes, int32_t length) {
  if (length == 0) {
    clear();
    return;
  }
  if (!isEmptyRep(chars_) && rep()->refs.read() <= 1 && rep()->allocated >= length) {
    std::memmove(chars_, bytes, size_t(length));
    chars_[length] = 0;
    rep()->length = length;
    return;
  }
  char* fresh = blockOf(bytes, length, isEmptyRep(chars_) ? kvCodePageUndefined : rep()->codePage);
  release(chars_);
  chars_ = fresh;
}

void KvAnsiString::clear() {
  release(chars_);
  chars_ = emptyChars();
}

int32_t KvAnsiString::length() const noexcept { return rep()->length; }
int32_t KvAnsiString::allocatedLength() const noexcept { return rep()->allocated; }
KvCodePage KvAnsiString::codePage() const noexcept { return rep()->codePage; }
int32_t KvAnsiString::referenceCount() const noexcept { return rep()->refs.read(); }

void KvAnsiString::setCodePage(KvCodePage codePage) {
  if (isEmptyRep(chars_)) {
    if (codePage == rep()->codePage) return;
    chars_ = allocateBlock(1);
  }
  rep()->codePage = codePage;
}

int32_t KvAnsiString::indexOf(char c, int32_t start) const noexcept {
  const int32_t n = length();
  if (start < 0) start = 0;
  if (start >= n) return -1;
  const void* p = std::memchr(chars_ + start, c, size_t(n - start));
  return p ? int32_t(static_cast<const char*>(p) - chars_) : -1;
}

int32_t KvAnsiString::indexOf(const char* text, int32_t start) const noexcept {
  const int32_t n = length();
  if (start < 0) start = 0;
  if (start > n || !text) return -1;
  const char* p = std::strstr(chars_ + start, text);
  return p ? int32_t(p - chars_) : -1;
}

int KvAnsiString::compare(const char* text) const noexcept {
  const int r = std::strcmp(chars_, text ? text : "");
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

bool KvAnsiString::operator==(const KvAnsiString& other) const noexcept {
  return chars_ == other.chars_ ||
         (length() == other.length() && std::memcmp(chars_, other.chars_, size_t(length())) == 0);
}

KvAnsiString KvAnsiString::substring(int32_t start, int32_t count) const {
  const int32_t n = length();
  if (start < 0) start = 0;
  if (count < 0) count = 0;
  if (start >= n) return KvAnsiString();
  if (count > n - start) count = n - start;
  if (start == 0 && count == n) return *this;
  if (count == 0) return KvAnsiString();
  return KvAnsiString(chars_ + start, count, codePage());
}

KvAnsiString KvAnsiString::substring(int32_t start) const {
  return substring(start, length() - (start < 0 ? 0 : start));
}

KvAnsiString KvAnsiString::firstChars(int32_t n) const { return substring(0, n); }

void KvAnsiString::makeUnique() {
  if (isEmptyRep(chars_) || rep()->refs.read() <= 1) return;
  char* fresh = blockOf(chars_, length(), codePage());
  release(chars_);
  chars_ = fresh;
}

void KvAnsiString::appendBytes(const char* bytes, int32_t count) {
  if (count <= 0) return;
  const int32_t n = length();
  if (int64_t(n) + count > std::numeric_limits<int32_t>::max()) kvThrowError(eOutOfMemory);
  if (!isEmptyRep(chars_) && rep()->refs.read() <= 1 && rep()->allocated >= n + count) {
    std::memmove(chars_ + n, bytes, size_t(count));
    chars_[n + count] = 0;
    rep()->length = n + count;
    return;
  }
  char* fresh = allocateBlock(kvrxGrownTextLength(n, n + count));
  std::memcpy(fresh, chars_, size_t(n));
  std::memcpy(fresh + n, bytes, size_t(count));
  fresh[n + count] = 0;
  repOf(fresh)->length = n + count;
  repOf(fresh)->codePage = codePage();
  release(chars_);
  chars_ = fresh;
}

KvAnsiString& KvAnsiString::operator+=(const char* text) {
  if (text) appendBytes(text, checkedLength(std::strlen(text)));
  return *this;
}
KvAnsiString& KvAnsiString::operator+=(const KvAnsiString& s) {
  const KvAnsiString keep(s);  // s may be this string
  appendBytes(keep.chars_, keep.length());
  return *this;
}
KvAnsiString& KvAnsiString::operator+=(char c) {
  appendBytes(&c, 1);
  return *this;
}

KvAnsiString operator+(const KvAnsiString& a, const char* b) {
  const int32_t bn = b ? checkedLength(std::strlen(b)) : 0;
  const int32_t an = a.length();
  if (int64_t(an) + bn > std::numeric_limits<int32_t>::max()) kvThrowError(eOutOfMemory);
  if (an + bn == 0) return KvAnsiString();
  char* chars = allocateBlock(an + bn);
  std::memcpy(chars, a.c_str(), size_t(an));
  if (bn) std::memcpy(chars + an, b, size_t(bn));
  chars[an + bn] = 0;
  repOf(chars)->length = an + bn;
  return KvAnsiString(chars, KvAnsiString::AdoptTag{});
}
KvAnsiString operator+(const KvAnsiString& a, const KvAnsiString& b) { return a + b.c_str(); }

int32_t KvAnsiString::replaceAll(char from, char to) {
  if (from == to) return 0;
  makeUnique();
  int32_t count = 0;
  for (int32_t i = 0, n = length(); i < n; ++i) {
    if (chars_[i] == from) {
      chars_[i] = to;
      ++count;
    }
  }
  return count;
}

int32_t KvAnsiString::replaceAll(const char* from, const char* to) {
  if (!from || !*from) return 0;
  if (!to) to = "";
  const int32_t fromLen = checkedLength(std::strlen(from));
  const int32_t toLen = checkedLength(std::strlen(to));
  const int32_t n = length();
  // Zero-terminated pieces up to the length: an embedded zero starts a new piece.
  int32_t count = 0;
  for (const char* piece = chars_; piece < chars_ + n; piece += std::strlen(piece) + 1)
    for (const char* p = std::strstr(piece, from); p; p = std::strstr(p + fromLen, from))
      ++count;
  if (count == 0) return 0;
  const int64_t newLength = int64_t(n) + int64_t(count) * (toLen - fromLen);
  if (newLength > std::numeric_limits<int32_t>::max()) kvThrowError(eOutOfMemory);
  char* out = allocateBlock(int32_t(newLength));
  char* w = out;
  for (const char* piece = chars_; piece < chars_ + n;) {
    const char* pieceEnd = piece + std::strlen(piece);
    for (const char* p = piece;;) {
      const char* hit = std::strstr(p, from);
      if (!hit) {
        std::memcpy(w, p, size_t(pieceEnd - p));
        w += pieceEnd - p;
        break;
      }
      std::memcpy(w, p, size_t(hit - p));
      w += hit - p;
      std::memcpy(w, to, size_t(toLen));
      w += toLen;
      p = hit + fromLen;
    }
    piece = pieceEnd + 1;
    if (piece <= chars_ + n) *w++ = 0;  // keep the embedded zero
  }
  out[newLength] = 0;
  repOf(out)->length = int32_t(newLength);
  repOf(out)->codePage = codePage();
  release(chars_);
  chars_ = out;
  return count;
}

int32_t KvAnsiString::removeAll(char c) {
  if (indexOf(c) < 0) return 0;
  makeUnique();
  int32_t w = 0, n = length();
  for (int32_t r = 0; r < n; ++r)
    if (chars_[r] != c) chars_[w++] = chars_[r];
  chars_[w] = 0;
  rep()->length = w;
  return n - w;
}

KvAnsiString& KvAnsiString::toLower() {
  // Lower-casing ends at the first zero byte: bytes behind an embedded zero keep their case.
  const void* zero = std::memchr(chars_, 0, size_t(length()));
  const int32_t n = zero ? int32_t(static_cast<const char*>(zero) - chars_) : length();
  bool any = false;
  for (int32_t i = 0; i < n && !any; ++i)
    any = chars_[i] >= 'A' && chars_[i] <= 'Z';
  if (!any) return *this;
  makeUnique();
  for (int32_t i = 0; i < n; ++i)
    if (chars_[i] >= 'A' && chars_[i] <= 'Z') chars_[i] = char(chars_[i] - 'A' + 'a');
  return *this;
}

char* KvAnsiString::writableBuffer(int32_t n) {
  if (n < 0) kvThrowError(eInvalidInput);
  const int32_t len = length();
  if (!isEmptyRep(chars_) && rep()->refs.read() <= 1 && rep()->allocated >= n) return chars_;
  char* fresh = allocateBlock(n > len ? n : len);
  std::memcpy(fresh, chars_, size_t(len) + 1);
  repOf(fresh)->length = len;
  repOf(fresh)->codePage = codePage();
  release(chars_);
  chars_ = fresh;
  return chars_;
}

int32_t KvAnsiString::commitWritableBuffer(int32_t n) {
  if (isEmptyRep(chars_)) return 0;
  makeUnique();
  const int32_t cap = rep()->allocated;
  if (n < 0) n = int32_t(strnlen(chars_, size_t(cap)));
  if (n > cap) kvThrowError(eInvalidInput);
  chars_[n] = 0;
  rep()->length = n;
  return n;
}

char* KvAnsiString::writableBufferOfLength(int32_t n) {
  char* p = writableBuffer(n);
  if (isEmptyRep(chars_)) return p;
  p[n] = 0;
  rep()->length = n;
  rep()->codePage = kvCodePageUndefined;
  return p;
}

KvAnsiString& KvAnsiString::setFormatted(const char* format, ...) {
  va_list args;
  va_start(args, format);
  try {
    setFormattedV(format, args);
  } catch (...) {
    va_end(args);
    throw;
  }
  va_end(args);
  return *this;
}

KvAnsiString& KvAnsiString::setFormattedV(const char* format, va_list args) {
  va_list pass;
  va_copy(pass, args);
  const int32_t estimate = kvrxFormattedLengthEstimate(format, pass);
  va_end(pass);
  // The estimate only sizes the first attempt: the formatter never writes past the buffer and
  // reports the true length, so a longer result is formatted again into a block that fits. A
  // fresh block also keeps an argument that points into this string readable.
  char* block = allocateBlock(estimate);
  va_copy(pass, args);
  size_t needed = kvrxFormatV(block, size_t(estimate) + 1, format, pass);
  va_end(pass);
  if (needed > size_t(estimate)) {
    kvrxFree(repOf(block));
    block = allocateBlock(checkedLength(needed));
    va_copy(pass, args);
    needed = kvrxFormatV(block, needed + 1, format, pass);
    va_end(pass);
  }
  repOf(block)->length = int32_t(needed);
  repOf(block)->codePage = codePage();
  release(chars_);
  chars_ = block;
  return *this;
}

const char* KvAnsiString::detachChars() noexcept {
  const char* c = chars_;
  chars_ = emptyChars();
  return c;
}
KvAnsiString KvAnsiString::adoptChars(const char* chars) noexcept {
  return KvAnsiString(const_cast<char*>(chars), AdoptTag{});
}
void KvAnsiString::addReferenceToChars(const char* chars) noexcept {
  if (!isEmptyRep(chars)) repOf(chars)->refs.increment();
}
void KvAnsiString::releaseChars(const char* chars) noexcept { release(const_cast<char*>(chars)); }
