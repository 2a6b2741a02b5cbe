#include "KvBaseFileBuf.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <new>
#include <utility>

#include "KvError.h"
#include "KvHostPath.h"
#include "KvRxDynamicLinker.h"
#include "KvRxSystemServices.h"

namespace {

[[noreturn]] void raiseOpenError(const KvString& name, int errorNumber) {
  switch (errorNumber) {
    case ENOENT:
      throw KvError_FileNotFound(name);
    case EACCES:
    case EPERM:
      throw KvError_FileException(eFileAccessErr, name, kvHostErrorText(errorNumber));
    case EWOULDBLOCK:  // a lock, or with O_NONBLOCK a lease, held by another stream or program
    case ETXTBSY:      // a program that is running
      throw KvError_FileException(eFileSharingViolation, name, kvHostErrorText(errorNumber));
    default:
      throw KvError_FileException(eCantOpenFile, name, kvHostErrorText(errorNumber));
  }
}

int openRetrying(const char* path, int flags) {
  int fd;
  do {
    fd = ::open(path, flags, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// The lock that keeps the share mode; 0 for none. Exclusive for every writer so that a writer
// cannot empty or overwrite a file that another writer or a write-denying reader has open.
int lockFor(uint32_t access, uint32_t shareMode) {
  if (access & KvBaseFileBuf::kWrite) return LOCK_EX;
  if (shareMode == KvBaseFileBuf::kDenyReadWrite || shareMode == KvBaseFileBuf::kDenyWrite)
    return LOCK_SH;
  return 0;
}

}  // namespace

// --- KvBaseFileBuf --------------------------------------------------------------------------

KvBaseFileBuf::KvBaseFileBuf() = default;

KvBaseFileBuf::~KvBaseFileBuf() { closeQuietly(); }

void KvBaseFileBuf::closeQuietly() noexcept {
  try {
    close();
  } catch (const KvError& e) {
    try {
      if (KvRxSystemServices* services = kvrxSystemServices())
        services->reportWarning(e.resultCode(), e.description());
    } catch (...) {
    }
  } catch (...) {
  }
}

[[noreturn]] void KvBaseFileBuf::raiseFileError(KvResult code, int errorNumber) const {
  throw KvError_FileException(code, fileName_,
                              errorNumber ? kvHostErrorText(errorNumber) : KvString());
}

[[noreturn]] void KvBaseFileBuf::raiseWriteError(const KvString& text) {
  writeFailed_ = true;
  // The base error type, so that handlers of file exceptions do not take write failures for
  // failures to open or read; its context still names the file.
  throw KvError(
      KvRxObjectImpl<KvFileExceptionContext>::createObject(eFileWriteError, fileName_, text));
}

[[noreturn]] void KvBaseFileBuf::raiseWriteError(int errorNumber) {
  raiseWriteError(kvHostErrorText(errorNumber));
}

void KvBaseFileBuf::open(const KvString& fileName, uint32_t shareMode, uint32_t accessFlags,
                         uint32_t creationDisposition) {
  close();
  if (fileName.isEmpty()) throw KvError(eNoFileName);
  std::string path;
  if (!kvHostPath(fileName, path))
    throw KvError_FileException(eCantOpenFile, fileName, u"The name holds a zero character.");

  const bool writes = (accessFlags & kWrite) != 0;
  // O_NONBLOCK keeps a FIFO without a writer (or reader) from blocking the open for ever.
  int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  flags |= writes ? ((accessFlags & kRead) ? O_RDWR : O_WRONLY) : O_RDONLY;
  bool empties = false;
  switch (creationDisposition) {
    case kCreateNew:
      flags |= O_CREAT | O_EXCL;
      break;
    case kCreateAlways:
      flags |= O_CREAT;
      empties = true;
      break;
    case kOpenExisting:
      break;
    case kOpenAlways:
      flags |= O_CREAT;
      break;
    case kTruncateExisting:
      empties = true;
      break;
    default:
      throw KvError_FileException(eCantOpenFile, fileName, kvHostErrorText(EINVAL));
  }
  if (empties && !writes)
    throw KvError_FileException(eCantOpenFile, fileName,
                                u"A stream that does not write never empties its file.");

  // Emptying waits until the lock is held (never O_TRUNC): a second writer must fail without
  // having destroyed the first one's data.
  const int fd = openRetrying(path.c_str(), flags);
  if (fd < 0) raiseOpenError(fileName, errno);
  auto fail = [&](KvResult code, int errorNumber) {
    ::close(fd);
    if (code == eFileSharingViolation)
      throw KvError_FileException(code, fileName, u"The file is locked by another stream.");
    throw KvError_FileException(code, fileName, kvHostErrorText(errorNumber));
  };
  struct stat status;
  if (fstat(fd, &status) != 0) fail(eCantOpenFile, errno);
  if (S_ISDIR(status.st_mode)) fail(eCantOpenFile, EISDIR);
  const bool regular = S_ISREG(status.st_mode);
  // Devices and pipes hold no data of their own to protect, and /dev/null must stay usable by
  // any number of streams at once.
  if (regular) {
    if (const int lock = lockFor(accessFlags, shareMode)) {
      int r;
      do {
        r = flock(fd, lock | LOCK_NB);
      } while (r != 0 && errno == EINTR);
      // A file system without locks (ENOLCK) still opens: the locks are advisory anyway.
      if (r != 0 && errno == EWOULDBLOCK) fail(eFileSharingViolation, 0);
    }
    if (empties && status.st_size != 0 && ftruncate(fd, 0) != 0) fail(eCantOpenFile, errno);
  }
  const int fileFlags = fcntl(fd, F_GETFL);
  if (fileFlags == -1 || fcntl(fd, F_SETFL, fileFlags & ~O_NONBLOCK) == -1)
    fail(eCantOpenFile, errno);

  fd_ = fd;
  path_ = std::move(path);
  fileName_ = fileName;
  shareMode_ = shareMode;
  access_ = accessFlags;
  regular_ = regular;
  sizeAtOpen_ = empties ? 0 : uint64_t(status.st_size);
  written_ = false;
  writeFailed_ = false;
}

void KvBaseFileBuf::close() {
  // The descriptor is closed before anything that can raise, so a stream never leaks it.
  int failure = 0;
  if (fd_ >= 0) {
    const bool deletes = (access_ & kDeleteOnClose) && regular_;
    if (written_ && regular_ && !deletes && !(access_ & kNoFlushAtClose) && fsync(fd_) != 0)
      failure = errno;
    if (deletes) {
      // Only the file this stream has open: the name may have been given to another by now.
      struct stat mine, named;
      if (fstat(fd_, &mine) == 0 && stat(path_.c_str(), &named) == 0 &&
          mine.st_dev == named.st_dev && mine.st_ino == named.st_ino)
        unlink(path_.c_str());
    }
    // Linux releases the descriptor even when close fails; it is never closed twice.
    if (::close(fd_) != 0 && written_ && failure == 0 && errno != EINTR) failure = errno;
    fd_ = -1;
  }
  const bool reportedAlready = writeFailed_;
  const KvString name = fileName_;
  fileName_ = KvString();
  path_.clear();
  shareMode_ = 0;
  written_ = false;
  writeFailed_ = false;
  access_ = 0;
  regular_ = false;
  sizeAtOpen_ = 0;
  if (failure != 0 && !reportedAlready)
    throw KvError_FileException(eFileCloseError, name, kvHostErrorText(failure));
}

KvString KvBaseFileBuf::sourceName() const { return fileName_; }

int32_t KvBaseFileBuf::shareMode() const { return int32_t(shareMode_); }

bool KvBaseFileBuf::atEnd() { return position() >= size(); }

uint64_t KvBaseFileBuf::position() {
  const off_t at = lseek(fd_, 0, SEEK_CUR);
  if (at < 0) raiseFileError(eFileInternalErr, errno);
  return uint64_t(at);
}

uint64_t KvBaseFileBuf::size() {
  struct stat status;
  if (fstat(fd_, &status) != 0) raiseFileError(eFileInternalErr, errno);
  return uint64_t(status.st_size);
}

void KvBaseFileBuf::truncateHere() {
  const uint64_t at = KvBaseFileBuf::position();
  if (ftruncate(fd_, off_t(at)) != 0) raiseFileError(eFileInternalErr, errno);
}

void KvBaseFileBuf::toStart() { moveTo(0, kBegin); }

uint64_t KvBaseFileBuf::moveTo(int64_t offset, SeekOrigin origin) {
  const int whence = origin == kCurrent ? SEEK_CUR : origin == kEnd ? SEEK_END : SEEK_SET;
  const off_t at = lseek(fd_, off_t(offset), whence);
  if (at < 0) raiseFileError(eFileInternalErr, errno);
  return uint64_t(at);
}

void KvBaseFileBuf::readFromHandle(void* buffer, uint32_t count) {
  auto* out = static_cast<uint8_t*>(buffer);
  uint32_t got = 0;
  while (got < count) {
    const ssize_t n = ::read(fd_, out + got, count - got);
    if (n > 0) {
      got += uint32_t(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    const int errorNumber = n < 0 ? errno : 0;
    if (got != 0) lseek(fd_, -off_t(got), SEEK_CUR);
    if (n == 0) raiseFileError(eEndOfFile);
    raiseFileError(eFileInternalErr, errorNumber);
  }
}

uint8_t KvBaseFileBuf::readByte() {
  uint8_t value;
  readFromHandle(&value, 1);
  return value;
}

void KvBaseFileBuf::readBytes(void* buffer, uint32_t count) { readFromHandle(buffer, count); }

void KvBaseFileBuf::writeToHandle(const void* buffer, size_t count) {
  const auto* in = static_cast<const uint8_t*>(buffer);
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(fd_, in + done, count - done);
    if (n > 0) {
      done += size_t(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // A write of nothing for a non-zero count is a full device without an errno.
      raiseWriteError(n < 0 ? errno : ENOSPC);
    }
  }
  if (count != 0) written_ = true;
}

void KvBaseFileBuf::writeByte(uint8_t value) { writeToHandle(&value, 1); }

void KvBaseFileBuf::writeBytes(const void* buffer, uint32_t count) { writeToHandle(buffer, count); }

void KvBaseFileBuf::copyRangeTo(KvStreamBuf* destination, uint64_t start, uint64_t end) {
  if (!destination) raiseFileError(eNullObjectPointer);
  // An end of 0 after a start reads to the size, as the engine's default stream copy does: its
  // callers may hand a file stream or a memory stream alike.
  if (start == 0 && end == 0) {
    start = KvBaseFileBuf::position();
    end = KvBaseFileBuf::size();
  } else if (end == 0) {
    end = KvBaseFileBuf::size();
  }
  if (end <= start) return;
  const uint64_t before = KvBaseFileBuf::position();
  if (before != start && KvBaseFileBuf::moveTo(int64_t(start), kBegin) != start)
    raiseFileError(eEndOfFile);
  const auto blockSize = uint32_t(std::min<uint64_t>(end - start, kCopyBlockSize));
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[blockSize]);
  if (!block) {
    KvBaseFileBuf::moveTo(int64_t(before), kBegin);
    raiseFileError(eOutOfMemory);
  }
  // Chunks keep the memory bounded for ranges of any length, and each fits writeBytes' count.
  try {
    for (uint64_t at = start; at < end;) {
      const auto n = uint32_t(std::min<uint64_t>(end - at, blockSize));
      readFromHandle(block.get(), n);
      destination->writeBytes(block.get(), n);
      at += n;
    }
  } catch (...) {
    lseek(fd_, off_t(before), SEEK_SET);
    throw;
  }
}

// --- KvRdFileBuf ----------------------------------------------------------------------------

KvRdFileBuf::KvRdFileBuf() = default;

KvRdFileBuf::~KvRdFileBuf() { closeQuietly(); }

void KvRdFileBuf::open(const KvString& fileName, uint32_t shareMode, uint32_t accessFlags,
                       uint32_t creationDisposition) {
  if (accessFlags & kWrite)
    throw KvError_FileException(eCantOpenFile, fileName, u"A read stream never writes.");
  KvBaseFileBuf::open(fileName, shareMode, accessFlags, creationDisposition);
  if (!isRegularFile()) {
    close();
    throw KvError_FileException(eCantOpenFile, fileName, u"It is not a regular file.");
  }
  size_ = sizeAtOpen();
  position_ = 0;
  blockStart_ = 0;
  blockLength_ = 0;
  blockCapacity_ = uint32_t(std::min<uint64_t>(size_, kReadAheadSize));
  window_ = 0;
}

void KvRdFileBuf::close() {
  block_.reset();
  blockCapacity_ = 0;
  window_ = 0;
  blockLength_ = 0;
  blockStart_ = 0;
  size_ = 0;
  position_ = 0;
  KvBaseFileBuf::close();
}

bool KvRdFileBuf::atEnd() { return position_ >= size_; }

uint64_t KvRdFileBuf::position() { return position_; }

uint64_t KvRdFileBuf::size() { return size_; }

void KvRdFileBuf::truncateHere() { raiseFileError(eFileWriteError); }

void KvRdFileBuf::writeByte(uint8_t) { raiseFileError(eFileWriteError); }

void KvRdFileBuf::writeBytes(const void*, uint32_t) { raiseFileError(eFileWriteError); }

uint64_t KvRdFileBuf::moveTo(int64_t offset, SeekOrigin origin) {
  const int64_t from = origin == kCurrent ? int64_t(position_)
                       : origin == kEnd   ? int64_t(size_)
                                          : 0;
  int64_t target;
  if (__builtin_add_overflow(from, offset, &target) || target < 0) raiseFileError(eFileInternalErr);
  position_ = uint64_t(target);
  return position_;
}

uint8_t KvRdFileBuf::readByte() {
  // Below the block's start the difference wraps to a large value and misses the block.
  const uint64_t offset = position_ - blockStart_;
  if (offset < blockLength_) {
    ++position_;
    return block_[offset];
  }
  uint8_t value;
  readSlow(&value, 1);
  return value;
}

void KvRdFileBuf::readBytes(void* buffer, uint32_t count) {
  const uint64_t offset = position_ - blockStart_;
  if (offset < blockLength_ && count != 0 && count <= blockLength_ - offset) {
    std::memcpy(buffer, block_.get() + offset, count);
    position_ += count;
    return;
  }
  readSlow(static_cast<uint8_t*>(buffer), count);
}

void KvRdFileBuf::checkWithinSize(uint32_t count) const {
  if (position_ > size_ || count > size_ - position_) raiseFileError(eEndOfFile);
}

size_t KvRdFileBuf::readSome(uint64_t at, uint8_t* out, size_t count) {
  size_t got = 0;
  while (got < count) {
    const ssize_t n = pread(fd(), out + got, count - got, off_t(at + got));
    if (n > 0) {
      got += size_t(n);
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      raiseFileError(eFileInternalErr, errno);
    }
  }
  return got;
}

void KvRdFileBuf::fillBlock(uint64_t at, uint32_t count) {
  if (!block_) {
    block_.reset(new (std::nothrow) uint8_t[blockCapacity_]);
    if (!block_) raiseFileError(eOutOfMemory);
  }
  // Reading on from the block (or a little past it) earns a wider window; a jump elsewhere, a
  // loader following an index of objects, starts small again, so that a 64-byte object does
  // not cost a whole block.
  const uint64_t blockEnd = blockStart_ + blockLength_;
  const bool onward = blockLength_ != 0 && at >= blockEnd && at - blockEnd < window_;
  window_ = onward ? std::min(2 * window_, blockCapacity_) : std::min(kFirstWindow, blockCapacity_);
  // From a page boundary when the range still fits, so that short steps back stay in the block.
  uint64_t start = at & ~uint64_t(4095);
  if (at - start + count > blockCapacity_) start = at;
  const uint64_t wanted = std::max<uint64_t>(window_, at - start + count);
  const size_t want = size_t(std::min<uint64_t>(wanted, size_ - start));
  blockLength_ = 0;
  blockStart_ = start;
  blockLength_ = uint32_t(readSome(start, block_.get(), want));
  // The file was shorter than at open: someone truncated it meanwhile.
  if (blockLength_ < at - start + count) raiseFileError(eEndOfFile);
}

void KvRdFileBuf::readSlow(uint8_t* out, uint32_t count) {
  checkWithinSize(count);
  if (count == 0) return;
  uint64_t at = position_;
  uint32_t left = count;
  if (at >= blockStart_ && at - blockStart_ < blockLength_) {
    const auto n = uint32_t(blockStart_ + blockLength_ - at);
    std::memcpy(out, block_.get() + (at - blockStart_), n);
    out += n;
    at += n;
    left -= n;
  }
  if (left >= blockCapacity_) {
    if (readSome(at, out, left) < left) raiseFileError(eEndOfFile);
  } else {
    fillBlock(at, left);
    std::memcpy(out, block_.get() + (at - blockStart_), left);
  }
  position_ += count;
}

void KvRdFileBuf::copyRangeTo(KvStreamBuf* destination, uint64_t start, uint64_t end) {
  if (!destination) raiseFileError(eNullObjectPointer);
  if (start == 0 && end == 0) {
    start = position_;
    end = size_;
  } else if (end == 0) {
    end = size_;
  }
  if (end <= start) return;
  if (end > size_) raiseFileError(eEndOfFile);
  // The destination gets the read-ahead block's bytes themselves, without another copy.
  for (uint64_t at = start; at < end;) {
    if (!(at >= blockStart_ && at - blockStart_ < blockLength_))
      fillBlock(at, uint32_t(std::min<uint64_t>(end - at, blockCapacity_)));
    const uint64_t offset = at - blockStart_;
    const auto n = uint32_t(std::min<uint64_t>(end - at, blockLength_ - offset));
    destination->writeBytes(block_.get() + offset, n);
    at += n;
  }
  // At the range's end, as after a copy through a handle or from any other stream, rather than
  // where it was: a caller cannot tell which kind of stream it copies from.
  position_ = end;
}

// --- KvWrFileBuf ----------------------------------------------------------------------------

KvWrFileBuf::KvWrFileBuf() = default;

KvWrFileBuf::~KvWrFileBuf() { closeQuietly(); }

void KvWrFileBuf::open(const KvString& fileName, uint32_t shareMode, uint32_t accessFlags,
                       uint32_t creationDisposition) {
  if (accessFlags == kRead)
    throw KvError_FileException(eCantOpenFile, fileName, u"A write stream must be let write.");
  forgetHandlePosition();
  KvBaseFileBuf::open(fileName, shareMode, accessFlags, creationDisposition);
  buffered_ = 0;
}

void KvWrFileBuf::close() {
  std::exception_ptr failure;
  if (isOpen() && !writeFailed()) {
    try {
      flushBuffer();
    } catch (...) {
      failure = std::current_exception();
    }
  }
  buffered_ = 0;
  forgetHandlePosition();
  try {
    KvBaseFileBuf::close();
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  if (failure) std::rethrow_exception(failure);
}

void KvWrFileBuf::flushBuffer() {
  if (buffered_ == 0) return;
  const uint32_t count = buffered_;
  // Bytes that failed once are dropped: the error reports them, and no later write or close may
  // put them at a place where they no longer belong.
  buffered_ = 0;
  writeThroughHandle(buffer_, count);
}

void KvWrFileBuf::writeThroughHandle(const void* buffer, size_t count) {
  // A write that fails part way leaves the handle somewhere the stream cannot tell.
  const bool known = std::exchange(handleKnown_, false);
  writeToHandle(buffer, count);
  handleAt_ += count;
  handleKnown_ = known;
}

// A write after a failed one would land after bytes the file never got, so the output would hold
// a hole that no later success can mend: every further write fails too.
[[noreturn]] void KvWrFileBuf::refuseAfterFailure() {
  raiseWriteError(KvString(u"An earlier write to the file failed."));
}

uint64_t KvWrFileBuf::position() {
  if (!handleKnown_) {
    handleAt_ = KvBaseFileBuf::position();
    handleKnown_ = true;
  }
  return handleAt_ + buffered_;
}

uint64_t KvWrFileBuf::size() { return std::max(KvBaseFileBuf::size(), position()); }

// The buffered bytes belong right at the handle's position, so cutting the file there and
// writing them later leaves it ending at the logical position.
void KvWrFileBuf::truncateHere() { KvBaseFileBuf::truncateHere(); }

uint64_t KvWrFileBuf::moveTo(int64_t offset, SeekOrigin origin) {
  flushBuffer();
  forgetHandlePosition();
  const uint64_t at = KvBaseFileBuf::moveTo(offset, origin);
  handleAt_ = at;
  handleKnown_ = true;
  return at;
}

uint8_t KvWrFileBuf::readByte() {
  flushBuffer();
  forgetHandlePosition();
  return KvBaseFileBuf::readByte();
}

void KvWrFileBuf::readBytes(void* buffer, uint32_t count) {
  flushBuffer();
  forgetHandlePosition();
  KvBaseFileBuf::readBytes(buffer, count);
}

void KvWrFileBuf::copyRangeTo(KvStreamBuf* destination, uint64_t start, uint64_t end) {
  flushBuffer();
  forgetHandlePosition();
  KvBaseFileBuf::copyRangeTo(destination, start, end);
}

void KvWrFileBuf::writeByte(uint8_t value) {
  if (writeFailed()) refuseAfterFailure();
  if (buffered_ == kBufferSize) flushBuffer();
  buffer_[buffered_++] = value;
}

void KvWrFileBuf::writeBytes(const void* buffer, uint32_t count) {
  // Nearly every write is a few bytes that fit in the room left: then only the copy, in a
  // step that saves no registers. Empty writes, full buffers and failures go the long way.
  if (!writeFailed() && count - 1 < kBufferSize - buffered_) {
    std::memcpy(buffer_ + buffered_, buffer, count);
    buffered_ += count;
    return;
  }
  writeBytesPastRoom(buffer, count);
}

void KvWrFileBuf::writeBytesPastRoom(const void* buffer, uint32_t count) {
  if (writeFailed()) refuseAfterFailure();
  if (count == 0) return;
  if (count <= kBufferSize) {
    if (count > kBufferSize - buffered_) flushBuffer();
    std::memcpy(buffer_ + buffered_, buffer, count);
    buffered_ += count;
    return;
  }
  flushBuffer();
  writeThroughHandle(buffer, count);
}
