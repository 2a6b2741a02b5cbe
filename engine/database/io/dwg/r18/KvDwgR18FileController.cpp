#include "KvDwgR18FileController.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

#include "KvDwgR18Bytes.h"
#include "KvDwgR18MapReader.h"
#include "KvDwgR18MapWriter.h"
#include "KvDwgR18PagedStream.h"
#include "KvDwgReadPlace.h"
#include "KvFlatMemStream.h"
#include "KvRaise.h"
#include "KvStreamWithCrc32.h"

using namespace KvDwgR18;
using namespace KvDwgR18Bytes;
using IncSaveNamespace::GapsMapEntry;
using IncSaveNamespace::GapsTreeNode;
using IncSaveNamespace::PageList;
using IncSaveNamespace::PagesMapEntry;

namespace {

[[noreturn]] void needsRecovery() { kvThrowError(eDwgNeedsRecovery); }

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
  const KvDwgR18PlainHeader plain =
      kvdbReadingDwgPart("file header", [&] { return openHeaders(file); });
  kvdbReadingDwgPart("page map", [&] { readPageMap(); });
  kvdbReadingDwgPart("section map", [&] { readSectionMap(); });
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
  put32(block + kBlockCrcOffset, crc->crc32());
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
  if (crc->crc32() != stored) kvThrowError(eDwgCRCError);
}

// ---------------------------------------------------------------------------------------------
// Maps: KvDwgR18MapReader reads them, KvDwgR18MapWriter writes them

void KvDwgR18FileController::readPageMap() { KvDwgR18MapReader(*this).readPageMap(); }

void KvDwgR18FileController::readSectionMap() { KvDwgR18MapReader(*this).readSectionMap(); }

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

void KvDwgR18FileController::writeSectionMap() { KvDwgR18MapWriter(*this).writeSectionMap(); }

void KvDwgR18FileController::writePageMap() { KvDwgR18MapWriter(*this).writePageMap(); }

void KvDwgR18FileController::finishFileHeader(const KvDwgR18PlainHeader& plain) {
  KvDwgR18MapWriter(*this).finishFileHeader(plain);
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

void KvDwgR18FileController::absorbPadding(PageList::iterator before, uint64_t padding) {
  KvDwgR18FileInfo& i = *info_;
  if (padding == 0) return;
  // Offsets in the page map are running sums of sizes: the bytes that bring a page to its
  // boundary belong to the entry in front of it, or the page would be looked for where the
  // padding starts.
  if (before == i.pages.begin()) {
    insertGap(before, uint32_t(padding), (*before)->offset - padding);
    return;
  }
  const PageList::iterator previous = std::prev(before);
  PagesMapEntry& entry = **previous;
  if (uint64_t(entry.size) + padding > 0xFFFFFFFFu) kvThrowError(eOutOfRange);
  entry.size = uint32_t(entry.size + padding);
  if (entry.isGap()) {
    auto& gap = static_cast<GapsMapEntry&>(entry);
    i.gaps.remove(gap.node);
    gap.node = i.gaps.insert(gap.size, previous);
  }
}

int32_t KvDwgR18FileController::addPage(uint32_t size, uint64_t offset, GapsTreeNode* gap) {
  KvDwgR18FileInfo& i = *info_;
  if (!gap) {
    if (!i.pages.empty()) {
      const uint64_t end = i.pages.back()->offset + i.pages.back()->size;
      // A page must start where the list ends: anything else would misplace every later one.
      if (offset < end) kvThrowError(eInvalidInput);
      absorbPadding(i.pages.end(), offset - end);
    }
  } else {
    const uint64_t gapOffset = (*gap->entry)->offset;
    if (offset < gapOffset || offset + size > gapOffset + gap->size) kvThrowError(eInvalidInput);
  }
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
  absorbPadding(at, offset - gapOffset);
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
    // Pages the file header in place still names stay untouched until the save has finished.
    if (info_->overlapsProtected(g, n->size)) continue;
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

bool KvDwgR18FileController::decryptPageData(std::vector<uint8_t>& bytes) {
  decryptPage(bytes.data(), bytes.size());
  return true;
}

bool KvDwgR18FileController::encryptPageData(std::vector<uint8_t>& bytes) {
  encryptPage(bytes.data(), bytes.size());
  return true;
}
