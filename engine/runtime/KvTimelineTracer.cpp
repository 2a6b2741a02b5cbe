#include "KvTimelineTracer.h"

#include <chrono>
#include <cstring>

namespace {

// Per thread by nature: each thread traces into its own buffer without locks.
thread_local TimelineTracer::Buffer* tCurrentBuffer = nullptr;

// Begin: tag, id, timestamp, name pointer. End: tag, id, timestamp. Message: tag, id, length,
// bytes.
constexpr size_t kBeginBytes = 4 + 4 + 8 + sizeof(const char*);
constexpr size_t kEndBytes = 4 + 4 + 8;
constexpr size_t kMessageHeadBytes = 4 + 4 + 4;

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
  return uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
}

TimelineTracer::Buffer* TimelineTracer::currentThreadBuffer() { return tCurrentBuffer; }

TimelineTracer::Buffer* TimelineTracer::setCurrentThreadBuffer(Buffer* buffer) {
  Buffer* previous = tCurrentBuffer;
  tCurrentBuffer = buffer;
  return previous;
}

void TimelineTracer::Buffer::newChunk() {
  chunks_.push_back(std::make_unique<uint8_t[]>(kChunkBytes));
  used_.push_back(0);
}

uint8_t* TimelineTracer::Buffer::reserve(size_t bytes) {
  if (chunks_.empty() || used_.back() + bytes > kChunkBytes) newChunk();
  uint8_t* at = chunks_.back().get() + used_.back();
  used_.back() += bytes;
  return at;
}

uint32_t TimelineTracer::Buffer::writeBegin(const char* name) {
  const uint32_t id = ++counter_;
  uint8_t* at = reserve(kBeginBytes);
  at = put(at, kBeginTag);
  at = put(at, id);
  at = put(at, kvTimelineTimestamp());
  put(at, name);
  return id;
}

void TimelineTracer::Buffer::writeMessage(uint32_t id, const char* text) {
  const size_t length = std::min(std::strlen(text ? text : ""), kChunkBytes - kMessageHeadBytes);
  uint8_t* at = reserve(kMessageHeadBytes + length);
  at = put(at, kMessageTag);
  at = put(at, id);
  at = put(at, uint32_t(length));
  if (length) std::memcpy(at, text, length);
}

void TimelineTracer::Buffer::writeEnd(uint32_t id) {
  uint8_t* at = reserve(kEndBytes);
  at = put(at, kEndTag);
  at = put(at, id);
  put(at, kvTimelineTimestamp());
}

std::vector<TimelineTracer::Buffer::Record> TimelineTracer::Buffer::records() const {
  std::vector<Record> out;
  for (size_t c = 0; c < chunks_.size(); ++c) {
    const uint8_t* at = chunks_[c].get();
    const uint8_t* end = at + used_[c];
    while (at < end) {
      Record r;
      at = get(at, r.tag);
      at = get(at, r.id);
      if (r.tag == kMessageTag) {
        uint32_t length = 0;
        at = get(at, length);
        r.text.assign(reinterpret_cast<const char*>(at), length);
        at += length;
      } else {
        at = get(at, r.timestamp);
        if (r.tag == kBeginTag) {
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

TimelineScope::~TimelineScope() {
  if (buffer_) buffer_->writeEnd(id_);
}

void TimelineScope::message(const char* text) {
  if (buffer_) buffer_->writeMessage(id_, text);
}
