// A read-only view of a stream for one worker thread: its own position over data that several
// views share. Reads move the shared stream under a lock that all views of it hold, so a view
// never sees another's position; each takes a window of the data at once and serves the reads
// that fall in it without the lock (records are read a few bytes at a time, mostly in file
// order, and a lock per byte read kept the workers waiting on each other).
#ifndef KV_DWG_THREAD_READ_STREAM_H
#define KV_DWG_THREAD_READ_STREAM_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "KvStreamBuf.h"

class KvDwgThreadReadStream : public KvStreamBuf {
 public:
  // The views of one shared stream must be made with the same lock; the stream must outlive
  // them and be read by nothing else while they are used.
  static KvStreamBufPtr create(KvStreamBuf* shared, std::shared_ptr<std::mutex> lock);

  KvDwgThreadReadStream(KvStreamBuf* shared, std::shared_ptr<std::mutex> lock);
  KvString sourceName() const override;
  bool atEnd() override { return position_ >= size_; }
  uint64_t position() override { return position_; }
  uint64_t size() override { return size_; }
  // eInvalidInput for a position before the start; a position beyond the end is kept and
  // reading there raises eEndOfFile.
  uint64_t moveTo(int64_t offset, SeekOrigin origin) override;
  uint8_t readByte() override;
  void readBytes(void* buffer, uint32_t count) override;
  // eNotApplicable: the view is read-only.
  void writeByte(uint8_t value) override;
  void writeBytes(const void* buffer, uint32_t count) override;

 private:
  KvStreamBufPtr shared_;
  std::shared_ptr<std::mutex> lock_;
  uint64_t position_ = 0;
  uint64_t size_ = 0;
  // The shared data from windowStart_ on; the shared stream does not change while views read it.
  std::vector<uint8_t> window_;
  uint64_t windowStart_ = 0;
};

#endif  // KV_DWG_THREAD_READ_STREAM_H
