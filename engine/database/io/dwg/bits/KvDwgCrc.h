// The CRC-16 of DWG containers and the streams that keep it: every CRC of a Release 13 to 2000
// file is CRC-16/ARC (reflected polynomial 0xA001), seeded 0 for the file header and 0xC0C1
// elsewhere. A CRC stored little-endian after the bytes it covers brings the running CRC to 0
// when it is read through the same stream: that is how readers check one.
#ifndef KV_DWG_CRC_H
#define KV_DWG_CRC_H

#include <cstddef>
#include <cstdint>

#include "KvStreamBuf.h"

// The CRC of the bytes, continued from crc.
uint16_t kvdbCrc16(uint16_t crc, const void* data, size_t count);

// A stream wrapper with a running checksum; the wrapper holds a reference to the wrapped stream.
// Name, end test, position, size, truncation and moves go to the wrapped stream; byte reads and
// writes raise eNotApplicable in this base.
class KvStreamWithCrc : public KvStreamBuf {
  KV_RX_DECLARE_MEMBERS(KvStreamWithCrc)

 public:
  KvString sourceName() const override;
  bool atEnd() override;
  uint64_t position() override;
  uint64_t size() override;
  void truncateHere() override;
  uint64_t moveTo(int64_t offset, SeekOrigin origin) override;
  uint8_t readByte() override;
  void readBytes(void* buffer, uint32_t count) override;
  void writeByte(uint8_t value) override;
  void writeBytes(const void* buffer, uint32_t count) override;

  KvStreamBuf* wrapped() const { return wrapped_.get(); }
  // Callers seed the CRC by assigning it before each checked block.
  uint16_t crc = 0;

 protected:
  KvStreamBufPtr wrapped_;
};

// Updates the CRC with every byte that passes, in order: after reading, before writing.
class KvStreamWithCrc16 : public KvStreamWithCrc {
  KV_RX_DECLARE_MEMBERS(KvStreamWithCrc16)

 public:
  // A new CRC stream over the stream, with CRC 0.
  static KvSmartPtr<KvStreamWithCrc16> createInstance(KvStreamBuf* stream);
  // The stream itself when it is a CRC-16 stream, else null.
  static KvStreamWithCrc16* of(KvStreamBuf* stream);

  uint8_t readByte() override;
  void readBytes(void* buffer, uint32_t count) override;
  void writeByte(uint8_t value) override;
  void writeBytes(const void* buffer, uint32_t count) override;

  // eDwgCRCError ("CRC does not match") unless the running CRC is 0.
  void requireZero() const;
};

// A stream that only counts what is written through it: its size is the number of bytes written
// since construction. Reading gives nothing; moving raises eNotApplicable.
class KvMeasurementIo : public KvStreamBuf {
 public:
  bool atEnd() override { return current_ == highest_; }
  uint64_t position() override { return current_; }
  uint64_t size() override { return highest_ - base_; }
  uint64_t moveTo(int64_t offset, SeekOrigin origin) override;
  uint8_t readByte() override { return 0; }
  void readBytes(void*, uint32_t) override {}
  void writeByte(uint8_t) override { advance(1); }
  void writeBytes(const void*, uint32_t count) override { advance(count); }

 private:
  void advance(uint64_t count) {
    current_ += count;
    if (current_ > highest_) highest_ = current_;
  }
  uint64_t base_ = 0;
  uint64_t current_ = 0;
  uint64_t highest_ = 0;
};

#endif  // KV_DWG_CRC_H
