// libFuzzer target for SAB data read from a source that runs on past them, as a DWG record holds
// them: the end marker searched byte by byte, and without one the modeller telling where the data
// end. Whatever is kept must lie within the source and go out again unchanged in its own form;
// a body read is then measured as a region and audited.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "KvAuditInfo.h"
#include "KvError.h"
#include "KvModelerGeometryNRImpl.h"
#include "KvModelerGeometryOnDemand.h"
#include "KvRaise.h"

namespace kvmodelersabfuzz {

// Builds the ACIS modeller directly: a fuzz run has no runtime to look a creator up in.
class DirectCreator : public KvModelerGeometryCreator {
 public:
  int32_t createFromStream(std::vector<KvModelerGeometryPtr>& out, const uint8_t* data, size_t size,
                           KvAuditInfo*, bool readOption, bool, int32_t) override {
    const KvModelerGeometryPtr modeler = KvRxObjectImpl<KvModelerGeometryImpl>::createObject();
    if (modeler->readAcis(data, size, nullptr, readOption ? 1 : 0) != eOk) return 0;
    out.push_back(modeler);
    return 1;
  }
  void addReference() const override {}
  void release() const override {}
  int32_t referenceCount() const override { return 1; }
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte picks the header: the marker's third piece depends on the version after it.
  const char* header = (data[0] & 1) ? "ASM BinaryFile4" : "ACIS BinaryFile";
  const uint8_t* source = data + 1;
  const size_t length = size - 1;
  size_t at = 0;
  size_t resumedAfter = 0;
  bool resumed = false;
  DirectCreator creator;
  KvStaticRxObject<KvModelerGeometryOnDemand> onDemand;
  onDemand.creator = &creator;
  KvModelerGeometryPtr loaded;
  try {
    loaded = onDemand.readSabOrLoad(
        reinterpret_cast<const uint8_t*>(header),
        [&] {
          if (at == length) kvThrowError(eDwgObjectImproperlyRead);
          return source[at++];
        },
        [&](size_t taken) {
          resumed = true;
          resumedAfter = taken;
        });
  } catch (const KvError& e) {
    if (e.resultCode() != eDwgObjectImproperlyRead) std::abort();
    return 0;
  }
  const std::vector<uint8_t>& kept = onDemand.bytes();
  if (loaded) {
    // The data end where the modeller says, inside what was read.
    if (!resumed || resumedAfter != kept.size() || resumedAfter > 15 + length) std::abort();
  } else if (resumed || kept.size() != 15 + at) {
    std::abort();
  }
  if (std::memcmp(kept.data(), header, 15) != 0 ||
      std::memcmp(kept.data() + 15, source, kept.size() - 15) != 0)
    std::abort();
  std::vector<uint8_t> out;
  if (onDemand.writeAcis(out, 0, 1) != eOk || out != kept) std::abort();
  if (loaded) {
    out.clear();
    if (loaded->writeAcis(out, KvModelerGeometry::kSabBinary, 1) != eOk || out != kept)
      std::abort();
    // What a conversion asks of the body next: a region's area, then the document's audit,
    // fixing when the first byte says so.
    double area = 0.0;
    if (loaded->getRegionArea(area) == eOk && !std::isfinite(area)) std::abort();
    KvAuditInfo audit;
    audit.setFixErrors((data[0] & 2) != 0);
    if (loaded->auditAndFix(&audit, nullptr) != eOk) std::abort();
  }
  return 0;
}

extern "C" const char* kvFuzzAlphabet() {
  return "\x04\x06\x07\x0A\x0B\x0C\x0D\x0E\x0F\x11\x13\x14\x15-EndofACISASMdatabodylump";
}

}  // namespace kvmodelersabfuzz
