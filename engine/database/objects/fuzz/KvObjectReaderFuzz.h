// What the fuzz targets of single objects' readers share: one runtime with the core and objects
// modules and one database for the whole process, and the two readers fed with the fuzzer's
// bytes, as a DWG object record or as the groups of a DXF record.
#ifndef KV_OBJECT_READER_FUZZ_H
#define KV_OBJECT_READER_FUZZ_H

#include <cstddef>
#include <cstdint>

#include "KvArray.h"
#include "KvDbAsciiDxfFilerImpl.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDxfFilerClasses.h"
#include "KvDbDxfLoader.h"
#include "KvDbFilerController.h"
#include "KvDbObject.h"
#include "KvDbObjectsModule.h"
#include "KvDwgFileStream.h"
#include "KvGiClasses.h"
#include "KvMemoryStream.h"
#include "KvQuietSystemServices.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"

namespace kvfuzz {

inline const KvRxStaticModuleRecord kObjectModules[] = {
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
inline KvDbDatabase* startOnce() {
  static KvQuietSystemServices services;
  static KvSmartPtr<KvDbDatabase> database = [] {
    kvgiInstallClassRegistration();
    kvrxSetStaticModuleTable(kObjectModules);
    kvrxStartRuntime(&services);
    kvrxLoadModuleByName(KvString(kvdbObjectsModuleName));
    kvdbRegisterDxfFilerClasses();
    return KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  }();
  return database.get();
}

// The bytes as an object record of the version.
inline void readDwg(KvDbDatabase* database, KvDbObject* object, KvDb::DwgVersion version,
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

// The bytes as the ASCII groups of a DXF record of the version.
inline void readDxf(KvDbDatabase* database, KvDbObject* object, const uint8_t* data, size_t size,
                    KvDb::DwgVersion version = KvDb::kDwgAC1018) {
  KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
  if (size > 0) stream->writeBytes(data, uint32_t(size));
  stream->moveTo(0, KvStreamBuf::kBegin);
  KvSmartPtr<KvDbDxfLoader> loader = KvDbDxfLoader::createInstance();
  loader->setStream(stream.get());
  loader->attachDatabase(database, nullptr);
  loader->setVersion(version, 0);
  KvSmartPtr<KvDbAsciiDxfFilerImpl> filer = KvDbAsciiDxfFilerImpl::createInstance();
  filer->setController(loader.get());
  object->readDxf(*filer);
}

}  // namespace kvfuzz

#endif  // KV_OBJECT_READER_FUZZ_H
