#ifndef KV_MEMORY_STREAM_H
#define KV_MEMORY_STREAM_H

#include <cstdint>

#include "KvStreamBuf.h"

// A growable stream in memory, kept in a chain of pages of one size that are never moved or
// copied as it grows; it shrinks only through truncateHere and frees its pages with its last
// reference.
class KvMemoryStream : public KvStreamBuf {
  KV_RX_DECLARE_MEMBERS(KvMemoryStream)

 public:
  virtual uint32_t pageSize() const = 0;
  // Only while the stream holds no pages: page arithmetic assumes one size. Raises eInvalidInput
  // for 0 and eInvalidOpenState for another size once pages exist.
  virtual void setPageSize(uint32_t pageSize) = 0;
  // Appends pages until they hold at least size bytes and returns the capacity. A size that no
  // address space can hold raises eOutOfMemory without allocating; a failed allocation raises it
  // after freeing the pages this call appended.
  virtual uint64_t reserve(uint64_t size) = 0;

  // An empty stream with the given page size. Needs KvMemoryStream registered.
  static KvSmartPtr<KvMemoryStream> createNew(uint32_t pageSize);
};

using KvMemoryStreamPtr = KvSmartPtr<KvMemoryStream>;

struct KvMemoryPage;

// The pages and positions behind every memory stream, whatever class the stream derives from.
// Invariants: position <= end <= page count x page size; the current page is the page whose
// start is the largest multiple of the page size not above the position, and null exactly when
// the position lies on the boundary behind the last page.
class KvMemoryStreamData {
 public:
  static constexpr uint32_t kDefaultPageSize = 8192;

  KvMemoryStreamData() = default;
  ~KvMemoryStreamData();
  KvMemoryStreamData(const KvMemoryStreamData&) = delete;
  KvMemoryStreamData& operator=(const KvMemoryStreamData&) = delete;

  KvString sourceName() const;
  bool atEnd() const { return position_ >= end_; }
  uint64_t position() const { return position_; }
  uint64_t size() const { return end_; }
  void truncateHere();
  void toStart();
  uint64_t moveTo(int64_t offset, KvStreamBuf::SeekOrigin origin);
  uint8_t readByte();
  void readBytes(void* buffer, uint32_t count);
  void writeByte(uint8_t value);
  void writeBytes(const void* buffer, uint32_t count);
  // The count bytes at the position when all of them lie in the current page and before the
  // end: moves past them and answers their address, valid until the page is freed. Null, the
  // position unchanged, otherwise.
  const uint8_t* viewBytes(uint32_t count);
  uint32_t pageSize() const { return pageSize_; }
  void setPageSize(uint32_t pageSize);
  uint64_t reserve(uint64_t size);

  // Introspection for tests and diagnostics.
  uint64_t pageCount() const { return pageCount_; }
  bool hasCurrentPage() const { return current_ != nullptr; }
  // The start of the current page; the position itself when there is none.
  uint64_t currentPageStart() const;

 private:
  uint64_t capacity() const { return pageCount_ * pageSize_; }
  // Appends pages until the capacity reaches size; all or nothing.
  void growTo(uint64_t size);
  // Follows the page links from the page nearest to the target.
  KvMemoryPage* pageHolding(uint64_t target) const;
  template <class Piece>
  void walkPages(uint32_t count, Piece&& piece);

  uint64_t pageCount_ = 0;
  KvMemoryPage* first_ = nullptr;
  KvMemoryPage* current_ = nullptr;
  KvMemoryPage* last_ = nullptr;
  uint64_t position_ = 0;
  uint64_t end_ = 0;
  uint32_t pageSize_ = kDefaultPageSize;
};

// A memory stream over any stream base: KvMemoryStream, a bare KvStreamBuf, or a filer's own.
template <class Base = KvMemoryStream>
class KvMemoryStreamImpl : public Base {
 public:
  // An empty stream (no pages, page size 8192) on the runtime heap, count 1; raises
  // KvBadAllocation when the heap is exhausted.
  static KvSmartPtr<KvMemoryStreamImpl> createNew() {
    return KvRxObjectImpl<KvMemoryStreamImpl>::createObject();
  }

  // A new name on every call: "MemoryStream_", a new GUID in the hyphenated style, ".TMP".
  KvString sourceName() const override { return data_.sourceName(); }
  bool atEnd() override { return data_.atEnd(); }
  uint64_t position() override { return data_.position(); }
  uint64_t size() override { return data_.size(); }
  // Frees the pages after the current one; without a current page nothing changes.
  void truncateHere() override { data_.truncateHere(); }
  void toStart() override { data_.toStart(); }
  // Raises eInvalidInput for an unknown origin and eEndOfFile for a target past the end.
  uint64_t moveTo(int64_t offset, KvStreamBuf::SeekOrigin origin) override {
    return data_.moveTo(offset, origin);
  }
  uint8_t readByte() override { return data_.readByte(); }
  void readBytes(void* buffer, uint32_t count) override { data_.readBytes(buffer, count); }
  void writeByte(uint8_t value) override { data_.writeByte(value); }
  // Raises eOutOfMemory, having written nothing, when the pages cannot be allocated.
  void writeBytes(const void* buffer, uint32_t count) override { data_.writeBytes(buffer, count); }
  const uint8_t* viewBytes(uint32_t count) { return data_.viewBytes(count); }
  uint32_t pageSize() const { return data_.pageSize(); }
  void setPageSize(uint32_t pageSize) { data_.setPageSize(pageSize); }
  uint64_t reserve(uint64_t size) { return data_.reserve(size); }

  const KvMemoryStreamData& data() const { return data_; }

 protected:
  KvMemoryStreamImpl() = default;

 private:
  KvMemoryStreamData data_;
};

#endif  // KV_MEMORY_STREAM_H
