#ifndef KV_ARRAY_COMPANIONS_H
#define KV_ARRAY_COMPANIONS_H

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "KvArray.h"
#include "KvRaise.h"
#include "KvRuntimeHeap.h"

// Containers that share the arrays' growth rule or heap but are never shared between owners.

// A private vector of plain values that grows by the same rule as KvArray. A failed growth keeps
// the old buffer and raises eOutOfMemory.
template <class T>
class KvVector {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  explicit KvVector(int32_t growLength = -200) : grow_(growLength) {}
  KvVector(const KvVector&) = delete;
  KvVector& operator=(const KvVector&) = delete;
  ~KvVector() { kvrxFree(data_); }

  int32_t length() const { return logical_; }
  int32_t physicalLength() const { return physical_; }
  const T* data() const { return data_; }
  T& operator[](int32_t i) { return data_[i]; }
  const T& operator[](int32_t i) const { return data_[i]; }

  void pushBack(T value) {
    if (logical_ == physical_) reallocate(logical_ + 1);
    data_[logical_++] = value;
  }
  // Insertion at index (index = length appends; above it raises KvError_InvalidIndex); the
  // value is taken before any reallocation, and later elements move up by one.
  void insertAt(int32_t index, T value) {
    if (index < 0 || index > logical_) kvrxThrowInvalidIndex();
    if (logical_ == physical_) reallocate(logical_ + 1);
    std::memmove(static_cast<void*>(data_ + index + 1), data_ + index,
                 size_t(logical_ - index) * sizeof(T));
    data_[index] = value;
    ++logical_;
  }
  // Removes [first, last); a range outside the vector raises KvError_InvalidIndex.
  void removeRange(int32_t first, int32_t last) {
    if (first < 0 || last > logical_ || first > last) kvrxThrowInvalidIndex();
    std::memmove(static_cast<void*>(data_ + first), data_ + last,
                 size_t(logical_ - last) * sizeof(T));
    logical_ -= last - first;
  }
  // Empties the vector; the storage stays for reuse.
  void clear() { logical_ = 0; }
  void resize(int32_t n) {
    if (n < 0) kvThrowError(eInvalidInput);
    if (n > physical_) reallocate(n);
    if (n > logical_)
      std::memset(static_cast<void*>(data_ + logical_), 0, size_t(n - logical_) * sizeof(T));
    logical_ = n;
  }
  void reallocate(int32_t n) {
    const int64_t capacity = kvrxGrownCapacity(grow_, logical_, n);
    if (capacity > INT32_MAX) kvThrowError(eOutOfMemory);
    const size_t bytes = size_t(capacity) * sizeof(T);
    void* block;
    if (logical_ != 0) {
      block = kvrxRealloc(data_, bytes, size_t(physical_) * sizeof(T));  // null keeps the old one
      if (!block) kvThrowError(eOutOfMemory);
    } else {
      block = kvrxAlloc(bytes);  // nothing to keep
      if (!block && bytes) kvThrowError(eOutOfMemory);
      kvrxFree(data_);
    }
    data_ = static_cast<T*>(block);
    physical_ = int32_t(capacity);
  }

 private:
  T* data_ = nullptr;
  int32_t physical_ = 0;
  int32_t logical_ = 0;
  int32_t grow_;
};

// A list of chunks of N pointer-sized entries each, for storage that must never move.
template <class T, int N>
class KvChunkedList {
 public:
  struct Chunk {
    Chunk* next;
    Chunk* previous;
    int32_t used;
    T entries[N];
  };
  KvChunkedList() = default;
  KvChunkedList(const KvChunkedList&) = delete;
  KvChunkedList& operator=(const KvChunkedList&) = delete;
  ~KvChunkedList() {
    while (Chunk* c = first_) {
      first_ = c->next;
      kvrxFree(c);
    }
  }

  // A new empty chunk linked after the last one.
  Chunk* appendChunk() {
    auto* c = static_cast<Chunk*>(kvrxAlloc(sizeof(Chunk)));
    if (!c) kvThrowError(eOutOfMemory);
    c->next = nullptr;
    c->previous = last_;
    c->used = 0;
    (last_ ? last_->next : first_) = c;
    last_ = c;
    ++chunkCount_;
    return c;
  }
  Chunk* firstChunk() const { return first_; }
  Chunk* lastChunk() const { return last_; }
  int32_t chunkCount() const { return chunkCount_; }

 private:
  Chunk* first_ = nullptr;
  Chunk* last_ = nullptr;
  int32_t chunkCount_ = 0;
};

// Owns pooled entries by pointer; clear deletes them from the last to the first.
template <class T>
class KvPointerPool {
 public:
  KvPointerPool() = default;
  KvPointerPool(const KvPointerPool&) = delete;
  KvPointerPool& operator=(const KvPointerPool&) = delete;
  ~KvPointerPool() { clear(); }

  T* add(T* entry) {
    entries_.pushBack(entry);
    ++useCount_;
    return entry;
  }
  int32_t useCount() const { return useCount_; }
  int32_t entryCount() const { return entries_.length(); }
  void clear() {
    useCount_ = 0;
    for (int32_t i = entries_.length(); i-- > 0;)
      delete entries_[i];
    entries_.setCapacity(0);
  }

 private:
  KvArray<T*> entries_;
  int32_t useCount_ = 0;
};

#endif  // KV_ARRAY_COMPANIONS_H
