#include "KvDwgThreadReadStream.h"

#include "KvError.h"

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
  {
    const std::lock_guard<std::mutex> hold(*lock_);
    shared_->moveTo(int64_t(position_), kBegin);
    shared_->readBytes(buffer, count);
  }
  position_ += count;
}

void KvDwgThreadReadStream::writeByte(uint8_t) { throw KvError(eNotApplicable); }
void KvDwgThreadReadStream::writeBytes(const void*, uint32_t) { throw KvError(eNotApplicable); }
