#include "KvString.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "KvAnsiString.h"
#include "KvArray.h"
#include "KvFormat.h"
#include "KvPlatformText.h"
#include "KvRaise.h"
#include "KvRuntimeHeap.h"
#include "KvTextConversion.h"

namespace {

constinit KvChar kvrxEmptyText[1] = {0};
constinit KvStringRep kvrxEmptyStringRep{KvInterlockedCounter(-1), 0, 0, kvrxEmptyText, nullptr};

constexpr int32_t kStatic = -2;
constexpr int32_t kLockedOrEmpty = -1;

bool isEmptyRep(const KvStringRep* r) { return r == &kvrxEmptyStringRep; }

int32_t unitLength(const KvChar* text) {
  if (!text) return 0;
  size_t n = std::char_traits<KvChar>::length(text);
  if (n > size_t(std::numeric_limits<int32_t>::max())) kvThrowError(eOutOfMemory);
  return int32_t(n);
}

// The wide buffer of a new rep lies in the same block, right behind it; a buffer added later
// (to a rep that held only narrow text) is a block of its own.
KvChar* inlineBuffer(KvStringRep* r) { return reinterpret_cast<KvChar*>(r + 1); }

KvStringRep* allocateRep(int32_t allocated) {
  if (allocated < 0) kvThrowError(eInvalidInput);
  void* block = kvrxAlloc(sizeof(KvStringRep) + (size_t(allocated) + 1) * sizeof(KvChar));
  if (!block) kvThrowError(eOutOfMemory);
  auto* r = new (block) KvStringRep{KvInterlockedCounter(1), 0, allocated, nullptr, nullptr};
  r->wide = inlineBuffer(r);
  r->wide[0] = 0;
  return r;
}

KvStringRep* repOfUnits(const KvChar* text, int32_t length) {
  KvStringRep* r = allocateRep(length);
  if (length) std::memcpy(r->wide, text, size_t(length) * sizeof(KvChar));
  r->wide[length] = 0;
  r->length = length;
  return r;
}

KvStringRep* narrowOnlyRep(const char* chars) {
  void* block = kvrxAlloc(sizeof(KvStringRep));
  if (!block) {
    KvAnsiString::releaseChars(chars);
    kvThrowError(eOutOfMemory);
  }
  return new (block) KvStringRep{KvInterlockedCounter(1), 0, 0, nullptr, chars};
}

void freeRep(KvStringRep* r) {
  if (r->narrow) KvAnsiString::releaseChars(r->narrow);
  if (r->wide && r->wide != inlineBuffer(r)) kvrxFree(r->wide);
  kvrxFree(r);
}

void dropNarrow(KvStringRep* r) {
  if (r->narrow) {
    KvAnsiString::releaseChars(r->narrow);
    r->narrow = nullptr;
  }
}

int sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

bool inSet(KvChar c, const KvChar* set) {
  for (; *set; ++set)
    if (*set == c) return true;
  return false;
}

const KvChar* findUnits(const KvChar* hay, const KvChar* needle) {
  if (!*needle) return hay;
  for (; *hay; ++hay) {
    if (*hay != *needle) continue;
    const KvChar* a = hay;
    const KvChar* b = needle;
    while (*b && *a == *b)
      ++a, ++b;
    if (!*b) return hay;
  }
  return nullptr;
}

// Units before the first zero unit, at most length.
int32_t zeroTerminatedLength(const KvChar* text, int32_t length) {
  int32_t n = 0;
  while (n < length && text[n])
    ++n;
  return n;
}

}  // namespace

// --- construction and assignment -----------------------------------------------------------

KvString::KvString() noexcept : rep_(&kvrxEmptyStringRep) {}

KvString::KvString(const KvChar* text) : rep_(&kvrxEmptyStringRep) {
  const int32_t n = unitLength(text);
  if (n) rep_ = repOfUnits(text, n);
}

KvString::KvString(const KvChar* text, int32_t length) : rep_(&kvrxEmptyStringRep) {
  if (length < 0) kvThrowError(eInvalidInput);
  if (length) rep_ = repOfUnits(text, length);
}

KvString::KvString(std::u16string_view text) : rep_(&kvrxEmptyStringRep) {
  if (text.size() > size_t(std::numeric_limits<int32_t>::max())) kvThrowError(eOutOfMemory);
  if (!text.empty()) rep_ = repOfUnits(text.data(), int32_t(text.size()));
}

KvString::KvString(KvChar c, int32_t count) : rep_(&kvrxEmptyStringRep) {
  if (count <= 0) return;
  rep_ = allocateRep(count);
  std::fill_n(rep_->wide, count, c);
  rep_->wide[count] = 0;
  rep_->length = count;
}

KvString::KvString(const char* text, KvCodePage codePage) : rep_(&kvrxEmptyStringRep) {
  if (!text) return;
  KvAnsiString narrow(text, codePage);
  if (!narrow.isEmpty()) rep_ = narrowOnlyRep(narrow.detachChars());
}

KvString::KvString(const char* bytes, int32_t length, KvCodePage codePage)
    : rep_(&kvrxEmptyStringRep) {
  if (!bytes) return;
  KvAnsiString narrow(bytes, length, codePage);
  if (!narrow.isEmpty()) rep_ = narrowOnlyRep(narrow.detachChars());
}

KvString::KvString(const KvAnsiString& s) : rep_(&kvrxEmptyStringRep) {
  if (s.isEmpty()) return;
  KvAnsiString shared(s);
  rep_ = narrowOnlyRep(shared.detachChars());
}

KvString::KvString(const KvString& other) : rep_(other.rep_) {
  if (rep_->refs.read() >= 0) {
    rep_->refs.increment();
    return;
  }
  // Locked, static and empty reps are never shared by counting: copy the characters.
  rep_ = &kvrxEmptyStringRep;
  if (!isEmptyRep(other.rep_)) {
    const KvChar* text = other.wideText();
    const int32_t n = unitLength(text);
    if (n) rep_ = repOfUnits(text, n);
  }
}

KvString::KvString(KvString&& other) noexcept : rep_(other.rep_) {
  if (rep_->refs.read() == kStatic) {
    // The rep lives inside the source object.
    rep_ = &kvrxEmptyStringRep;
    try {
      *this = static_cast<const KvString&>(other);
    } catch (...) {
    }
    return;
  }
  other.rep_ = &kvrxEmptyStringRep;
}

KvString::~KvString() { releaseRep(); }

void KvString::releaseRep() noexcept {
  if (isEmptyRep(rep_) || rep_->refs.read() == kStatic) return;
  if (rep_->refs.decrement() <= 0) freeRep(rep_);
}

void KvString::takeRep(KvStringRep* rep) noexcept {
  releaseRep();
  rep_ = rep;
}

// Puts a new private rep in place of the current one; a locked buffer stays locked.
void KvString::replaceRep(KvStringRep* fresh) noexcept {
  if (!isEmptyRep(rep_) && rep_->refs.read() == kLockedOrEmpty) {
    freeRep(rep_);
    fresh->refs.set(kLockedOrEmpty);
    rep_ = fresh;
  } else {
    takeRep(fresh);
  }
}

// Takes a result built in a new rep: written into the current rep when that is this string's
// alone (private or locked) and has room, so a locked buffer never moves; else put in its place.
void KvString::adoptResult(KvStringRep* fresh) {
  const int32_t count = rep_->refs.read();
  const bool priv = !isEmptyRep(rep_) && (count == 1 || count == kLockedOrEmpty);
  if (priv && rep_->wide && rep_->allocated >= fresh->length) {
    std::memcpy(rep_->wide, fresh->wide, (size_t(fresh->length) + 1) * sizeof(KvChar));
    rep_->length = fresh->length;
    dropNarrow(rep_);
    freeRep(fresh);
  } else {
    replaceRep(fresh);
  }
}

// Whether text points into this string's own buffer, so that writing it would change it.
bool KvString::aliases(const KvChar* text) const {
  return rep_->wide && text >= rep_->wide && text <= rep_->wide + rep_->allocated;
}

KvString& KvString::operator=(const KvString& s) {
  if (rep_ == s.rep_) return *this;
  const int32_t sourceCount = s.rep_->refs.read();
  const bool targetLocked = !isEmptyRep(rep_) && rep_->refs.read() == kLockedOrEmpty;
  if (sourceCount < 0 || targetLocked) {
    const KvChar* text = s.wideText();
    assignUnits(text, unitLength(text));
    return *this;
  }
  s.rep_->refs.increment();
  takeRep(s.rep_);
  return *this;
}

KvString& KvString::operator=(KvString&& s) noexcept {
  if (s.rep_->refs.read() < 0 || (!isEmptyRep(rep_) && rep_->refs.read() < 0)) {
    try {
      return *this = static_cast<const KvString&>(s);
    } catch (...) {
      return *this;
    }
  }
  std::swap(rep_, s.rep_);
  return *this;
}

KvString& KvString::operator=(const KvChar* text) {
  assignUnits(text, unitLength(text));
  return *this;
}

KvString& KvString::operator=(KvChar c) {
  assignUnits(&c, c ? 1 : 0);
  return *this;
}

KvString& KvString::operator=(const char* text) { return *this = KvString(text, kvCodePageSystem); }

KvString& KvString::operator=(const KvAnsiString& s) { return *this = KvString(s); }

// Copies units into this string: in place into a private or locked rep with room, else into a
// new exact rep. text may lie inside this string.
void KvString::assignUnits(const KvChar* text, int32_t length) {
  const int32_t count = rep_->refs.read();
  if (count == kLockedOrEmpty && !isEmptyRep(rep_)) {
    if (length > rep_->allocated) {
      replaceRep(repOfUnits(text, length));  // stays locked
      return;
    }
    std::memmove(rep_->wide, text, size_t(length) * sizeof(KvChar));
    rep_->wide[length] = 0;
    rep_->length = length;
    dropNarrow(rep_);
    return;
  }
  if (length == 0) {
    takeRep(&kvrxEmptyStringRep);
    return;
  }
  if (count == 1 && rep_->wide && rep_->allocated >= length) {
    std::memmove(rep_->wide, text, size_t(length) * sizeof(KvChar));
    rep_->wide[length] = 0;
    rep_->length = length;
    dropNarrow(rep_);
    return;
  }
  takeRep(repOfUnits(text, length));
}

void KvString::clear() { takeRep(&kvrxEmptyStringRep); }

KvStaticString& KvStaticString::operator=(const KvChar* text) {
  if (rep_ != &own_) {
    clear();  // frees a private or locked copy
    rep_ = &own_;
  }
  dropNarrow(&own_);  // the cached narrow form belonged to the old text
  own_.wide = const_cast<KvChar*>(text ? text : u"");
  own_.length = text ? lengthOf(text) : 0;
  return *this;
}

KvStaticString::~KvStaticString() { dropNarrow(&own_); }

// --- narrow and wide forms ------------------------------------------------------------------

void KvString::ensureWide() const {
  KvStringRep* r = rep_;
  if (r->wide) return;
  KvAnsiString::addReferenceToChars(r->narrow);
  const KvAnsiString narrow = KvAnsiString::adoptChars(r->narrow);
  KvArray<KvChar> units = KvArray<KvChar>::constructWithCapacity(2 * narrow.length() + 1);
  kvrxMultiByteToWide(narrow.codePage(), narrow.c_str(), narrow.length(), units);
  const int32_t n = units.length() - 1;
  auto* buffer = static_cast<KvChar*>(kvrxAlloc((size_t(n) + 1) * sizeof(KvChar)));
  if (!buffer) kvThrowError(eOutOfMemory);
  std::memcpy(buffer, units.data(), (size_t(n) + 1) * sizeof(KvChar));
  r->wide = buffer;
  r->length = n;
  r->allocated = n;
}

// Asked for nearly every string the engine touches, mostly of strings that hold their wide
// text already: that answer goes without the call that would build it.
const KvChar* KvString::wideText() const {
  if (!rep_->wide) ensureWide();
  return rep_->wide;
}

int32_t KvString::charCount() const {
  if (!rep_->wide) ensureWide();
  return rep_->length;
}

bool KvString::isEmpty() const {
  if (rep_->wide) return rep_->length == 0;
  return !rep_->narrow || rep_->narrow[0] == 0;
}

const char* KvString::toAnsi() const {
  KvStringRep* r = rep_;
  if (r->narrow) return r->narrow;
  if (isEmptyRep(r) || r->length == 0) return "";
  KvAnsiString narrow(*this, kvCodePageSystem);
  r->narrow = narrow.detachChars();
  return r->narrow;
}

int32_t KvString::ansiLength() const { return int32_t(std::strlen(toAnsi())); }

// --- comparison -----------------------------------------------------------------------------

int KvString::compareOrdinal(const KvChar* text) const {
  const KvChar* a = wideText();
  const KvChar* b = text ? text : u"";
  while (*a && *a == *b)
    ++a, ++b;
  return *a == *b ? 0 : (uint16_t(*a) < uint16_t(*b) ? -1 : 1);
}

int KvString::compareCodeUnits(const KvString& other) const {
  return compareOrdinal(other.wideText());
}

bool KvString::operator==(const KvString& other) const {
  if (rep_ == other.rep_) return true;
  return compareOrdinal(other.wideText()) == 0;
}

int KvString::compareIgnoringCase(const KvChar* text) const {
  return kvrxCompareIgnoringCase(wideText(), text ? text : u"");
}

int KvString::compareIgnoringCase(const KvString& other) const {
  return compareIgnoringCase(other.wideText());
}

int KvString::compareAnsi(const char* text) const {
  return sign(std::strcmp(toAnsi(), text ? text : ""));
}

// --- searching ------------------------------------------------------------------------------

int32_t KvString::indexOf(KvChar c) const { return indexOf(c, 0); }

int32_t KvString::indexOf(KvChar c, int32_t start) const {
  const int32_t n = charCount();
  if (start < 0) start = 0;
  const KvChar* w = wideText();
  for (int32_t i = start; i < n; ++i)
    if (w[i] == c) return i;
  return -1;
}

int32_t KvString::indexOf(const KvChar* text, int32_t start) const {
  const int32_t n = charCount();
  if (start < 0) start = 0;
  if (start > n) return -1;
  const KvChar* w = wideText();
  const KvChar* hit = findUnits(w + start, text ? text : u"");
  return hit ? int32_t(hit - w) : -1;
}

int32_t KvString::indexOfAny(const KvChar* set) const {
  if (!set) return -1;
  const KvChar* w = wideText();
  for (int32_t i = 0, n = charCount(); i < n; ++i)
    if (inSet(w[i], set)) return i;
  return -1;
}

int32_t KvString::findLast(KvChar c) const {
  const KvChar* w = wideText();
  for (int32_t i = charCount(); i-- > 0;)
    if (w[i] == c) return i;
  return -1;
}

// --- pieces ---------------------------------------------------------------------------------

KvString KvString::substring(int32_t start, int32_t count) const {
  const int32_t n = charCount();
  if (start < 0) start = 0;
  if (count < 0) count = 0;
  if (start >= n) return KvString();
  if (count > n - start) count = n - start;
  if (start == 0 && count == n) return *this;
  return KvString(wideText() + start, count);
}

KvString KvString::substring(int32_t start) const {
  return substring(start, charCount() - std::max(start, 0));
}

KvString KvString::firstChars(int32_t n) const { return substring(0, n); }

KvString KvString::lastChars(int32_t n) const {
  const int32_t len = charCount();
  if (n < 0) n = 0;
  if (n >= len) return *this;
  return substring(len - n, n);
}

KvString KvString::prefixBeforeAny(const KvChar* set) const {
  const int32_t i = set ? indexOfAny(set) : -1;
  return firstChars(i < 0 ? charCount() : i);
}

namespace {
KvString concatenate(const KvChar* a, int32_t an, const KvChar* b, int32_t bn) {
  const int64_t total = int64_t(an) + bn;
  if (total == 0) return KvString();
  if (total > std::numeric_limits<int32_t>::max()) kvThrowError(eOutOfMemory);
  KvString s;
  KvChar* w = s.writableBufferOfLength(int32_t(total));
  std::memcpy(w, a, size_t(an) * sizeof(KvChar));
  std::memcpy(w + an, b, size_t(bn) * sizeof(KvChar));
  return s;
}
}  // namespace

KvString operator+(const KvString& a, const KvString& b) {
  return concatenate(a.wideText(), a.charCount(), b.wideText(), b.charCount());
}
KvString operator+(const KvString& a, const KvChar* b) {
  return concatenate(a.wideText(), a.charCount(), b ? b : u"", unitLength(b));
}
KvString operator+(const KvChar* a, const KvString& b) {
  return concatenate(a ? a : u"", unitLength(a), b.wideText(), b.charCount());
}
KvString operator+(const KvString& a, KvChar c) {
  return concatenate(a.wideText(), a.charCount(), &c, c ? 1 : 0);
}

// --- modification ---------------------------------------------------------------------------

void KvString::makeUnique() {
  if (rep_->refs.read() == kStatic) {
    KvStringRep* fresh = repOfUnits(rep_->wide, rep_->length);
    rep_ = fresh;  // the inner rep of the static string is simply left behind
    return;
  }
  ensureWide();
  const int32_t count = rep_->refs.read();
  if (count >= 2) {
    takeRep(repOfUnits(rep_->wide, rep_->length));
  } else if (count == 1) {
    dropNarrow(rep_);
  }
}

void KvString::appendUnits(const KvChar* text, int32_t count) {
  if (count <= 0) return;
  makeUnique();
  const int32_t n = rep_->length;
  if (int64_t(n) + count > std::numeric_limits<int32_t>::max()) kvThrowError(eOutOfMemory);
  const bool priv = !isEmptyRep(rep_) && rep_->refs.read() != kStatic;
  if (priv && rep_->allocated >= n + count) {
    std::memmove(rep_->wide + n, text, size_t(count) * sizeof(KvChar));
    rep_->length = n + count;
    rep_->wide[n + count] = 0;
    dropNarrow(rep_);
    return;
  }
  KvStringRep* fresh = allocateRep(kvrxGrownTextLength(n, n + count));
  std::memcpy(fresh->wide, rep_->wide, size_t(n) * sizeof(KvChar));
  std::memcpy(fresh->wide + n, text, size_t(count) * sizeof(KvChar));
  fresh->wide[n + count] = 0;
  fresh->length = n + count;
  replaceRep(fresh);
}

KvString& KvString::operator+=(const KvString& s) {
  const KvString keep(s);  // s may be this string
  appendUnits(keep.wideText(), keep.charCount());
  return *this;
}
KvString& KvString::operator+=(const KvChar* text) {
  if (!text) return *this;
  if (aliases(text)) {
    const KvString keep(text);
    appendUnits(keep.wideText(), keep.charCount());
  } else {
    appendUnits(text, unitLength(text));
  }
  return *this;
}
KvString& KvString::operator+=(const char* text) {
  if (text) *this += KvString(text, kvCodePageSystem);
  return *this;
}
KvString& KvString::operator+=(KvChar c) {
  if (c) appendUnits(&c, 1);
  return *this;
}

int32_t KvString::insert(int32_t index, KvChar c) {
  const KvChar text[2] = {c, 0};
  return insert(index, text);
}

int32_t KvString::insert(int32_t index, const KvChar* text) {
  const int32_t add = unitLength(text);
  const int32_t n = charCount();
  if (add == 0 || (add & 0x40000000)) return n;
  const KvString keep = aliases(text) ? KvString(text) : KvString();
  const KvChar* source = aliases(text) ? keep.wideText() : text;
  index = std::clamp(index, 0, n);
  if (int64_t(n) + add > std::numeric_limits<int32_t>::max()) kvThrowError(eOutOfMemory);
  makeUnique();
  const bool priv = !isEmptyRep(rep_) && rep_->refs.read() != kStatic;
  if (!(priv && rep_->allocated >= n + add)) {
    KvStringRep* fresh = allocateRep(kvrxGrownTextLength(n, n + add));
    std::memcpy(fresh->wide, rep_->wide, (size_t(n) + 1) * sizeof(KvChar));
    fresh->length = n;
    replaceRep(fresh);
  }
  KvChar* w = rep_->wide;
  std::memmove(w + index + add, w + index, size_t(n - index) * sizeof(KvChar));
  std::memcpy(w + index, source, size_t(add) * sizeof(KvChar));
  rep_->length = n + add;
  w[n + add] = 0;
  dropNarrow(rep_);
  return n + add;
}

int32_t KvString::removeRange(int32_t index, int32_t count) {
  const int32_t n = charCount();
  if (index < 0) index = 0;
  if (count <= 0 || index >= n) return n;
  if (count > n - index) count = n - index;
  makeUnique();
  KvChar* w = rep_->wide;
  std::memmove(w + index, w + index + count, size_t(n - index - count + 1) * sizeof(KvChar));
  rep_->length = n - count;
  return n - count;
}

void KvString::setCharAt(int32_t i, KvChar c) {
  makeUnique();
  rep_->wide[i] = c;
}

int32_t KvString::replaceAll(KvChar from, KvChar to) {
  if (from == to) return 0;
  int32_t i = indexOf(from);
  if (i < 0) return 0;
  makeUnique();
  int32_t count = 0;
  KvChar* w = rep_->wide;
  for (const int32_t n = rep_->length; i < n; ++i) {
    if (w[i] == from) {
      w[i] = to;
      ++count;
    }
  }
  return count;
}

int32_t KvString::replaceAll(const KvChar* from, const KvChar* to) {
  if (!from || !*from) return 0;
  if (!to) to = u"";
  const int32_t fromLen = unitLength(from);
  const int32_t toLen = unitLength(to);
  const KvString fromKeep(from), toKeep(to);  // either may lie inside this string
  const KvChar* w = wideText();
  const int32_t n = charCount();
  // The buffer is a run of zero-terminated pieces up to the length.
  int32_t count = 0;
  for (const KvChar* piece = w; piece < w + n; piece += std::char_traits<KvChar>::length(piece) + 1)
    for (const KvChar* p = findUnits(piece, fromKeep.wideText()); p;
         p = findUnits(p + fromLen, fromKeep.wideText()))
      ++count;
  if (count == 0) return 0;
  const int64_t newLength = int64_t(n) + int64_t(count) * (toLen - fromLen);
  if (newLength > std::numeric_limits<int32_t>::max()) kvThrowError(eOutOfMemory);
  KvStringRep* out = allocateRep(int32_t(newLength));
  KvChar* o = out->wide;
  for (const KvChar* piece = w; piece < w + n;) {
    const KvChar* pieceEnd = piece + std::char_traits<KvChar>::length(piece);
    for (const KvChar* p = piece;;) {
      const KvChar* hit = findUnits(p, fromKeep.wideText());
      const KvChar* stop = hit ? hit : pieceEnd;
      std::memcpy(o, p, size_t(stop - p) * sizeof(KvChar));
      o += stop - p;
      if (!hit) break;
      std::memcpy(o, toKeep.wideText(), size_t(toLen) * sizeof(KvChar));
      o += toLen;
      p = hit + fromLen;
    }
    piece = pieceEnd + 1;
    if (piece <= w + n) *o++ = 0;
  }
  out->wide[newLength] = 0;
  out->length = int32_t(newLength);
  adoptResult(out);
  return count;
}

int32_t KvString::removeAll(KvChar c) {
  if (indexOf(c) < 0) return 0;
  makeUnique();
  KvChar* w = rep_->wide;
  const int32_t n = rep_->length;
  int32_t k = 0;
  for (int32_t i = 0; i < n; ++i)
    if (w[i] != c) w[k++] = w[i];
  w[k] = 0;
  rep_->length = k;
  return n - k;
}

KvString& KvString::toUpper() {
  const KvChar* w = wideText();
  // The case mapping ends at the first zero unit, as for every text the platform maps: units
  // behind an embedded zero keep their case.
  const int32_t n = zeroTerminatedLength(w, charCount());
  int32_t i = 0;
  while (i < n && kvrxToUpper(w[i]) == w[i])
    ++i;
  if (i == n) return *this;
  makeUnique();
  for (KvChar* m = rep_->wide; i < n; ++i)
    m[i] = kvrxToUpper(m[i]);
  return *this;
}

KvString& KvString::toLower() {
  const KvChar* w = wideText();
  // The case mapping ends at the first zero unit, as for every text the platform maps: units
  // behind an embedded zero keep their case.
  const int32_t n = zeroTerminatedLength(w, charCount());
  int32_t i = 0;
  while (i < n && kvrxToLower(w[i]) == w[i])
    ++i;
  if (i == n) return *this;
  makeUnique();
  for (KvChar* m = rep_->wide; i < n; ++i)
    m[i] = kvrxToLower(m[i]);
  return *this;
}

KvString& KvString::trimRange(int32_t keepFrom, int32_t keepTo) {
  const int32_t n = charCount();
  if (keepFrom == 0 && keepTo == n) return *this;  // nothing to remove: the rep stays shared
  makeUnique();
  if (keepFrom >= keepTo) keepFrom = keepTo = 0;  // a locked buffer stays in place, emptied
  KvChar* w = rep_->wide;
  std::memmove(w, w + keepFrom, size_t(keepTo - keepFrom) * sizeof(KvChar));
  w[keepTo - keepFrom] = 0;
  rep_->length = keepTo - keepFrom;
  return *this;
}

KvString& KvString::trimLeadingSpace() {
  const KvChar* w = wideText();
  int32_t i = 0;
  const int32_t n = charCount();
  while (i < n && kvrxIsSpace(w[i]))
    ++i;
  return trimRange(i, n);
}
KvString& KvString::trimTrailingSpace() {
  const KvChar* w = wideText();
  int32_t n = charCount();
  while (n > 0 && kvrxIsSpace(w[n - 1]))
    --n;
  return trimRange(0, n);
}
KvString& KvString::trimLeading(KvChar c) {
  const KvChar set[2] = {c, 0};
  return c ? trimLeading(set) : *this;
}
KvString& KvString::trimTrailing(KvChar c) {
  const KvChar set[2] = {c, 0};
  return c ? trimTrailing(set) : *this;
}
KvString& KvString::trimLeading(const KvChar* set) {
  if (!set || !*set) return *this;
  const KvChar* w = wideText();
  int32_t i = 0;
  const int32_t n = charCount();
  while (i < n && inSet(w[i], set))
    ++i;
  return trimRange(i, n);
}
KvString& KvString::trimTrailing(const KvChar* set) {
  if (!set || !*set) return *this;
  const KvChar* w = wideText();
  int32_t n = charCount();
  while (n > 0 && inSet(w[n - 1], set))
    --n;
  return trimRange(0, n);
}

// --- writable buffers -----------------------------------------------------------------------

KvChar* KvString::writableBuffer(int32_t n) {
  if (n < 0) kvThrowError(eInvalidInput);
  if (rep_->refs.read() == kStatic) makeUnique();
  ensureWide();
  const int32_t count = rep_->refs.read();
  const bool priv = !isEmptyRep(rep_) && (count == 1 || count == kLockedOrEmpty);
  if (priv && rep_->allocated >= n) {
    dropNarrow(rep_);  // only this string uses the rep: the cache would stop matching
  } else {
    const int32_t len = rep_->length;
    KvStringRep* fresh = allocateRep(std::max(n, len));
    std::memcpy(fresh->wide, rep_->wide, (size_t(len) + 1) * sizeof(KvChar));
    fresh->length = len;
    replaceRep(fresh);
  }
  return rep_->wide;
}

int32_t KvString::commitWritableBuffer(int32_t n) {
  makeUnique();
  if (isEmptyRep(rep_)) return 0;
  if (n < 0) {
    n = 0;
    while (n < rep_->allocated && rep_->wide[n])
      ++n;
  }
  if (n > rep_->allocated) kvThrowError(eInvalidInput);
  rep_->wide[n] = 0;
  rep_->length = n;
  return n;
}

KvChar* KvString::writableBufferOfLength(int32_t n) {
  KvChar* w = writableBuffer(n);
  w[n] = 0;
  rep_->length = n;
  return w;
}

KvChar* KvString::lockBuffer() {
  KvChar* w = writableBuffer(0);
  rep_->refs.set(kLockedOrEmpty);
  return w;
}

void KvString::unlockBuffer() {
  if (!isEmptyRep(rep_) && rep_->refs.read() == kLockedOrEmpty) rep_->refs.set(1);
}

// --- formatting -----------------------------------------------------------------------------

KvString& KvString::setFormatted(const KvChar* format, ...) {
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

KvString& KvString::setFormattedV(const KvChar* format, va_list args) {
  va_list pass;
  va_copy(pass, args);
  const int32_t estimate = kvrxFormattedLengthEstimate(format, pass);
  va_end(pass);
  // The estimate only sizes the first attempt: the formatter never writes past the buffer and
  // reports the true length, so a longer result is formatted again into a rep that fits. A fresh
  // rep also keeps an argument that points into this string readable.
  KvStringRep* fresh = allocateRep(estimate + 1);
  va_copy(pass, args);
  size_t needed = kvrxFormatV(fresh->wide, size_t(estimate) + 2, format, pass);
  va_end(pass);
  if (needed > size_t(estimate) + 1) {
    freeRep(fresh);
    if (needed > size_t(std::numeric_limits<int32_t>::max() - 1)) kvThrowError(eOutOfMemory);
    fresh = allocateRep(int32_t(needed));
    va_copy(pass, args);
    needed = kvrxFormatV(fresh->wide, needed + 1, format, pass);
    va_end(pass);
  }
  fresh->wide[needed] = 0;
  fresh->length = int32_t(needed);
  adoptResult(fresh);
  return *this;
}
