#ifndef KV_STREAM_BUF_H
#define KV_STREAM_BUF_H

#include <cstdint>

#include "KvRxClass.h"
#include "KvRxObject.h"
#include "KvString.h"

// A seekable byte stream with 64-bit positions: files, memory streams and views of memory blocks.
// Reading past the end raises KvError eEndOfFile; every reader and writer reads or writes the
// whole count or raises, and a failed operation leaves the position where it was. A stream
// belongs to one thread at a time.
class KvStreamBuf : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvStreamBuf)

 public:
  // Origins of moveTo. Other values are passed through so that streams can reject them.
  enum SeekOrigin : int32_t { kBegin = 0, kCurrent = 1, kEnd = 2 };

  // The name of the file behind the stream; empty by default.
  virtual KvString sourceName() const;
  // Whether the position is at or past the size.
  virtual bool atEnd();
  // Defaults to moveTo (0, kCurrent).
  virtual uint64_t position();
  // Raises eNotApplicable by default.
  virtual uint64_t size();
  // Makes the position the end of the data; raises eNotApplicable by default.
  virtual void truncateHere();
  // Defaults to moveTo (0, kBegin).
  virtual void toStart();
  // Moves to offset from the origin and returns the new position; raises eNotApplicable by
  // default.
  virtual uint64_t moveTo(int64_t offset, SeekOrigin origin);
  // Defaults to readBytes of one byte.
  virtual uint8_t readByte();
  // Raises eNotApplicable by default.
  virtual void readBytes(void* buffer, uint32_t count);
  // Defaults to writeBytes of one byte.
  virtual void writeByte(uint8_t value);
  // Raises eNotApplicable by default.
  virtual void writeBytes(const void* buffer, uint32_t count);
  // Copies the bytes [start, end) of this stream to the destination's position in pieces of at
  // most kCopyPieceSize bytes and leaves this stream at end. Start and end both 0 copy from the
  // position to the size; a start with end 0 copies from start to the size; an end not after
  // the start copies nothing. A range that reaches past the size raises eEndOfFile when the
  // reading gets there, after the bytes before it have been copied.
  virtual void copyRangeTo(KvStreamBuf* destination, uint64_t start = 0, uint64_t end = 0);
  // The share mode a file stream was opened with; 0 by default.
  virtual int32_t shareMode() const;

  static constexpr uint32_t kCopyPieceSize = 4096;
};

using KvStreamBufPtr = KvSmartPtr<KvStreamBuf>;

#endif  // KV_STREAM_BUF_H
