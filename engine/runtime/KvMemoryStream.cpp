#include "KvMemoryStream.h"

#include "KvRxDynamicLinker.h"
#include "KvRxSystemServices.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>

#include "KvGuid.h"
#include "KvRaise.h"
#include "KvRuntimeHeap.h"

KV_RX_DEFINE_MEMBERS(KvMemoryStream, KvStreamBuf, nullptr)

KvSmartPtr<KvMemoryStream> KvMemoryStream::createNew(uint32_t pageSize) {
  KvSmartPtr<KvMemoryStream> stream =
      KvMemoryStream::cast(KvMemoryStreamImpl<KvMemoryStream>::createNew().get());
  stream->setPageSize(pageSize);
  return stream;
}

// One kvrxAlloc block: this header, then the page's bytes.
struct KvMemoryPage {
  KvMemoryPage* next;
  KvMemoryPage* previous;
  uint64_t start;  // a multiple of the page size

  uint8_t* bytes() { return reinterpret_cast<uint8_t*>(this + 1); }
};

namespace {

void freePagesFrom(KvMemoryPage* page) {
  while (page) {
    KvMemoryPage* next = page->next;
    kvrxFree(page);
    page = next;
  }
}

uint64_t distance(uint64_t a, uint64_t b) { return a > b ? a - b : b - a; }

}  // namespace

KvMemoryStreamData::~KvMemoryStreamData() { freePagesFrom(first_); }

KvString KvMemoryStreamData::sourceName() const {
  KvRxSystemServices* services = kvrxSystemServices();
  const KvString id = services ? services->newGuidPlainText() : kvrxNewGuid().toString(1);
  return KvString(u"MemoryStream_") + id + u".TMP";
}

uint64_t KvMemoryStreamData::currentPageStart() const {
  return current_ ? current_->start : position_;
}

void KvMemoryStreamData::truncateHere() {
  if (!current_) return;
  uint64_t freed = 0;
  for (KvMemoryPage* p = current_->next; p; p = p->next)
    ++freed;
  freePagesFrom(current_->next);
  current_->next = nullptr;
  last_ = current_;
  pageCount_ -= freed;
  end_ = position_;
}

void KvMemoryStreamData::toStart() {
  position_ = 0;
  current_ = first_;
}

KvMemoryPage* KvMemoryStreamData::pageHolding(uint64_t target) const {
  const uint64_t base = target - target % pageSize_;
  // Start from whichever known page lies nearest, measured in page starts rather than from the
  // end of the data: reserved pages may lie far behind the end.
  KvMemoryPage* page = first_;
  uint64_t best = base;
  if (last_ && distance(last_->start, base) < best) {
    page = last_;
    best = distance(last_->start, base);
  }
  if (current_ && distance(current_->start, base) < best) page = current_;
  while (page && page->start < base)
    page = page->next;
  while (page && page->start > base)
    page = page->previous;
  return page;
}

uint64_t KvMemoryStreamData::moveTo(int64_t offset, KvStreamBuf::SeekOrigin origin) {
  if (origin == KvStreamBuf::kBegin && offset == 0) {
    toStart();
    return 0;
  }
  // Unsigned arithmetic: a target before 0 wraps far past the end and is refused with it.
  uint64_t target;
  switch (origin) {
    case KvStreamBuf::kBegin:
      target = static_cast<uint64_t>(offset);
      break;
    case KvStreamBuf::kCurrent:
      target = position_ + static_cast<uint64_t>(offset);
      break;
    case KvStreamBuf::kEnd:
      target = end_ + static_cast<uint64_t>(offset);
      break;
    default:
      kvThrowError(eInvalidInput);
  }
  if (target == position_) return position_;
  if (target > end_) kvThrowError(eEndOfFile);
  current_ = pageHolding(target);
  position_ = target;
  return position_;
}

uint8_t KvMemoryStreamData::readByte() {
  if (position_ >= end_) kvThrowError(eEndOfFile);
  const uint64_t offset = position_ - current_->start;
  const uint8_t value = current_->bytes()[offset];
  ++position_;
  if (offset + 1 == pageSize_) current_ = current_->next;
  return value;
}

// Hands the count bytes from the position on to piece, page by page, and moves the position and
// the current page past them; the pages must exist.
template <class Piece>
void KvMemoryStreamData::walkPages(uint32_t count, Piece&& piece) {
  uint64_t offset = position_ - current_->start;
  for (uint32_t remaining = count; remaining != 0;) {
    const auto n = static_cast<uint32_t>(std::min<uint64_t>(remaining, pageSize_ - offset));
    piece(current_->bytes() + offset, n);
    remaining -= n;
    offset += n;
    if (offset == pageSize_) {
      current_ = current_->next;
      offset = 0;
    }
  }
  position_ += count;
}

void KvMemoryStreamData::readBytes(void* buffer, uint32_t count) {
  if (count == 0) return;
  if (count > end_ - position_) kvThrowError(eEndOfFile);
  auto* out = static_cast<uint8_t*>(buffer);
  walkPages(count, [&](uint8_t* page, uint32_t n) {
    std::memcpy(out, page, n);
    out += n;
  });
}

const uint8_t* KvMemoryStreamData::viewBytes(uint32_t count) {
  if (!current_ || count > end_ - position_) return nullptr;
  const uint64_t offset = position_ - current_->start;
  if (count > pageSize_ - offset) return nullptr;
  const uint8_t* bytes = current_->bytes() + offset;
  position_ += count;
  if (offset + count == pageSize_) current_ = current_->next;
  return bytes;
}

void KvMemoryStreamData::writeByte(uint8_t value) {
  if (!current_) growTo(position_ + 1);
  const uint64_t offset = position_ - current_->start;
  current_->bytes()[offset] = value;
  ++position_;
  end_ = std::max(end_, position_);
  if (offset + 1 == pageSize_) current_ = current_->next;
}

void KvMemoryStreamData::writeBytes(const void* buffer, uint32_t count) {
  if (count == 0) return;
  // Most writes are small and land inside the current page short of its end: one copy, and the
  // page stays current.
  if (current_) {
    const uint64_t offset = position_ - current_->start;
    if (count < pageSize_ - offset) {
      std::memcpy(current_->bytes() + offset, buffer, count);
      position_ += count;
      end_ = std::max(end_, position_);
      return;
    }
  }
  // Every page the write needs exists before the first byte moves, so a failed allocation
  // leaves the stream as it was. The position is below the capacity, itself below 2^63, so
  // adding a 32-bit count cannot wrap.
  growTo(position_ + count);
  const auto* in = static_cast<const uint8_t*>(buffer);
  walkPages(count, [&](uint8_t* page, uint32_t n) {
    std::memcpy(page, in, n);
    in += n;
  });
  end_ = std::max(end_, position_);
}

void KvMemoryStreamData::setPageSize(uint32_t pageSize) {
  if (pageSize == 0) kvThrowError(eInvalidInput);
  if (pageSize == pageSize_) return;
  if (pageCount_ != 0) kvThrowError(eInvalidOpenState);
  pageSize_ = pageSize;
}

uint64_t KvMemoryStreamData::reserve(uint64_t size) {
  growTo(size);
  return capacity();
}

void KvMemoryStreamData::growTo(uint64_t size) {
  if (size <= capacity()) return;
  const uint64_t pagesNeeded = size / pageSize_ + (size % pageSize_ != 0);
  const uint64_t blockSize = sizeof(KvMemoryPage) + uint64_t(pageSize_);
  if (pagesNeeded > uint64_t(std::numeric_limits<ptrdiff_t>::max()) / blockSize)
    kvThrowError(eOutOfMemory);

  KvMemoryPage* const oldLast = last_;
  const uint64_t oldCount = pageCount_;
  for (uint64_t i = oldCount; i < pagesNeeded; ++i) {
    void* block = kvrxAlloc(static_cast<size_t>(blockSize));
    if (!block) {
      // All or nothing: drop what this call appended.
      if (oldLast) {
        freePagesFrom(oldLast->next);
        oldLast->next = nullptr;
      } else {
        freePagesFrom(first_);
        first_ = nullptr;
      }
      if (current_ && current_->start >= oldCount * pageSize_) current_ = nullptr;
      last_ = oldLast;
      pageCount_ = oldCount;
      kvThrowError(eOutOfMemory);
    }
    auto* page = new (block) KvMemoryPage{nullptr, last_, i * pageSize_};
    if (last_)
      last_->next = page;
    else
      first_ = page;
    last_ = page;
    ++pageCount_;
    if (!current_) current_ = page;
  }
}
