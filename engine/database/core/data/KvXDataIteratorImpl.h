// The binary items of one application's extended data, in the three forms drawings store them:
// Release 12 and older files, Release 13 to 2004 files (also the default in-memory form) and
// Release 2007 and later files with 16-bit characters.
//
// An item is one byte holding the group code minus 1000, then its value. Values by group code:
//   1000, 1001 text    R13: 16-bit length n, code page id byte, n narrow bytes
//                      R21: 16-bit length n, n UTF-16 units
//                      R12: length byte n, n bytes (at most 255, whole characters);
//                           1001: 16-bit application index
//   1002 brace         one byte: 0 for "{", 1 for "}"
//   1003 layer         8-byte handle, most significant byte first; R12: 16-bit layer index
//   1004 binary chunk  length byte n, n bytes
//   1005 handle        8-byte handle, most significant byte first
//   1010-1013 point    three doubles
//   1020-1023, 1030-1033, 1040-1042 real   one double
//   1070, 1071         16-bit and 32-bit integers
// Integers and lengths are little-endian. Other codes from 1000 to 1071 have no value.
#ifndef KV_XDATA_ITERATOR_IMPL_H
#define KV_XDATA_ITERATOR_IMPL_H

#include <cstdint>

#include "KvArray.h"
#include "KvDbHandle.h"
#include "KvString.h"

// The tables of a Release 12 file through which its items name applications and layers.
class KvDwgR12XDataTables {
 public:
  virtual ~KvDwgR12XDataTables() = default;
  virtual int32_t applicationCount() const = 0;
  // The name of the application at index, 0 <= index < applicationCount.
  virtual KvString applicationName(int32_t index) const = 0;
  // The index of the application of that name; -1 when the file does not list it.
  virtual int32_t applicationIndex(const KvString& name) const = 0;
  // The handle of the layer at index; the null handle when there is none.
  virtual KvDbHandle layerHandle(int32_t index) const = 0;
  // The index of the layer of that handle; -1 when the file does not list it.
  virtual int32_t layerIndex(KvDbHandle layer) const = 0;
  // The drawing's DWGCODEPAGE: the file's texts are stored in it.
  virtual KvCodePage codePage() const = 0;
};

// A cursor over the items of one application, held in an array that the caller owns and keeps
// alive. Addresses it gives out stay valid until the next change of the items.
//
// Data that ends inside an item raises eInvalidGroupCode; asking for the code past the last
// item raises eInvalidIndex.
class KvXDataIteratorImpl {
 public:
  explicit KvXDataIteratorImpl(KvArray<uint8_t>& items) : items_(items) {}
  virtual ~KvXDataIteratorImpl() = default;
  KvXDataIteratorImpl(const KvXDataIteratorImpl&) = delete;
  KvXDataIteratorImpl& operator=(const KvXDataIteratorImpl&) = delete;

  void start() { pos_ = 0; }
  bool done() const { return pos_ >= items_.length(); }
  // Moves past the current item.
  void next();
  int32_t position() const { return pos_; }

  static constexpr int32_t headerSize() { return 1; }
  // The size of the current item's value; raises eInvalidGroupCode for a code without a value
  // kind and for a value that runs past the data.
  int32_t itemSize() const;
  int32_t groupCode() const;
  // Codes below 1000, and above 1255, which the code byte cannot hold, raise eInvalidGroupCode.
  void setGroupCode(int32_t code);
  // At the end: appends an item with a value of that size (bytes 0xCD, the code byte too).
  // Inside: grows or shrinks the current item's value to the size (new bytes 0xCD). Returns
  // the address of the value.
  uint8_t* makeRoom(int32_t valueSize);
  const uint8_t* value() const;

  virtual KvString readText() const;
  // Writes a text item with the code at the position: over the current item or appended.
  virtual void writeText(int32_t code, const KvString& text);
  virtual KvDbHandle readHandle() const;
  virtual void writeHandle(int32_t code, KvDbHandle handle);
  // The value bytes of the current item, after checking that size of them exist.
  const uint8_t* requireValue(int32_t size) const;
  // Makes an item of the code whose value is the bytes, at the position.
  void putItem(int32_t code, const void* bytes, int32_t size);
  void seek(int32_t position) { pos_ = position; }
  KvArray<uint8_t>& items() { return items_; }

 protected:
  // The value size of an item of the code whose value starts at value with available bytes
  // before the end; the text forms override it.
  virtual int32_t valueSizeOf(int32_t code, const uint8_t* value, int32_t available) const;
  KvArray<uint8_t>& items_;
  int32_t pos_ = 0;
};

// Release 2007 and later: texts are UTF-16 units.
class KvXDataR21IteratorImpl : public KvXDataIteratorImpl {
 public:
  using KvXDataIteratorImpl::KvXDataIteratorImpl;
  KvString readText() const override;
  void writeText(int32_t code, const KvString& text) override;

 protected:
  int32_t valueSizeOf(int32_t code, const uint8_t* value, int32_t available) const override;
};

// Release 12 and older: short texts in the drawing's code page (its DWGCODEPAGE, never the
// system's), applications and layers by their index in the file's tables. Without tables,
// application and layer indexes are 0.
class KvDwgR12XDataIteratorImpl : public KvXDataIteratorImpl {
 public:
  KvDwgR12XDataIteratorImpl(KvArray<uint8_t>& items, const KvDwgR12XDataTables* tables,
                            KvCodePage codePage)
      : KvXDataIteratorImpl(items), tables_(tables), codePage_(codePage) {}
  KvString readText() const override;
  void writeText(int32_t code, const KvString& text) override;
  KvDbHandle readHandle() const override;
  void writeHandle(int32_t code, KvDbHandle handle) override;

  static constexpr int32_t kMaxTextBytes = 255;

 protected:
  int32_t valueSizeOf(int32_t code, const uint8_t* value, int32_t available) const override;

 private:
  const KvDwgR12XDataTables* tables_;
  KvCodePage codePage_;
};

#endif  // KV_XDATA_ITERATOR_IMPL_H
