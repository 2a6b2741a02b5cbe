// libFuzzer target for the classes section of DWG files: arbitrary bytes read as class records
// into a new database must register classes or raise KvError, never read outside the data.
#include <cstdint>
#include <cstdlib>

#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDwgClassRecords.h"
#include "KvDbFilerController.h"
#include "KvDwgFileStream.h"
#include "KvError.h"
#include "KvQuietSystemServices.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"

namespace kvdwgclassrecordsfuzz {

class Loader : public KvDbFilerController {
 public:
  void loadObjectAt(int64_t) override {}
};

const KvRxStaticModuleRecord kModules[] = {
    {kvdbCoreModuleName, kvdbCoreModuleEntry},
    {nullptr, nullptr},
};

// The runtime and the core module live for the whole fuzzing process.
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

constexpr KvDb::DwgVersion kVersions[] = {KvDb::kDwgAC1014, KvDb::kDwgAC1015, KvDb::kDwgAC1018,
                                          KvDb::kDwgAC1021, KvDb::kDwgAC1032};


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  startOnce();
  if (size < 1) return 0;
  const KvDb::DwgVersion version = kVersions[data[0] % 5];
  KvArray<uint8_t> bytes;
  for (size_t i = 1; i < size; ++i)
    bytes.pushBack(data[i]);
  // The section may end before the data does; the reader must stop at the end it is given.
  const int64_t end = int64_t(bytes.length()) * 8 - int64_t(data[0] >> 4);

  KvSmartPtr<KvDbDatabase> database =
      KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  KvSmartPtr<Loader> loader(new KvRxObjectImpl<Loader>(), kvAdopt);
  loader->attachDatabase(database.get(), nullptr);
  loader->setVersion(version, 0);
  KvStaticRxObject<KvDwgFileStream> in;
  in.setController(loader.get());
  in.attachArrayForRead(bytes);
  try {
    kvdbReadDwgClassRecords(*loader, in, end);
  } catch (const KvError&) {
    // Damaged records are refused; that is the expected outcome for most inputs.
  }
  return 0;
}

}  // namespace kvdwgclassrecordsfuzz
