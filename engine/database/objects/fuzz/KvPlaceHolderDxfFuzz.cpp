// libFuzzer target for the placeholder's DXF reader: arbitrary text taken as the groups of an
// ACDBPLACEHOLDER record (ASCII DXF of a version chosen by the first byte) must end in a result
// or a KvError, never in a crash, a hang or a read past the record.
#include <cstdint>

#include "KvDbAsciiDxfFilerImpl.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDxfFilerClasses.h"
#include "KvDbDxfLoader.h"
#include "KvDbObjectsModule.h"
#include "KvDbPlaceHolder.h"
#include "KvError.h"
#include "KvGiClasses.h"
#include "KvMemoryStream.h"
#include "KvQuietSystemServices.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"

namespace {

const KvRxStaticModuleRecord kModules[] = {
    {kvdbCoreModuleName, kvdbCoreModuleEntry},
    {kvdbObjectsModuleName, kvdbObjectsModuleEntry},
    {nullptr, nullptr},
};

// The runtime, the modules and one database live for the whole fuzzing process.
KvDbDatabase* startOnce() {
  static KvQuietSystemServices services;
  static KvSmartPtr<KvDbDatabase> database = [] {
    kvgiInstallClassRegistration();
    kvrxSetStaticModuleTable(kModules);
    kvrxStartRuntime(&services);
    kvrxLoadModuleByName(KvString(kvdbObjectsModuleName));
    kvdbRegisterDxfFilerClasses();
    return KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  }();
  return database.get();
}

constexpr KvDb::DwgVersion kVersions[] = {KvDb::kDwgAC1009, KvDb::kDwgAC1014, KvDb::kDwgAC1015,
                                          KvDb::kDwgAC1032};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  KvDbDatabase* database = startOnce();
  const KvDb::DwgVersion version = kVersions[data[0] % 4];
  KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
  if (size > 1) stream->writeBytes(data + 1, uint32_t(size - 1));
  stream->moveTo(0, KvStreamBuf::kBegin);

  // Not made resident, so that a long run does not grow the database: a new object is open for
  // write without one.
  KvSmartPtr<KvDbPlaceHolder> placeholder = KvDbPlaceHolder::createInstance();
  KvSmartPtr<KvDbDxfLoader> loader = KvDbDxfLoader::createInstance();
  loader->setStream(stream.get());
  loader->attachDatabase(database, nullptr);
  loader->setVersion(version, 0);
  KvSmartPtr<KvDbAsciiDxfFilerImpl> filer = KvDbAsciiDxfFilerImpl::createInstance();
  filer->setController(loader.get());
  try {
    placeholder->readDxf(*filer);
  } catch (const KvError&) {
  }
  return 0;
}

extern "C" const char* kvFuzzAlphabet() {
  return "  0\n  5\n 70\n100\n102\n330\n360\n1001\n1000\nAcDbPlaceHolder\n{ACAD_REACTORS\n"
         "{ACAD_XDICTIONARY\n}\nEOF\nACAD\n1F\n";
}
