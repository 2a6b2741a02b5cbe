// The text iterator for callers that have a database and a text style rather than fonts and a
// code page: the characters of a text with its control codes resolved.
#ifndef KV_DB_TEXT_ITERATOR_H
#define KV_DB_TEXT_ITERATOR_H

#include <cstdint>

#include "KvRuntimeTypes.h"
#include "KvRxObject.h"
#include "KvTextIterator.h"

class KvDbDatabase;
class KvGiTextStyle;

class KvDbTextIterator : public KvRxObject {
 public:
  // The next character's code; 0 at the end.
  virtual KvChar nextChar() = 0;
  // The state of the character returned last.
  virtual const KvTextCharProperties& currentProperties() const = 0;
  // Units of the text read so far.
  virtual int32_t currentPosition() const = 0;
};

class KvDbTextIteratorImpl : public KvDbTextIterator {
 public:
  // The text and the style's fonts must outlive the iterator.
  KvDbTextIteratorImpl(const KvChar* text, int32_t length, bool raw, KvCodePage codePage,
                       const KvFont* font, const KvFont* bigFont)
      : characters_(text, length, raw, codePage, font, bigFont) {}

  KvChar nextChar() override { return characters_.nextChar(); }
  const KvTextCharProperties& currentProperties() const override {
    return characters_.properties();
  }
  int32_t currentPosition() const override { return characters_.position(); }

 private:
  KvTextIterator characters_;
};

// The database's text iterator: over the text (length -1: up to its zero) with the style's fonts
// (either may be null) in the style's code page, or the database's DWGCODEPAGE when the style
// names none (database may then be null: the undefined code page).
KvSmartPtr<KvDbTextIterator> kvdbNewTextIterator(KvDbDatabase* database, const KvChar* text,
                                                 int32_t length, bool raw,
                                                 const KvGiTextStyle& style);

// The maker the root module provides to the libraries below it (KvDbTextIteratorService.h).
void kvdbProvideRootTextIteratorMaker();

#endif  // KV_DB_TEXT_ITERATOR_H
