// libFuzzer target for the readers of groups, VBA projects, OLE frames and dictionary
// variables: the first byte chooses the class and the DWG object reader (the bytes as an object
// record of the version the second byte picks) or the DXF reader (the bytes as the groups of a
// record). Each must end in a result or a KvError, never in a crash, a hang or an allocation
// sized by a count from the data alone.
#include <cstdint>

#include "KvArray.h"
#include "KvDbAsciiDxfFilerImpl.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDictionaryVar.h"
#include "KvDbDxfFilerClasses.h"
#include "KvDbDxfLoader.h"
#include "KvDbFilerController.h"
#include "KvDbGroup.h"
#include "KvDbObjectsModule.h"
#include "KvDbOleFrame.h"
#include "KvDbVbaProject.h"
#include "KvDwgFileStream.h"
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

// A controller that loads nothing on demand.
class Controller : public KvDbFilerController {
 public:
  void loadObjectAt(int64_t) override {}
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

void readDwg(KvDbDatabase* database, KvDbObject* object, KvDb::DwgVersion version,
             const uint8_t* data, size_t size) {
  KvSmartPtr<Controller> controller(new KvRxObjectImpl<Controller>(), kvAdopt);
  controller->attachDatabase(database, nullptr);
  controller->setVersion(version, 0);
  KvArray<uint8_t> bytes;
  for (size_t i = 0; i < size; ++i)
    bytes.append(data[i]);
  KvStaticRxObject<KvDwgFileStream> in;
  in.setController(controller.get());
  in.attachArrayForRead(bytes);
  object->readFromDwgFiler(in);
}

void readDxf(KvDbDatabase* database, KvDbObject* object, const uint8_t* data, size_t size) {
  KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
  if (size > 0) stream->writeBytes(data, uint32_t(size));
  stream->moveTo(0, KvStreamBuf::kBegin);
  KvSmartPtr<KvDbDxfLoader> loader = KvDbDxfLoader::createInstance();
  loader->setStream(stream.get());
  loader->attachDatabase(database, nullptr);
  loader->setVersion(KvDb::kDwgAC1018, 0);
  KvSmartPtr<KvDbAsciiDxfFilerImpl> filer = KvDbAsciiDxfFilerImpl::createInstance();
  filer->setController(loader.get());
  object->readDxf(*filer);
}

KvRxClass* classOf(uint8_t choice) {
  switch (choice % 4) {
    case 0:
      return KvDbGroup::staticClass();
    case 1:
      return KvDbVbaProject::staticClass();
    case 2:
      return KvDbOle2Frame::staticClass();
    default:
      return KvDbDictionaryVar::staticClass();
  }
}

constexpr KvDb::DwgVersion kVersions[] = {KvDb::kDwgAC1014, KvDb::kDwgAC1015, KvDb::kDwgAC1018,
                                          KvDb::kDwgAC1032};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  KvDbDatabase* database = startOnce();
  // Not made resident, so that a long run does not grow the database: a new object is open for
  // write without one.
  const KvSmartPtr<KvDbObject> object =
      KvDbObject::cast(classOf(uint8_t(data[0] >> 1))->newInstance().get());
  try {
    if (data[0] & 1)
      readDxf(database, object.get(), data + 2, size - 2);
    else
      readDwg(database, object.get(), kVersions[data[1] % 4], data + 2, size - 2);
  } catch (const KvError&) {
  }
  return 0;
}

extern "C" const char* kvFuzzAlphabet() {
  return "  0\n  1\n  3\n 70\n 71\n 90\n100\n280\n300\n310\n340\nAcDbGroup\nAcDbOle2Frame\n"
         "AcDbVbaProject\nDictionaryVariables\nEOF\n1F\n0080556A\n\x01\xff";
}
