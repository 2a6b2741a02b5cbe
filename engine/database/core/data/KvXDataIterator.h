// The public cursor over the items of one application's extended data (KvXDataIteratorImpl.h
// has the byte layouts), with the typed reads and writes and the DXF form of the items.
#ifndef KV_XDATA_ITERATOR_H
#define KV_XDATA_ITERATOR_H

#include <cstdint>
#include <memory>

#include "KvArray.h"
#include "KvDbHandle.h"
#include "KvGePoint3d.h"
#include "KvRxClass.h"
#include "KvRxObject.h"
#include "KvString.h"

class KvDbDxfFiler;
class KvResBuf;
class KvDwgR12XDataTables;
class KvXDataApplications;
class KvXDataIteratorImpl;

// Which files the items are laid out for.
enum class KvXDataLayout : int32_t {
  kR12 = 0,  // Release 12 and older: short texts, applications and layers by table index
  kR15 = 1,  // Release 13 to 2004, and the default in memory: narrow texts with a code page
  kR21 = 2,  // Release 2007 and later: 16-bit texts
};

// Items are read and written at the current position. Reads of an item that ends past the data,
// or whose code has no value, raise eInvalidGroupCode; codes below 1000 are refused with the same
// code. The iterator keeps its own copy of the items (shared until the first change).
class KvXDataIterator : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvXDataIterator)

 public:
  // The tables are needed for the Release 12 layout only and must outlive the iterator.
  KvXDataIterator(const KvArray<uint8_t>& items, KvXDataLayout layout,
                  const KvDwgR12XDataTables* tables = nullptr);
  ~KvXDataIterator() override;

  const KvArray<uint8_t>& items() const { return items_; }
  KvXDataLayout layout() const { return layout_; }
  // Layer items read and written as handles instead of names.
  void setRawHandles(bool raw) { rawHandles_ = raw; }

  void rewind();
  void seek(int32_t position);
  int32_t position() const;
  // Past the current item.
  void next();
  // The step of next that answers whether an item remains after it.
  bool advance();
  bool atEnd() const;
  // Also at the end once the position reaches the limit.
  bool atEnd(int32_t limit) const;
  // Removes the bytes from one position to another and stands at the first.
  void eraseRange(int32_t from, int32_t to);
  int32_t currentGroupCode() const;
  // Whether the current item's code carries a value.
  bool currentHasValue() const;

  bool readBool() const;
  int8_t readInt8() const;
  int16_t readInt16() const;
  int32_t readInt32() const;
  int64_t readInt64() const;
  // Zero, denormals, infinities and NaNs read as 0.0: extended data carries none of them.
  double readDouble() const;
  KvGePoint3d readPoint3d() const;
  KvArray<uint8_t> readBinaryChunk() const;
  KvString readText() const;
  KvDbHandle readHandle() const;

  // Each makes the item at the position (over the current one, or appended at the end) and
  // stays on it.
  void writeInt8(int32_t code, int8_t value);
  void writeInt16(int32_t code, int16_t value);
  void writeInt32(int32_t code, int32_t value);
  void writeInt64(int32_t code, int64_t value);
  void writeDouble(int32_t code, double value);
  void writePoint3d(int32_t code, const KvGePoint3d& value);
  // Chunks longer than 255 bytes cannot be stored and raise eInvalidInput.
  void writeBinaryChunk(int32_t code, const uint8_t* data, int32_t length);
  void writeText(int32_t code, const KvString& text);
  void writeHandle(int32_t code, KvDbHandle handle);

  // The current item as a new result buffer, then past it. An item whose code has no value
  // ends the iteration: the position moves to the end and the buffer carries only the code.
  // Layer handles become names through the names (empty without them).
  KvSmartPtr<KvResBuf> readItem(const KvXDataApplications* names);
  // The buffer's value as an item at the position, then past it; codes without a value of the
  // extended-data kinds write nothing. Layer names become handles through the names.
  void writeItem(const KvResBuf& buffer, const KvXDataApplications* names);

  // Reads the filer's next group: below 1000 it is given back and the answer is false;
  // otherwise it becomes a new item at the end, the position moves past it and the answer is
  // true. A code of the range without a DXF form is consumed and raises eInvalidGroupCode.
  // Layer names become handles through the names (the null handle without them).
  // codeRead, when given, gets the code read before anything can fail, for the report.
  bool appendFromDxf(KvDbDxfFiler& filer, const KvXDataApplications* names,
                     int32_t* codeRead = nullptr);
  // Writes the current item as a group and moves past it; false, without writing, for an item
  // without a DXF form. Layer handles become names through the names.
  bool writeToDxf(KvDbDxfFiler& filer, const KvXDataApplications* names);

 private:
  KvArray<uint8_t> items_;
  KvXDataLayout layout_;
  std::unique_ptr<KvXDataIteratorImpl> impl_;
  bool rawHandles_ = false;
};

// A counted iterator over a copy of the items in the layout; the tables as for the constructor.
KvSmartPtr<KvXDataIterator> kvdbNewXDataIterator(const KvArray<uint8_t>& items,
                                                 KvXDataLayout layout,
                                                 const KvDwgR12XDataTables* tables = nullptr);

// An implementation of the layout over items that the caller owns.
std::unique_ptr<KvXDataIteratorImpl> kvdbNewXDataIteratorImpl(KvArray<uint8_t>& items,
                                                              KvXDataLayout layout,
                                                              const KvDwgR12XDataTables* tables);

#endif  // KV_XDATA_ITERATOR_H
