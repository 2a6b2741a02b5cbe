// What the entity library's fuzz targets share: the engine started once for the whole fuzzing
// process with the core, objects and entities modules, and a filer controller that loads nothing
// on demand.
#ifndef KV_ENTITIES_FUZZ_SUPPORT_H
#define KV_ENTITIES_FUZZ_SUPPORT_H

#include <cstdint>

#include "KvArray.h"
#include "KvDbAsciiDxfFilerImpl.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDxfFilerClasses.h"
#include "KvDbDxfLoader.h"
#include "KvDbEntitiesModuleImpl.h"
#include "KvDbFilerController.h"
#include "KvDbObjectsModule.h"
#include "KvDwgFileStream.h"
#include "KvGiClasses.h"
#include "KvMemoryStream.h"
#include "KvOleItemHandler.h"
#include "KvQuietSystemServices.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"

class KvFuzzFilerController : public KvDbFilerController {
 public:
  void loadObjectAt(int64_t) override {}
};

// The one drawing of the process; with its default contents it has the tables, so that names
// and linetype indexes resolve.
template <bool kDefaultContents = false>
KvDbDatabase* kvFuzzDrawing() {
  static KvQuietSystemServices services;
  static const KvRxStaticModuleRecord kModules[] = {
      {kvdbCoreModuleName, kvdbCoreModuleEntry},
      {kvdbObjectsModuleName, kvdbObjectsModuleEntry},
      {kvdbEntitiesModuleName, kvdbEntitiesModuleEntry},
      {nullptr, nullptr},
  };
  static const KvSmartPtr<KvDbDatabase> database = [] {
    kvgiInstallClassRegistration();
    kvrxSetStaticModuleTable(kModules);
    kvrxStartRuntime(&services);
    kvrxLoadModuleByName(KvString(kvdbObjectsModuleName));
    kvrxLoadModuleByName(KvString(kvdbEntitiesModuleName));
    // The root module, which is not started here, would register the classes that OLE frames
    // make their items through.
    if (!KvOleItemHandler::staticClass()) {
      KvOleItemHandler::registerClass();
      KvOleItemHandlerBase::registerClass();
    }
    kvdbRegisterDxfFilerClasses();
    KvSmartPtr<KvDbDatabase> made =
        KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    if (kDefaultContents) made->createDefaultObjects(0);
    return made;
  }();
  return database.get();
}

// Hands read a file stream over the bytes as a DWG record of the version and maintenance
// release. KvError passes out.
template <class Read>
void kvFuzzReadDwg(KvDbDatabase* database, KvDb::DwgVersion version, int32_t maintenance,
                   const KvArray<uint8_t>& bytes, Read&& read) {
  KvSmartPtr<KvFuzzFilerController> controller(new KvRxObjectImpl<KvFuzzFilerController>(),
                                               kvAdopt);
  controller->attachDatabase(database, nullptr);
  controller->setVersion(version, maintenance);
  KvStaticRxObject<KvDwgFileStream> in;
  in.setController(controller.get());
  in.attachArrayForRead(bytes);
  read(in);
}

// Hands read an ASCII DXF filer over the bytes as the groups of a record of the version.
// KvError passes out.
template <class Read>
void kvFuzzReadDxf(KvDbDatabase* database, KvDb::DwgVersion version, const uint8_t* data,
                   size_t size, Read&& read) {
  KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
  stream->writeBytes(data, uint32_t(size));
  stream->moveTo(0, KvStreamBuf::kBegin);
  KvSmartPtr<KvDbDxfLoader> loader = KvDbDxfLoader::createInstance();
  loader->setStream(stream.get());
  loader->attachDatabase(database, nullptr);
  loader->setVersion(version, 0);
  KvSmartPtr<KvDbAsciiDxfFilerImpl> filer = KvDbAsciiDxfFilerImpl::createInstance();
  filer->setController(loader.get());
  read(*filer);
}

// Reads the bytes after the first as one record, the first byte picking a version of the list
// and whether the rest is a DWG record (of Release 13 at the oldest: older versions have no DWG
// records of this kind) or the ASCII DXF groups of a record. KvError passes out.
template <size_t N, class ReadDwg, class ReadDxf>
void kvFuzzReadRecord(KvDbDatabase* database, const KvDb::DwgVersion (&versions)[N],
                      const uint8_t* data, size_t size, ReadDwg&& readDwg, ReadDxf&& readDxf) {
  if (size < 1) return;
  const KvDb::DwgVersion version = versions[data[0] % N];
  if ((data[0] / N) % 2 == 1) {
    KvArray<uint8_t> bytes;
    for (size_t i = 1; i < size; ++i)
      bytes.pushBack(data[i]);
    kvFuzzReadDwg(database, version < KvDb::kDwgAC1012 ? KvDb::kDwgAC1012 : version, 0, bytes,
                  readDwg);
  } else {
    kvFuzzReadDxf(database, version, data + 1, size - 1, readDxf);
  }
}

#endif  // KV_ENTITIES_FUZZ_SUPPORT_H
