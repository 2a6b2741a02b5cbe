// libFuzzer target for the common entity fields and the owned entity lists of DWG records:
// arbitrary bytes read as an entity (and as an owner's list) of every version family must give
// an entity or raise KvError, never read outside the data nor size anything from a count alone.
#include <cstdint>
#include <cstdlib>

#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbFilerController.h"
#include "KvDbTestEntity.h"
#include "KvDwgFileStream.h"
#include "KvError.h"
#include "KvQuietSystemServices.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"

namespace kvdwgentityfuzz {

class Loader : public KvDbFilerController {
 public:
  void loadObjectAt(int64_t) override {}
};

const KvRxStaticModuleRecord kModules[] = {
    {kvdbCoreModuleName, kvdbCoreModuleEntry},
    {nullptr, nullptr},
};

void startOnce() {
  static KvQuietSystemServices services;
  static const bool started = [] {
    kvrxSetStaticModuleTable(kModules);
    const bool ok = kvrxStartRuntime(&services);
    if (!ok || !kvrxLoadModuleByName(KvString(kvdbCoreModuleName))) abort();
    return ok;
  }();
  (void)started;
}

constexpr KvDb::DwgVersion kVersions[] = {KvDb::kDwgAC1012, KvDb::kDwgAC1014, KvDb::kDwgAC1015,
                                          KvDb::kDwgAC1018, KvDb::kDwgAC1021, KvDb::kDwgAC1024,
                                          KvDb::kDwgAC1032};


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  startOnce();
  if (size < 1) return 0;
  const KvDb::DwgVersion version = kVersions[data[0] % 7];
  const bool asList = (data[0] & 0x80) != 0;
  KvArray<uint8_t> bytes;
  for (size_t i = 1; i < size; ++i)
    bytes.pushBack(data[i]);

  KvSmartPtr<KvDbDatabase> database =
      KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  KvDbTestDrawing drawing(database.get());
  // A few handles the references of the data can name.
  for (uint64_t h = 0x40; h < 0x48; ++h)
    database->addObject(KvDbTestEntity::create().get(), drawing.modelSpace, KvDbHandle(h));
  KvSmartPtr<Loader> loader(new KvRxObjectImpl<Loader>(), kvAdopt);
  loader->attachDatabase(database.get(), nullptr);
  loader->setVersion(version, 0);
  KvStaticRxObject<KvDwgFileStream> in;
  in.setController(loader.get());
  in.attachArrayForRead(bytes);
  try {
    KvDbObjectId id;
    if (asList) {
      id = database->addObject(KvDbTestOwner::create().get());
    } else {
      id = database->addObject(KvDbTestEntity::create().get(), KvDbObjectId(), KvDbHandle(0x44));
      if (id.isNull()) id = database->addObject(KvDbTestEntity::create().get());
    }
    in.setCurrentObject(id);
    id.openOrThrow(KvDb::openForWriting)->readFromDwgFiler(in);
  } catch (const KvError&) {
    // Damaged records are refused; that is the expected outcome for most inputs.
  }
  return 0;
}

}  // namespace kvdwgentityfuzz
