// Builds small files of the 2007 container in memory for the container tests and fuzz targets:
// sections written through the paged streams, both maps stored in system pages, the header
// block and the plain header, in the layout the container's reader expects.
#ifndef KV_DWG_R21_TEST_CONTAINER_H
#define KV_DWG_R21_TEST_CONTAINER_H

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "KvDwgR18Bytes.h"
#include "KvDwgR21FileController.h"
#include "KvDwgR21Format.h"
#include "KvDwgR21PagedStream.h"
#include "KvMemoryStream.h"

namespace KvDwgR21Test {

using Bytes = std::vector<uint8_t>;
using FilePtr = KvSmartPtr<KvMemoryStreamImpl<>>;

struct SectionSpec {
  std::string name;
  Bytes data;
  uint64_t pageSize = 0x7400;
  uint64_t encoding = KvDwgR21::kInterleavedEncoding;
  bool compress = true;
};

struct Options {
  uint64_t dataSeed = 0;
  uint64_t pageMapSeed = 0;
  uint64_t sectionMapSeed = 0;
  uint64_t streamVersion = KvDwgR21::kStreamVersion;
  // Replaces the section map's uncompressed data when set (given the data the sections made).
  std::function<Bytes(const Bytes&)> editSectionMap;
  // Replaces the page map's uncompressed data when set.
  std::function<Bytes(const Bytes&)> editPageMap;
  // Changes the header record before it is written.
  std::function<void(KvDwgR21FileHeader&)> editHeader;
};

// The smallest system page that holds two copies of d bytes, as the format's writer sizes it.
inline uint64_t systemPageSize(uint64_t d) {
  const uint64_t a8 = (d + 7) & ~uint64_t(7);
  const uint64_t words = (2 * a8 + 238) / 239;
  const uint64_t p = (words * 255 + 31) & ~uint64_t(31);
  return p < 1024 ? 1024 : p;
}

inline Bytes contentOf(KvStreamBuf& s) {
  Bytes b(size_t(s.size()));
  s.toStart();
  if (!b.empty()) s.readBytes(b.data(), uint32_t(b.size()));
  return b;
}

inline FilePtr memoryFile(const Bytes& b) {
  FilePtr file = KvMemoryStreamImpl<>::createNew();
  if (!b.empty()) file->writeBytes(b.data(), uint32_t(b.size()));
  file->toStart();
  return file;
}

inline FilePtr buildFile(const std::vector<SectionSpec>& specs, const Options& o = {}) {
  using namespace KvDwgR21;
  FilePtr file = KvMemoryStreamImpl<>::createNew();
  const Bytes lead(kFirstPageOffset, 0);
  file->writeBytes(lead.data(), uint32_t(lead.size()));
  KvDwgR21FileController w;
  w.setFileStream(file.get());
  KvDwgR21FileHeader& h = w.header();
  h.dataSeed = o.dataSeed;
  h.pageMapSeed = o.pageMapSeed;
  h.sectionMapSeed = o.sectionMapSeed;
  h.streamVersion = o.streamVersion;
  // Page 1 is kept for the page map, which is written last over it.
  const uint64_t pageMapId = w.writePageData(Bytes(1024, 0));

  for (const SectionSpec& spec : specs) {
    KvDwgR21FileSection* s = w.addSection(spec.name);
    s->setPageSize(spec.pageSize);
    s->setEncoding(spec.encoding);
    s->setCompress(spec.compress);
    s->setHash(spec.name.size());
    if (!spec.data.empty()) s->writeBytes(spec.data.data(), uint32_t(spec.data.size()));
    s->truncateHere();
  }

  auto map = KvMemoryStreamImpl<>::createNew();
  for (const auto& s : w.sections())
    if (s->size() != 0) s->writeSectionInfo(*map);
  {
    // The closing unnamed descriptor.
    auto closing = kvdbNewR21FileSection(&w);
    closing->setPageSize(0xF800);
    closing->writeSectionInfo(*map);
  }
  if (o.editSectionMap) {
    const Bytes edited = o.editSectionMap(contentOf(*map));
    map = KvMemoryStreamImpl<>::createNew();
    if (!edited.empty()) map->writeBytes(edited.data(), uint32_t(edited.size()));
  }
  KvDwgR21SystemPageInfo info;
  const Bytes sectionPage = w.encodeSystemPage(*map, systemPageSize(map->size()),
                                               h.sectionMapSeed, info);
  h.sectionMapId = w.writePageData(sectionPage);
  h.sectionMapSecondId = w.writePageData(sectionPage);
  h.sectionMapStoredSize = info.storedSize;
  h.sectionMapSize = info.size;
  h.sectionMapStoredCrc = info.storedCrc;
  h.sectionMapCrc = info.crc;
  h.sectionMapRepeat = info.repeat;
  h.sectionCountPlusOne = w.sections().size() + 1;

  auto pages = KvMemoryStreamImpl<>::createNew();
  const auto& table = w.pageTable();
  for (size_t k = 1; k < table.size(); ++k) {
    KvDwgR18Bytes::write64(*pages, table[k].size);
    KvDwgR18Bytes::write64(*pages, uint64_t(table[k].id));
  }
  h.highestPageId = table.size() - 1;
  h.pageMapEntries = table.size() - 1;
  if (o.editPageMap) {
    const Bytes edited = o.editPageMap(contentOf(*pages));
    pages = KvMemoryStreamImpl<>::createNew();
    if (!edited.empty()) pages->writeBytes(edited.data(), uint32_t(edited.size()));
  }
  const Bytes pageMapPage = w.encodeSystemPage(*pages, 1024, h.pageMapSeed, info);
  file->moveTo(int64_t(w.pageFileOffset(pageMapId)), KvStreamBuf::kBegin);
  file->writeBytes(pageMapPage.data(), uint32_t(pageMapPage.size()));
  h.pageMapId = pageMapId;
  h.pageMapOffset = w.pageFileOffset(pageMapId) - kFirstPageOffset;
  h.pageMapStoredSize = info.storedSize;
  h.pageMapSize = info.size;
  h.pageMapStoredCrc = info.storedCrc;
  h.pageMapCrc = info.crc;
  h.pageMapRepeat = info.repeat;
  if (o.editHeader) o.editHeader(h);
  w.writeFileHeader();

  KvDwgR18PlainHeader plain;
  std::memcpy(plain.versionString, "AC1021", 7);
  plain.versionNumber = 27;
  plain.maintenanceRelease = 1;
  plain.write(*file);
  file->toStart();
  return file;
}

inline Bytes bytesOf(KvStreamBuf& file) { return contentOf(file); }

}  // namespace KvDwgR21Test

#endif  // KV_DWG_R21_TEST_CONTAINER_H
