#include "KvDwgR18FileController.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>
#include <set>

#include "KvDwgR18Bytes.h"
#include "KvDwgR18Checksums.h"
#include "KvDwgR18PagedStream.h"
#include "KvFlatMemStream.h"
#include "KvMemoryStream.h"
#include "KvRaise.h"
#include "KvStreamWithCrc32.h"

using namespace KvDwgR18;
using namespace KvDwgR18Bytes;
using IncSaveNamespace::GapsMapEntry;
using IncSaveNamespace::GapsTreeNode;
using IncSaveNamespace::PageList;
using IncSaveNamespace::PagesMapEntry;

namespace {

// A system page decompresses to at most this many bytes per stored byte (a zero extension byte
// adds 255 to a length), plus a little for the items around it.
constexpr uint64_t kMaxExpansion = 256;
constexpr uint64_t kExpansionSlack = 1024;
// No map of a real file comes near this; it bounds what damaged sizes can allocate.
constexpr uint64_t kMaxSystemPageData = 0x10000000;
// The page-map page is sized before its data exists: 24 bytes per gap, 8 per page and room for
// its own entry and both page headers.
constexpr uint32_t kPageMapSlack = 48;
// Both headers of a system page.
constexpr uint32_t kSystemPageOverhead = 2 * kSystemPageHeaderSize;

[[noreturn]] void needsRecovery() { kvThrowError(eDwgNeedsRecovery); }

uint64_t roundUp32(uint64_t n) { return (n + kPageAlignment - 1) & ~uint64_t(kPageAlignment - 1); }

KvSmartPtr<KvStreamBuf> memoryStreamOf(const uint8_t* bytes, size_t length) {
  auto stream = KvMemoryStreamImpl<>::createNew();
  size_t done = 0;
  while (done < length) {
    const uint32_t n = uint32_t(std::min<size_t>(length - done, 0x40000000));
    stream->writeBytes(bytes + done, n);
    done += n;
  }
  stream->toStart();
  return KvSmartPtr<KvStreamBuf>(stream.get());
}

// The whole content of a stream from its start.
std::vector<uint8_t> contentOf(KvStreamBuf& data) {
  const uint64_t size = data.size();
  if (size > 0xFFFFFFFFu) kvThrowError(eOutOfRange);
  std::vector<uint8_t> bytes(size);
  data.toStart();
  if (size > 0) data.readBytes(bytes.data(), uint32_t(size));
  return bytes;
}

}  // namespace

void kvdbPadToPageBoundary(KvStreamBuf& file, const uint8_t* mask) {
  const uint64_t position = file.position();
  const uint32_t filler = uint32_t((kPageAlignment - position % kPageAlignment) % kPageAlignment);
  if (filler > 0) file.writeBytes(mask, filler);
}

KvDwgR18FileController::KvDwgR18FileController() : info_(std::make_shared<KvDwgR18FileInfo>()) {}

KvDwgR18FileController::~KvDwgR18FileController() {
  // Sections kept beyond the controller (by a database's file information or a caller's
  // reference) must not point here.
  for (size_t i = 0; i < info_->sections.size(); ++i)
    if (info_->sections.at(i)->controller() == this) info_->sections.at(i)->setController(nullptr);
}

void KvDwgR18FileController::setFileStream(KvStreamBuf* file) {
  file_ = file;
  fileLength_ = file ? file->size() : 0;
}

void KvDwgR18FileController::setFileInfo(std::shared_ptr<KvDwgR18FileInfo> info) {
  if (!info) kvThrowError(eInvalidInput);
  info_ = std::move(info);
  attachSections();
}

void KvDwgR18FileController::attachSections() {
  for (size_t i = 0; i < info_->sections.size(); ++i)
    info_->sections.at(i)->setController(this);
}

KvDwgR18PlainHeader KvDwgR18FileController::openContainer(KvStreamBuf* file) {
  const KvDwgR18PlainHeader plain = openHeaders(file);
  readPageMap();
  readSectionMap();
  return plain;
}

KvDwgR18PlainHeader KvDwgR18FileController::openHeaders(KvStreamBuf* file) {
  if (!file) kvThrowError(eInvalidInput);
  setFileStream(file);
  if (fileLength_ < kFirstPageOffset) needsRecovery();
  KvDwgR18PlainHeader plain;
  plain.read(*file);
  uint8_t block[kHeaderBlockSize];
  file->moveTo(int64_t(kHeaderBlockOffset), KvStreamBuf::kBegin);
  file->readBytes(block, kHeaderBlockSize);
  readFileHeader(block);
  return plain;
}

KvDwgR18FileSection* KvDwgR18FileController::findSection(const char* name) const {
  return name ? info_->sections.find(name) : nullptr;
}

void KvDwgR18FileController::hashPagesForSignature(
    int32_t leaveOut, const std::function<void(const uint8_t*, size_t)>& feed) {
  std::vector<std::vector<uint8_t>> pages;
  for (size_t k = 0; k < info_->sections.size(); ++k) {
    KvDwgR18FileSection& s = *info_->sections.at(k);
    if (s.sectionNumber() == 0 || s.sectionNumber() == leaveOut) continue;
    s.readRawPages(pages);
    for (const auto& page : pages)
      if (!page.empty()) feed(page.data(), page.size());
  }
}

// ---------------------------------------------------------------------------------------------
// Header block

void KvDwgR18FileController::writeFileHeader(uint8_t* block) const {
  const KvDwgR18FileInfo& i = *info_;
  auto memory = KvFlatMemStream::createNew(block, kHeaderBlockSize, 0);
  auto crc = kvdbCreateStreamWithCrc32(memory.get());
  KvStreamBuf& s = *crc;
  s.writeBytes(kFileId, kFileIdSize);
  write32(s, kBlockConstant0C);
  write32(s, kHeaderBlockSize);
  write32(s, kBlockConstant14);
  write32(s, uint32_t(i.rootGap));
  write32(s, uint32_t(i.largestGap));
  write32(s, uint32_t(i.smallestGap));
  write32(s, i.carriedWord);
  write32(s, uint32_t(i.lastPageNumber));
  write64(s, i.lastPageEnd);
  write64(s, i.headerCopyAddress);
  write32(s, i.gapCount);
  write32(s, i.pageCount);
  write32(s, kBlockConstant44);
  write32(s, kBlockConstant48);
  write32(s, kBlockConstant4C);
  write32(s, uint32_t(i.pageMapNumber));
  write64(s, i.pageMapAddress - kFirstPageOffset);
  write32(s, uint32_t(i.sectionMapNumber));
  write32(s, uint32_t(i.maxPageNumber));
  write32(s, i.gapNumberCounter);
  write32(s, 0);
  put32(block + kBlockCrcOffset, crc->crc());
  for (uint32_t k = 0; k < kHeaderBlockSize; ++k)
    block[k] ^= i.mask[k];
}

void KvDwgR18FileController::readFileHeader(uint8_t* block) {
  KvDwgR18FileInfo& i = *info_;
  for (uint32_t k = 0; k < kHeaderBlockSize; ++k)
    block[k] ^= i.mask[k];
  // A block scrambled with another mask fails here, before the CRC is looked at.
  if (std::memcmp(block, kFileId, kFileIdSize) != 0) needsRecovery();
  const uint32_t stored = get32(block + kBlockCrcOffset);
  put32(block + kBlockCrcOffset, 0);
  auto memory = KvFlatMemStream::createNew(block, kHeaderBlockSize, 0);
  auto crc = kvdbCreateStreamWithCrc32(memory.get());
  KvStreamBuf& s = *crc;
  uint8_t id[kFileIdSize];
  s.readBytes(id, kFileIdSize);
  read32(s);
  read32(s);
  read32(s);
  i.rootGap = int32_t(read32(s));
  i.largestGap = int32_t(read32(s));
  i.smallestGap = int32_t(read32(s));
  i.carriedWord = read32(s);
  i.lastPageNumber = int32_t(read32(s));
  i.lastPageEnd = read64(s);
  i.headerCopyAddress = read64(s);
  i.gapCount = read32(s);
  i.pageCount = read32(s);
  read32(s);
  read32(s);
  read32(s);
  i.pageMapNumber = int32_t(read32(s));
  i.pageMapAddress = read64(s) + kFirstPageOffset;
  i.sectionMapNumber = int32_t(read32(s));
  i.maxPageNumber = int32_t(read32(s));
  i.gapNumberCounter = read32(s);
  read32(s);
  if (crc->crc() != stored) kvThrowError(eDwgCRCError);
}

// ---------------------------------------------------------------------------------------------
// System pages and maps

KvSmartPtr<KvStreamBuf> KvDwgR18FileController::readSystemPage(uint32_t expectedType,
                                                               uint64_t offset) {
  if (!file_) kvThrowError(eInvalidInput);
  if (offset > fileLength_ || fileLength_ - offset < kSystemPageHeaderSize) needsRecovery();
  uint8_t raw[kSystemPageHeaderSize];
  file_->moveTo(int64_t(offset), KvStreamBuf::kBegin);
  file_->readBytes(raw, sizeof raw);
  KvDwgR18SystemPageHeader header;
  header.parse(raw);
  if (header.type != expectedType) needsRecovery();
  if (header.compressedSize > fileLength_ - offset - kSystemPageHeaderSize) needsRecovery();
  const uint64_t limit = std::min<uint64_t>(
      kMaxSystemPageData, uint64_t(header.compressedSize) * kMaxExpansion + kExpansionSlack);
  if (header.decompressedSize > limit) needsRecovery();
  put32(raw + 16, 0);
  uint32_t sum = kvdbR18PageChecksum(0, raw, sizeof raw);
  pageBuffer_.resize(header.compressedSize);
  if (header.compressedSize > 0) file_->readBytes(pageBuffer_.data(), header.compressedSize);
  sum = kvdbR18PageChecksum(sum, pageBuffer_.data(), pageBuffer_.size());
  // Damaged stored data fails here, before decompression is tried; in recovery the map is taken
  // when it decompresses to the size its header gives.
  const bool intact = sum == header.checksum;
  if (!intact && !recoveryMode_) needsRecovery();
  systemPageBuffer_.assign(header.decompressedSize, 0);
  // System pages are compressed whatever their compression field says.
  const size_t produced = codec_.decompress(pageBuffer_.data(), pageBuffer_.size(),
                                            systemPageBuffer_.data(), systemPageBuffer_.size());
  // A map shorter than its header says would be read on into zero bytes as if they were entries.
  if (produced != header.decompressedSize) needsRecovery();
  if (!intact) systemPageDamaged(expectedType == kPageMapType ? "Page map" : "Section map");
  return memoryStreamOf(systemPageBuffer_.data(), systemPageBuffer_.size());
}

void KvDwgR18FileController::readPageMap() {
  KvDwgR18FileInfo& i = *info_;
  KvSmartPtr<KvStreamBuf> map = readSystemPage(kPageMapType, i.pageMapAddress);
  i.clearPages();
  uint64_t running = kFirstPageOffset;
  bool anyPage = false;
  int32_t lastNumber = 0;
  uint64_t lastEnd = 0;
  const uint64_t length = map->size();
  while (!map->atEnd()) {
    if (length - map->position() < kPageEntrySize) needsRecovery();
    const int32_t number = int32_t(read32(*map));
    const uint32_t size = read32(*map);
    // Every entry occupies file space, so the offsets strictly increase and no two entries
    // share a place; every page starts inside the file with room for a page header.
    if (size == 0) needsRecovery();
    if (number >= 0 && (running > fileLength_ || fileLength_ - running < kSystemPageHeaderSize))
      needsRecovery();
    if (number < 0) {
      if (length - map->position() < kGapEntrySize - kPageEntrySize) needsRecovery();
      auto entry = std::make_shared<GapsMapEntry>(number, size, running);
      const auto at = i.pages.insert(i.pages.end(), entry);
      entry->node = i.gaps.insert(size, at);
      // Parent, left and right are rebuilt from the sizes; the stored ones are not trusted.
      for (int k = 0; k < 4; ++k)
        read32(*map);
    } else {
      if (number > i.maxPageNumber) needsRecovery();
      if (i.pageIndex.count(number)) needsRecovery();
      const auto at =
          i.pages.insert(i.pages.end(), std::make_shared<PagesMapEntry>(number, size, running));
      i.pageIndex.emplace(number, at);
      anyPage = true;
      lastNumber = number;
      lastEnd = running + size;
    }
    running += size;
  }
  if (!anyPage || lastNumber != i.lastPageNumber || lastEnd != i.lastPageEnd + kFirstPageOffset)
    needsRecovery();
}

void KvDwgR18FileController::readSectionMap() {
  KvDwgR18FileInfo& i = *info_;
  KvSmartPtr<KvStreamBuf> map = readSystemPage(kSectionMapType, pageFileOffset(i.sectionMapNumber));
  i.sections.clear();
  if (map->size() < kSectionMapPrologueSize) needsRecovery();
  const uint32_t count = read32(*map);
  for (int k = 0; k < 4; ++k)
    read32(*map);
  if (count > (map->size() - map->position()) / kSectionDescriptionSize) needsRecovery();
  // A page belongs to one section once: shared or repeated pages would alias section data.
  // The maps' own pages are no section's.
  std::set<int32_t> used = {i.sectionMapNumber, i.pageMapNumber};
  for (uint32_t k = 0; k < count; ++k) {
    KvDwgR18FileSectionPtr section = kvdbNewR18FileSection(this);
    section->readSectionInfo(*map);
    for (const auto& record : section->records())
      if (record.number != 0 && !used.insert(record.number).second) needsRecovery();
    if (!section->name().empty()) i.sections.insert(section->name(), section);
  }
}

uint64_t KvDwgR18FileController::pageFileOffset(int32_t pageNumber) const {
  const auto found = info_->pageIndex.find(pageNumber);
  if (found == info_->pageIndex.end()) needsRecovery();
  return (*found->second)->offset;
}

uint32_t KvDwgR18FileController::pageFileSize(int32_t pageNumber) const {
  const auto found = info_->pageIndex.find(pageNumber);
  if (found == info_->pageIndex.end()) needsRecovery();
  return (*found->second)->size;
}

void KvDwgR18FileController::compressSystemPage(KvStreamBuf& data, KvDwgR18SystemPageHeader& header,
                                                std::vector<uint8_t>& compressed) {
  const std::vector<uint8_t> bytes = contentOf(data);
  header.decompressedSize = uint32_t(bytes.size());
  compressArray(bytes, compressed);
  header.compressedSize = uint32_t(compressed.size());
  header.checksum = 0;
  uint8_t raw[kSystemPageHeaderSize];
  header.format(raw);
  const uint32_t seed = kvdbR18PageChecksum(0, raw, sizeof raw);
  header.checksum = kvdbR18PageChecksum(seed, compressed.data(), compressed.size());
}

void KvDwgR18FileController::writeSystemPage(const KvDwgR18SystemPageHeader& header,
                                             const std::vector<uint8_t>& compressed) {
  header.write(*file_);
  if (!compressed.empty()) file_->writeBytes(compressed.data(), uint32_t(compressed.size()));
  KvDwgR18SystemPageHeader closing;
  closing.type = header.type;
  closing.compressionType = header.compressionType;
  closing.write(*file_);
}

void KvDwgR18FileController::writeSectionMap() {
  KvDwgR18FileInfo& i = *info_;
  auto data = KvMemoryStreamImpl<>::createNew();
  data->setPageSize(2048);
  const uint32_t n = uint32_t(i.sections.size());
  write32(*data, n);
  write32(*data, kSectionMapConstant04);
  write32(*data, kSectionMapConstant08);
  write32(*data, 0);
  write32(*data, n);
  for (size_t k = 0; k < i.sections.size(); ++k)
    i.sections.at(k)->writeSectionInfo(*data);
  KvDwgR18SystemPageHeader header;
  header.type = kSectionMapType;
  std::vector<uint8_t> compressed;
  compressSystemPage(*data, header, compressed);
  const uint32_t size = uint32_t(roundUp32(uint64_t(compressed.size()) + kSystemPageOverhead));
  GapsTreeNode* gap = nullptr;
  if (i.incrementalMode) {
    uint64_t gapOffset = 0;
    if (findGapForPage(size, gapOffset, gap)) {
      file_->moveTo(int64_t(gapOffset), KvStreamBuf::kBegin);
    } else {
      file_->moveTo(int64_t(i.appendPosition), KvStreamBuf::kBegin);
    }
  }
  kvdbPadToPageBoundary(*file_, i.mask);
  const uint64_t at = file_->position();
  writeSystemPage(header, compressed);
  // The number before the section map's own is left unused, as other writers do.
  ++i.maxPageNumber;
  addPage(size, at, gap);
  if (i.incrementalMode && !gap) i.appendPosition = file_->position();
}

void KvDwgR18FileController::writePageMap() {
  KvDwgR18FileInfo& i = *info_;
  auto data = KvMemoryStreamImpl<>::createNew();
  data->setPageSize(2048);
  const uint32_t size =
      uint32_t(roundUp32(uint64_t(kGapEntrySize) * i.gaps.count() +
                         uint64_t(kPageEntrySize) * i.pageIndex.size() + kPageMapSlack));
  kvdbPadToPageBoundary(*file_, i.mask);
  const uint64_t at = file_->position();
  ++i.maxPageNumber;
  const int32_t number = addPage(size, at, nullptr);
  for (const auto& entry : i.pages)
    entry->writeTo(*data);
  KvDwgR18SystemPageHeader header;
  header.type = kPageMapType;
  std::vector<uint8_t> compressed;
  compressSystemPage(*data, header, compressed);
  writeSystemPage(header, compressed);
  i.lastPageNumber = number;
  i.lastPageEnd = at + size - kFirstPageOffset;
  i.gapCount = i.gaps.count();
  i.pageCount = uint32_t(i.pageIndex.size());
  i.pageMapAddress = at;
  i.rootGap = IncSaveNamespace::gapNumberOf(i.gaps.root());
  i.largestGap = IncSaveNamespace::gapNumberOf(i.gaps.rightMost());
  i.smallestGap = IncSaveNamespace::gapNumberOf(i.gaps.leftMost());
}

void KvDwgR18FileController::finishFileHeader(const KvDwgR18PlainHeader& plain) {
  KvDwgR18FileInfo& i = *info_;
  // The page map's entry is sized before its data is compressed and usually reserves more than
  // the page takes; the copy goes after the whole page, where no page of the list reaches.
  const uint64_t pageEnd = i.lastPageEnd + kFirstPageOffset;
  while (file_->position() < pageEnd) {
    const uint64_t n = std::min<uint64_t>(pageEnd - file_->position(), kHeaderMaskSize);
    file_->writeBytes(i.mask, uint32_t(n));
  }
  i.headerCopyAddress = file_->position();
  uint8_t block[kHeaderBlockSize];
  writeFileHeader(block);
  file_->writeBytes(block, kHeaderBlockSize);
  plain.write(*file_);
  file_->moveTo(int64_t(kHeaderBlockOffset), KvStreamBuf::kBegin);
  file_->writeBytes(block, kHeaderBlockSize);
  file_->writeBytes(i.mask + kClosingMaskOffset, kClosingMaskSize);
}

// ---------------------------------------------------------------------------------------------
// Page list and gaps

int32_t KvDwgR18FileController::newGapNumber() {
  KvDwgR18FileInfo& i = *info_;
  const int32_t number = int32_t(~i.gapNumberCounter);
  ++i.gapNumberCounter;
  return number;
}

PageList::iterator KvDwgR18FileController::insertGap(PageList::iterator before, uint32_t size,
                                                     uint64_t offset) {
  KvDwgR18FileInfo& i = *info_;
  auto entry = std::make_shared<GapsMapEntry>(newGapNumber(), size, offset);
  const auto at = i.pages.insert(before, entry);
  entry->node = i.gaps.insert(size, at);
  return at;
}

int32_t KvDwgR18FileController::addPage(uint32_t size, uint64_t offset, GapsTreeNode* gap) {
  KvDwgR18FileInfo& i = *info_;
  const int32_t number = ++i.maxPageNumber;
  auto entry = std::make_shared<PagesMapEntry>(number, size, offset);
  if (!gap) {
    i.pageIndex[number] = i.pages.insert(i.pages.end(), entry);
    return number;
  }
  const PageList::iterator at = gap->entry;
  const uint64_t gapSize = gap->size;
  const uint64_t gapOffset = (*at)->offset;
  i.gaps.remove(gap);
  *at = entry;
  i.pageIndex[number] = at;
  const uint64_t usedUpTo = offset + size;
  if (usedUpTo - gapOffset < gapSize)
    insertGap(std::next(at), uint32_t(gapSize + gapOffset - usedUpTo), usedUpTo);
  return number;
}

bool KvDwgR18FileController::findGapForPage(uint32_t size, uint64_t& offset, GapsTreeNode*& gap) {
  for (GapsTreeNode* n = info_->gaps.findFirstFit(size); n; n = n->right) {
    const uint64_t g = (*n->entry)->offset;
    const uint64_t misalignment = g % kPageAlignment;
    // A gap that does not start on a page boundary loses its first bytes to the padding.
    if (misalignment != 0 &&
        int64_t(n->size) - int64_t(kPageAlignment - misalignment) < int64_t(size))
      continue;
    offset = g;
    gap = n;
    return true;
  }
  return false;
}

bool KvDwgR18FileController::freePage(int32_t pageNumber) {
  KvDwgR18FileInfo& i = *info_;
  const auto found = i.pageIndex.find(pageNumber);
  if (found == i.pageIndex.end()) return false;
  const PageList::iterator at = found->second;
  const uint32_t size = (*at)->size;
  const uint64_t offset = (*at)->offset;
  i.pageIndex.erase(found);
  auto entry = std::make_shared<GapsMapEntry>(newGapNumber(), size, offset);
  *at = entry;
  entry->node = i.gaps.insert(size, at);
  mergeWithNeighbours(at);
  return true;
}

void KvDwgR18FileController::mergeWithNeighbours(PageList::iterator gap) {
  KvDwgR18FileInfo& i = *info_;
  PageList::iterator first = gap;
  PageList::iterator last = gap;
  if (first != i.pages.begin() && (*std::prev(first))->isGap()) --first;
  if (std::next(last) != i.pages.end() && (*std::next(last))->isGap()) ++last;
  if (first == last) return;
  uint64_t total = 0;
  const uint64_t offset = (*first)->offset;
  const PageList::iterator end = std::next(last);
  for (auto it = first; it != end; ++it) {
    total += (*it)->size;
    i.gaps.remove(static_cast<GapsMapEntry&>(**it).node);
  }
  // Merged gaps of more than 4 GB cannot be described; keep them apart instead.
  if (total > 0xFFFFFFFFu) {
    for (auto it = first; it != end; ++it)
      static_cast<GapsMapEntry&>(**it).node = i.gaps.insert((*it)->size, it);
    return;
  }
  insertGap(first, uint32_t(total), offset);
  i.pages.erase(first, end);
}

// ---------------------------------------------------------------------------------------------
// Compression and security

void KvDwgR18FileController::decompressPage(const uint8_t* in, size_t length, uint8_t* out,
                                            size_t capacity) {
  codec_.decompress(in, length, out, capacity);
}

void KvDwgR18FileController::decompressArray(const std::vector<uint8_t>& in,
                                             std::vector<uint8_t>& out, size_t expectedLength) {
  out.assign(expectedLength, 0);
  codec_.decompress(in.data(), in.size(), out.data(), out.size());
}

void KvDwgR18FileController::compressPage(const uint8_t* in, size_t length,
                                          std::vector<uint8_t>& out) {
  codec_.compress(in, length, out);
}

void KvDwgR18FileController::compressArray(const std::vector<uint8_t>& in,
                                           std::vector<uint8_t>& out) {
  codec_.compress(in.data(), in.size(), out);
}

bool KvDwgR18FileController::decryptPageData(std::vector<uint8_t>&) { return false; }

bool KvDwgR18FileController::encryptPageData(std::vector<uint8_t>&) { return false; }
