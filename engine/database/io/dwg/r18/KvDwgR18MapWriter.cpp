#include "KvDwgR18MapWriter.h"

#include <algorithm>

#include "KvDwgR18Bytes.h"
#include "KvDwgR18Checksums.h"
#include "KvDwgR18FileController.h"
#include "KvDwgR18PagedStream.h"
#include "KvMemoryStream.h"
#include "KvRaise.h"

using namespace KvDwgR18;
using namespace KvDwgR18Bytes;
using IncSaveNamespace::GapsTreeNode;

namespace {

// The page-map page is sized before its data exists: 24 bytes per gap, 8 per page and room for
// its own entry and both page headers.
constexpr uint32_t kPageMapSlack = 48;
// Both headers of a system page.
constexpr uint32_t kSystemPageOverhead = 2 * kSystemPageHeaderSize;

uint64_t roundUp32(uint64_t n) { return (n + kPageAlignment - 1) & ~uint64_t(kPageAlignment - 1); }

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

void KvDwgR18MapWriter::compressSystemPage(KvStreamBuf& data, KvDwgR18SystemPageHeader& header,
                                           std::vector<uint8_t>& compressed) {
  const std::vector<uint8_t> bytes = contentOf(data);
  header.decompressedSize = uint32_t(bytes.size());
  container_.compressArray(bytes, compressed);
  header.compressedSize = uint32_t(compressed.size());
  header.checksum = 0;
  uint8_t raw[kSystemPageHeaderSize];
  header.format(raw);
  const uint32_t seed = kvdbR18PageChecksum(0, raw, sizeof raw);
  header.checksum = kvdbR18PageChecksum(seed, compressed.data(), compressed.size());
}

void KvDwgR18MapWriter::writeSystemPage(const KvDwgR18SystemPageHeader& header,
                                        const std::vector<uint8_t>& compressed) {
  KvStreamBuf* file = container_.fileStream();
  header.write(*file);
  if (!compressed.empty()) file->writeBytes(compressed.data(), uint32_t(compressed.size()));
  KvDwgR18SystemPageHeader closing;
  closing.type = header.type;
  closing.compressionType = header.compressionType;
  closing.write(*file);
}

void KvDwgR18MapWriter::writeSectionMap() {
  KvDwgR18FileInfo& i = *container_.fileInfo();
  KvStreamBuf* file = container_.fileStream();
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
    if (container_.findGapForPage(size, gapOffset, gap)) {
      file->moveTo(int64_t(gapOffset), KvStreamBuf::kBegin);
    } else {
      file->moveTo(int64_t(i.appendPosition), KvStreamBuf::kBegin);
    }
  }
  kvdbPadToPageBoundary(*file, i.mask);
  const uint64_t at = file->position();
  writeSystemPage(header, compressed);
  // The number before the section map's own is left unused, as other writers do.
  ++i.maxPageNumber;
  container_.addPage(size, at, gap);
  if (i.incrementalMode && !gap) i.appendPosition = file->position();
}

void KvDwgR18MapWriter::writePageMap() {
  KvDwgR18FileInfo& i = *container_.fileInfo();
  KvStreamBuf* file = container_.fileStream();
  auto data = KvMemoryStreamImpl<>::createNew();
  data->setPageSize(2048);
  const uint32_t size =
      uint32_t(roundUp32(uint64_t(kGapEntrySize) * i.gaps.count() +
                         uint64_t(kPageEntrySize) * i.pageIndex.size() + kPageMapSlack));
  kvdbPadToPageBoundary(*file, i.mask);
  const uint64_t at = file->position();
  ++i.maxPageNumber;
  const int32_t number = container_.addPage(size, at, nullptr);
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

void KvDwgR18MapWriter::finishFileHeader(const KvDwgR18PlainHeader& plain) {
  KvDwgR18FileInfo& i = *container_.fileInfo();
  KvStreamBuf* file = container_.fileStream();
  // The page map's entry is sized before its data is compressed and usually reserves more than
  // the page takes; the copy goes after the whole page, where no page of the list reaches.
  const uint64_t pageEnd = i.lastPageEnd + kFirstPageOffset;
  while (file->position() < pageEnd) {
    const uint64_t n = std::min<uint64_t>(pageEnd - file->position(), kHeaderMaskSize);
    file->writeBytes(i.mask, uint32_t(n));
  }
  i.headerCopyAddress = file->position();
  uint8_t block[kHeaderBlockSize];
  container_.writeFileHeader(block);
  file->writeBytes(block, kHeaderBlockSize);
  plain.write(*file);
  file->moveTo(int64_t(kHeaderBlockOffset), KvStreamBuf::kBegin);
  file->writeBytes(block, kHeaderBlockSize);
  file->writeBytes(i.mask + kClosingMaskOffset, kClosingMaskSize);
}
