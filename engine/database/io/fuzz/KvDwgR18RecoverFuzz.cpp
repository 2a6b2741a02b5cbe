// libFuzzer target for the recovering loader of the paged formats: a 2004 drawing the program
// wrote, as written and laid out again in small stored pages (so that edits land in page
// headers, maps, object records and the object map alike), is damaged by the input, recovered,
// and a recovered drawing is written to DXF.
//
// Input: byte 0 picks the seed; the edits are those of KvFuzzEdits.h.
#include <cstdint>
#include <string>
#include <vector>

#include "KvDwgFileMutations.h"
#include "KvFuzzEdits.h"
#include "tests/KvDwgR18TestContainer.h"

namespace kvdwgr18recoverfuzz {

const std::vector<std::string>& pagedSeeds() {
  static const std::vector<std::string> files = [] {
    const std::string written = kvfuzz::save(kvfuzz::sampleDrawing().get(), KvDb::kDwgAC1018);
    const KvSmartPtr<KvMemoryStream> stream = kvfuzz::streamOf(written);
    std::vector<KvDwgR18Test::SectionContent> sections = KvDwgR18Test::sectionsOfFile(*stream);
    for (KvDwgR18Test::SectionContent& s : sections) {
      s.pageDataSize = 0x100;
      s.compression = 1;
    }
    const KvDwgR18Test::Bytes laidOut =
        KvDwgR18Test::readAll(*KvDwgR18Test::buildContainer(sections, "AC1018").file);
    return std::vector<std::string>{written, std::string(laidOut.begin(), laidOut.end())};
  }();
  return files;
}


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string>& files = pagedSeeds();
  if (size == 0) return 0;
  kvfuzz::recoverAndWrite(kvApplyFuzzEdits(files[data[0] % files.size()], data, size));
  return 0;
}

}  // namespace kvdwgr18recoverfuzz
