#ifndef KV_ARRAY_H
#define KV_ARRAY_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

#include "KvInterlockedCounter.h"
#include "KvRaise.h"
#include "KvRuntimeHeap.h"

// The header that lies in the 16 bytes right in front of an array's elements.
struct alignas(16) KvArrayBuffer {
  KvInterlockedCounter refs;
  int32_t growLength;
  int32_t physicalLength;
  int32_t logicalLength;

  // The shared empty buffer behind every empty array. Its count starts at 10000 and it is told
  // apart by its address, so releasing it never frees it.
  static KvArrayBuffer empty;
  bool isEmptyBuffer() const noexcept { return this == &empty; }

  // The bytes of a block holding a header and elementBytes of elements. One without elements
  // still takes a byte behind its header: its holder keeps only the address behind the header,
  // and to a leak check an address one past the end of a block is no reference to it.
  static constexpr size_t blockSize(size_t elementBytes) noexcept {
    return sizeof(KvArrayBuffer) + (elementBytes == 0 ? 1 : elementBytes);
  }
};
static_assert(sizeof(KvArrayBuffer) == 16);

// Allocator kinds: plain values moved with byte copies and grown in place, or objects copied and
// destroyed one at a time.
struct KvMemoryAllocator {};
struct KvObjectsAllocator {};

template <class T>
using KvDefaultAllocator =
    std::conditional_t<std::is_trivially_copyable_v<T>, KvMemoryAllocator, KvObjectsAllocator>;

// Growth rule: a positive grow length rounds up to its multiple; a non-positive one grows the
// logical length by -grow percent, never giving less than asked. Computed in 64 bits so that very
// large arrays keep growing geometrically.
inline int64_t kvrxGrownCapacity(int32_t growLength, int32_t logicalLength, int32_t wanted) {
  if (growLength > 0)
    return int64_t(growLength) * ((int64_t(wanted) + growLength - 1) / growLength);
  int64_t c = int64_t(logicalLength) + int64_t(logicalLength) * -int64_t(growLength) / 100;
  return c < wanted ? wanted : c;
}

// The room a string takes when an append or insert outgrows it: half as much again as it holds,
// so that text joined piece by piece (DXF text chunks, narrow conversions) costs linear time.
inline int32_t kvrxGrownTextLength(int32_t held, int32_t wanted) {
  const int64_t c = kvrxGrownCapacity(-50, held, wanted);
  return c > INT32_MAX ? INT32_MAX : int32_t(c);
}

// A copy-on-write dynamic array: one pointer to elements whose counted header lies in front of
// them. Copies share the buffer; every write first makes it private. One array object is
// changed by one thread at a time; arrays sharing a buffer may live on different threads.
template <class T, class A = KvDefaultAllocator<T>>
class KvArray {
  static constexpr bool kPlain = std::is_same_v<A, KvMemoryAllocator>;
  static_assert(!kPlain || std::is_trivially_copyable_v<T>,
                "only trivially copyable elements may use the memory allocator");

 public:
  using value_type = T;
  static constexpr int32_t kDefaultGrowLength = -200;

  KvArray() noexcept : data_(elementsOf(&KvArrayBuffer::empty)) {
    KvArrayBuffer::empty.refs.increment();
  }
  KvArray(const KvArray& other) noexcept : data_(other.data_) { buffer()->refs.increment(); }
  KvArray(KvArray&& other) noexcept : KvArray() { std::swap(data_, other.data_); }
  KvArray(std::initializer_list<T> values) : KvArray() {
    setCapacity(int32_t(values.size()));
    for (const T& v : values)
      pushBack(v);
  }
  ~KvArray() { releaseBuffer(buffer()); }

  KvArray& operator=(const KvArray& other) noexcept {
    // Already sharing: counting the buffer up and down would be two atomic changes for nothing.
    if (data_ == other.data_) return *this;
    KvArrayBuffer* old = buffer();
    other.buffer()->refs.increment();
    data_ = other.data_;
    releaseBuffer(old);
    return *this;
  }
  KvArray& operator=(KvArray&& other) noexcept {
    std::swap(data_, other.data_);
    return *this;
  }

  // A new private buffer with room for n elements and the given grow length.
  static KvArray constructWithCapacity(int32_t n, int32_t growLength = kDefaultGrowLength) {
    KvArray a;
    KvArrayBuffer* nb = allocateBuffer(n, growLength);
    releaseBuffer(a.buffer());
    a.data_ = elementsOf(nb);
    return a;
  }

  // Takes over a block laid out as this array's buffers are: from kvrxAlloc, its header in
  // front of elements stating the lengths and one reference. Null gives the empty array.
  static KvArray adoptBuffer(T* elements) noexcept {
    KvArray a;
    if (elements == nullptr) return a;
    releaseBuffer(a.buffer());
    a.data_ = elements;
    return a;
  }

  int32_t length() const noexcept { return buffer()->logicalLength; }
  int32_t physicalLength() const noexcept { return buffer()->physicalLength; }
  int32_t growLength() const noexcept { return buffer()->growLength; }
  bool isEmpty() const noexcept { return length() == 0; }
  const T* data() const noexcept { return data_; }
  const T* begin() const noexcept { return data_; }
  const T* end() const noexcept { return data_ + length(); }
  // Unchecked read; the caller keeps i in range.
  const T& operator[](int32_t i) const noexcept { return data_[i]; }

  const T& checkedAt(int32_t i) const {
    if (uint32_t(i) >= uint32_t(length())) kvrxThrowInvalidIndex();
    return data_[i];
  }
  T& writableAt(int32_t i) {
    if (uint32_t(i) >= uint32_t(length())) kvrxThrowInvalidIndex();
    makePrivate();
    return data_[i];
  }
  T* writableData() {
    if (isEmpty()) return nullptr;
    makePrivate();
    return data_;
  }
  T* beginWritable() { return isEmpty() ? nullptr : writableData(); }
  T* endWritable() { return isEmpty() ? nullptr : writableData() + length(); }
  T& lastWritable() { return writableAt(length() - 1); }
  const T& first() const { return checkedAt(0); }
  const T& last() const { return checkedAt(length() - 1); }

  // The buffer's grow length for later growth; makes the buffer private first.
  void setGrowLength(int32_t growLength) {
    if (buffer()->isEmptyBuffer()) {
      *this = constructWithCapacity(0, growLength);
      return;
    }
    makePrivate();
    buffer()->growLength = growLength;
  }

  void pushBack(const T& value) {
    KvArrayBuffer* b = buffer();
    const int32_t n = b->logicalLength;
    const bool priv = isPrivate(b);
    if (priv && n < b->physicalLength) {
      new (data_ + n) T(value);
      b->logicalLength = n + 1;
      return;
    }
    T copy(value);  // value may lie in the buffer about to move
    reallocate(n + 1, priv, false);
    new (data_ + n) T(std::move(copy));
    buffer()->logicalLength = n + 1;
  }
  void pushBack(T&& value) {
    KvArrayBuffer* b = buffer();
    if (isPrivate(b) && b->logicalLength < b->physicalLength) {
      new (data_ + b->logicalLength) T(std::move(value));
      ++b->logicalLength;
      return;
    }
    pushBack(static_cast<const T&>(value));
  }
  KvArray& append(const T& value) {
    pushBack(value);
    return *this;
  }

  void resize(int32_t n) { resizeWith(n, nullptr); }
  void resize(int32_t n, const T& value) {
    T copy(value);  // value may be an element of this array
    resizeWith(n, &copy);
  }

  // n = 0 drops the buffer; otherwise the buffer is reallocated to exactly n elements.
  void setCapacity(int32_t n) {
    if (n < 0) kvThrowError(eInvalidInput);
    if (n == 0) {
      KvArrayBuffer* old = buffer();
      KvArrayBuffer::empty.refs.increment();
      data_ = elementsOf(&KvArrayBuffer::empty);
      releaseBuffer(old);
    } else if (n != physicalLength()) {
      reallocate(n, isPrivate(buffer()), true);
    }
  }
  void reserve(int32_t n) {
    if (n > physicalLength()) setCapacity(n);
  }

  void clear() {
    KvArrayBuffer* b = buffer();
    if (b->logicalLength == 0) return;
    if (!isPrivate(b)) {
      // Copying elements only to destroy them would be wasted work.
      KvArrayBuffer* nb = allocateBuffer(b->physicalLength, b->growLength);
      data_ = elementsOf(nb);
      releaseBuffer(b);
      return;
    }
    destroyRange(data_, 0, b->logicalLength);
    b->logicalLength = 0;
  }

  void insertAtIndex(int32_t index, const T& value) {
    T copy(value);
    insertRangeOf(index, &copy, 1);
  }
  void insertRange(int32_t index, const T* first, const T* last) {
    if (first == last) {
      if (uint32_t(index) > uint32_t(length())) kvThrowError(eInvalidInput);
      return;
    }
    // The source may lie in this array: take a private copy first.
    KvArray copy;
    copy.setCapacity(int32_t(last - first));
    for (const T* p = first; p != last; ++p)
      copy.pushBack(*p);
    insertRangeOf(index, copy.beginWritable(), copy.length());
  }
  void appendArray(const KvArray& other) {
    if (other.isEmpty()) return;
    if (isEmpty()) {
      *this = other;
      return;
    }
    KvArray keep(other);  // other may be this very array
    insertRangeOf(length(), keep.beginWritable(), keep.length());
  }

  void removeAt(int32_t index) {
    if (uint32_t(index) >= uint32_t(length())) kvrxThrowInvalidIndex();
    eraseRange(index, index + 1);
  }
  void removeLast() { removeAt(length() - 1); }
  // Removes the elements in [start, end).
  void eraseRange(int32_t start, int32_t end) {
    const int32_t n = length();
    if (uint32_t(start) >= uint32_t(n) || end < start || end > n) kvrxThrowInvalidIndex();
    if (end == start) return;
    makePrivate();
    const int32_t count = end - start;
    if constexpr (kPlain) {
      std::memmove(static_cast<void*>(data_ + start), data_ + end, size_t(n - end) * sizeof(T));
    } else {
      for (int32_t i = start; i + count < n; ++i)
        data_[i] = std::move(data_[i + count]);
      destroyRange(data_, n - count, n);
    }
    buffer()->logicalLength = n - count;
  }
  // Removes the first element equal to value; false when there is none.
  bool remove(const T& value, int32_t start = 0) {
    int32_t i;
    if (!containsFrom(value, i, start)) return false;
    removeAt(i);
    return true;
  }
  bool containsFrom(const T& value, int32_t& index, int32_t start = 0) const {
    for (int32_t i = start < 0 ? 0 : start, n = length(); i < n; ++i) {
      if (data_[i] == value) {
        index = i;
        return true;
      }
    }
    return false;
  }
  // The first element equal to value at or after start. An empty array holds nothing; a start
  // outside a non-empty array is the caller's mistake and raises eInvalidIndex.
  bool findFrom(const T& value, int32_t& index, int32_t start) const {
    const int32_t n = length();
    if (n == 0) return false;
    if (uint32_t(start) >= uint32_t(n)) kvrxThrowInvalidIndex();
    return containsFrom(value, index, start);
  }
  bool contains(const T& value) const {
    int32_t i;
    return containsFrom(value, i);
  }

  bool operator==(const KvArray& other) const {
    if (data_ == other.data_) return true;
    if (length() != other.length()) return false;
    for (int32_t i = 0, n = length(); i < n; ++i)
      if (!(data_[i] == other.data_[i])) return false;
    return true;
  }

  // Introspection for tests and diagnostics.
  int32_t bufferReferenceCount() const noexcept { return buffer()->refs.read(); }
  bool sharesBufferWith(const KvArray& other) const noexcept { return data_ == other.data_; }

 private:
  static T* elementsOf(KvArrayBuffer* b) noexcept { return reinterpret_cast<T*>(b + 1); }
  KvArrayBuffer* buffer() const noexcept { return reinterpret_cast<KvArrayBuffer*>(data_) - 1; }
  static bool isPrivate(const KvArrayBuffer* b) noexcept {
    return !b->isEmptyBuffer() && b->refs.read() <= 1;
  }

  // Bounded by the 32-bit element count, not by 32 bits of bytes: a 64-bit heap holds larger
  // blocks, and one it cannot give still raises eOutOfMemory through allocateBuffer.
  static size_t byteSize(int64_t capacity) {
    if (capacity < 0 || capacity > std::numeric_limits<int32_t>::max()) kvThrowError(eOutOfMemory);
    return KvArrayBuffer::blockSize(size_t(capacity) * sizeof(T));
  }

  static KvArrayBuffer* allocateBuffer(int64_t capacity, int32_t growLength) {
    void* block = kvrxAlloc(byteSize(capacity));
    if (!block) kvThrowError(eOutOfMemory);
    KvArrayBuffer* b =
        new (block) KvArrayBuffer{KvInterlockedCounter(1), growLength, int32_t(capacity), 0};
    return b;
  }

  static void destroyRange(T* elements, int32_t from, int32_t to) noexcept {
    if constexpr (!kPlain) {
      for (int32_t i = to; i-- > from;)
        elements[i].~T();
    }
  }

  static void releaseBuffer(KvArrayBuffer* b) noexcept {
    if (b->refs.decrement() > 0 || b->isEmptyBuffer()) return;
    destroyRange(elementsOf(b), 0, b->logicalLength);
    kvrxFree(b);
  }

  void makePrivate() {
    KvArrayBuffer* b = buffer();
    if (!isPrivate(b) && !b->isEmptyBuffer()) reallocate(b->physicalLength, false, true);
  }

  // Moves the array into a buffer for at least n elements, keeping min(length, n) of them.
  void reallocate(int32_t n, bool inPlaceAllowed, bool exact) {
    KvArrayBuffer* old = buffer();
    const int32_t len = old->logicalLength;
    const int64_t capacity = exact ? n : kvrxGrownCapacity(old->growLength, len, n);
    const size_t bytes = byteSize(capacity);
    const int32_t kept = len < n ? len : n;
    if constexpr (kPlain) {
      if (inPlaceAllowed && len != 0) {
        void* block = kvrxRealloc(old, bytes, byteSize(old->physicalLength));
        if (!block) kvThrowError(eOutOfMemory);
        KvArrayBuffer* b = static_cast<KvArrayBuffer*>(block);
        b->physicalLength = int32_t(capacity);
        b->logicalLength = kept;
        data_ = elementsOf(b);
        return;
      }
    }
    KvArrayBuffer* nb = allocateBuffer(capacity, old->growLength);
    T* dst = elementsOf(nb);
    if constexpr (kPlain) {
      if (kept) std::memcpy(static_cast<void*>(dst), data_, size_t(kept) * sizeof(T));
    } else if (isPrivate(old)) {
      // Nobody else sees the old buffer: its elements may be moved rather than copied.
      for (int32_t i = 0; i < kept; ++i)
        new (dst + i) T(std::move(data_[i]));
    } else {
      int32_t i = 0;
      try {
        for (; i < kept; ++i)
          new (dst + i) T(data_[i]);
      } catch (...) {
        destroyRange(dst, 0, i);
        kvrxFree(nb);
        throw;
      }
    }
    nb->logicalLength = kept;
    data_ = dst;
    releaseBuffer(old);
  }

  void resizeWith(int32_t n, const T* fill) {
    if (n < 0) kvThrowError(eInvalidInput);
    KvArrayBuffer* b = buffer();
    const int32_t len = b->logicalLength;
    if (n > len) {
      const bool priv = isPrivate(b);
      if (!priv || n > b->physicalLength) reallocate(n, priv, false);
      if constexpr (kPlain && std::is_trivially_default_constructible_v<T>) {
        // Value-initialising such elements zeroes them, and stream buffers grow by kilobytes
        // at a time: one memset, not a loop of element stores.
        if (!fill) {
          std::memset(static_cast<void*>(data_ + len), 0, size_t(n - len) * sizeof(T));
          buffer()->logicalLength = n;
          return;
        }
      }
      for (int32_t i = len; i < n; ++i) {
        if (fill)
          new (data_ + i) T(*fill);
        else
          new (data_ + i) T();
      }
    } else if (n < len) {
      if (!isPrivate(b)) {
        reallocate(n, false, false);
      } else {
        destroyRange(data_, n, len);
      }
    } else {
      return;
    }
    buffer()->logicalLength = n;
  }

  // Inserts count elements (which do not lie in this array) at index.
  void insertRangeOf(int32_t index, T* src, int32_t count) {
    KvArrayBuffer* b = buffer();
    const int32_t n = b->logicalLength;
    if (uint32_t(index) > uint32_t(n)) kvThrowError(eInvalidInput);
    if (int64_t(n) + count > std::numeric_limits<int32_t>::max()) kvThrowError(eOutOfMemory);
    const bool priv = isPrivate(b);
    if (!priv || n + count > b->physicalLength) reallocate(n + count, priv, false);
    if constexpr (kPlain) {
      std::memmove(static_cast<void*>(data_ + index + count), data_ + index,
                   size_t(n - index) * sizeof(T));
      std::memcpy(static_cast<void*>(data_ + index), src, size_t(count) * sizeof(T));
    } else {
      // Open a gap: move-construct the tail into fresh slots, then shift and assign.
      for (int32_t i = n; i-- > index;) {
        if (i + count >= n)
          new (data_ + i + count) T(std::move(data_[i]));
        else
          data_[i + count] = std::move(data_[i]);
      }
      for (int32_t k = 0; k < count; ++k) {
        const int32_t i = index + k;
        if (i >= n)
          new (data_ + i) T(std::move(src[k]));
        else
          data_[i] = std::move(src[k]);
      }
    }
    buffer()->logicalLength = n + count;
  }

  T* data_;
};

using KvBinaryData = KvArray<uint8_t>;

#endif  // KV_ARRAY_H
