// libFuzzer target for the maps of the 2007 container: the input, split in two, becomes the
// uncompressed page map and section map of a small file (stored with valid CRCs and codes, so
// that the parsers themselves are reached). Opening the file and reading every section, plainly
// and in recovery mode, must succeed or raise a KvError, never crash, hang or read outside the
// file.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "KvDwgR21FileController.h"
#include "KvDwgR21PagedStream.h"
#include "KvError.h"
#include "tests/KvDwgR21TestContainer.h"

namespace kvdwgr21mapsfuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace KvDwgR21Test;
  if (size < 1) return 0;
  const size_t split = std::min<size_t>(size - 1, data[0] * 4u);
  const Bytes pageMap(data + 1, data + 1 + split);
  const Bytes sectionMap(data + 1 + split, data + size);
  // The page map must fit its reserved page of 1024 bytes.
  if (pageMap.size() > 400 || sectionMap.size() > 2000) return 0;
  Options o;
  o.dataSeed = 3;
  // Fuzzed entries follow the real ones, so the real pages stay reachable.
  o.editPageMap = [&](const Bytes& map) {
    Bytes m = map;
    m.insert(m.end(), pageMap.begin(), pageMap.end());
    return m;
  };
  o.editSectionMap = [&](const Bytes& map) {
    Bytes m = sectionMap;
    m.insert(m.end(), map.begin(), map.end());
    return m;
  };
  // Plain pages keep each run cheap: the maps are what is fuzzed.
  static const std::vector<SectionSpec> specs = {
      {"AcDb:Header", Bytes(300, 'h'), 0x100, 4, false},
      {"AcDb:Handles", Bytes(50, 'x'), 0x100, 1, false},
  };
  FilePtr file;
  try {
    file = buildFile(specs, o);
  } catch (const KvError&) {
    return 0;
  }
  // Read plainly, then as a recovery reads: damaged pages kept or read as zeros.
  for (const bool recovering : {false, true}) {
    KvDwgR21FileController reader;
    reader.setRecoveryMode(recovering);
    try {
      reader.openContainer(file.get());
      for (const auto& s : reader.sections()) {
        uint8_t buffer[256];
        s->toStart();
        // Bounded: at most a few pages of every section.
        for (int n = 0; n < 400 && !s->atEnd(); ++n)
          s->readBytes(buffer,
                       uint32_t(std::min<uint64_t>(sizeof buffer, s->size() - s->position())));
      }
    } catch (const KvError&) {
    }
  }
  return 0;
}

}  // namespace kvdwgr21mapsfuzz
