#ifndef KV_STRING_H
#define KV_STRING_H

#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>

#include "KvInterlockedCounter.h"
#include "KvRuntimeTypes.h"

class KvAnsiString;

// The shared representation behind KvString. Count 1 or more: the number of sharers; -1: the
// shared empty rep (told apart by its address) or a locked buffer owned by one string; -2: the
// rep held inside a KvStaticString, pointing at constant text.
struct KvStringRep {
  KvInterlockedCounter refs;
  int32_t length;      // units of wide text, terminator excluded
  int32_t allocated;   // units the wide buffer can hold, terminator excluded
  KvChar* wide;        // null while the rep holds only narrow text
  const char* narrow;  // chars of a counted KvAnsiString: the only content or a cache; or null
};

// The engine's string: reference-counted, copy-on-write UTF-16. Passed by value everywhere;
// copying, assigning and destroying never allocate. It may hold narrow text in a code page until
// wide text is first needed, and caches its narrow form once asked for it. The lazily built
// forms are written without a lock, so a string (and its copies) is not read for the first time
// on two threads at once.
class KvString {
 public:
  KvString() noexcept;
  KvString(const KvChar* text);  // NOLINT: u"" literals convert implicitly
  KvString(const KvChar* text, int32_t length);
  KvString(std::u16string_view text);
  KvString(KvChar c, int32_t count);
  KvString(const char* text, KvCodePage codePage);
  KvString(const char* bytes, int32_t length, KvCodePage codePage);
  explicit KvString(const KvAnsiString& s);
  KvString(const KvString& other);
  KvString(KvString&& other) noexcept;
  ~KvString();

  KvString& operator=(const KvString& s);
  KvString& operator=(KvString&& s) noexcept;
  KvString& operator=(const KvChar* text);
  KvString& operator=(KvChar c);
  KvString& operator=(const char* text);  // narrow text in the system services' code page
  KvString& operator=(const KvAnsiString& s);
  void clear();

  // Reading.
  const KvChar* wideText() const;
  const KvChar* c_str() const { return wideText(); }
  std::u16string_view view() const { return {wideText(), size_t(charCount())}; }
  int32_t charCount() const;
  int32_t length() const { return charCount(); }
  bool isEmpty() const;
  KvChar charAt(int32_t i) const { return wideText()[i]; }
  KvChar operator[](int32_t i) const { return wideText()[i]; }
  // The narrow text in the system services' code page, built once and cached.
  const char* toAnsi() const;
  int32_t ansiLength() const;

  // Comparison, up to the first zero unit; results -1, 0 or 1.
  int compareCodeUnits(const KvString& other) const;
  int compareOrdinal(const KvChar* text) const;
  int compareIgnoringCase(const KvString& other) const;
  int compareIgnoringCase(const KvChar* text) const;
  int compareAnsi(const char* text) const;
  bool operator==(const KvString& other) const;
  bool operator==(const KvChar* text) const { return compareOrdinal(text) == 0; }
  bool operator<(const KvString& other) const { return compareCodeUnits(other) < 0; }

  // Searching: unit indexes, -1 when nothing is found.
  int32_t indexOf(KvChar c) const;
  int32_t indexOf(KvChar c, int32_t start) const;
  int32_t indexOf(const KvChar* text) const { return indexOf(text, 0); }
  int32_t indexOf(const KvChar* text, int32_t start) const;
  int32_t indexOfAny(const KvChar* set) const;
  int32_t findLast(KvChar c) const;

  // Pieces; the whole text comes back sharing this string's rep.
  KvString substring(int32_t start, int32_t count) const;
  KvString substring(int32_t start) const;
  KvString firstChars(int32_t n) const;
  KvString lastChars(int32_t n) const;
  KvString prefixBeforeAny(const KvChar* set) const;
  friend KvString operator+(const KvString& a, const KvString& b);
  friend KvString operator+(const KvString& a, const KvChar* b);
  friend KvString operator+(const KvChar* a, const KvString& b);
  friend KvString operator+(const KvString& a, KvChar c);

  // Modification.
  KvString& operator+=(const KvString& s);
  KvString& operator+=(const KvChar* text);
  KvString& operator+=(const char* text);
  KvString& operator+=(KvChar c);
  int32_t insert(int32_t index, KvChar c);
  int32_t insert(int32_t index, const KvChar* text);
  int32_t removeRange(int32_t index, int32_t count = 1);
  void setCharAt(int32_t i, KvChar c);
  int32_t replaceAll(KvChar from, KvChar to);
  int32_t replaceAll(const KvChar* from, const KvChar* to);
  int32_t removeAll(KvChar c);
  KvString& toUpper();
  KvString& toLower();
  KvString& trimLeadingSpace();
  KvString& trimTrailingSpace();
  KvString& trimLeading(KvChar c);
  KvString& trimTrailing(KvChar c);
  KvString& trimLeading(const KvChar* set);
  KvString& trimTrailing(const KvChar* set);

  // Writable buffers: room for n units; commit sets the length (-1: up to the first zero).
  KvChar* writableBuffer(int32_t n);
  int32_t commitWritableBuffer(int32_t n = -1);
  KvChar* writableBufferOfLength(int32_t n);
  // The buffer stays this string's alone until unlockBuffer; copies copy the characters.
  KvChar* lockBuffer();
  void unlockBuffer();

  KvString& setFormatted(const KvChar* format, ...);
  KvString& setFormattedV(const KvChar* format, va_list args);

  // Introspection for tests and diagnostics.
  int32_t referenceCount() const { return rep_->refs.read(); }
  int32_t allocatedLength() const { return rep_->allocated; }
  bool sharesRepWith(const KvString& other) const { return rep_ == other.rep_; }
  bool hasNarrowForm() const { return rep_->narrow != nullptr; }
  // The chars of the narrow form when the rep holds one, without building it.
  const char* narrowFormIfAny() const { return rep_->narrow; }

 protected:
  struct RepTag {};
  constexpr KvString(KvStringRep* rep, RepTag) noexcept : rep_(rep) {}

  KvStringRep* rep_;

 private:
  void ensureWide() const;
  void makeUnique();
  void releaseRep() noexcept;
  void assignUnits(const KvChar* text, int32_t length);
  void appendUnits(const KvChar* text, int32_t length);
  void takeRep(KvStringRep* rep) noexcept;
  void replaceRep(KvStringRep* fresh) noexcept;
  void adoptResult(KvStringRep* fresh);
  bool aliases(const KvChar* text) const;
  KvString& trimRange(int32_t keepFrom, int32_t keepTo);
};

// A string over constant text that it never copies or frees: global string constants of the
// engine. The text must outlive the string; the first modification gives it a private copy.
class KvStaticString : public KvString {
 public:
  constexpr explicit KvStaticString(const KvChar* text) noexcept
      : KvString(&own_, RepTag{}),
        own_{KvInterlockedCounter(-2), text ? lengthOf(text) : 0, 0,
             const_cast<KvChar*>(text ? text : u""), nullptr} {}
  KvStaticString(const KvStaticString&) = delete;
  KvStaticString& operator=(const KvStaticString&) = delete;
  ~KvStaticString();

  // Points the inner rep at new constant text without copying it.
  KvStaticString& operator=(const KvChar* text);
  using KvString::operator=;

 private:
  static constexpr int32_t lengthOf(const KvChar* text) {
    int32_t n = 0;
    while (text[n])
      ++n;
    return n;
  }
  KvStringRep own_;
};

template <>
struct std::hash<KvString> {
  size_t operator()(const KvString& s) const noexcept {
    return std::hash<std::u16string_view>()(s.view());
  }
};

#endif  // KV_STRING_H
