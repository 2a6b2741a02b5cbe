// libFuzzer target for the recovering loader of 2007 files: a 2007 drawing the program wrote, as
// written and laid out again in small plain pages (so that edits land in the header block, the
// maps, the object records and the object map alike), is damaged by the input, recovered, and a
// recovered drawing is written to DXF.
//
// Input: byte 0 picks the seed; the edits are those of KvFuzzEdits.h.
#include <cstdint>
#include <string>
#include <vector>

#include "KvDwgFileMutations.h"
#include "KvDwgR21FileController.h"
#include "KvDwgR21PagedStream.h"
#include "KvFuzzEdits.h"
#include "tests/KvDwgR21TestContainer.h"

namespace kvdwgr21recoverfuzz {

const std::vector<std::string>& seeds() {
  static const std::vector<std::string> files = [] {
    const std::string written = kvfuzz::save(kvfuzz::sampleDrawing().get(), KvDb::kDwgAC1021);
    const KvSmartPtr<KvMemoryStream> stream = kvfuzz::streamOf(written);
    KvDwgR21FileController container;
    container.openContainer(stream.get());
    std::vector<KvDwgR21Test::SectionSpec> contents;
    for (const auto& s : container.sections()) {
      KvDwgR21Test::SectionSpec content;
      content.name = s->name();
      content.data.resize(size_t(s->size()));
      s->toStart();
      if (!content.data.empty()) s->readBytes(content.data.data(), uint32_t(content.data.size()));
      // Small enough to spread the records over pages, large enough for the page map to fit
      // the one page the test container keeps for it.
      content.pageSize = s->name() == "AcDb:AcDbObjects" ? 0x1000 : 0x100;
      content.compress = false;
      contents.push_back(std::move(content));
    }
    const KvDwgR21Test::Bytes laidOut = KvDwgR21Test::bytesOf(*KvDwgR21Test::buildFile(contents));
    return std::vector<std::string>{written, std::string(laidOut.begin(), laidOut.end())};
  }();
  return files;
}


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string>& files = seeds();
  if (size == 0) return 0;
  kvfuzz::recoverAndWrite(kvApplyFuzzEdits(files[data[0] % files.size()], data, size));
  return 0;
}

}  // namespace kvdwgr21recoverfuzz
