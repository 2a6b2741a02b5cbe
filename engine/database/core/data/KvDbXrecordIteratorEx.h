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

// One item as read decodes it: the code and the value of its kind.
struct KvDbXrecordItem {
  int32_t groupCode = 0;
  std::u16string text;  // a text's units; the storage is reused from item to item
  int32_t integer = 0;  // a boolean or an integer of up to 32 bits
  double real = 0;      // a real or an angle
};

// Walks a snapshot of the data taken when it is made (the xrecord must be open then); later
// changes of the xrecord do not reach it. Positions are those of items of that snapshot.
// Reading an item that runs past the data raises eInvalidIndex.
class KvDbXrecordIteratorEx {
 public:
  explicit KvDbXrecordIteratorEx(const KvDbXrecord& xrecord);
  // A cursor for the items' values alone (read, groupCode, current, currentString): it walks the
  // data in the layout it is held in, so that data read from an older file and only read once
  // is never converted. Its positions and raw values are those of that layout.
  static KvDbXrecordIteratorEx forValues(const KvDbXrecord& xrecord);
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
  // eInvalidResBuf for an item that holds no text.
  KvString currentString() const;
  // Decodes the current item into item, without a result buffer, and moves past it; false at
  // the end of the data. An item that does not decode raises what current() would.
  bool read(KvDbXrecordItem& item);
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
  explicit KvDbXrecordIteratorEx(std::unique_ptr<KvDbXrecordIteratorImpl> impl);
  std::unique_ptr<KvDbXrecordIteratorImpl> impl_;
};

#endif  // KV_DB_XRECORD_ITERATOR_EX_H
