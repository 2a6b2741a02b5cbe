#include "KvDwgR18PageScan.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "KvDsDataStorageFormat.h"
#include "KvDwgFileFormat.h"
#include "KvDwgObjectMap.h"
#include "KvDwgR18Bytes.h"
#include "KvDwgR18Checksums.h"
#include "KvDwgR18FileController.h"
#include "KvDwgR18Format.h"
#include "KvDwgR18PageHeaders.h"
#include "KvDwgR18PagedStream.h"
#include "KvError.h"
#include "KvFlatMemStream.h"

using namespace KvDwgR18;
using KvDwgR18Bytes::get32;

namespace {

struct FoundPage {
  uint64_t offset = 0;
  uint32_t size = 0;
  int32_t section = 0;
  uint32_t storedSize = 0;
  uint64_t start = 0;
  int32_t number = 0;
};

uint32_t pageSizeFor(uint32_t storedSize) {
  const uint64_t size = uint64_t(kDataPageHeaderSize) + storedSize;
  return uint32_t((size + kPageAlignment - 1) / kPageAlignment * kPageAlignment);
}

// A data page whose header and stored bytes agree; false for anything else at the offset.
bool dataPageAt(KvStreamBuf& file, uint64_t length, uint64_t offset, std::vector<uint8_t>& stored,
                FoundPage& page) {
  if (length - offset < kDataPageHeaderSize) return false;
  KvDwgR18DataPageHeader header;
  header.readAt(file, offset);
  if (header.type != kDataPageType || header.sectionNumber < 0) return false;
  if (header.storedSize == 0 || header.storedSize > length - offset - kDataPageHeaderSize)
    return false;
  if (header.pageSize < uint64_t(kDataPageHeaderSize) + header.storedSize) return false;
  stored.resize(header.storedSize);
  file.readBytes(stored.data(), header.storedSize);
  const uint32_t sum = kvdbR18PageChecksum(0, stored.data(), stored.size());
  if (header.computeHeaderChecksum(sum) != header.headerChecksum) return false;
  page.offset = offset;
  page.size = pageSizeFor(header.storedSize);
  page.section = header.sectionNumber;
  page.storedSize = header.storedSize;
  page.start = header.startOffset;
  return true;
}

std::vector<FoundPage> scanPages(KvStreamBuf& file, uint64_t length) {
  std::vector<FoundPage> pages;
  std::vector<uint8_t> stored;
  // Past a page the scan goes on behind it; elsewhere (system pages, gaps, the cut page) every
  // 32-byte step, the alignment of every page.
  for (uint64_t at = kFirstPageOffset; at < length && length - at >= kDataPageHeaderSize;) {
    FoundPage page;
    if (dataPageAt(file, length, at, stored, page)) {
      pages.push_back(page);
      at += page.size;
    } else {
      at += kPageAlignment;
    }
  }
  return pages;
}

void append32(std::vector<uint8_t>& b, uint32_t v) {
  uint8_t w[4];
  KvDwgR18Bytes::put32(w, v);
  b.insert(b.end(), w, w + 4);
}
void append64(std::vector<uint8_t>& b, uint64_t v) {
  append32(b, uint32_t(v));
  append32(b, uint32_t(v >> 32));
}

// A section of the pages read as one kind of section: compressed pages of the container's page
// data size, or stored pages whose data size is their stored size. Null when the pages do not
// fit that kind.
KvDwgR18FileSectionPtr sectionOf(KvDwgR18FileController& container,
                                 const std::vector<const FoundPage*>& pages, bool compressed) {
  const FoundPage& last = *pages.back();
  const uint32_t pageData = compressed ? kCompressedPageDataSize : pages.front()->storedSize;
  for (const FoundPage* p : pages) {
    if (p->start % pageData != 0) return nullptr;
    if (!compressed && p->storedSize != pageData) return nullptr;
  }
  uint64_t lastData = pageData;
  if (compressed) {
    // The section ends where its last page's data ends.
    std::vector<uint8_t> stored(last.storedSize);
    KvStreamBuf& file = *container.fileStream();
    file.moveTo(int64_t(last.offset + kDataPageHeaderSize), KvStreamBuf::kBegin);
    file.readBytes(stored.data(), last.storedSize);
    std::vector<uint8_t> data(pageData);
    try {
      lastData = container.codec().decompress(stored.data(), stored.size(), data.data(),
                                              data.size());
    } catch (const KvError&) {
      return nullptr;
    }
  }
  std::vector<uint8_t> description;
  append64(description, last.start + lastData);
  append32(description, uint32_t(pages.size()));
  append32(description, pageData);
  append32(description, 1);
  append32(description, uint32_t(compressed ? kCompressed : kStored));
  append32(description, uint32_t(last.section));
  append32(description, uint32_t(kNotEncrypted));
  description.resize(description.size() + kSectionNameSize, 0);
  for (const FoundPage* p : pages) {
    append32(description, uint32_t(p->number));
    append32(description, p->storedSize);
    append64(description, p->start);
  }
  const auto map = KvFlatMemStream::createNew(description.data(), description.size(), 0);
  KvDwgR18FileSectionPtr section = kvdbNewR18FileSection(&container);
  section->readSectionInfo(*map);
  return section;
}

bool beginsWith(const uint8_t* head, size_t length, const uint8_t* bytes, size_t count) {
  return length >= count && std::memcmp(head, bytes, count) == 0;
}

// The name of the section its data gives, or empty.
std::string nameOf(KvDwgR18FileSection& section) {
  namespace fmt = KvDwgFileFormat;
  uint8_t head[fmt::kSentinelSize] = {};
  const size_t length = size_t(std::min<uint64_t>(section.dataSize(), sizeof head));
  section.moveTo(0, KvStreamBuf::kBegin);
  if (length) section.readBytes(head, uint32_t(length));
  if (beginsWith(head, length, fmt::kSentinels[fmt::kHeaderBegin], fmt::kSentinelSize))
    return kHeaderSection;
  if (beginsWith(head, length, fmt::kSentinels[fmt::kClassesBegin], fmt::kSentinelSize))
    return kClassesSection;
  if (length >= 4 && get32(head) == kObjectsSectionStart) return kObjectsSection;
  if (length >= 4 && get32(head) == KvDsFormat::kStreamSignature) return kDataStorageSection;
  section.moveTo(0, KvStreamBuf::kBegin);
  if (!kvdbReadObjectMap(section, section.dataSize(), true).empty()) return kHandlesSection;
  return std::string();
}

}  // namespace

size_t kvdbRebuildR18SectionsFromPages(KvDwgR18FileController& container) {
  KvStreamBuf* file = container.fileStream();
  if (!file) kvThrowError(eInvalidInput);
  std::vector<FoundPage> pages = scanPages(*file, container.fileLength());

  KvDwgR18FileInfo& info = *container.fileInfo();
  info.clearPages();
  info.sections.clear();
  int32_t number = 0;
  for (FoundPage& p : pages) {
    p.number = ++number;
    const auto at =
        info.pages.insert(info.pages.end(), std::make_shared<IncSaveNamespace::PagesMapEntry>(
                                                p.number, p.size, p.offset));
    info.pageIndex.emplace(p.number, at);
  }
  info.maxPageNumber = info.lastPageNumber = number;

  std::map<int32_t, std::vector<const FoundPage*>> bySection;
  for (const FoundPage& p : pages)
    bySection[p.section].push_back(&p);
  size_t named = 0;
  for (auto& [sectionNumber, list] : bySection) {
    std::stable_sort(list.begin(), list.end(),
                     [](const FoundPage* a, const FoundPage* b) { return a->start < b->start; });
    // A page saved twice at one place of the section: the first one found stands.
    const auto samePlace = [](const FoundPage* a, const FoundPage* b) {
      return a->start == b->start;
    };
    list.erase(std::unique(list.begin(), list.end(), samePlace), list.end());
    for (const bool compressed : {true, false}) {
      std::string name;
      KvDwgR18FileSectionPtr section;
      try {
        section = sectionOf(container, list, compressed);
        if (section) name = nameOf(*section);
      } catch (const KvError&) {
        continue;
      }
      if (name.empty()) continue;
      if (!info.sections.find(name)) {
        section->setName(name);
        section->moveTo(0, KvStreamBuf::kBegin);
        info.sections.insert(name, section);
        ++named;
      }
      break;
    }
  }
  return named;
}
