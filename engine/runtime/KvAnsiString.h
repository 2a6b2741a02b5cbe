#ifndef KV_ANSI_STRING_H
#define KV_ANSI_STRING_H

#include <cstdarg>
#include <cstdint>

#include "KvRuntimeTypes.h"

class KvString;

// The header in the 16 bytes right in front of a narrow string's characters.
struct alignas(16) KvAnsiStringRep;

// Reference-counted, copy-on-write narrow text that carries the code page it is written in
// (0 when none was given). Drawing text in its file encoding and the cached narrow form of a
// KvString live here. Copies share one block; a writer first makes it private.
class KvAnsiString {
 public:
  KvAnsiString() noexcept;
  KvAnsiString(const char* text);  // NOLINT: narrow literals convert implicitly, as in the engine
  KvAnsiString(const char* text, KvCodePage codePage);
  KvAnsiString(const char* bytes, int32_t length);
  KvAnsiString(const char* bytes, int32_t length, KvCodePage codePage);
  KvAnsiString(char c, int32_t count);
  // The text of s in codePage; shares s's narrow form when it is already in that code page.
  KvAnsiString(const KvString& s, KvCodePage codePage);
  KvAnsiString(const KvAnsiString& other) noexcept;
  KvAnsiString(KvAnsiString&& other) noexcept;
  ~KvAnsiString();

  KvAnsiString& operator=(const KvAnsiString& other);
  KvAnsiString& operator=(KvAnsiString&& other) noexcept;
  KvAnsiString& operator=(const char* text);
  KvAnsiString& operator=(const KvString& s);
  void clear();

  const char* c_str() const noexcept { return chars_; }
  operator const char*() const noexcept { return chars_; }
  int32_t length() const noexcept;
  int32_t allocatedLength() const noexcept;
  bool isEmpty() const noexcept { return length() == 0; }
  KvCodePage codePage() const noexcept;
  void setCodePage(KvCodePage codePage);

  int32_t indexOf(char c, int32_t start = 0) const noexcept;
  int32_t indexOf(const char* text, int32_t start = 0) const noexcept;
  int compare(const char* text) const noexcept;  // bytes as unsigned: -1, 0 or 1
  bool operator==(const char* text) const noexcept { return compare(text) == 0; }
  bool operator==(const KvAnsiString& other) const noexcept;

  KvAnsiString substring(int32_t start, int32_t count) const;
  KvAnsiString substring(int32_t start) const;
  KvAnsiString firstChars(int32_t n) const;

  KvAnsiString& operator+=(const char* text);
  KvAnsiString& operator+=(const KvAnsiString& s);
  KvAnsiString& operator+=(char c);
  friend KvAnsiString operator+(const KvAnsiString& a, const KvAnsiString& b);
  friend KvAnsiString operator+(const KvAnsiString& a, const char* b);

  int32_t replaceAll(char from, char to);
  int32_t replaceAll(const char* from, const char* to);
  int32_t removeAll(char c);
  KvAnsiString& toLower();  // ASCII letters only: the result must not depend on the C locale

  // Room for at least n characters; text, length and code page are kept.
  char* writableBuffer(int32_t n);
  // Sets the length (-1: up to the first zero byte) and writes the terminator.
  int32_t commitWritableBuffer(int32_t n = -1);
  // writableBuffer (n) with the length n; the code page becomes 0.
  char* writableBufferOfLength(int32_t n);

  KvAnsiString& setFormatted(const char* format, ...);
  KvAnsiString& setFormattedV(const char* format, va_list args);

  // Introspection for tests and diagnostics.
  int32_t referenceCount() const noexcept;
  bool sharesBufferWith(const KvAnsiString& other) const noexcept { return chars_ == other.chars_; }

  // The raw block pointer, for KvString, which keeps a narrow form as one counted reference.
  const char* detachChars() noexcept;
  static KvAnsiString adoptChars(const char* chars) noexcept;
  static void addReferenceToChars(const char* chars) noexcept;
  static void releaseChars(const char* chars) noexcept;

 private:
  struct AdoptTag {};
  KvAnsiString(char* chars, AdoptTag) noexcept : chars_(chars) {}
  KvAnsiStringRep* rep() const noexcept;
  void assignBytes(const char* bytes, int32_t length);
  void makeUnique();
  void appendBytes(const char* bytes, int32_t length);

  char* chars_;
};

#endif  // KV_ANSI_STRING_H
