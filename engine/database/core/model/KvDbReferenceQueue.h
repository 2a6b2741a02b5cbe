// The references a filing walk has still to visit, oldest first.
#ifndef KV_DB_REFERENCE_QUEUE_H
#define KV_DB_REFERENCE_QUEUE_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>

#include "KvDbDwgFiler.h"
#include "KvDbObjectId.h"

// An id met while filing, with the kind of the reference that named it.
struct KvDbTypedId {
  KvDbObjectId id;
  KvDb::ReferenceKind kind;
};

// A block's entity list queues every entity of the drawing at once, a million of them in a large
// one, at the moment the drawing holds the most memory. A reference is kept in one word, its
// stub's address with the kind in the low bits a stub's alignment leaves clear, not in the
// sixteen bytes of a KvDbTypedId. References of one kind to stubs that lie one after another
// (objects read in the order of their handles sit so in the stub blocks, and a block lists its
// entities in that order) share two words: a run word counting the stubs that follow the first,
// then the first's word. Words are held in pieces that are freed as they are taken, never copied
// to grow.
class KvDbReferenceQueue {
 public:
  bool empty() const noexcept { return count_ == 0; }
  size_t size() const noexcept { return count_; }
  // The words that hold the references: one for a reference alone, two for a run.
  size_t words() const noexcept { return words_.size(); }

  void push_back(const KvDbTypedId& reference) {
    const uintptr_t word = reinterpret_cast<uintptr_t>(reference.id.stub()) |
                           (uintptr_t(reference.kind) & kKindMask);
    ++count_;
    if (!words_.empty() && reference.id.stub()) {
      // The last two words are reached by stepping back from the end, which costs less than
      // indexing the deque.
      auto tail = words_.end();
      const uintptr_t last = *--tail;
      uintptr_t* run = nullptr;
      if (tail != words_.begin())
        if (uintptr_t& before = *std::prev(tail); isRun(before)) run = &before;
      const uintptr_t following = run ? *run >> kRunShift : 0;
      if ((last & ~kKindMask) != 0 && (last & kKindMask) == (word & kKindMask) &&
          word == last + (following + 1) * sizeof(KvDbStub)) {
        if (run) {
          *run += uintptr_t(1) << kRunShift;
        } else {
          *tail = runWord(1);
          words_.push_back(last);
        }
        return;
      }
    }
    words_.push_back(word);
  }

  // The words at the front are reached by stepping from the first, which costs less than
  // indexing the deque: every reference of a walk passes here.
  KvDbTypedId front() const {
    auto word = words_.begin();
    return unpack(isRun(*word) ? *++word : *word);
  }

  void pop_front() {
    --count_;
    auto word = words_.begin();
    uintptr_t& first = *word;
    if (!isRun(first)) {
      words_.pop_front();
      return;
    }
    *++word += sizeof(KvDbStub);
    first -= uintptr_t(1) << kRunShift;
    if ((first >> kRunShift) == 0) words_.pop_front();
  }

  // Walks the references from the front without taking them; any change to the queue ends the
  // walk.
  class const_iterator {
   public:
    KvDbTypedId operator*() const {
      const uintptr_t word = (*words_)[word_];
      return isRun(word) ? unpack((*words_)[word_ + 1] + step_ * sizeof(KvDbStub)) : unpack(word);
    }
    const_iterator& operator++() {
      const uintptr_t word = (*words_)[word_];
      if (!isRun(word)) {
        ++word_;
      } else if (++step_ > (word >> kRunShift)) {
        word_ += 2;
        step_ = 0;
      }
      return *this;
    }
    bool operator==(const const_iterator& other) const {
      return word_ == other.word_ && step_ == other.step_;
    }

   private:
    friend class KvDbReferenceQueue;
    const_iterator(const std::deque<uintptr_t>* words, size_t word)
        : words_(words), word_(word) {}
    const std::deque<uintptr_t>* words_;
    size_t word_;
    size_t step_ = 0;
  };
  const_iterator begin() const { return const_iterator(&words_, 0); }
  const_iterator end() const { return const_iterator(&words_, words_.size()); }

  // The run the queue begins with, if it begins with one: the reference i places from the
  // front, for every i up to `following`, is stub(i). A look ahead within it reads two words,
  // where operator[] indexes the words for each look.
  struct FrontRun {
    uintptr_t firstWord = 0;
    size_t following = 0;
    bool reaches(size_t i) const { return firstWord != 0 && i <= following; }
    KvDbStub* stub(size_t i) const {
      return reinterpret_cast<KvDbStub*>((firstWord & ~kKindMask) + i * sizeof(KvDbStub));
    }
  };
  FrontRun frontRun() const {
    if (words_.empty()) return {};
    auto word = words_.begin();
    const uintptr_t run = *word;
    if (!isRun(run)) return {};
    return {*++word, size_t(run >> kRunShift)};
  }

  // The i-th reference from the front; walks the words before it, so meant for a look a few
  // references ahead.
  KvDbTypedId operator[](size_t i) const {
    for (size_t w = 0;; ++w) {
      const uintptr_t word = words_[w];
      if (!isRun(word)) {
        if (i == 0) return unpack(word);
        --i;
        continue;
      }
      const size_t length = size_t(word >> kRunShift) + 1;
      ++w;
      if (i < length) return unpack(words_[w] + i * sizeof(KvDbStub));
      i -= length;
    }
  }

 private:
  static constexpr uintptr_t kKindMask = 3;
  static constexpr uintptr_t kRunBit = 4;
  static constexpr int kRunShift = 3;
  static_assert(KvDb::kSoftPointerReference == 0 && KvDb::kHardOwnershipRef == 3,
                "every reference kind fits in the mask");
  static_assert(alignof(KvDbStub) > (kKindMask | kRunBit),
                "a stub's address leaves the kind's and the run's bits clear");

  static bool isRun(uintptr_t word) { return (word & kRunBit) != 0; }
  static uintptr_t runWord(uintptr_t following) { return (following << kRunShift) | kRunBit; }
  static KvDbTypedId unpack(uintptr_t word) {
    return {KvDbObjectId(reinterpret_cast<KvDbStub*>(word & ~kKindMask)),
            KvDb::ReferenceKind(word & kKindMask)};
  }

  std::deque<uintptr_t> words_;
  size_t count_ = 0;
};

#endif  // KV_DB_REFERENCE_QUEUE_H
