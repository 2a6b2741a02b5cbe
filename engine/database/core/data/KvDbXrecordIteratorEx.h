// A cursor over an xrecord's items that can go back to an item it passed and cut a run of items
// out of the xrecord: what readers of item blocks ("{TAG" ... "}") inside one xrecord need.
#ifndef KV_DB_XRECORD_ITERATOR_EX_H
#define KV_DB_XRECORD_ITERATOR_EX_H

#include <cstdint>
#include <memory>
#include <string>

#include "KvDbHandle.h"
#include "KvResBuf.h"
#include "KvString.h"

class KvDbDatabase;
class KvDbXrecord;
class KvDbXrecordIteratorImpl;

// Walks a snapshot of the data taken when it is made (the xrecord must be open then); later
// changes of the xrecord do not reach it. Positions are those of items of that snapshot.
// Reading an item that runs past the data raises eInvalidIndex.
class KvDbXrecordIteratorEx {
 public:
  explicit KvDbXrecordIteratorEx(const KvDbXrecord& xrecord);
  KvDbXrecordIteratorEx(KvDbXrecordIteratorEx&& other) noexcept;
  KvDbXrecordIteratorEx& operator=(KvDbXrecordIteratorEx&& other) noexcept;
  ~KvDbXrecordIteratorEx();

  bool done() const;
  // Moves past the current item; true while an item remains.
  bool next();
  int32_t position() const;
  // Back to a position this cursor reported.
  void seek(int32_t position);
  int32_t groupCode() const;
  // The current item; references resolve through the database when one is given.
  // eInvalidGroupCode for a code that carries no value.
  KvResBufPtr current(KvDbDatabase* database = nullptr) const;
  // Raises what current() would for the first item from here to the end that does not decode,
  // building nothing; the position stays.
  void checkToEnd() const;
  // eInvalidResBuf for an item that holds no text.
  KvString currentString() const;
  // The same units into a buffer the caller keeps, whose storage is reused.
  void currentText(std::u16string& units) const;
  // The value of a boolean or an integer item of up to 32 bits, as current() would hold it;
  // eInvalidResBuf for another kind.
  int32_t currentInteger() const;
  // The value of a real or angle item, as current() would hold it; eInvalidResBuf otherwise.
  double currentReal() const;
  // The handle of a reference item (or the handle a text item spells).
  KvDbHandle currentHandle() const;
  // The first four bytes of the item's value as they are stored, whatever its kind;
  // eInvalidGroupCode when the value is shorter.
  uint32_t currentRaw32() const;
  // Cuts the items from one position up to (not including) another out of the xrecord, which
  // must be open for write and still hold the data this cursor walks (eInvalidIndex otherwise).
  // The cursor keeps walking its snapshot.
  void removeItems(KvDbXrecord& xrecord, int32_t from, int32_t to) const;

 private:
  std::unique_ptr<KvDbXrecordIteratorImpl> impl_;
};

#endif  // KV_DB_XRECORD_ITERATOR_EX_H
