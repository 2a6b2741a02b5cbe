// libFuzzer target for the id buffer's readers: the first byte chooses the DWG object reader
// (the bytes as a Release 2004 object record) or the DXF reader (the bytes as the groups of an
// IDBUFFER record). Either must end in a result or a KvError, never in a crash, a hang or an
// allocation sized by a count alone.
#include <cstdint>

#include "KvArray.h"
#include "KvDbAsciiDxfFilerImpl.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDxfFilerClasses.h"
#include "KvDbDxfLoader.h"
#include "KvDbFilerController.h"
#include "KvDbIdBuffer.h"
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

void readDwg(KvDbDatabase* database, KvDbIdBuffer* buffer, const uint8_t* data, size_t size) {
  KvSmartPtr<Controller> controller(new KvRxObjectImpl<Controller>(), kvAdopt);
  controller->attachDatabase(database, nullptr);
  controller->setVersion(KvDb::kDwgAC1018, 0);
  KvArray<uint8_t> bytes;
  for (size_t i = 0; i < size; ++i)
    bytes.append(data[i]);
  KvStaticRxObject<KvDwgFileStream> in;
  in.setController(controller.get());
  in.attachArrayForRead(bytes);
  buffer->readFromDwgFiler(in);
}

void readDxf(KvDbDatabase* database, KvDbIdBuffer* buffer, const uint8_t* data, size_t size) {
  KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
  if (size > 0) stream->writeBytes(data, uint32_t(size));
  stream->moveTo(0, KvStreamBuf::kBegin);
  KvSmartPtr<KvDbDxfLoader> loader = KvDbDxfLoader::createInstance();
  loader->setStream(stream.get());
  loader->attachDatabase(database, nullptr);
  loader->setVersion(KvDb::kDwgAC1018, 0);
  KvSmartPtr<KvDbAsciiDxfFilerImpl> filer = KvDbAsciiDxfFilerImpl::createInstance();
  filer->setController(loader.get());
  buffer->readDxf(*filer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  KvDbDatabase* database = startOnce();
  // Not made resident, so that a long run does not grow the database: a new object is open for
  // write without one.
  const KvSmartPtr<KvDbIdBuffer> buffer =
      KvDbIdBuffer::cast(KvDbIdBuffer::staticClass()->newInstance().get());
  try {
    if (data[0] & 1)
      readDxf(database, buffer.get(), data + 1, size - 1);
    else
      readDwg(database, buffer.get(), data + 1, size - 1);
  } catch (const KvError&) {
  }
  return 0;
}

extern "C" const char* kvFuzzAlphabet() {
  return "  0\n  5\n100\n330\n1001\nAcDbIdBuffer\n{ACAD_REACTORS\n}\nEOF\n1F\n\x01\xff";
}
