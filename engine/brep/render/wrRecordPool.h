// The record pools of one render: the graph nodes and edges of a face's tessellation are taken
// from chunks that live for the whole render and are never freed one by one. After each face the
// pool is rewound, so that the next face reuses the chunks the largest face so far needed.
#ifndef WR_RECORD_POOL_H
#define WR_RECORD_POOL_H

#include <cstdint>
#include <list>
#include <memory>

#include "KvGePoint2d.h"

template <class T>
class wrRecordPool {
 public:
  // A chunk's length equals its capacity; its records are constructed when it is made. A plain
  // array per chunk in a standard list: chunks are never copied or resized, so a copy-on-write
  // array would add nothing.
  struct Chunk {
    std::unique_ptr<T[]> records;
    int32_t size = 0;
  };
  using ChunkList = std::list<Chunk>;

  static constexpr int32_t kFirstCapacity = 30;

  wrRecordPool() : fresh_(chunks_.end()) {}
  wrRecordPool(const wrRecordPool&) = delete;
  wrRecordPool& operator=(const wrRecordPool&) = delete;

  // The next record, default-initialised. Valid until the next rewind or the pool's end.
  T* allocate() {
    if (next_ == nullptr) {
      appendChunk();
    } else if (next_ == end_) {
      ++current_;
      if (current_ == chunks_.end()) {
        appendChunk();
      } else {
        next_ = current_->records.get();
        end_ = next_ + current_->size;
      }
    }
    // A chunk kept from before a rewind still holds the records of the previous face.
    if (current_ != fresh_) *next_ = T();
    return next_++;
  }

  // allocate, then the node's position and tag.
  template <class Tag>
  T* allocateNode(const KvGePoint2d& uv, const Tag& tag) {
    T* node = allocate();
    node->uv = uv;
    node->sample = tag;
    return node;
  }

  // Hands out the first chunk's records again; nothing before the first allocation.
  void rewind() {
    if (next_ == nullptr) return;
    current_ = chunks_.begin();
    fresh_ = chunks_.end();
    next_ = current_->records.get();
    end_ = next_ + current_->size;
  }

  // Makes the next chunk hold at least n records, for a step that knows how many it takes.
  void raiseNextCapacity(int32_t n) {
    if (n > nextCapacity_) nextCapacity_ = n;
  }
  int32_t nextCapacity() const { return nextCapacity_; }
  const ChunkList& chunks() const { return chunks_; }

 private:
  void appendChunk() {
    Chunk chunk;
    chunk.records = std::make_unique<T[]>(size_t(nextCapacity_));
    chunk.size = nextCapacity_;
    chunks_.push_back(std::move(chunk));
    // The first chunk leaves the capacity for the second: sizes run 30, 30, 60, 120.
    // Doubling stops short of the int32 limit, which a plain doubling would overflow.
    if (next_ != nullptr && nextCapacity_ <= INT32_MAX / 2) nextCapacity_ *= 2;
    current_ = std::prev(chunks_.end());
    fresh_ = current_;
    next_ = current_->records.get();
    end_ = next_ + current_->size;
  }

  ChunkList chunks_;
  typename ChunkList::iterator current_{};
  // The chunk made by the latest growth; the list's end after a rewind.
  typename ChunkList::iterator fresh_;
  T* next_ = nullptr;
  T* end_ = nullptr;
  int32_t nextCapacity_ = kFirstCapacity;
};

#endif  // WR_RECORD_POOL_H
