// A cursor over a symbol table record's name that knows the drawing's code page: the string
// questions the records ask of their names, and the Release 12 form of a name.
#ifndef KV_SYMBOL_NAME_CURSOR_H
#define KV_SYMBOL_NAME_CURSOR_H

#include <cstdint>

#include "KvRuntimeTypes.h"
#include "KvString.h"

class KvSymbolNameCursor {
 public:
  static constexpr uint16_t kNotFound = 0xFFFF;
  static constexpr int32_t kMaxLength = 65534;

  KvSymbolNameCursor(const KvString& name, KvCodePage codePage) { attach(name, codePage); }

  // Starts over on a name; one longer than kMaxLength characters raises eInvalidInput.
  void attach(const KvString& name, KvCodePage codePage);

  uint16_t length() const { return uint16_t(length_); }
  uint16_t indexOf(KvChar c) const;
  // The index of the first character that is one of the zero-terminated set.
  uint16_t findAnyOf(const KvChar* set) const;
  // The first or last n characters; n below 0 counts as 0, n beyond the length as the length.
  KvString left(int32_t n) const;
  KvString right(int32_t n) const;
  KvString replaced(KvChar from, KvChar to) const;
  KvString concatenated(const KvString& text) const;
  // The name shortened so that the suffix fits in its length; the suffix alone when it is
  // not shorter than the name.
  KvString withSuffix(const KvString& suffix) const;

  // The next character, or 0 at the end of the name (the cursor then stays).
  KvChar next();
  // As next; exists tells whether the code page holds the character (left as it was at the end).
  KvChar nextChecked(bool& exists);
  // The character last taken by next, or the next one when none was taken.
  KvChar current();

  KvString toUpper() const;
  // Upper case; a leading '*' kept; letters, digits, '$', '-', '_' and '|' that the code page
  // holds kept; every other character '_'.
  KvString toR12Name();

 private:
  bool atEnd() const { return position_ >= length_ || name_.charAt(position_) == 0; }
  bool existsInCodePage(KvChar c) const;

  KvString name_;
  int32_t position_ = 0;
  int32_t length_ = 0;
  KvCodePage codePage_ = kvCodePageUndefined;
  KvChar current_ = 0;
  bool fetched_ = false;
};

#endif  // KV_SYMBOL_NAME_CURSOR_H
