// Walks the characters of a text as they are drawn: "%%" control codes, "\U+" and "\M+" escapes
// and the two-byte codes of big fonts resolved, with the underline, overline and strike-through
// state that the control codes switch.
#ifndef KV_TEXT_ITERATOR_H
#define KV_TEXT_ITERATOR_H

#include <cstdint>

#include "KvArray.h"
#include "KvRuntimeTypes.h"

class KvAnsiString;
class KvFont;
class KvString;

// What the iterator knows about the character it returned last.
struct KvTextCharProperties {
  bool underline = false;
  bool overline = false;
  bool strikeThrough = false;
  bool fromBigFont = false;  // the code is one of the big font's, not a Unicode character
  bool wide = false;         // a CJK character, drawn a full cell wide
  bool marker = false;       // a %%v marker was returned as 0 (the text goes on)
};

// Without a main font (no font engine loaded, or a style whose font is missing) every character
// is its own code, which is the normal case of a conversion. The text and the fonts must outlive
// the iterator. length -1 means up to the terminating zero; a zero unit always ends the text.
class KvTextIterator {
 public:
  // Flags of collect: the state of each character.
  static constexpr int16_t kUnderlineFlag = 4;
  static constexpr int16_t kOverlineFlag = 8;
  static constexpr int16_t kStrikeThroughFlag = 0x200;

  // raw: "%%" codes are ordinary characters. A big font counts only when it is a big font (kind
  // bit 0x1). The code page is that of the text's characters; kvCodePageSystem is resolved.
  KvTextIterator(const KvChar* text, int32_t length, bool raw, KvCodePage codePage,
                 const KvFont* font, const KvFont* bigFont);
  virtual ~KvTextIterator();

  KvTextIterator(const KvTextIterator&) = delete;
  KvTextIterator& operator=(const KvTextIterator&) = delete;

  // Switches the owner may change before iterating: "%%" codes (on unless raw), the %%v marker
  // (off), escapes (on).
  void setPercentCodes(bool on) { percentCodes_ = on; }
  void setMarkers(bool on) { markers_ = on; }
  void setEscapes(bool on) { escapes_ = on; }

  // The next character's code; 0 at the end (and for a marker, with properties().marker set).
  KvChar nextChar();
  // The character returned last, reading the first one when none has been read yet.
  KvChar currentChar();
  const KvTextCharProperties& properties() const { return props_; }
  // True once the last character has been returned.
  bool endReached() const { return endReached_; }
  // Units of the text read so far.
  int32_t position() const { return position_; }

  // The next piece of the raw text: whole characters (a control code, an escape or a surrogate
  // pair is never split) until the piece holds at least maxUnits code units or the text ends.
  // Returns 3 for a piece after which text remains, 1 for the last piece, 0 (and an empty piece)
  // when nothing is left.
  int32_t takeChars(int32_t maxUnits, KvString& piece);
  // Steps over the next piece as takeChars does, without copying it: the piece is the units
  // between position() before and after. Same result codes.
  int32_t skipChars(int32_t maxUnits);

  // Reads the rest of the text into chars. With flags and a main font, each character's state
  // goes to flags and the result tells whether the fonts have every character; otherwise the
  // fonts are not asked and the result is true.
  bool collect(KvArray<KvChar>& chars, KvArray<int16_t>* flags);

  // The rest of the raw text in narrow characters of the target code page, with "\U+XXXX" for
  // what cannot be represented there (see kvTextToNarrow); the iterator is at the end afterwards.
  void toNarrow(KvAnsiString& out, KvCodePage targetCodePage);

 protected:
  // Takes one code unit as it is as the current character.
  virtual void stepRaw();

  KvChar unitAt(int32_t index) const { return index < length_ ? text_[index] : KvChar(0); }

 private:
  // Units present from the index on, up to max, stopping at the end of the text.
  size_t unitsFrom(int32_t index, size_t max) const;
  bool readEscape(KvChar& result);
  // false when the "%%" code produced no character (a toggle, or a code a big font drops).
  bool readPercentCode(KvChar& result);
  KvChar fetchFontChar(KvChar unit);
  KvCodePage bigFontCodePage();
  bool bigFontHas(uint32_t code) const;
  bool fontHas(uint32_t code) const;
  uint32_t fontKind() const;

  const KvChar* text_;
  int32_t length_;
  int32_t position_ = 0;
  KvCodePage codePage_;
  const KvFont* font_;
  const KvFont* bigFont_;
  KvCodePage bigFontCodePage_ = kvCodePageUndefined;
  bool bigFontCodePageKnown_ = false;
  KvChar current_ = 0;
  bool percentCodes_;
  bool markers_ = false;
  bool escapes_ = true;
  bool endReached_ = false;
  bool currentValid_ = false;
  KvTextCharProperties props_;
};

#endif  // KV_TEXT_ITERATOR_H
