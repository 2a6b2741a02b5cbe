// libFuzzer target for the maps of the 2004 container: the input, split in two, becomes the
// decompressed page map and section map of a small file (stored with valid checksums, so that
// the parsers themselves are reached). Reading both maps and every section must succeed or
// raise a KvError, never crash, hang or read outside the file.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "KvDwgR18FileController.h"
#include "KvDwgR18PagedStream.h"
#include "KvError.h"
#include "tests/KvDwgR18TestContainer.h"

namespace kvdwgr18mapsfuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace KvDwgR18Test;
  if (size < 1) return 0;
  // The first byte splits the rest; both maps must fit their fixed pages once compressed.
  const size_t split = std::min<size_t>(size - 1, data[0] * 4u);
  Crafted c;
  c.pageMap.assign(data + 1, data + 1 + split);
  c.sectionMap.assign(data + 1 + split, data + size);
  if (c.pageMap.size() > 200 || c.sectionMap.size() > 400) return 0;
  const FilePtr file = c.file();
  if (file->size() != 0x600) return 0;
  KvDwgR18FileController reader;
  c.attach(reader, file.get());
  try {
    reader.readPageMap();
    reader.readSectionMap();
    const KvDwgR18SectionList& sections = reader.fileInfo()->sections;
    for (size_t k = 0; k < sections.size(); ++k) {
      KvDwgR18FileSection& s = *sections.at(k);
      uint8_t buffer[256];
      s.toStart();
      // Bounded: at most a few pages of every section.
      for (int n = 0; n < 400 && !s.atEnd(); ++n)
        s.readBytes(buffer, uint32_t(std::min<uint64_t>(sizeof buffer, s.size() - s.position())));
    }
  } catch (const KvError&) {
  }
  return 0;
}

}  // namespace kvdwgr18mapsfuzz
