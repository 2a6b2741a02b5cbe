// libFuzzer target for the layout's readers (with its plot settings part): the first byte chooses
// the DWG object reader (the bytes as a Release 2004 object record) or the DXF reader (the bytes as
// the groups of an LAYOUT record). Either must end in a result or a KvError, never in a crash, a
// hang or an allocation sized by a count alone.
#include <cstdint>

#include "KvArray.h"
#include "KvDbAsciiDxfFilerImpl.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDxfFilerClasses.h"
#include "KvDbDxfLoader.h"
#include "KvDbFilerController.h"
#include "KvDbLayout.h"
#include "KvDbObjectsModule.h"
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

void readDwg(KvDbDatabase* database, KvDbLayout* layout, const uint8_t* data, size_t size) {
  KvSmartPtr<Controller> controller(new KvRxObjectImpl<Controller>(), kvAdopt);
  controller->attachDatabase(database, nullptr);
  controller->setVersion(KvDb::kDwgAC1018, 0);
  KvArray<uint8_t> bytes;
  for (size_t i = 0; i < size; ++i)
    bytes.append(data[i]);
  KvStaticRxObject<KvDwgFileStream> in;
  in.setController(controller.get());
  in.attachArrayForRead(bytes);
  layout->readFromDwgFiler(in);
}

void readDxf(KvDbDatabase* database, KvDbLayout* layout, const uint8_t* data, size_t size) {
  KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
  if (size > 0) stream->writeBytes(data, uint32_t(size));
  stream->moveTo(0, KvStreamBuf::kBegin);
  KvSmartPtr<KvDbDxfLoader> loader = KvDbDxfLoader::createInstance();
  loader->setStream(stream.get());
  loader->attachDatabase(database, nullptr);
  loader->setVersion(KvDb::kDwgAC1018, 0);
  KvSmartPtr<KvDbAsciiDxfFilerImpl> filer = KvDbAsciiDxfFilerImpl::createInstance();
  filer->setController(loader.get());
  layout->readDxf(*filer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  KvDbDatabase* database = startOnce();
  // Not made resident, so that a long run does not grow the database: a new object is open for
  // write without one.
  const KvDbLayoutPtr layout = KvDbLayout::createInstance();
  try {
    if (data[0] & 1)
      readDxf(database, layout.get(), data + 1, size - 1);
    else
      readDwg(database, layout.get(), data + 1, size - 1);
  } catch (const KvError&) {
  }
  return 0;
}

extern "C" const char* kvFuzzAlphabet() {
  return "  0\n  5\n100\n330\n331\n  1\n  6\n 70\n 71\n 10\n 20\n1001\nAcDbPlotSettings\n"
         "AcDbLayout\nEOF\n1F\n\x01\xff";
}
