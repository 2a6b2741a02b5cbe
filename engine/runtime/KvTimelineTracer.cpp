#include "KvTimelineTracer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>

namespace {

// Per thread by nature: each thread traces into its own buffer without locks. A buffer made by
// a source carries the installation it came from, so a later installation never reaches a
// buffer its predecessor's owner freed.
thread_local TimelineTracer::Buffer* tCurrentBuffer = nullptr;
thread_local uint32_t tSourceEpoch = 0;  // 0: installed by hand

std::atomic<TimelineTracer::BufferSource> gSource{nullptr};
std::atomic<uint32_t> gEpoch{1};
std::atomic<size_t> gChunkBytesUsed{0};
std::atomic<size_t> gChunkByteLimit{size_t(256) << 20};

// The length of a text of at most limit bytes that may lack its terminating zero.
size_t boundedLength(const char* text, size_t limit) {
  const void* zero = std::memchr(text, 0, limit);
  return zero ? size_t(static_cast<const char*>(zero) - text) : limit;
}

template <class T>
uint8_t* put(uint8_t* at, const T& value) {
  std::memcpy(at, &value, sizeof(T));
  return at + sizeof(T);
}

template <class T>
const uint8_t* get(const uint8_t* at, T& value) {
  std::memcpy(&value, at, sizeof(T));
  return at + sizeof(T);
}

}  // namespace

uint64_t kvTimelineTimestamp() {
  return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count());
}

TimelineTracer::Buffer* TimelineTracer::currentThreadBuffer() {
  Buffer* buffer = tCurrentBuffer;
  if (buffer && (tSourceEpoch == 0 || tSourceEpoch == gEpoch.load(std::memory_order_acquire)))
    return buffer;
  const BufferSource source = gSource.load(std::memory_order_acquire);
  if (!source) {
    if (buffer) tCurrentBuffer = nullptr;
    return nullptr;
  }
  const uint32_t epoch = gEpoch.load(std::memory_order_acquire);
  buffer = source();
  tCurrentBuffer = buffer;
  tSourceEpoch = buffer ? epoch : 0;
  return buffer;
}

TimelineTracer::Buffer* TimelineTracer::setCurrentThreadBuffer(Buffer* buffer) {
  Buffer* previous = tCurrentBuffer;
  tCurrentBuffer = buffer;
  tSourceEpoch = 0;
  return previous;
}

void TimelineTracer::setBufferSource(BufferSource source) {
  uint32_t epoch = gEpoch.load() + 1;
  if (epoch == 0) epoch = 1;
  gEpoch.store(epoch, std::memory_order_release);
  gSource.store(source, std::memory_order_release);
}

size_t TimelineTracer::setChunkByteLimit(size_t bytes) { return gChunkByteLimit.exchange(bytes); }

TimelineTracer::Buffer::~Buffer() { gChunkBytesUsed.fetch_sub(chunks_.size() * kChunkBytes); }

void TimelineTracer::Buffer::newChunk() {
  chunks_.push_back(std::make_unique<uint8_t[]>(kChunkBytes));
  used_.push_back(0);
  gChunkBytesUsed.fetch_add(kChunkBytes);
}

uint8_t* TimelineTracer::Buffer::reserve(size_t bytes) {
  if (chunks_.empty() || used_.back() + bytes > kChunkBytes) {
    if (gChunkBytesUsed.load() + kChunkBytes > gChunkByteLimit.load()) {
      ++dropped_;
      return nullptr;
    }
    newChunk();
  }
  uint8_t* at = chunks_.back().get() + used_.back();
  used_.back() += bytes;
  return at;
}

uint32_t TimelineTracer::Buffer::writeBegin(const char* name) {
  const uint32_t id = ++counter_;
  const uint64_t now = kvTimelineTimestamp();
  if (uint8_t* at = reserve(kBeginBytes)) {
    at = put(at, kBeginTag);
    at = put(at, id);
    at = put(at, now);
    put(at, name);
  }
  return id;
}

uint32_t TimelineTracer::Buffer::writeInstant(const char* name) {
  const uint32_t id = ++counter_;
  const uint64_t now = kvTimelineTimestamp();
  if (uint8_t* at = reserve(kBeginBytes)) {
    at = put(at, kInstantTag);
    at = put(at, id);
    at = put(at, now);
    put(at, name);
  }
  return id;
}

void TimelineTracer::Buffer::writeNote(uint32_t id, const char* text) {
  const size_t length = text ? boundedLength(text, kMaxNoteLength) : 0;
  uint8_t* at = reserve(kNoteHeadBytes + length + 1);
  if (!at) return;
  at = put(at, kNoteTag);
  at = put(at, id);
  if (length) std::memcpy(at, text, length);
  at[length] = 0;
}

void TimelineTracer::Buffer::writeEnd(uint32_t id) {
  const uint64_t now = kvTimelineTimestamp();
  if (uint8_t* at = reserve(kEndBytes)) {
    at = put(at, kEndTag);
    at = put(at, id);
    put(at, now);
  }
}

std::vector<TimelineTracer::Buffer::Record> TimelineTracer::Buffer::records() const {
  std::vector<Record> out;
  for (size_t c = 0; c < chunks_.size(); ++c) {
    const uint8_t* at = chunks_[c].get();
    const uint8_t* end = at + used_[c];
    while (end - at >= ptrdiff_t(kNoteHeadBytes)) {
      Record r;
      at = get(at, r.tag);
      at = get(at, r.id);
      if (r.tag == kNoteTag) {
        const size_t length = boundedLength(reinterpret_cast<const char*>(at), size_t(end - at));
        r.text.assign(reinterpret_cast<const char*>(at), length);
        at += std::min(length + 1, size_t(end - at));
      } else {
        at = get(at, r.timestamp);
        if (r.tag == kBeginTag || r.tag == kInstantTag) {
          const char* name = nullptr;
          at = get(at, name);
          r.text = name ? name : "";
        }
      }
      out.push_back(std::move(r));
    }
  }
  return out;
}

TimelineScope::TimelineScope(const char* name) : buffer_(TimelineTracer::currentThreadBuffer()) {
  if (buffer_) id_ = buffer_->writeBegin(name);
}

void TimelineScope::end() {
  if (buffer_) buffer_->writeEnd(id_);
  buffer_ = nullptr;
}

void TimelineScope::note(const char* text) {
  if (buffer_) buffer_->writeNote(id_, text);
}

void TimelineScope::instant(const char* name) {
  if (buffer_) buffer_->writeInstant(name);
}
