#include "KvDxfStreamReader.h"

#include <algorithm>
#include <cstring>

#include "KvRaise.h"

void KvDxfStreamReader::attach(KvStreamBuf* stream) {
  stream_ = stream;
  if (!block_) block_ = std::make_unique<uint8_t[]>(kBlockSize);
  blockStart_ = stream ? stream->position() : 0;
  length_ = 0;
  offset_ = 0;
}

void KvDxfStreamReader::detach() {
  if (stream_) stream_->moveTo(int64_t(position()), KvStreamBuf::kBegin);
  stream_ = nullptr;
  blockStart_ = 0;
  length_ = 0;
  offset_ = 0;
}

void KvDxfStreamReader::seek(uint64_t target) {
  if (target >= blockStart_ && target - blockStart_ <= length_) {
    offset_ = size_t(target - blockStart_);
    return;
  }
  blockStart_ = target;
  length_ = 0;
  offset_ = 0;
}

bool KvDxfStreamReader::refill() {
  if (!stream_) return false;
  blockStart_ += length_;
  length_ = 0;
  offset_ = 0;
  // The size is asked each time: a stream may grow while a file is read from it.
  const uint64_t size = stream_->size();
  if (blockStart_ >= size) return false;
  const size_t n = size_t(std::min<uint64_t>(kBlockSize, size - blockStart_));
  stream_->moveTo(int64_t(blockStart_), KvStreamBuf::kBegin);
  stream_->readBytes(block_.get(), uint32_t(n));
  length_ = n;
  return true;
}

void KvDxfStreamReader::throwEndOfFile() { kvThrowError(eEndOfFile); }

void KvDxfStreamReader::readBytes(void* out, size_t count) {
  auto* to = static_cast<uint8_t*>(out);
  const uint64_t start = position();
  while (count) {
    if (offset_ == length_ && !refill()) {
      seek(start);
      throwEndOfFile();
    }
    const size_t n = std::min(count, length_ - offset_);
    std::memcpy(to, block_.get() + offset_, n);
    offset_ += n;
    to += n;
    count -= n;
  }
}

size_t KvDxfStreamReader::longLineEnd(const uint8_t* p, size_t scan) {
  const void* lf = std::memchr(p, '\n', scan);
  const size_t beforeLf = lf ? size_t(static_cast<const uint8_t*>(lf) - p) : scan;
  const void* cr = std::memchr(p, '\r', beforeLf);
  return cr ? size_t(static_cast<const uint8_t*>(cr) - p) : beforeLf;
}

size_t KvDxfStreamReader::readLine(std::string& line, size_t maxLength) {
  if (offset_ == length_ && !refill()) throwEndOfFile();
  size_t stored = 0;
  for (;;) {
    if (offset_ == length_ && !refill()) return stored;
    const uint8_t* p = block_.get() + offset_;
    const size_t scan = std::min(length_ - offset_, maxLength - stored);
    const size_t i = lineEnd(p, scan);
    line.append(reinterpret_cast<const char*>(p), i);
    stored += i;
    offset_ += i;
    if (i < scan) {
      const uint8_t end = block_[offset_++];
      if (offset_ == length_ && !refill()) return stored;
      // CR LF and LF CR are one line end; CR CR and LF LF are two.
      if (block_[offset_] == (end == '\r' ? '\n' : '\r')) ++offset_;
      return stored;
    }
    if (stored == maxLength) return stored;
  }
}

bool KvDxfStreamReader::readZeroTerminated(std::string& text, size_t maxLength) {
  size_t stored = 0;
  for (;;) {
    if (offset_ == length_ && !refill()) throwEndOfFile();
    const uint8_t* p = block_.get() + offset_;
    const size_t avail = length_ - offset_;
    const void* zero = std::memchr(p, 0, avail);
    const size_t n = zero ? size_t(static_cast<const uint8_t*>(zero) - p) : avail;
    if (stored + n > maxLength) return false;
    text.append(reinterpret_cast<const char*>(p), n);
    stored += n;
    offset_ += n;
    if (zero) {
      ++offset_;
      return true;
    }
  }
}
