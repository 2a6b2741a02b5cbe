// libFuzzer target for the annotation-scale readers: arbitrary bytes, taken as the DXF groups or
// the DWG record of a SCALE object, or as the in-memory record of a context data manager, must
// end in a result or a KvError, never in a crash, a hang or a huge allocation.
#include <cstdint>

#include "KvDbDatabase.h"
#include "KvDbObjectContextDataManager.h"
#include "KvDbScale.h"
#include "KvDwgFileStream.h"
#include "KvEntitiesFuzzSupport.h"
#include "KvError.h"

namespace kvscalefuzz {

// An undo-kind stream over the database, as undo and copy filers read manager records.
class UndoStream : public KvDwgStream {
 public:
  explicit UndoStream(KvDbDatabase* database) : database_(database) {}
  KvDb::FilerKind filerKind() const override { return KvDb::kUndoFiler; }
  KvDbDatabase* database() const override { return database_; }

 private:
  KvDbDatabase* database_;
};

constexpr KvDb::DwgVersion kVersions[] = {KvDb::kDwgAC1015, KvDb::kDwgAC1018, KvDb::kDwgAC1024,
                                          KvDb::kDwgAC1032};


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  KvDbDatabase* database = kvFuzzDrawing();
  const KvDb::DwgVersion version = kVersions[data[0] % 4];
  KvArray<uint8_t> bytes;
  for (size_t i = 1; i < size; ++i)
    bytes.pushBack(data[i]);
  // Not made resident, so that a long run does not grow the database.
  const KvDbScalePtr scale = KvDbScale::createInstance();
  try {
    switch ((data[0] / 4) % 3) {
      case 0: {
        kvFuzzReadDwg(database, version, 0, bytes,
                      [&](KvDbDwgFiler& in) { scale->readDwgFields(in); });
        break;
      }
      case 1: {
        kvFuzzReadDxf(database, version, data + 1, size - 1,
                      [&](KvDbDxfFiler& filer) { scale->readDxf(filer); });
        break;
      }
      default: {
        KvStaticRxObject<UndoStream> in(database);
        in.attachArrayForRead(bytes);
        KvDbObjectContextDataManager manager;
        manager.readFromFiler(in);
        break;
      }
    }
  } catch (const KvError&) {
  }
  return 0;
}

}  // namespace kvscalefuzz
