// Making the text iterator of a database for code below the library that holds text and fonts:
// that library provides the maker under its name in the runtime's service dictionary when its
// module loads and withdraws it when the module unloads.
#ifndef KV_DB_TEXT_ITERATOR_SERVICE_H
#define KV_DB_TEXT_ITERATOR_SERVICE_H

#include <cstdint>

#include "KvRxObject.h"
#include "KvString.h"

class KvDbDatabase;
class KvGiTextStyle;

inline constexpr const KvChar* kvdbTextIteratorMakerService = u"kvdbTextIteratorMaker";

class KvDbTextIteratorMaker : public KvRxObject {
 public:
  // A new iterator over the text (length -1: up to its terminating zero) with the style's fonts,
  // in the style's code page or, when the style names none, the database's DWGCODEPAGE.
  virtual KvRxObjectPtr newTextIterator(KvDbDatabase* database, const KvChar* text,
                                        int32_t length, bool raw,
                                        const KvGiTextStyle& style) const = 0;
};

// The provided maker, or null when no module provides one.
KvSmartPtr<KvDbTextIteratorMaker> kvdbTextIteratorMaker();
// Both need the runtime's service dictionary (eNotInitializedYet).
void kvdbProvideTextIteratorMaker(KvDbTextIteratorMaker* maker);
void kvdbWithdrawTextIteratorMaker();

#endif  // KV_DB_TEXT_ITERATOR_SERVICE_H
