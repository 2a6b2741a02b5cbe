// Narrow text as drawings kept it before the UTF-8 files: stepping by characters of a code page
// and converting wide text into a code page.
#ifndef KV_NARROW_TEXT_H
#define KV_NARROW_TEXT_H

#include <cstdint>
#include <string>

#include "KvAnsiString.h"
#include "KvRuntimeTypes.h"

class KvString;

// Steps through narrow text by characters: one byte, or a lead and a trail byte in a double-byte
// code page. Escape sequences are not recognised. The text must outlive the walker.
class KvNarrowTextWalker {
 public:
  void start(const char* text, int32_t length, KvCodePage codePage);
  // The next character (lead << 8 | trail for a double-byte one, a single byte as a signed
  // value); 0 at the end.
  int16_t next();
  // Byte offset of the character that next returned last.
  int32_t currentOffset() const { return current_; }
  // Byte offset after it.
  int32_t position() const { return position_; }

  // The next piece of the text: whole characters from the position on, until the piece holds at
  // least maxBytes bytes or the text ends, so a double-byte character is never split. Returns 3
  // for a piece after which text remains, 1 for the last piece, 0 (and an empty piece) when
  // nothing is left. The piece carries the walker's code page.
  int32_t takeBytes(int32_t maxBytes, KvAnsiString& piece);

 private:
  const char* text_ = nullptr;
  int32_t length_ = 0;
  int32_t position_ = 0;
  int32_t current_ = 0;
  KvCodePage codePage_ = kvCodePageUndefined;
  bool doubleByte_ = false;
};

// True when narrow text in the code page can be handled byte by byte: the code page is not
// double-byte and the text holds no backslash (no "\U+" or "\M+" escape).
bool kvNarrowTextIsPlain(const char* text, int32_t length, KvCodePage codePage);

// Wide text in narrow characters of the target code page: units up to 126 as bytes, any other
// character as its one or two bytes (lead byte first) when it converts to the target and back
// unchanged, else as the "\U+XXXX" escape. textCodePage is the code page the text was meant
// for: when it differs from a single-byte target, every character above 126 is escaped. A zero
// unit ends the text.
void kvTextToNarrow(const KvChar* text, int32_t length, KvCodePage textCodePage,
                    KvCodePage targetCodePage, KvAnsiString& out);

// The same, appended to a byte buffer that keeps its capacity across calls.
void kvAppendTextAsNarrow(const KvChar* text, int32_t length, KvCodePage textCodePage,
                          KvCodePage targetCodePage, std::string& out);

#endif  // KV_NARROW_TEXT_H
