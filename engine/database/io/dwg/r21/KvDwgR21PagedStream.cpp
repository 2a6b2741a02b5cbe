#include "KvDwgR21PagedStream.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include "KvDwgR18Bytes.h"
#include "KvDwgR21Checks.h"
#include "KvDwgR21FileController.h"
#include "KvDwgR21Format.h"
#include "KvDwgR21ReedSolomon.h"
#include "KvError.h"
#include "KvRaise.h"

using namespace KvDwgR21;
using namespace KvDwgR18Bytes;

KV_RX_DEFINE_MEMBERS(KvDwgR21PagedStream, KvStreamBuf, nullptr)

namespace {

// Real sections use pages of at most a few hundred kilobytes (previews and VBA projects are the
// largest); this bounds what one damaged page record can allocate.
constexpr uint64_t kMaxPageSize = 0x4000000;

[[noreturn]] void needsRecovery() { kvThrowError(eDwgNeedsRecovery); }

std::unique_ptr<uint8_t[]> newBuffer(uint64_t size) {
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[size ? size_t(size) : 1]());
  if (!buffer) kvThrowError(eOutOfMemory);
  return buffer;
}

uint64_t roundUp8(uint64_t n) { return (n + 7) & ~uint64_t(7); }

// Section names are UTF-16; the names the format uses are ASCII, anything else is kept as UTF-8.
void appendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

// The bytes a data page occupies in the file before its padding to 32.
uint64_t codedPageSize(uint64_t storedSize, uint64_t encoding, bool parities,
                       const KvDwgR21ReedSolomon& code) {
  const uint64_t a = roundUp8(storedSize);
  const uint64_t words = kvdbR21CodeWordCount(size_t(a), code);
  if (encoding == kInterleavedEncoding) return words * kCodeWordSize;
  return a + (parities ? words * code.parityBytes() : 0);
}

}  // namespace

std::vector<uint8_t> kvdbR21CodeDataPage(std::vector<uint8_t> stored, uint64_t encoding,
                                         const KvDwgR21ReedSolomon& code, const uint8_t* pad) {
  const size_t a = size_t(roundUp8(stored.size()));
  stored.resize(a, 0);
  const size_t words = kvdbR21CodeWordCount(a, code);
  std::vector<uint8_t> page;
  if (encoding == kInterleavedEncoding) {
    page.resize(words * kCodeWordSize);
    kvdbR21EncodeInterleaved(page.data(), stored.data(), a, code, pad);
  } else {
    page = std::move(stored);
    page.resize(a + words * code.parityBytes());
    kvdbR21EncodeBlocks(page.data(), a, code, page.data() + a, pad);
  }
  return page;
}

KvDwgR21FileSectionPtr kvdbNewR21FileSection(KvDwgR21FileController* controller) {
  return KvRxObjectImpl<KvDwgR21FileSection>::createObject(controller);
}

// ---------------------------------------------------------------------------------------------
// Section descriptor

void KvDwgR21PagedStream::readSectionInfo(KvStreamBuf& map) {
  uint64_t remaining = map.size() - map.position();
  if (remaining < kSectionDescriptorSize) needsRecovery();
  length_ = read64(map);
  pageSize_ = read64(map);
  encrypted_ = read64(map);
  hash_ = read64(map);
  const uint64_t nameLength = read64(map);
  reserved_ = read64(map);
  encoding_ = read64(map);
  const uint64_t pageCount = read64(map);
  remaining -= kSectionDescriptorSize;
  name_.clear();
  pages_.clear();
  pageLocks_.clear();
  cursor_ = Cursor{};
  if (nameLength / 2 != 0) {
    const uint64_t bytes = nameLength & ~uint64_t(1);
    if (bytes > remaining) needsRecovery();
    bool ended = false;
    for (uint64_t k = 0; k < bytes / 2; ++k) {
      const uint16_t c = read16(map);
      if (c == 0) ended = true;
      if (!ended) appendUtf8(name_, c);
    }
    remaining -= bytes;
  }
  if (pageCount > remaining / kPageRecordSize) needsRecovery();
  if (pageCount == 0) {
    if (length_ != 0) needsRecovery();
    return;
  }
  if (pageSize_ == 0 || pageSize_ > kMaxPageSize) needsRecovery();
  // Page records bound the data, and so the gaps that read as zeros.
  if (length_ / kMaxPageSize > pageCount) needsRecovery();
  pages_.reserve(size_t(pageCount));
  uint64_t running = 0;
  for (uint64_t k = 0; k < pageCount; ++k) {
    PageRecord p;
    p.offset = read64(map);
    p.size = read64(map);
    p.pageId = read64(map);
    p.uncompressedSize = read64(map);
    p.storedSize = read64(map);
    p.checksum = read64(map);
    p.crc = read64(map);
    // A page may hold more than the section's page size (writers merge pages), never more than
    // any page can.
    if (p.uncompressedSize > kMaxPageSize || p.offset < running || p.offset > length_ ||
        p.uncompressedSize > length_ - p.offset)
      needsRecovery();
    if (p.offset > running) {
      PageRecord gap;
      gap.offset = running;
      gap.size = gap.uncompressedSize = p.offset - running;
      gap.gap = true;
      pages_.push_back(std::move(gap));
    }
    running = p.offset + p.uncompressedSize;
    pages_.push_back(std::move(p));
  }
  // Data the pages do not reach would read as nothing at all.
  if (running != length_) needsRecovery();
}

void KvDwgR21PagedStream::writeSectionInfo(KvStreamBuf& map) const {
  std::vector<uint16_t> name;
  for (unsigned char c : name_) name.push_back(c);
  uint64_t stored = 0;
  for (const PageRecord& p : pages_)
    if (!p.gap) ++stored;
  write64(map, length_);
  write64(map, pageSize_);
  write64(map, encrypted_);
  write64(map, hash_);
  write64(map, name.empty() ? 0 : 2 * name.size() + 2);
  write64(map, reserved_);
  write64(map, encoding_);
  write64(map, stored);
  if (!name.empty()) {
    for (uint16_t c : name) write16(map, c);
    write16(map, 0);
  }
  for (const PageRecord& p : pages_) {
    if (p.gap) continue;
    write64(map, p.offset);
    write64(map, p.size);
    write64(map, p.pageId);
    write64(map, p.uncompressedSize);
    write64(map, p.storedSize);
    write64(map, p.checksum);
    write64(map, p.crc);
  }
}

void KvDwgR21PagedStream::resetForWriting() {
  length_ = 0;
  pages_.clear();
  pageLocks_.clear();
  cursor_ = Cursor{};
}

// ---------------------------------------------------------------------------------------------
// Positions

uint64_t KvDwgR21PagedStream::cursorPosition(const Cursor& c) const {
  return c.page < pages_.size() ? pages_[c.page].offset + c.inPage : length_;
}

bool KvDwgR21PagedStream::atEnd() { return position() >= length_; }

uint64_t KvDwgR21PagedStream::position() { return cursorPosition(cursor_); }

uint64_t KvDwgR21PagedStream::size() { return length_; }

void KvDwgR21PagedStream::toStart() { cursor_ = Cursor{}; }

uint64_t KvDwgR21PagedStream::moveTo(int64_t offset, SeekOrigin origin) {
  return moveCursor(cursor_, offset, origin);
}

uint64_t KvDwgR21PagedStream::moveCursor(Cursor& c, int64_t offset, SeekOrigin origin) const {
  int64_t base;
  switch (origin) {
    case kBegin: base = 0; break;
    case kCurrent: base = int64_t(cursorPosition(c)); break;
    case kEnd: base = int64_t(length_); break;
    default: kvThrowError(eInvalidInput);
  }
  const bool before = offset < 0 && uint64_t(-(offset + 1)) >= uint64_t(base);
  if (before || (offset > 0 && uint64_t(offset) > length_ - uint64_t(base)))
    kvThrowError(eEndOfFile);
  const uint64_t target = uint64_t(base + offset);
  if (target == 0) {
    c = Cursor{};
  } else if (target == length_) {
    // A full last page ends the data: the end is past it; a partly filled one keeps the end.
    const PageRecord& last = pages_.back();
    if (last.offset + last.size <= length_) {
      c.page = pages_.size();
      c.inPage = 0;
    } else {
      c.page = pages_.size() - 1;
      c.inPage = target - last.offset;
    }
  } else if (c.page < pages_.size() && pages_[c.page].offset <= target &&
             target < pages_[c.page].offset + pages_[c.page].uncompressedSize) {
    c.inPage = target - pages_[c.page].offset;
  } else {
    const auto after = std::upper_bound(
        pages_.begin(), pages_.end(), target,
        [](uint64_t t, const PageRecord& p) { return t < p.offset; });
    c.page = size_t(after - pages_.begin()) - 1;
    c.inPage = target - pages_[c.page].offset;
  }
  return target;
}

void KvDwgR21PagedStream::advanceIfDone(Cursor& c) const {
  while (c.page < pages_.size() && c.inPage >= pages_[c.page].uncompressedSize) {
    ++c.page;
    c.inPage = 0;
  }
}

// ---------------------------------------------------------------------------------------------
// Reading

uint8_t KvDwgR21PagedStream::readByte() {
  uint8_t b;
  readBytes(&b, 1);
  return b;
}

template <class PageOf>
void KvDwgR21PagedStream::readWithCursor(Cursor& c, void* buffer, uint32_t count, PageOf pageOf) {
  if (count == 0) return;
  const uint64_t at = cursorPosition(c);
  if (at >= length_ || count > length_ - at) kvThrowError(eEndOfFile);
  // A failed read leaves the position where it was.
  const Cursor saved = c;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  try {
    while (count > 0) {
      advanceIfDone(c);
      const PageRecord& p = pages_[c.page];
      const uint32_t n = uint32_t(std::min<uint64_t>(count, p.uncompressedSize - c.inPage));
      // Null for a gap: it reads as zeros.
      const uint8_t* data = pageOf(c.page);
      if (data) {
        std::memcpy(out, data + c.inPage, n);
      } else {
        std::memset(out, 0, n);
      }
      out += n;
      count -= n;
      c.inPage += n;
    }
    advanceIfDone(c);
  } catch (...) {
    c = saved;
    throw;
  }
}

void KvDwgR21PagedStream::releasePageData(size_t page) {
  if (page >= pages_.size()) return;
  PageRecord& p = pages_[page];
  if (!p.gap && p.pageId != 0 && !p.lock) p.data.reset();
}

void KvDwgR21PagedStream::readBytes(void* buffer, uint32_t count) {
  readWithCursor(cursor_, buffer, count, [this](size_t k) -> const uint8_t* {
    PageRecord& p = pages_[k];
    if (p.gap) return nullptr;
    if (!p.data) loadPage(p);
    return p.data.get();
  });
}

void KvDwgR21PagedStream::readShared(Cursor& c, void* buffer, uint32_t count,
                                     KvDwgR21ThreadPageTools& tools) {
  readWithCursor(c, buffer, count, [&](size_t k) -> const uint8_t* {
    PageRecord& p = pages_[k];
    if (p.gap) return nullptr;
    if (!controller_) kvThrowError(eInvalidInput);
    // Each page loads once: the first thread to take its lock loads it, the others find it.
    // The data is looked at only under the lock, and never changes once set.
    if (p.lock) {
      std::lock_guard<std::mutex> guard(*p.lock);
      if (!p.data) loadPageShared(p, tools);
    } else {
      std::lock_guard<std::recursive_mutex> guard(controller_->fileLock().section());
      if (!p.data) loadPageShared(p, tools);
    }
    return p.data.get();
  });
}

void KvDwgR21PagedStream::assignPageLocks() {
  if (pageLocks_.size() == pages_.size()) return;
  pageLocks_.clear();
  pageLocks_.reserve(pages_.size());
  for (PageRecord& p : pages_) {
    pageLocks_.push_back(std::make_unique<std::mutex>());
    p.lock = pageLocks_.back().get();
  }
}

void KvDwgR21PagedStream::loadPage(PageRecord& p) {
  if (!controller_) kvThrowError(eInvalidInput);
  std::vector<uint8_t> raw;
  std::vector<uint8_t> stored;
  if (!controller_->recoveryMode()) {
    loadPageWith(p, raw, stored, controller_->codec(), false, nullptr);
    return;
  }
  bool intact = true;
  try {
    loadPageWith(p, raw, stored, controller_->codec(), false, &intact);
  } catch (const KvError&) {
    // A page that cannot be placed, read or decompressed is lost: it reads as zeros from now
    // on, so the records it held fail on their own checks and it is not read again.
    controller_->pageDamaged(name_, p.pageId, false);
    p.data.reset();
    p.gap = true;
    return;
  }
  // The check values failed but the data decompressed: the records it holds judge it.
  if (!intact) controller_->pageDamaged(name_, p.pageId, true);
}

void KvDwgR21PagedStream::loadPageShared(PageRecord& p, KvDwgR21ThreadPageTools& tools) {
  loadPageWith(p, tools.readBuffer, tools.workBuffer, tools.codec, true, nullptr);
}

void KvDwgR21PagedStream::loadPageWith(PageRecord& p, std::vector<uint8_t>& raw,
                                       std::vector<uint8_t>& stored, KvDwgR21PageCodec& codec,
                                       bool shared, bool* intact) {
  // Without a place to tell it, a failed check value ends the load.
  const auto checkFailed = [intact] {
    if (!intact) kvThrowError(eDwgCRCError);
    *intact = false;
  };
  KvDwgR21FileController* c = controller_;
  if (!c) kvThrowError(eInvalidInput);
  const KvDwgR21FileHeader& h = c->header();
  const uint64_t seed = h.dataSeed;
  const bool parities = h.streamVersion > kLastVersionWithoutParities;
  const KvDwgR21ReedSolomon& code = c->lightCode();
  const uint64_t fileOffset = c->pageFileOffset(p.pageId);
  const uint64_t room = c->pageFileSize(p.pageId);
  if (p.storedSize > room ||
      (p.storedSize != p.uncompressedSize && p.uncompressedSize > p.storedSize * kMaxExpansion))
    needsRecovery();
  const uint64_t coded = codedPageSize(p.storedSize, encoding_, parities, code);
  if (coded > room || fileOffset > c->fileLength() || coded > c->fileLength() - fileOffset)
    needsRecovery();
  // The page's buffer first: a failed allocation costs no file access.
  std::unique_ptr<uint8_t[]> data = newBuffer(p.uncompressedSize);
  raw.resize(static_cast<size_t>(coded));
  {
    std::lock_guard<std::recursive_mutex> guard(c->fileLock().section());
    KvStreamBuf* file = c->fileStream();
    if (!file) kvThrowError(eInvalidInput);
    file->moveTo(int64_t(fileOffset), KvStreamBuf::kBegin);
    if (coded > 0) file->readBytes(raw.data(), uint32_t(coded));
  }
  const uint64_t a = roundUp8(p.storedSize);
  if (encoding_ == kInterleavedEncoding) {
    stored.resize(size_t(a));
    kvdbR21DecodeInterleaved(stored.data(), raw.data(), size_t(a),
                             kvdbR21CodeWordCount(size_t(a), code), code);
  } else {
    stored.assign(raw.begin(), raw.begin() + std::ptrdiff_t(a));
    if (parities) {
      kvdbR21CorrectBlocks(stored.data(), size_t(a), code, raw.data() + a,
                           c->randomSource().padBuffer());
      // A short last block is completed with the writer's pad bytes, which a file without the
      // random seeds (the pre-release form) does not give: its correction can go wrong on an
      // undamaged page, so the bytes as read stand when they pass the CRC and the corrected
      // ones do not.
      if (kvdbR21SeededCrc64(stored.data(), size_t(p.storedSize), seed) != p.crc &&
          kvdbR21SeededCrc64(raw.data(), size_t(p.storedSize), seed) == p.crc)
        stored.assign(raw.begin(), raw.begin() + std::ptrdiff_t(a));
    }
  }
  stored.resize(size_t(p.storedSize));
  if (kvdbR21SeededCrc64(stored.data(), stored.size(), seed) != p.crc) checkFailed();
  // The CRC covers the bytes as stored, encrypted or not.
  if (encrypted_ == kEncrypted && c->maintenance() > 1) {
    // Threads share the controller's one crypt context.
    std::unique_lock<std::recursive_mutex> guard(c->fileLock().section(), std::defer_lock);
    if (shared) guard.lock();
    c->decryptPageData(stored.data(), stored.size());
  }
  if (p.storedSize == p.uncompressedSize) {
    std::copy(stored.begin(), stored.end(), data.get());
  } else {
    codec.decompress(stored.data(), stored.size(), data.get(), size_t(p.uncompressedSize));
  }
  if ((p.checksum >> 32) != 0 ||
      kvdbR21PageChecksum(data.get(), size_t(p.uncompressedSize), seed) != uint32_t(p.checksum))
    checkFailed();
  p.data = std::move(data);
}

// ---------------------------------------------------------------------------------------------
// Writing

void KvDwgR21PagedStream::writeByte(uint8_t value) { writeBytes(&value, 1); }

void KvDwgR21PagedStream::writeBytes(const void* buffer, uint32_t count) {
  const uint8_t* in = static_cast<const uint8_t*>(buffer);
  while (count > 0) {
    if (cursor_.page >= pages_.size()) appendPage();
    PageRecord& p = pages_[cursor_.page];
    const uint32_t n = uint32_t(std::min<uint64_t>(count, pageSize_ - cursor_.inPage));
    std::memcpy(p.data.get() + cursor_.inPage, in, n);
    in += n;
    count -= n;
    cursor_.inPage += n;
    p.uncompressedSize = std::max(p.uncompressedSize, cursor_.inPage);
    length_ = std::max(length_, p.offset + p.uncompressedSize);
    if (cursor_.inPage == pageSize_) flushPage();
  }
}

void KvDwgR21PagedStream::truncateHere() {
  if (cursor_.page >= pages_.size()) return;
  const PageRecord& p = pages_[cursor_.page];
  if (p.data && p.pageId == 0) {
    if (p.uncompressedSize == 0) {
      pages_.pop_back();
      cursor_.page = pages_.size();
      cursor_.inPage = 0;
    } else {
      flushPage();
    }
  }
}

void KvDwgR21PagedStream::appendPage() {
  if (pageSize_ == 0 || pageSize_ > kMaxPageSize) kvThrowError(eInvalidInput);
  PageRecord p;
  if (!pages_.empty()) p.offset = pages_.back().offset + pages_.back().uncompressedSize;
  p.size = pageSize_;
  p.data = newBuffer(pageSize_);
  pages_.push_back(std::move(p));
  cursor_.page = pages_.size() - 1;
  cursor_.inPage = 0;
}

void KvDwgR21PagedStream::flushPage() {
  KvDwgR21FileController* c = controller_;
  if (!c) kvThrowError(eInvalidInput);
  PageRecord& p = pages_[cursor_.page];
  const uint64_t seed = c->header().dataSeed;
  const uint8_t* data = p.data.get();
  const size_t u = size_t(p.uncompressedSize);
  p.checksum = kvdbR21PageChecksum(data, u, seed);
  std::vector<uint8_t> stored;
  if (compress_) c->compressPage(data, u, stored);
  if (stored.empty() || stored.size() >= u) stored.assign(data, data + u);
  if (encrypted_ == kEncrypted) c->encryptPageData(stored.data(), stored.size());
  p.storedSize = stored.size();
  p.crc = kvdbR21SeededCrc64(stored.data(), stored.size(), seed);

  p.pageId = c->writePageData(
      kvdbR21CodeDataPage(stored, encoding_, c->lightCode(), c->randomSource().padBuffer()));
  p.data.reset();
  cursor_.page = pages_.size();
  cursor_.inPage = 0;
}

// ---------------------------------------------------------------------------------------------
// Per-thread cursors

KV_RX_DEFINE_MEMBERS(KvDwgR21PagedStreamMTHelper, KvStreamBuf, nullptr)

KvSmartPtr<KvDwgR21PagedStreamMTHelper> KvDwgR21PagedStreamMTHelper::create(
    KvDwgR21PagedStream* section, std::vector<std::unique_ptr<KvDwgR21ThreadPageTools>>& tools,
    size_t threadIndex) {
  if (!section) kvThrowError(eInvalidInput);
  if (threadIndex >= tools.size() || !tools[threadIndex]) kvThrowError(eInvalidIndex);
  return KvRxObjectImpl<KvDwgR21PagedStreamMTHelper>::createObject(section,
                                                                   tools[threadIndex].get());
}

bool KvDwgR21PagedStreamMTHelper::atEnd() { return position() >= section_->size(); }

uint64_t KvDwgR21PagedStreamMTHelper::position() { return section_->cursorPosition(cursor_); }

uint64_t KvDwgR21PagedStreamMTHelper::size() { return section_->size(); }

void KvDwgR21PagedStreamMTHelper::toStart() { cursor_ = KvDwgR21PagedStream::Cursor{}; }

uint64_t KvDwgR21PagedStreamMTHelper::moveTo(int64_t offset, SeekOrigin origin) {
  return section_->moveCursor(cursor_, offset, origin);
}

uint8_t KvDwgR21PagedStreamMTHelper::readByte() {
  uint8_t b;
  readBytes(&b, 1);
  return b;
}

void KvDwgR21PagedStreamMTHelper::readBytes(void* buffer, uint32_t count) {
  section_->readShared(cursor_, buffer, count, *tools_);
}

void KvDwgR21PagedStreamMTHelper::truncateHere() { kvThrowError(eUnsupportedMethod); }

void KvDwgR21PagedStreamMTHelper::writeByte(uint8_t) { kvThrowError(eUnsupportedMethod); }

void KvDwgR21PagedStreamMTHelper::writeBytes(const void*, uint32_t) {
  kvThrowError(eUnsupportedMethod);
}
