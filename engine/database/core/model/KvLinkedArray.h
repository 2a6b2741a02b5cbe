// An ordered list kept in fixed-size pages linked both ways. Appending never moves stored values
// and inserting moves at most one page's worth, so that lists of many thousand entries (a block's
// entities, an id buffer) grow in constant time per entry.
#ifndef KV_LINKED_ARRAY_H
#define KV_LINKED_ARRAY_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

#include "KvError.h"
#include "KvResult.h"
#include "KvRuntimeHeap.h"

// Values are copied bytewise between slots: T must be trivially copyable and destructible.
template <class T>
class KvLinkedArray {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  struct Page {
    Page* next;
    Page* previous;
    uint32_t count;
    T* slots() { return reinterpret_cast<T*>(reinterpret_cast<char*>(this) + kSlotOffset); }
    const T* slots() const {
      return reinterpret_cast<const T*>(reinterpret_cast<const char*>(this) + kSlotOffset);
    }
  };

  // (page, index). The end is (last page, its count), (null, 0) for an empty list.
  struct Position {
    Page* page = nullptr;
    uint32_t index = 0;
    friend bool operator==(const Position&, const Position&) = default;
  };

  // Ids per page; 0 raises eInvalidInput.
  explicit KvLinkedArray(uint32_t pageSize) : pageSize_(pageSize) {
    if (pageSize == 0) throw KvError(eInvalidInput);
  }
  KvLinkedArray(const KvLinkedArray&) = delete;
  KvLinkedArray& operator=(const KvLinkedArray&) = delete;
  ~KvLinkedArray() { clear(); }

  uint32_t pageSize() const { return pageSize_; }
  uint32_t pageCount() const { return pageCount_; }
  uint32_t count() const { return count_; }
  bool isEmpty() const { return count_ == 0; }
  Page* firstPage() const { return first_; }
  Page* lastPage() const { return last_; }

  Position begin() const { return normalized(Position{first_, 0}); }
  Position end() const { return Position{last_, last_ ? last_->count : 0}; }
  bool isEnd(const Position& p) const { return !p.page || p.index >= p.page->count; }

  // The value at a position that is not the end.
  T& at(const Position& p) const { return p.page->slots()[p.index]; }

  // One step forward; past a page's count the position moves into the following page.
  void advance(Position& p) const {
    if (!p.page) return;
    ++p.index;
    p = normalized(p);
  }
  // One step back; from the first value the result is the (null, 0) position.
  void retreat(Position& p) const {
    if (!p.page) return;
    if (p.index > 0) {
      --p.index;
      return;
    }
    Page* page = p.page->previous;
    while (page && page->count == 0)
      page = page->previous;
    p = page ? Position{page, page->count - 1} : Position{};
  }

  void pushBack(const T& value) {
    if (count_ == std::numeric_limits<uint32_t>::max()) throw KvError(eOutOfMemory);
    if (!last_ || last_->count == pageSize_) insertPageAfter(last_);
    last_->slots()[last_->count++] = value;
    ++count_;
  }

  // Links a new empty page after the given one, at the head without one.
  Page* insertPageAfter(Page* after) {
    void* block = kvrxAlloc(kSlotOffset + size_t(pageSize_) * sizeof(T));
    if (!block) throw KvError(eOutOfMemory);
    Page* page = static_cast<Page*>(block);
    page->count = 0;
    T* slots = page->slots();
    for (uint32_t i = 0; i < pageSize_; ++i)
      new (slots + i) T();
    page->previous = after;
    page->next = after ? after->next : first_;
    if (page->next)
      page->next->previous = page;
    else
      last_ = page;
    if (after)
      after->next = page;
    else
      first_ = page;
    ++pageCount_;
    return page;
  }

  // Stores the value in front of the position and answers where it went. A null page or an index
  // at or past the page's count appends. A full page hands the values in front of the index to
  // the page before it (a new one when that page lacks room) and the value follows them there.
  Position insertAt(Position p, const T& value) {
    if (!p.page || p.index >= p.page->count) {
      pushBack(value);
      return Position{last_, last_->count - 1};
    }
    if (count_ == std::numeric_limits<uint32_t>::max()) throw KvError(eOutOfMemory);
    Page* page = p.page;
    T* slots = page->slots();
    if (page->count < pageSize_) {
      std::copy_backward(slots + p.index, slots + page->count, slots + page->count + 1);
      slots[p.index] = value;
      ++page->count;
      ++count_;
      return p;
    }
    Page* before = page->previous;
    if (!before || before->count + p.index + 1 > pageSize_)
      before = insertPageAfter(page->previous);
    T* target = before->slots();
    std::copy(slots, slots + p.index, target + before->count);
    before->count += p.index;
    target[before->count++] = value;
    std::copy(slots + p.index, slots + page->count, slots);
    page->count -= p.index;
    ++count_;
    return Position{before, before->count - 1};
  }

  // Removes and answers the value at the position; eInvalidIndex past the page's count. A page
  // left empty is freed. following, when given, receives the position of the next value.
  T removeAt(const Position& p, Position* following = nullptr) {
    if (!p.page || p.index >= p.page->count) throw KvError(eInvalidIndex);
    Page* page = p.page;
    T* slots = page->slots();
    const T removed = slots[p.index];
    std::copy(slots + p.index + 1, slots + page->count, slots + p.index);
    --page->count;
    --count_;
    Position next{page, p.index};
    if (page->count == 0) {
      next = Position{page->next, 0};
      unlinkPage(page);
      if (!next.page) next = end();
    } else {
      next = normalized(next);
    }
    if (following) *following = next;
    return removed;
  }

  // Grows with default values (filling the last page first) or drops values from the end.
  void resize(uint32_t n) {
    while (count_ > n) {
      const uint32_t drop = std::min(last_->count, count_ - n);
      last_->count -= drop;
      count_ -= drop;
      if (last_->count == 0) unlinkPage(last_);
    }
    while (count_ < n) {
      if (!last_ || last_->count == pageSize_) insertPageAfter(last_);
      const uint32_t add = std::min(pageSize_ - last_->count, n - count_);
      T* slots = last_->slots();
      for (uint32_t i = 0; i < add; ++i)
        slots[last_->count + i] = T();
      last_->count += add;
      count_ += add;
    }
  }

  // The first position holding an equal value, else the end.
  Position find(const T& value) const {
    for (Page* page = first_; page; page = page->next) {
      const T* slots = page->slots();
      for (uint32_t i = 0; i < page->count; ++i)
        if (slots[i] == value) return Position{page, i};
    }
    return end();
  }

  // Exchanges the contents of two lists of the same page size.
  void swapWith(KvLinkedArray& other) {
    std::swap(first_, other.first_);
    std::swap(last_, other.last_);
    std::swap(pageCount_, other.pageCount_);
    std::swap(pageSize_, other.pageSize_);
    std::swap(count_, other.count_);
  }

  void clear() {
    Page* page = first_;
    while (page) {
      Page* next = page->next;
      kvrxFree(page);
      page = next;
    }
    first_ = last_ = nullptr;
    pageCount_ = count_ = 0;
  }

 private:
  static constexpr size_t kSlotOffset = (sizeof(Page) + alignof(T) - 1) / alignof(T) * alignof(T);

  // Moves a position that stands past its page's count into the following non-empty page; the
  // end position stays as it is.
  Position normalized(Position p) const {
    while (p.page && p.index >= p.page->count && p.page->next) {
      p.index -= p.page->count;
      p.page = p.page->next;
    }
    return p;
  }

  void unlinkPage(Page* page) {
    if (page->previous)
      page->previous->next = page->next;
    else
      first_ = page->next;
    if (page->next)
      page->next->previous = page->previous;
    else
      last_ = page->previous;
    kvrxFree(page);
    --pageCount_;
  }

  Page* first_ = nullptr;
  Page* last_ = nullptr;
  uint32_t pageCount_ = 0;
  uint32_t pageSize_;
  uint32_t count_ = 0;
};

#endif  // KV_LINKED_ARRAY_H
