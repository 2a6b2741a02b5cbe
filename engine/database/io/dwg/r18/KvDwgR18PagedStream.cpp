#include "KvDwgR18PagedStream.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "KvDwgR18Bytes.h"
#include "KvDwgR18Checksums.h"
#include "KvDwgR18FileController.h"
#include "KvDwgR18Format.h"
#include "KvDwgR18PageHeaders.h"
#include "KvError.h"
#include "KvMutex.h"
#include "KvMutexPool.h"
#include "KvRaise.h"

using namespace KvDwgR18;
using namespace KvDwgR18Bytes;

KV_RX_DEFINE_MEMBERS(KvDwgR18PagedStream, KvStreamBuf, nullptr)

namespace {

[[noreturn]] void needsRecovery() { kvThrowError(eDwgNeedsRecovery); }

// A page whose bytes the caller sets.
std::unique_ptr<uint8_t[]> newUnsetPageBuffer(uint32_t size) {
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[size ? size : 1]);
  if (!buffer) kvThrowError(eOutOfMemory);
  return buffer;
}

// A page of zeros. Cleared by memset: the value-initialising new clears it one byte at a time,
// which in a recovery reading hundreds of small pages is much of the read.
std::unique_ptr<uint8_t[]> newPageBuffer(uint32_t size) {
  std::unique_ptr<uint8_t[]> buffer = newUnsetPageBuffer(size);
  std::memset(buffer.get(), 0, size ? size : 1);
  return buffer;
}

bool holdsNonZeroByte(const uint8_t* bytes, size_t length) {
  return std::any_of(bytes, bytes + length, [](uint8_t b) { return b != 0; });
}

}  // namespace

KvDwgR18FileSectionPtr kvdbNewR18FileSection(KvDwgR18FileController* controller) {
  return KvRxObjectImpl<KvDwgR18FileSection>::createObject(controller);
}

bool KvDwgR18PagedStream::compressed() const { return compression_ == kCompressed; }

// ---------------------------------------------------------------------------------------------
// Section description

void KvDwgR18PagedStream::readSectionInfo(KvStreamBuf& map) {
  if (!controller_) kvThrowError(eInvalidInput);
  const uint64_t remaining = map.size() - map.position();
  if (remaining < kSectionDescriptionSize) needsRecovery();
  dataSize_ = read64(map);
  const uint32_t pageCount = read32(map);
  pageDataSize_ = read32(map);
  reserved_ = int32_t(read32(map));
  compression_ = int32_t(read32(map));
  sectionNumber_ = int32_t(read32(map));
  encryption_ = int32_t(read32(map));
  char name[kSectionNameSize];
  map.readBytes(name, kSectionNameSize);
  name_.assign(name, strnlen(name, kSectionNameSize));
  records_.clear();
  if (pageCount > (map.size() - map.position()) / kSectionPageEntrySize) needsRecovery();

  const uint64_t fileLength = controller_->fileLength();
  if ((dataSize_ > 0 || pageCount > 0) && pageDataSize_ == 0) needsRecovery();
  // A compressed page never holds more than the container's page data size; a stored page's
  // data lies in the file (checked per page below).
  if (compressed() && pageDataSize_ > kCompressedPageDataSize) needsRecovery();
  if (pageDataSize_ > 0) {
    // Pages that are not stored read as zeros without memory of their own, but each still
    // needs a record: bound the records by what the file could describe.
    const uint64_t recordCount = dataSize_ / pageDataSize_ + (dataSize_ % pageDataSize_ ? 1 : 0);
    if (recordCount > uint64_t(pageCount) + fileLength / kPageAlignment + 1) needsRecovery();
    records_.reserve(size_t(recordCount));
  }

  uint64_t running = 0;
  auto appendHole = [&] {
    PageRecord hole;
    hole.start = running;
    hole.used = pageDataSize_;
    records_.push_back(std::move(hole));
    running += pageDataSize_;
  };
  for (uint32_t k = 0; k < pageCount; ++k) {
    const int32_t number = int32_t(read32(map));
    const uint32_t storedSize = read32(map);
    const uint64_t start = read64(map);
    // Record i starts at i x page data size: entries must fall on that grid, in order, within
    // the data.
    if (start < running || start >= dataSize_ || (start - running) % pageDataSize_ != 0) {
      // In recovery an entry off the grid is left out: its data reads as zeros.
      if (!controller_->recoveryMode()) needsRecovery();
      controller_->pageDamaged(name_, number, false);
      continue;
    }
    // The page must exist, and its stored bytes (and a stored section's whole page data) must
    // lie inside it.
    if (!pageFitsFile(number, storedSize)) {
      if (!controller_->recoveryMode()) needsRecovery();
      controller_->pageDamaged(name_, number, false);
      continue;
    }
    while (running < start)
      appendHole();
    PageRecord record;
    record.number = number;
    record.storedSize = storedSize;
    record.start = start;
    record.used = pageDataSize_;
    records_.push_back(std::move(record));
    running += pageDataSize_;
  }
  while (running < dataSize_)
    appendHole();
  if (!records_.empty() && dataSize_ % pageDataSize_ != 0)
    records_.back().used = uint32_t(dataSize_ % pageDataSize_);
  toStart();
}

bool KvDwgR18PagedStream::pageFitsFile(int32_t number, uint32_t storedSize) const {
  const auto& index = controller_->fileInfo()->pageIndex;
  if (index.find(number) == index.end()) return false;
  const uint32_t pageSize = controller_->pageFileSize(number);
  if (pageSize < kDataPageHeaderSize || storedSize > pageSize - kDataPageHeaderSize) return false;
  return compressed() || pageDataSize_ <= pageSize - kDataPageHeaderSize;
}

void KvDwgR18PagedStream::writeSectionInfo(KvStreamBuf& map) const {
  if (name_.size() >= kSectionNameSize) kvThrowError(eInvalidInput);
  uint32_t stored = 0;
  for (const auto& r : records_)
    if (r.number != 0) ++stored;
  write64(map, dataSize_);
  write32(map, stored);
  write32(map, pageDataSize_);
  write32(map, uint32_t(reserved_));
  write32(map, uint32_t(compression_));
  write32(map, uint32_t(sectionNumber_));
  write32(map, uint32_t(encryption_));
  char name[kSectionNameSize] = {};
  std::memcpy(name, name_.data(), name_.size());
  map.writeBytes(name, kSectionNameSize);
  for (const auto& r : records_) {
    if (r.number == 0) continue;
    write32(map, uint32_t(r.number));
    write32(map, r.storedSize);
    write64(map, r.start);
  }
}

// ---------------------------------------------------------------------------------------------
// Positions

uint64_t KvDwgR18PagedStream::cursorPosition(const Cursor& c) const {
  return c.record >= records_.size() ? dataSize_ : records_[c.record].start + c.inPage;
}

bool KvDwgR18PagedStream::cursorAtEnd(const Cursor& c) const {
  return c.record >= records_.size() || cursorPosition(c) >= dataSize_;
}

uint64_t KvDwgR18PagedStream::moveCursor(Cursor& c, int64_t offset, SeekOrigin origin) const {
  int64_t base;
  switch (origin) {
    case kBegin:
      base = 0;
      break;
    case kCurrent:
      base = int64_t(cursorPosition(c));
      break;
    case kEnd:
      base = int64_t(dataSize_);
      break;
    default:
      kvThrowError(eInvalidInput);
  }
  if (offset < 0 && base < -offset) kvThrowError(eInvalidInput);
  const uint64_t target = uint64_t(base) + uint64_t(offset);
  if (target > dataSize_) kvThrowError(eEndOfFile);
  if (target == 0) {
    c = Cursor{};
  } else if (target == dataSize_) {
    c.record = records_.size() - 1;
    const PageRecord& last = records_[c.record];
    if (target >= last.start + pageDataSize_) {
      c.record = records_.size();
      c.inPage = 0;
    } else {
      c.inPage = uint32_t(target - last.start);
    }
  } else if (target != cursorPosition(c)) {
    c.record = size_t(target / pageDataSize_);
    c.inPage = uint32_t(target - records_[c.record].start);
  }
  return target;
}

void KvDwgR18PagedStream::moveCursorToEnd(Cursor& c) const { moveCursor(c, 0, kEnd); }

uint64_t KvDwgR18PagedStream::position() { return cursorPosition(cursor_); }

bool KvDwgR18PagedStream::atEnd() { return cursorAtEnd(cursor_); }

uint64_t KvDwgR18PagedStream::size() { return dataSize_; }

void KvDwgR18PagedStream::toStart() { cursor_ = Cursor{}; }

uint64_t KvDwgR18PagedStream::moveTo(int64_t offset, SeekOrigin origin) {
  return moveCursor(cursor_, offset, origin);
}

// ---------------------------------------------------------------------------------------------
// Reading

void KvDwgR18PagedStream::readStoredBytes(PageRecord& record, KvDwgR18DataPageHeader& header,
                                          std::vector<uint8_t>& bytes, bool lockFile) {
  if (!controller_ || !controller_->fileStream()) kvThrowError(eInvalidInput);
  KvDwgR18FileController& c = *controller_;
  KvStreamBuf& file = *c.fileStream();
  // Other threads seek the same file: hold its lock from the seek to the last byte read.
  KvMutexGuard guard(lockFile ? &c.fileLock().section() : nullptr);
  try {
    const uint64_t offset = c.pageFileOffset(record.number);
    const uint32_t pageSize = c.pageFileSize(record.number);
    if (pageSize < kDataPageHeaderSize) needsRecovery();
    header.readAt(file, offset);
    // The scrambling depends on the offset, so a header read at the wrong place fails here.
    if (header.type != kDataPageType || header.storedSize > pageSize - kDataPageHeaderSize)
      needsRecovery();
  } catch (const KvError&) {
    if (!lockFile && c.recoveryMode()) {
      // The page becomes free space; the record keeps its number (and its lock), so a later
      // access fails again instead of reading another page's data.
      record.buffer.reset();
      c.freePage(record.number);
    }
    throw;
  }
  bytes.resize(header.storedSize);
  if (header.storedSize > 0) file.readBytes(bytes.data(), header.storedSize);
}

void KvDwgR18PagedStream::finishPage(PageRecord& record, const KvDwgR18DataPageHeader& header,
                                     std::vector<uint8_t>& bytes, KvDwgR18PageCodec& codec,
                                     bool shared) {
  uint32_t dataChecksum = kvdbR18PageChecksum(0, bytes.data(), bytes.size());
  bool intact = header.computeHeaderChecksum(dataChecksum) == header.headerChecksum;
  // Threads share the controller's one crypt context and its recovery report.
  KvMutexGuard guard(shared ? &controller_->fileLock().section() : nullptr);
  if (encryption_ == kEncrypted && controller_->decryptPageData(bytes))
    dataChecksum = kvdbR18PageChecksum(0, bytes.data(), bytes.size());
  intact = intact && dataChecksum == header.dataChecksum;
  if (!intact) {
    // In recovery the data is taken all the same when it decompresses: the check values of the
    // records it holds judge it then.
    if (!controller_->recoveryMode()) needsRecovery();
    controller_->pageDamaged(name_, record.number, true);
  }
  guard.unlock();
  std::unique_ptr<uint8_t[]> buffer;
  if (compressed()) {
    // Bytes after the decompressed ones read as zeros; only those are cleared.
    buffer = newUnsetPageBuffer(pageDataSize_);
    const size_t produced =
        codec.decompress(bytes.data(), bytes.size(), buffer.get(), pageDataSize_);
    std::memset(buffer.get() + produced, 0, pageDataSize_ - produced);
  } else {
    // Bytes between the stored ones and the page data size read as zeros.
    buffer = newPageBuffer(pageDataSize_);
    if (bytes.size() > pageDataSize_) needsRecovery();
    if (!bytes.empty()) std::memcpy(buffer.get(), bytes.data(), bytes.size());
  }
  // Only a complete page becomes the record's: a failed load leaves it to be tried again.
  record.buffer = std::move(buffer);
}

void KvDwgR18PagedStream::loadPage(PageRecord& record) {
  if (!controller_) kvThrowError(eInvalidInput);
  KvDwgR18DataPageHeader header;
  std::vector<uint8_t>& bytes = controller_->pageBuffer();
  readStoredBytes(record, header, bytes, false);
  finishPage(record, header, bytes, controller_->codec(), false);
}

void KvDwgR18PagedStream::loadPageShared(PageRecord& record, KvDwgR18ThreadPageTools& tools) {
  KvDwgR18DataPageHeader header;
  readStoredBytes(record, header, tools.buffer, true);
  finishPage(record, header, tools.buffer, tools.codec, true);
}

void KvDwgR18PagedStream::assignPageLocks(KvMutexPool& pool) {
  for (auto& r : records_)
    if (!r.lock) r.lock = pool.acquire(&r);
}

void KvDwgR18PagedStream::releasePageLocks(KvMutexPool& pool) {
  for (auto& r : records_) {
    if (r.lock) pool.release(&r);
    r.lock = nullptr;
  }
}

template <class PageOf>
void KvDwgR18PagedStream::readWithCursor(Cursor& c, void* destination, uint32_t count,
                                         PageOf pageOf) {
  if (count == 0) return;
  if (cursorAtEnd(c) || count > dataSize_ - cursorPosition(c)) kvThrowError(eEndOfFile);
  auto* to = static_cast<uint8_t*>(destination);
  // A failed read leaves the position where it was.
  const Cursor start = c;
  try {
    while (count > 0) {
      // Every record spans the page data size, the last up to the data size.
      const uint64_t span = std::min<uint64_t>(pageDataSize_, dataSize_ - records_[c.record].start);
      const uint32_t n = uint32_t(std::min<uint64_t>(count, span - c.inPage));
      // Null for a page that is not stored: it reads as zeros.
      const uint8_t* page = pageOf(c.record);
      if (page) {
        std::memcpy(to, page + c.inPage, n);
      } else {
        std::memset(to, 0, n);
      }
      to += n;
      count -= n;
      c.inPage += n;
      if (c.inPage >= span) {
        ++c.record;
        c.inPage = 0;
      }
    }
  } catch (...) {
    c = start;
    throw;
  }
}

void KvDwgR18PagedStream::readBytes(void* destination, uint32_t count) {
  readWithCursor(cursor_, destination, count, [this](size_t k) -> const uint8_t* {
    PageRecord& r = records_[k];
    if (!r.buffer && r.number != 0) loadPage(r);
    return r.buffer.get();
  });
}

void KvDwgR18PagedStream::readShared(Cursor& c, void* destination, uint32_t count,
                                     KvDwgR18ThreadPageTools& tools) {
  readWithCursor(c, destination, count, [&](size_t k) -> const uint8_t* {
    PageRecord& r = records_[k];
    if (r.number == 0) return r.buffer.get();
    if (r.lock && tools.lastPage && tools.lastSection == this && tools.lastRecord == k)
      return tools.lastPage;
    if (!controller_) kvThrowError(eInvalidInput);
    // Each page loads once: the first thread to take its lock loads it, the others find it.
    KvMutexGuard guard(r.lock ? r.lock : &controller_->fileLock().section());
    if (!r.buffer) loadPageShared(r, tools);
    if (r.lock) {
      tools.lastSection = this;
      tools.lastRecord = k;
      tools.lastPage = r.buffer.get();
    }
    return r.buffer.get();
  });
}

const uint8_t* KvDwgR18PagedStream::bytesInPage(uint32_t& available) {
  available = 0;
  if (cursorAtEnd(cursor_)) return nullptr;
  PageRecord& r = records_[cursor_.record];
  if (!r.buffer && r.number != 0) loadPage(r);
  if (!r.buffer) return nullptr;
  const uint64_t span = std::min<uint64_t>(pageDataSize_, dataSize_ - r.start);
  available = uint32_t(span - cursor_.inPage);
  return r.buffer.get() + cursor_.inPage;
}

void KvDwgR18PagedStream::skipInPage(uint32_t count) {
  const uint64_t span =
      std::min<uint64_t>(pageDataSize_, dataSize_ - records_[cursor_.record].start);
  cursor_.inPage += count;
  if (cursor_.inPage >= span) {
    ++cursor_.record;
    cursor_.inPage = 0;
  }
}

uint8_t KvDwgR18PagedStream::readByte() {
  uint8_t b;
  readBytes(&b, 1);
  return b;
}

size_t KvDwgR18PagedStream::readRawPages(std::vector<std::vector<uint8_t>>& pages) {
  pages.assign(records_.size(), {});
  size_t filled = 0;
  for (size_t k = 0; k < records_.size(); ++k) {
    if (records_[k].number == 0) continue;
    pages[k] = readRawPage(records_[k].number);
    ++filled;
  }
  return filled;
}

std::vector<uint8_t> KvDwgR18PagedStream::readRawPage(int32_t pageNumber) {
  if (!controller_ || !controller_->fileStream()) kvThrowError(eInvalidInput);
  const uint64_t offset = controller_->pageFileOffset(pageNumber);
  const uint32_t pageSize = controller_->pageFileSize(pageNumber);
  KvDwgR18DataPageHeader header;
  header.readAt(*controller_->fileStream(), offset);
  if (pageSize < kDataPageHeaderSize || header.type != kDataPageType ||
      header.storedSize > pageSize - kDataPageHeaderSize)
    needsRecovery();
  std::vector<uint8_t> bytes(header.storedSize);
  if (!bytes.empty()) controller_->fileStream()->readBytes(bytes.data(), uint32_t(bytes.size()));
  return bytes;
}

// ---------------------------------------------------------------------------------------------
// Writing

void KvDwgR18PagedStream::resetForWriting() {
  if (pageDataSize_ == 0) kvThrowError(eInvalidInput);
  dataSize_ = 0;
  cursor_.record = records_.size();
  cursor_.inPage = 0;
  appendPage();
}

void KvDwgR18PagedStream::appendPage() {
  PageRecord r;
  r.start = records_.empty() ? 0 : records_.back().start + pageDataSize_;
  r.buffer = newPageBuffer(pageDataSize_);
  records_.push_back(std::move(r));
  cursor_.record = records_.size() - 1;
  cursor_.inPage = 0;
}

void KvDwgR18PagedStream::writeBytes(const void* source, uint32_t count) {
  if (count == 0) return;
  if (pageDataSize_ == 0) kvThrowError(eInvalidInput);
  const auto* from = static_cast<const uint8_t*>(source);
  while (count > 0) {
    if (cursor_.record >= records_.size()) appendPage();
    PageRecord& r = records_[cursor_.record];
    if (!r.buffer) r.buffer = newPageBuffer(pageDataSize_);
    const uint32_t n = std::min(count, pageDataSize_ - cursor_.inPage);
    std::memcpy(r.buffer.get() + cursor_.inPage, from, n);
    from += n;
    count -= n;
    cursor_.inPage += n;
    r.used = std::max(r.used, cursor_.inPage);
    dataSize_ = std::max(dataSize_, r.start + cursor_.inPage);
    if (cursor_.inPage == pageDataSize_) {
      writePage(r);
      ++cursor_.record;
      cursor_.inPage = 0;
    }
  }
}

void KvDwgR18PagedStream::writeByte(uint8_t value) { writeBytes(&value, 1); }

void KvDwgR18PagedStream::truncateHere() {
  if (cursor_.record >= records_.size() || cursor_.inPage == 0) return;
  PageRecord& r = records_[cursor_.record];
  if (!r.buffer) return;
  // A page of zero bytes only is not stored: a reader recreates it from the data size.
  if (!holdsNonZeroByte(r.buffer.get(), cursor_.inPage)) return;
  std::memset(r.buffer.get() + cursor_.inPage, 0, pageDataSize_ - cursor_.inPage);
  writePage(r);
  ++cursor_.record;
  cursor_.inPage = 0;
}

void KvDwgR18PagedStream::writePage(PageRecord& record) {
  if (!controller_ || !controller_->fileStream()) kvThrowError(eInvalidInput);
  KvDwgR18FileController& c = *controller_;
  KvDwgR18FileInfo& info = *c.fileInfo();
  KvStreamBuf& file = *c.fileStream();
  KvDwgR18DataPageHeader header;
  header.sectionNumber = sectionNumber_;
  header.startOffset = record.start;
  std::vector<uint8_t>& bytes = c.pageBuffer();
  if (compressed()) {
    c.compressPage(record.buffer.get(), pageDataSize_, bytes);
  } else {
    bytes.assign(record.buffer.get(), record.buffer.get() + pageDataSize_);
  }
  header.dataChecksum = kvdbR18PageChecksum(0, bytes.data(), bytes.size());
  uint32_t storedChecksum = header.dataChecksum;
  if (encryption_ == kEncrypted && c.encryptPageData(bytes))
    storedChecksum = kvdbR18PageChecksum(0, bytes.data(), bytes.size());
  header.storedSize = uint32_t(bytes.size());
  const uint32_t filler = (kPageAlignment - header.storedSize % kPageAlignment) % kPageAlignment;
  header.pageSize = kDataPageHeaderSize + header.storedSize + filler;
  header.headerChecksum = header.computeHeaderChecksum(storedChecksum);

  IncSaveNamespace::GapsTreeNode* gap = nullptr;
  if (info.incrementalMode) {
    uint64_t gapOffset = 0;
    if (c.findGapForPage(header.pageSize, gapOffset, gap)) {
      file.moveTo(int64_t(gapOffset), KvStreamBuf::kBegin);
    } else {
      file.moveTo(int64_t(info.appendPosition), KvStreamBuf::kBegin);
    }
  }
  kvdbPadToPageBoundary(file, info.mask);
  const uint64_t offset = file.position();
  header.writeAt(file, offset);
  if (!bytes.empty()) file.writeBytes(bytes.data(), uint32_t(bytes.size()));
  if (compressed() && filler > 0) file.writeBytes(info.mask, filler);
  record.number = c.addPage(header.pageSize, offset, gap);
  record.storedSize = header.storedSize;
  if (releaseAfterWrite_) record.buffer.reset();
  // A stored page's filler is not written, but the page list counts it.
  if (info.incrementalMode && !gap) info.appendPosition = offset + header.pageSize;
}

void KvDwgR18PagedStream::beginAppending() {
  if (pageDataSize_ == 0) kvThrowError(eInvalidInput);
  const uint64_t boundary = (dataSize_ + pageDataSize_ - 1) / pageDataSize_ * pageDataSize_;
  // Records cover the data up to the boundary: the last one spans a whole page from now on.
  while (uint64_t(records_.size()) * pageDataSize_ < boundary) {
    PageRecord hole;
    hole.start = uint64_t(records_.size()) * pageDataSize_;
    records_.push_back(std::move(hole));
  }
  for (auto& r : records_)
    r.used = pageDataSize_;
  dataSize_ = boundary;
  cursor_.record = records_.size();
  cursor_.inPage = 0;
}

void KvDwgR18PagedStream::releasePageBuffers() {
  for (size_t k = 0; k < records_.size(); ++k)
    releasePageBuffer(k);
}

void KvDwgR18PagedStream::releasePageBuffer(size_t record) {
  if (record >= records_.size()) return;
  PageRecord& r = records_[record];
  if (r.number != 0 && !r.lock) r.buffer.reset();
}

void KvDwgR18PagedStream::freePages() {
  if (!controller_) kvThrowError(eInvalidInput);
  for (const auto& r : records_)
    if (r.number != 0) controller_->freePage(r.number);
}

// ---------------------------------------------------------------------------------------------
// Per-thread cursors

KV_RX_DEFINE_MEMBERS(KvDwgR18PagedStreamMTHelper, KvStreamBuf, nullptr)

KvDwgR18PagedStreamMTHelper::KvDwgR18PagedStreamMTHelper(KvDwgR18PagedStream* section,
                                                         KvDwgR18ThreadPageTools* tools)
    : section_(section), tools_(tools) {
  section_->moveCursorToEnd(cursor_);
}

bool KvDwgR18PagedStreamMTHelper::atEnd() { return section_->cursorAtEnd(cursor_); }

uint64_t KvDwgR18PagedStreamMTHelper::position() { return section_->cursorPosition(cursor_); }

uint64_t KvDwgR18PagedStreamMTHelper::size() { return section_->dataSize(); }

void KvDwgR18PagedStreamMTHelper::toStart() { cursor_ = KvDwgR18PagedStream::Cursor{}; }

uint64_t KvDwgR18PagedStreamMTHelper::moveTo(int64_t offset, SeekOrigin origin) {
  return section_->moveCursor(cursor_, offset, origin);
}

uint8_t KvDwgR18PagedStreamMTHelper::readByte() {
  uint8_t b;
  readBytes(&b, 1);
  return b;
}

void KvDwgR18PagedStreamMTHelper::readBytes(void* buffer, uint32_t count) {
  section_->readShared(cursor_, buffer, count, *tools_);
}

void KvDwgR18PagedStreamMTHelper::truncateHere() { kvThrowError(eUnsupportedMethod); }

void KvDwgR18PagedStreamMTHelper::writeByte(uint8_t) { kvThrowError(eUnsupportedMethod); }

void KvDwgR18PagedStreamMTHelper::writeBytes(const void*, uint32_t) {
  kvThrowError(eUnsupportedMethod);
}

KvSmartPtr<KvDwgR18PagedStreamMTHelper> kvdbCreateR18PagedStreamMTHelper(
    KvDwgR18PagedStream* section, std::vector<std::unique_ptr<KvDwgR18ThreadPageTools>>& tools,
    size_t threadIndex) {
  if (!section) kvThrowError(eInvalidInput);
  if (threadIndex >= tools.size() || !tools[threadIndex]) kvThrowError(eInvalidIndex);
  return KvRxObjectImpl<KvDwgR18PagedStreamMTHelper>::createObject(section,
                                                                   tools[threadIndex].get());
}
