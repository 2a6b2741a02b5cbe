// libFuzzer target for the B-rep builder filler: edits of a document made here (boxes with a
// coloured face), or arbitrary SAT text, read, copied through the filler under flags the input
// chooses and built by the ACIS builder. Never a crash or a hang; result codes, the document's
// own exception and the builder's errors are answers, not faults.
#include <cstdint>
#include <memory>
#include <string>

#include "AcisBrepBuilderRX.h"
#include "AcisFile.h"
#include "KvAcisFixtures.h"
#include "KvBaseMaterialAndColorHelper.h"
#include "KvBrBrep.h"
#include "KvBrepBuilderFiller.h"
#include "KvBrepBuilderHandle.h"
#include "KvError.h"
#include "KvRxVoidStore.h"

namespace kvbrepfillerfuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first byte: target kind and the caller-set flags; the second: which document.
  const int32_t targets[] = {kDbKindModeler, kDbKindDrawing, kDbKindDocumentFile,
                             kDbKindBuildingModel};
  const int32_t target = targets[data[0] & 3];
  const uint32_t extra = (data[0] >> 2) & (KvBrepBuilderFillerParams::kSkipFacesWithoutSurface |
                                           KvBrepBuilderFillerParams::kSplitMultipleOuterLoops |
                                           KvBrepBuilderFillerParams::kCloseLoopLessFaces);
  const bool withColours = (data[0] & 0x80) != 0;
  std::string text;
  if (data[1] % 2 == 0) {
    text = kvacisfixtures::boxesSat(1 + data[1] / 2 % 2, true);
    // Triples of (position high, position low, byte) edit the document.
    for (size_t i = 2; i + 2 < size; i += 3)
      text[(size_t(data[i]) << 8 | data[i + 1]) % text.size()] = char(data[i + 2]);
  } else {
    text.assign(reinterpret_cast<const char*>(data + 2), size - 2);
  }
  ACIS::File document;
  try {
    if (!document.readFromBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size(), nullptr,
                                1, nullptr, false))
      return 0;
  } catch (const ACIS::ABException&) {
    return 0;
  } catch (const KvError&) {
    return 0;
  }
  KvBrBrep brep;
  brep.setImplementation(document.brepFile());
  KvBrepBuilderFiller filler;
  filler.params.setKinds(kDbKindDrawing, target);
  filler.params.flags |= extra;
  KvBaseColorHelper colours;
  KvBrepBuilderHandle builder(
      std::make_unique<AcisBrepBuilderRX>(document.bodyKind() == 2 ? 1 : 0));
  // The fill stops every exception at its boundary.
  if (filler.fillBuilder(builder, brep, withColours ? &colours : nullptr) != eOk) return 0;
  try {
    const KvRxObjectPtr result = builder.build();
    auto* store = static_cast<KvRxVoidStore*>(result.get());
    std::unique_ptr<ACIS::File> copy(static_cast<ACIS::File*>(store ? store->data() : nullptr));
  } catch (const KvError&) {
  } catch (const ACIS::ABException&) {
  }
  return 0;
}

extern "C" const char* kvFuzzAlphabet() { return "0123456789 .-$@#{}\r\nIFTbodyfacecoedgeref"; }

}  // namespace kvbrepfillerfuzz
