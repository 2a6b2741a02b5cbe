#include "KvDwgR18MapReader.h"

#include <algorithm>
#include <set>

#include "KvDwgR18Bytes.h"
#include "KvDwgR18Checksums.h"
#include "KvDwgR18FileController.h"
#include "KvDwgR18PagedStream.h"
#include "KvMemoryStream.h"
#include "KvRaise.h"

using namespace KvDwgR18;
using namespace KvDwgR18Bytes;
using IncSaveNamespace::GapsMapEntry;
using IncSaveNamespace::PagesMapEntry;

namespace {

// A system page decompresses to at most this many bytes per stored byte (a zero extension byte
// adds 255 to a length), plus a little for the items around it.
constexpr uint64_t kMaxExpansion = 256;
constexpr uint64_t kExpansionSlack = 1024;
// No map of a real file comes near this; it bounds what damaged sizes can allocate.
constexpr uint64_t kMaxSystemPageData = 0x10000000;

[[noreturn]] void needsRecovery() { kvThrowError(eDwgNeedsRecovery); }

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

}  // namespace

KvSmartPtr<KvStreamBuf> KvDwgR18MapReader::readSystemPage(uint32_t expectedType, uint64_t offset) {
  KvStreamBuf* file = container_.fileStream();
  if (!file) kvThrowError(eInvalidInput);
  const uint64_t fileLength = container_.fileLength();
  std::vector<uint8_t>& pageBuffer = container_.pageBuffer();
  if (offset > fileLength || fileLength - offset < kSystemPageHeaderSize) needsRecovery();
  uint8_t raw[kSystemPageHeaderSize];
  file->moveTo(int64_t(offset), KvStreamBuf::kBegin);
  file->readBytes(raw, sizeof raw);
  KvDwgR18SystemPageHeader header;
  header.parse(raw);
  if (header.type != expectedType) needsRecovery();
  if (header.compressedSize > fileLength - offset - kSystemPageHeaderSize) needsRecovery();
  const uint64_t limit = std::min<uint64_t>(
      kMaxSystemPageData, uint64_t(header.compressedSize) * kMaxExpansion + kExpansionSlack);
  if (header.decompressedSize > limit) needsRecovery();
  put32(raw + 16, 0);
  uint32_t sum = kvdbR18PageChecksum(0, raw, sizeof raw);
  pageBuffer.resize(header.compressedSize);
  if (header.compressedSize > 0) file->readBytes(pageBuffer.data(), header.compressedSize);
  sum = kvdbR18PageChecksum(sum, pageBuffer.data(), pageBuffer.size());
  // Damaged stored data fails here, before decompression is tried; in recovery the map is taken
  // when it decompresses to the size its header gives.
  const bool intact = sum == header.checksum;
  if (!intact && !container_.recoveryMode()) needsRecovery();
  systemPage_.assign(header.decompressedSize, 0);
  // System pages are compressed whatever their compression field says.
  const size_t produced = container_.codec().decompress(pageBuffer.data(), pageBuffer.size(),
                                                        systemPage_.data(), systemPage_.size());
  // A map shorter than its header says would be read on into zero bytes as if they were entries.
  if (produced != header.decompressedSize) needsRecovery();
  if (!intact)
    container_.systemPageDamaged(expectedType == kPageMapType ? "Page map" : "Section map");
  return memoryStreamOf(systemPage_.data(), systemPage_.size());
}

void KvDwgR18MapReader::readPageMap() {
  KvDwgR18FileInfo& i = *container_.fileInfo();
  const uint64_t fileLength = container_.fileLength();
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
    if (number >= 0 && (running > fileLength || fileLength - running < kSystemPageHeaderSize))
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

void KvDwgR18MapReader::readSectionMap() {
  KvDwgR18FileInfo& i = *container_.fileInfo();
  KvSmartPtr<KvStreamBuf> map =
      readSystemPage(kSectionMapType, container_.pageFileOffset(i.sectionMapNumber));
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
    KvDwgR18FileSectionPtr section = kvdbNewR18FileSection(&container_);
    section->readSectionInfo(*map);
    for (const auto& record : section->records())
      if (record.number != 0 && !used.insert(record.number).second) needsRecovery();
    if (!section->name().empty()) i.sections.insert(section->name(), section);
  }
}
