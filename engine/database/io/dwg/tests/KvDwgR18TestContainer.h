// Containers of the 2004 format made by the tests themselves: written through the controller
// and paged sections, or laid out by hand around crafted maps.
#ifndef KV_DWG_R18_TEST_CONTAINER_H
#define KV_DWG_R18_TEST_CONTAINER_H

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KvDwgR18FileController.h"
#include "KvDwgR18MapWriter.h"
#include "KvDwgR18PagedStream.h"
#include "KvMemoryStream.h"

namespace KvDwgR18Test {

using Bytes = std::vector<uint8_t>;
using FilePtr = KvSmartPtr<KvMemoryStreamImpl<>>;

struct SectionContent {
  std::string name;
  Bytes data;
  uint32_t pageDataSize = 0x7400;
  int32_t compression = 2;
};

struct Built {
  FilePtr file;
  std::shared_ptr<KvDwgR18FileInfo> info;
};

inline FilePtr newFile() { return KvMemoryStreamImpl<>::createNew(); }

inline Bytes readAll(KvStreamBuf& s) {
  Bytes b(s.size());
  s.toStart();
  if (!b.empty()) s.readBytes(b.data(), uint32_t(b.size()));
  return b;
}

inline Bytes contentOf(KvStreamBuf& s) { return readAll(s); }

inline void put32(Bytes& b, uint32_t v) {
  for (int k = 0; k < 4; ++k)
    b.push_back(uint8_t(v >> (8 * k)));
}
inline void put64(Bytes& b, uint64_t v) {
  put32(b, uint32_t(v));
  put32(b, uint32_t(v >> 32));
}

inline Bytes systemPage(uint32_t type, const Bytes& data, size_t size);

// The section map as the writer lays it out, its bytes changed by `edit` before they are
// compressed and stored: a map that lies about its pages still gets a page of its own size.
inline void writeEditedSectionMap(KvDwgR18FileController& w,
                                  const std::function<void(Bytes&)>& edit) {
  KvDwgR18FileInfo& i = *w.fileInfo();
  const uint32_t n = uint32_t(i.sections.size());
  Bytes map;
  for (uint32_t v : {n, KvDwgR18::kSectionMapConstant04, KvDwgR18::kSectionMapConstant08, 0u, n})
    put32(map, v);
  const FilePtr descriptions = newFile();
  for (size_t k = 0; k < i.sections.size(); ++k)
    i.sections.at(k)->writeSectionInfo(*descriptions);
  const Bytes written = readAll(*descriptions);
  map.insert(map.end(), written.begin(), written.end());
  edit(map);
  Bytes page = systemPage(KvDwgR18::kSectionMapType, map, 0);
  page.resize((page.size() + KvDwgR18::kPageAlignment - 1) & ~size_t(KvDwgR18::kPageAlignment - 1),
              0);
  KvStreamBuf* file = w.fileStream();
  kvdbPadToPageBoundary(*file, i.mask);
  const uint64_t at = file->position();
  file->writeBytes(page.data(), uint32_t(page.size()));
  // The number before the section map's own is left unused, as the writer leaves it.
  ++i.maxPageNumber;
  w.addPage(uint32_t(page.size()), at, nullptr);
}

// Writes the sections in order (numbered from the last down to 0, as the writer does), in
// pieces of `piece` bytes, then the section map (through `editMap` when given), the page map
// and the file header.
inline Built buildContainer(const std::vector<SectionContent>& contents,
                            const char* version = "AC1018", uint32_t piece = 1000,
                            const std::function<void(Bytes&)>& editMap = {}) {
  KvDwgR18FileController w;
  FilePtr file = newFile();
  w.setFileStream(file.get());
  file->writeBytes(w.fileInfo()->mask, 256);
  std::vector<KvDwgR18FileSectionPtr> sections;
  int32_t number = int32_t(contents.size()) - 1;
  for (const auto& content : contents) {
    KvDwgR18FileSectionPtr s = kvdbNewR18FileSection(&w);
    s->setName(content.name);
    s->setPageDataSize(content.pageDataSize);
    s->setCompression(content.compression);
    s->setSectionNumber(number--);
    w.fileInfo()->sections.insert(content.name, s);
    s->resetForWriting();
    sections.push_back(s);
  }
  for (size_t k = 0; k < contents.size(); ++k) {
    const Bytes& data = contents[k].data;
    for (size_t done = 0; done < data.size();) {
      const uint32_t n = uint32_t(std::min<size_t>(piece, data.size() - done));
      sections[k]->writeBytes(data.data() + done, n);
      done += n;
    }
    sections[k]->truncateHere();
  }
  if (editMap)
    writeEditedSectionMap(w, editMap);
  else
    w.writeSectionMap();
  w.writePageMap();
  KvDwgR18FileInfo& i = *w.fileInfo();
  i.gapNumberCounter = 0;
  i.pageMapNumber = i.maxPageNumber;
  i.sectionMapNumber = i.maxPageNumber - 2;
  KvDwgR18PlainHeader plain;
  std::memcpy(plain.versionString, version, 7);
  w.finishFileHeader(plain);
  return {file, w.fileInfo()};
}

// The named sections of a paged file, in the order of its section map, with their data.
inline std::vector<SectionContent> sectionsOfFile(KvStreamBuf& file) {
  KvDwgR18FileController c;
  c.openContainer(&file);
  std::vector<SectionContent> out;
  for (size_t i = 0; i < c.fileInfo()->sections.size(); ++i) {
    KvDwgR18FileSection& s = *c.fileInfo()->sections.at(i);
    SectionContent content{s.name(), Bytes(size_t(s.dataSize()))};
    s.moveTo(0, KvStreamBuf::kBegin);
    if (!content.data.empty()) s.readBytes(content.data.data(), uint32_t(content.data.size()));
    out.push_back(std::move(content));
  }
  return out;
}

// A system page (header, compressed data, closing header) as bytes, padded with zeros to size.
inline Bytes systemPage(uint32_t type, const Bytes& data, size_t size) {
  KvDwgR18FileController c;
  FilePtr out = newFile();
  c.setFileStream(out.get());
  FilePtr in = newFile();
  if (!data.empty()) in->writeBytes(data.data(), uint32_t(data.size()));
  KvDwgR18SystemPageHeader header;
  header.type = type;
  Bytes compressed;
  KvDwgR18MapWriter maps(c);
  maps.compressSystemPage(*in, header, compressed);
  maps.writeSystemPage(header, compressed);
  Bytes b = readAll(*out);
  if (b.size() < size) b.resize(size, 0);
  return b;
}

// A hand-made file: pages 1 and 2 (0x100 bytes each, their contents given), the section map as
// page 3 (0x200 bytes at 0x300) and the page map as page 4 (0x100 bytes at 0x500).
struct Crafted {
  Bytes page1 = Bytes(0x100, 0);
  Bytes page2 = Bytes(0x100, 0);
  Bytes sectionMap;
  // Entries of the page map; the default lists the four pages.
  Bytes pageMap;
  int32_t maxPageNumber = 4;
  int32_t lastPageNumber = 4;
  uint64_t lastPageEnd = 0x500;
  int32_t sectionMapNumber = 3;

  Crafted() {
    for (uint32_t v : {1u, 0x100u, 2u, 0x100u, 3u, 0x200u, 4u, 0x100u})
      put32(pageMap, v);
  }

  FilePtr file() const {
    FilePtr f = newFile();
    Bytes all(0x100, 0);
    all.insert(all.end(), page1.begin(), page1.end());
    all.insert(all.end(), page2.begin(), page2.end());
    const Bytes s = systemPage(0x4163003B, sectionMap, 0x200);
    const Bytes p = systemPage(0x41630E3B, pageMap, 0x100);
    all.insert(all.end(), s.begin(), s.end());
    all.insert(all.end(), p.begin(), p.end());
    f->writeBytes(all.data(), uint32_t(all.size()));
    return f;
  }

  // Points the controller at the file with the header fields set as a header block would.
  void attach(KvDwgR18FileController& c, KvStreamBuf* f) const {
    c.setFileStream(f);
    KvDwgR18FileInfo& i = *c.fileInfo();
    i.pageMapAddress = 0x500;
    i.maxPageNumber = maxPageNumber;
    i.lastPageNumber = lastPageNumber;
    i.lastPageEnd = lastPageEnd;
    i.sectionMapNumber = sectionMapNumber;
  }
};

// One section description of the section map.
struct Description {
  uint64_t dataSize = 0;
  uint32_t pageDataSize = 0x7400;
  int32_t compression = 2;
  int32_t number = 0;
  std::string name;
  struct Entry {
    int32_t page;
    uint32_t storedSize;
    uint64_t start;
  };
  std::vector<Entry> entries;
  // Written in place of entries.size() when not negative.
  int64_t pageCountOverride = -1;

  void appendTo(Bytes& b) const {
    put64(b, dataSize);
    put32(b, pageCountOverride >= 0 ? uint32_t(pageCountOverride) : uint32_t(entries.size()));
    put32(b, pageDataSize);
    put32(b, 1);
    put32(b, uint32_t(compression));
    put32(b, uint32_t(number));
    put32(b, 0);
    char n[64] = {};
    std::memcpy(n, name.data(), std::min<size_t>(name.size(), 63));
    b.insert(b.end(), n, n + 64);
    for (const auto& e : entries) {
      put32(b, uint32_t(e.page));
      put32(b, e.storedSize);
      put64(b, e.start);
    }
  }
};

inline Bytes sectionMapOf(const std::vector<Description>& descriptions, int64_t count = -1) {
  Bytes b;
  const uint32_t n = count >= 0 ? uint32_t(count) : uint32_t(descriptions.size());
  for (uint32_t v : {n, 2u, 0x7400u, 0u, n})
    put32(b, v);
  for (const auto& d : descriptions)
    d.appendTo(b);
  return b;
}

}  // namespace KvDwgR18Test

#endif  // KV_DWG_R18_TEST_CONTAINER_H
