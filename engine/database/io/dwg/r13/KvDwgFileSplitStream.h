// The object stream of Release 13 to 2004 records: the object's data and its handle references
// are written into separate buffers and joined into one record, the handles following the data
// at the end-of-data bit position that the data stores as a raw long.
#ifndef KV_DWG_FILE_SPLIT_STREAM_H
#define KV_DWG_FILE_SPLIT_STREAM_H

#include <cstdint>
#include <functional>

#include "KvArray.h"
#include "KvBitData.h"
#include "KvDwgFileStream.h"

// Opened for read on a record's bytes, the data and the handle streams both read them; the data
// ends where seekHandleStream places the handle stream. Opened unsplit (header and classes
// sections), references stay inline in the data.
//
// Reading a soft or hard owner reference gives an object without an owner the current object as
// owner and queues it with the controller; soft pointers only mark their target.
class KvDwgFileSplitStream : public KvDwgFileStream {
  KV_RX_DECLARE_MEMBERS(KvDwgFileSplitStream)

 public:
  KvDwgFileSplitStream();

  // The record's bytes must outlive the reading. bitLength within the bytes' bits.
  virtual void openObjectForRead(const KvArray<uint8_t>& record, uint64_t bitLength);
  // Reads the end-of-data raw long at the position, ends the data there and places the handle
  // stream at it. An end before the position or beyond the record: eDwgObjectImproperlyRead.
  virtual void seekHandleStream();
  virtual uint16_t readObjectType() { return uint16_t(readBS()); }
  virtual void writeObjectType(uint16_t type) { writeBS(int16_t(type)); }

  // Writing without a handle part: references inline.
  void openObjectForWrite(KvArray<uint8_t>& data);
  // Writing a record: references go to the handle buffer until setHandleTarget(false).
  void openSplitForWrite(KvArray<uint8_t>& data, KvArray<uint8_t>& handles);
  void setHandleTarget(bool toHandles) { toHandles_ = toHandles && split_; }
  // Writes the end-of-data raw long 0 at the position, to be patched by finishWrite.
  void beginSizePlaceholder();
  // Patches the end-of-data value, appends the handle bytes and trims the data buffer.
  void finishWrite() override;
  // For the record opened for write, a handle part of at least `bytes` bytes (0: none, as every
  // opening sets) is not appended by finishWrite but left in its buffer, for the writer to send
  // after the data: a block record listing a million entities would otherwise be held twice, in
  // its handle buffer and joined.
  void setHandlesApartFrom(uint32_t bytes) { handlesApartFrom_ = bytes; }
  // The handle bytes the last finishWrite left apart (0 for none, the record then whole in the
  // data buffer), and where they stand until the next record is opened. They follow the data's
  // writtenDataEnd() bits.
  uint32_t handlesApart() const { return handlesApart_; }
  const uint8_t* handlesApartData() const { return handlesApart_ ? apartBuffer_->data() : nullptr; }
  // The last record's bytes from its data's last whole byte on, the data's last bits joined to
  // the handle part left apart as finishWrite would have joined them, given to `take`: from
  // their buffer at once where the data ends on a whole byte, else in pieces of at most 4 kB.
  // `data` is the data buffer that finishWrite trimmed.
  void joinHandlesApart(const KvArray<uint8_t>& data,
                        const std::function<void(const uint8_t*, uint32_t)>& take) const;
  // The bytes of the last record written, its handle part counted in where it stands apart.
  uint64_t writtenRecordBytes(uint64_t dataBytes) const {
    return handlesApart_ ? (writtenDataEnd_ + 8 * uint64_t(handlesApart_) + 7) / 8 : dataBytes;
  }
  // The target's handle counted from the base's: codes 6 and 8 for the handles next to it
  // (no bytes), 10 and 12 with the distance when that takes no more bytes than the target's
  // handle itself, else the absolute soft pointer (code 4, also for a null target).
  void writeRelativeHandle(const KvDbObjectId& base, const KvDbObjectId& target) override;

  bool isSplit() const { return split_; }
  // Where the data of the last record written ended, in bits: the handles follow it.
  uint64_t writtenDataEnd() const { return writtenDataEnd_; }
  // The position in a separate string part, -1 for streams whose strings stand in the data.
  virtual int64_t stringPosition() const { return -1; }
  virtual void seekStringPosition(int64_t) {}
  // Whether every bit of the string part was read.
  virtual bool stringsFullyRead() const { return true; }
  KvDwgStream& handleStream() { return handles_; }
  // Bits of the handle part not read yet.
  uint64_t handleBitsLeft() const { return handles_.endOfData() - handles_.bitPosition(); }
  // Reads one reference of the handle part with the kind its code stands for (0 for the
  // relative codes), and reports it like the owner and pointer reads do for their kinds.
  KvDbObjectId readAnyReference(uint8_t& kind);
  // The first object that an owner reference read since the last clearOwnedElsewhere named while
  // another object already owned it (0 for none): the loaders' format check asks after each
  // record.
  uint64_t ownedElsewhere() const { return ownedElsewhere_; }
  void clearOwnedElsewhere() { ownedElsewhere_ = 0; }

  void readSoftOwnerRef(KvDbObjectId& id) override;
  void readHardOwnerRef(KvDbObjectId& id) override;
  void readSoftPointerRef(KvDbObjectId& id) override;
  void readHardPointerRef(KvDbObjectId& id) override;

 protected:
  // Ends the data at dataEnd and places the handle stream at handlesStart; references are read
  // from there on. Ends outside the position and the record: eDwgObjectImproperlyRead.
  void splitAt(uint64_t dataEnd, uint64_t handlesStart);
  KvDwgStream& referenceSource() override;
  KvDwgStream& referenceTarget() override;

 private:
  // The reference read; a stored owner code gives an object without owner the current object.
  KvDbObjectId readAdopting();

  KvStaticRxObject<KvDwgStream> handles_;
  KvArray<uint8_t>* handleBuffer_ = nullptr;
  const KvArray<uint8_t>* apartBuffer_ = nullptr;
  uint32_t handlesApartFrom_ = 0;
  uint32_t handlesApart_ = 0;
  uint64_t ownedElsewhere_ = 0;
  uint64_t writtenDataEnd_ = 0;
  bool split_ = false;
  bool toHandles_ = false;
  bool readingHandles_ = false;
  int64_t placeholder_ = -1;
};

#endif  // KV_DWG_FILE_SPLIT_STREAM_H
