#include "KvDwgThreadReadStream.h"

#include <algorithm>
#include <cstring>

#include "KvError.h"

namespace {
// Larger than nearly every record, small beside the file.
constexpr uint64_t kWindowBytes = 64 * 1024;
}  // namespace

KvStreamBufPtr KvDwgThreadReadStream::create(KvStreamBuf* shared,
                                             std::shared_ptr<std::mutex> lock) {
  return KvStreamBufPtr(new KvRxObjectImpl<KvDwgThreadReadStream>(shared, std::move(lock)),
                        kvAdopt);
}

KvDwgThreadReadStream::KvDwgThreadReadStream(KvStreamBuf* shared, std::shared_ptr<std::mutex> lock)
    : shared_(shared), lock_(std::move(lock)) {
  if (!shared_ || !lock_) throw KvError(eInvalidInput);
  const std::lock_guard<std::mutex> hold(*lock_);
  size_ = shared_->size();
}

KvString KvDwgThreadReadStream::sourceName() const { return shared_->sourceName(); }

uint64_t KvDwgThreadReadStream::moveTo(int64_t offset, SeekOrigin origin) {
  int64_t base = 0;
  if (origin == kCurrent) base = int64_t(position_);
  if (origin == kEnd) base = int64_t(size_);
  const int64_t target = base + offset;
  if (target < 0) throw KvError(eInvalidInput);
  position_ = uint64_t(target);
  return position_;
}

uint8_t KvDwgThreadReadStream::readByte() {
  uint8_t b = 0;
  readBytes(&b, 1);
  return b;
}

void KvDwgThreadReadStream::readBytes(void* buffer, uint32_t count) {
  if (count == 0) return;
  if (position_ > size_ || count > size_ - position_) throw KvError(eEndOfFile);
  const bool inWindow = position_ >= windowStart_ &&
                        position_ + count <= windowStart_ + uint64_t(window_.size());
  if (!inWindow) {
    const std::lock_guard<std::mutex> hold(*lock_);
    if (count >= kWindowBytes) {
      shared_->moveTo(int64_t(position_), kBegin);
      shared_->readBytes(buffer, count);
      position_ += count;
      return;
    }
    window_.resize(size_t(std::min(kWindowBytes, size_ - position_)));
    shared_->moveTo(int64_t(position_), kBegin);
    shared_->readBytes(window_.data(), uint32_t(window_.size()));
    windowStart_ = position_;
  }
  std::memcpy(buffer, window_.data() + (position_ - windowStart_), count);
  position_ += count;
}

void KvDwgThreadReadStream::writeByte(uint8_t) { throw KvError(eNotApplicable); }
void KvDwgThreadReadStream::writeBytes(const void*, uint32_t) { throw KvError(eNotApplicable); }
