#ifndef KV_BASE_FILE_BUF_H
#define KV_BASE_FILE_BUF_H

#include <cstdint>
#include <memory>
#include <string>

#include "KvStreamBuf.h"
#include "KvString.h"

// File streams of the host: every drawing the engine reads or writes passes through them.
// KvRdFileBuf reads and never modifies its file; KvWrFileBuf gathers writes in blocks of 8192
// bytes. Positions and sizes are 64-bit. A stream belongs to one thread at a time.
//
// Opening: file names are UTF-16; "\" counts as a folder separator (see kvHostPath). Failures
// raise, and every error carries the file name:
//   no such file (or folder on the way)          KvError_FileNotFound    eFileNotFound
//   permission denied                            KvError_FileException   eFileAccessErr
//   the file is locked by a conflicting stream   KvError_FileException   eFileSharingViolation
//   anything else (a folder, an existing file    KvError_FileException   eCantOpenFile
//   for "create new", a bad disposition, ...)
// The open failures also carry the system's text.
//
// Share modes are kept with advisory locks (flock) on regular files, between all streams of
// all processes that use them; other programs may ignore them:
//   a stream that writes holds an exclusive lock, whatever its share mode: it fails while any
//     other stream holds a lock, and it keeps out every stream that locks;
//   a read stream that denies writing (0x10, 0x20) holds a shared lock: such readers coexist
//     and keep every writer out;
//   a read stream that denies only reading or nothing (0x30, 0x40) holds no lock.
// So a writer never damages a file that a writer or a write-denying reader has open. Denial of
// reading is not enforced: one lock has a shared and an exclusive mode only, and a reader can
// only lose consistency, which the read stream reports as eEndOfFile.
//
// Errors after opening: short reads and reads past the end raise KvError_FileException
// eEndOfFile; failing reads, seeks and truncations eFileInternalErr. A write the system fails
// raises a KvError (not a KvError_FileException) with eFileWriteError whose description names the
// file. A failed operation other than a write leaves the position where it was.
//
// Closing: close reports a failure to write or to make the data durable (a KvError as above, or
// KvError_FileException eFileCloseError when the system could not sync or close the file) once,
// and leaves the stream closed even then. Destructors close but never raise: a failure there
// goes to the system services' reportWarning, when the runtime runs. A caller that needs to
// know whether its data reached the disk calls close.
class KvBaseFileBuf : public KvStreamBuf {
 public:
  // Access flags of open.
  static constexpr uint32_t kRead = 0x80000000u;
  static constexpr uint32_t kWrite = 0x40000000u;
  // The file is temporary: a hint the system has no use for here.
  static constexpr uint32_t kTemporary = 0x20000000u;
  // The file is removed when the stream closes, if the name still refers to it.
  static constexpr uint32_t kDeleteOnClose = 0x10000000u;
  // Closing does not sync the written data to the disk.
  static constexpr uint32_t kNoFlushAtClose = 0x08000000u;

  // Share modes; any other value denies nothing.
  static constexpr uint32_t kDenyReadWrite = 0x10;
  static constexpr uint32_t kDenyWrite = 0x20;
  static constexpr uint32_t kDenyRead = 0x30;
  static constexpr uint32_t kDenyNone = 0x40;

  // Creation dispositions; any other value raises eCantOpenFile.
  static constexpr uint32_t kCreateNew = 1;         // fails when the file exists
  static constexpr uint32_t kCreateAlways = 2;      // creates, or empties an existing file
  static constexpr uint32_t kOpenExisting = 3;      // fails when the file is missing
  static constexpr uint32_t kOpenAlways = 4;        // creates when missing, keeps the content
  static constexpr uint32_t kTruncateExisting = 5;  // empties; fails when the file is missing

  ~KvBaseFileBuf() override;
  KvBaseFileBuf(const KvBaseFileBuf&) = delete;
  KvBaseFileBuf& operator=(const KvBaseFileBuf&) = delete;

  KvString sourceName() const override;
  bool atEnd() override;
  uint64_t position() override;
  uint64_t size() override;
  void truncateHere() override;
  void toStart() override;
  uint64_t moveTo(int64_t offset, SeekOrigin origin) override;
  uint8_t readByte() override;
  void readBytes(void* buffer, uint32_t count) override;
  void writeByte(uint8_t value) override;
  void writeBytes(const void* buffer, uint32_t count) override;
  // Copies in chunks of kCopyBlockSize and leaves the position at end. Start and end both 0
  // copy from the position to the size; end 0 copies from start to the size.
  void copyRangeTo(KvStreamBuf* destination, uint64_t start = 0, uint64_t end = 0) override;
  int32_t shareMode() const override;

  // Closes first, so an open stream can be reopened; that close may raise its own failure.
  // Without the write flag the dispositions that empty a file (2 and 5) are refused with
  // eCantOpenFile before anything is opened: a stream that does not write never changes a file.
  virtual void open(const KvString& fileName, uint32_t shareMode, uint32_t accessFlags,
                    uint32_t creationDisposition);
  virtual void close();

  bool isOpen() const { return fd_ >= 0; }
  // The name the stream gives its readers and its errors, while it keeps the file it has open:
  // an output written to a temporary file is named by the file it is about to become.
  void setSourceName(const KvString& name) { fileName_ = name; }
  // Whether a write failed since the stream was opened.
  bool writeFailed() const { return writeFailed_; }
  uint32_t accessFlags() const { return access_; }

  static constexpr uint32_t kCopyBlockSize = 1u << 16;

 protected:
  KvBaseFileBuf();

  int fd() const { return fd_; }
  bool isRegularFile() const { return regular_; }
  // The file's size when open returned (0 after emptying it).
  uint64_t sizeAtOpen() const { return sizeAtOpen_; }
  // Writes all count bytes at the handle's position; raises the write error otherwise.
  void writeToHandle(const void* buffer, size_t count);
  // For the destructors: close of the actual class, with its failure reported, never raised.
  void closeQuietly() noexcept;

  [[noreturn]] void raiseFileError(KvResult code, int errorNumber = 0) const;
  // Sets the write-failed flag first.
  [[noreturn]] void raiseWriteError(int errorNumber);
  [[noreturn]] void raiseWriteError(const KvString& text);

 private:
  // Reads exactly count bytes at the handle's position; the position is unchanged on failure.
  void readFromHandle(void* buffer, uint32_t count);

  bool writeFailed_ = false;
  int fd_ = -1;
  KvString fileName_;
  std::string path_;  // the name as the file system has it, for removal at close
  uint32_t shareMode_ = 0;
  bool written_ = false;
  uint32_t access_ = 0;
  bool regular_ = false;
  uint64_t sizeAtOpen_ = 0;
};

// The input stream: reads only, from a file opened read-only, so the file is never modified.
// Reads are served from a read-ahead block of up to kReadAheadSize bytes filled with pread: a
// fill after a jump reads kFirstWindow bytes, and each fill that reads on doubles that up to
// the whole block. Reads of a block or more go straight to the caller's buffer. The size is the
// file's size at open; a file that shrinks meanwhile (another process truncates it) gives
// eEndOfFile on the reads that reach the missing bytes, never a crash (which is why the file is
// not memory-mapped: a mapped file truncated by another process kills the reader with SIGBUS).
// Writes and truncation raise eFileWriteError. Only regular files open: others raise eCantOpenFile,
// since a pipe or a device has no size and could block a read for ever.
class KvRdFileBuf : public KvBaseFileBuf {
 public:
  KvRdFileBuf();
  ~KvRdFileBuf() override;

  bool atEnd() override;
  uint64_t position() override;
  uint64_t size() override;
  void truncateHere() override;
  // A position below 0 raises eFileInternalErr; one past the end is accepted, and the next
  // read raises eEndOfFile. Any origin other than 1 or 2 counts as the beginning.
  uint64_t moveTo(int64_t offset, SeekOrigin origin) override;
  uint8_t readByte() override;
  void readBytes(void* buffer, uint32_t count) override;
  void writeByte(uint8_t value) override;
  void writeBytes(const void* buffer, uint32_t count) override;
  // A range reaching past the size raises eEndOfFile before anything is copied.
  void copyRangeTo(KvStreamBuf* destination, uint64_t start = 0, uint64_t end = 0) override;

  // Access with the write flag raises eCantOpenFile before anything is opened.
  void open(const KvString& fileName, uint32_t shareMode, uint32_t accessFlags,
            uint32_t creationDisposition) override;
  void close() override;

  static constexpr uint32_t kReadAheadSize = 1u << 18;
  // The first fill after a jump.
  static constexpr uint32_t kFirstWindow = 1u << 12;

 private:
  // Reads up to count bytes at the offset with pread; fewer only where the file ends.
  size_t readSome(uint64_t at, uint8_t* out, size_t count);
  // Fills the block with bytes from around at so that it holds [at, at + count), count being
  // at most the capacity; eEndOfFile when the file ends before.
  void fillBlock(uint64_t at, uint32_t count);
  // Serves a read that the read-ahead block does not hold entirely.
  void readSlow(uint8_t* out, uint32_t count);
  void checkWithinSize(uint32_t count) const;

  std::unique_ptr<uint8_t[]> block_;
  uint32_t blockCapacity_ = 0;
  uint32_t window_ = 0;  // bytes the next fill reads: doubles while reading on, up to capacity
  uint32_t blockLength_ = 0;
  uint64_t blockStart_ = 0;
  uint64_t size_ = 0;
  uint64_t position_ = 0;
};

// The output stream. Invariant: the logical position is the handle's position plus the
// buffered count, and the buffered bytes belong right after the handle's position. Writes of
// up to kBufferSize bytes are gathered; larger ones go straight to the file after a flush.
// After a failed write the buffered bytes are dropped and every further write raises
// eFileWriteError again, so no later byte is lost without an error; close then raises nothing.
class KvWrFileBuf : public KvBaseFileBuf {
 public:
  KvWrFileBuf();
  ~KvWrFileBuf() override;

  uint64_t position() override;
  // The larger of the file's size and the logical position.
  uint64_t size() override;
  void truncateHere() override;
  uint64_t moveTo(int64_t offset, SeekOrigin origin) override;
  uint8_t readByte() override;
  void readBytes(void* buffer, uint32_t count) override;
  void writeByte(uint8_t value) override;
  void writeBytes(const void* buffer, uint32_t count) override;
  void copyRangeTo(KvStreamBuf* destination, uint64_t start = 0, uint64_t end = 0) override;

  // Access of read alone raises eCantOpenFile before anything is opened.
  void open(const KvString& fileName, uint32_t shareMode, uint32_t accessFlags,
            uint32_t creationDisposition) override;
  void close() override;

  static constexpr uint32_t kBufferSize = 8192;

  // Bytes written to the stream that have not reached the file yet.
  uint32_t bufferedCount() const { return buffered_; }

 private:
  void flushBuffer();
  // writeBytes where the bytes do not simply fit in the buffer's room; kept out of writeBytes,
  // whose short step would otherwise save the registers this one needs.
  [[gnu::noinline]] void writeBytesPastRoom(const void* buffer, uint32_t count);
  [[noreturn]] void refuseAfterFailure();

  // The handle's position, once asked for: the DXF writer asks the stream's position before
  // every object, and a system call for each was a tenth of a large conversion's time. Only
  // this stream's own writes move the handle while it is known; anything else forgets it.
  void forgetHandlePosition() { handleKnown_ = false; }
  void writeThroughHandle(const void* buffer, size_t count);

  uint8_t buffer_[kBufferSize];
  uint32_t buffered_ = 0;
  bool handleKnown_ = false;
  uint64_t handleAt_ = 0;
};

#endif  // KV_BASE_FILE_BUF_H
