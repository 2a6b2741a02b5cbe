// libFuzzer target for the HEADER section of DXF files: arbitrary text goes through the pre-scan,
// the reader and the resolution of record names into a drawing with its tables. Only KvError may
// come out, and a load that ends without one leaves the current layer and linetype set.
#include <cstdint>
#include <cstdlib>

#include "KvDbAsciiDxfFilerImpl.h"
#include "KvDbBinaryDxfFilerImpl.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDxfFilerClasses.h"
#include "KvDbDxfHeaderState.h"
#include "KvDbDxfLoader.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLinetypeTable.h"
#include "KvDbLinetypeTableRecord.h"
#include "KvDbSymbolTables.h"
#include "KvDbViewportTable.h"
#include "KvDxfFuzzCommon.h"
#include "KvError.h"
#include "KvMemoryStream.h"
#include "KvQuietSystemServices.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"

namespace kvdxfheaderfuzz {

template <class R>
void addRecord(KvDbObjectId table, const KvChar* name) {
  const KvSmartPtr<R> r = R::createInstance();
  r->putName(name);
  KvDbSymbolTable::cast(table.openOrThrow(KvDb::openForWriting).get())->addRecord(r.get());
}


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kvFuzzStartCoreModule();
  if (size < 1) return 0;
  const uint8_t selector = data[0];
  KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
  if (size > 1) stream->writeBytes(data + 1, uint32_t(size - 1));
  stream->moveTo(0, KvStreamBuf::kBegin);

  KvSmartPtr<KvDbDatabase> database =
      KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  auto& ids = database->databaseImpl()->header_.ids;
  ids.linetypeTable = database->addObject(KvDbLinetypeTable::createInstance().get());
  ids.layerTable = database->addObject(KvDbLayerTable::createInstance().get());
  ids.textStyleTable = database->addObject(KvDbTextStyleTable::createInstance().get());
  ids.ucsTable = database->addObject(KvDbUCSTable::createInstance().get());
  ids.viewportTable = database->addObject(KvDbViewportTable::createInstance().get());
  addRecord<KvDbLinetypeTableRecord>(ids.linetypeTable, u"ByLayer");
  addRecord<KvDbLinetypeTableRecord>(ids.linetypeTable, u"Continuous");
  addRecord<KvDbLayerTableRecord>(ids.layerTable, u"0");

  static constexpr KvDb::DwgVersion kVersions[] = {KvDb::kDwgAC1009, KvDb::kDwgAC1015,
                                                   KvDb::kDwgAC1021, KvDb::kDwgAC1032};
  KvSmartPtr<KvDbDxfLoader> loader = KvDbDxfLoader::createInstance();
  loader->setStream(stream.get());
  loader->attachDatabase(database.get(), nullptr);
  loader->setVersion(kVersions[selector % 4], 0);
  KvSmartPtr<KvDbCommonDxfFilerImpl> filer;
  if (selector & 4)
    filer = KvDbBinaryDxfFilerImpl::createInstance();
  else
    filer = KvDbAsciiDxfFilerImpl::createInstance();
  filer->attachStream(stream.get());
  filer->setFileVersion(kVersions[selector % 4], 0);
  loader->setFiler(filer.get());
  try {
    loader->prescanHeader();
    const KvDbDxfHeaderState& st = loader->headerState();
    if (st.headerPosition != 0) filer->seek(st.headerPosition, 0);
    loader->readHeaderSection();
    loader->resolveHeaderReferences();
    if (database->fetchCLAYER().isNull() || database->fetchCELTYPE().isNull()) abort();
  } catch (const KvError&) {
    // Damaged headers are refused; that is the expected outcome for most inputs.
  }
  return 0;
}

extern "C" const char* kvFuzzAlphabet() {
  return "  0\n  1\n  2\n  5\n  9\n 10\n 20\n 30\n 40\n 50\n 62\n 70\n 90\n280\n290\n"
         "SECTION\nHEADER\nENDSEC\n$ACADVER\nAC1015\nAC1032\n$HANDSEED\n$CLAYER\n$CELTYPE\n"
         "$CECOLOR\n$DIMCLRD\n$TDCREATE\n$SNAPUNIT\n$VIEWDIR\n$PUCSNAME\n$ACADMAINTVER\n"
         "$XCLIPFRAME\n$LTSCALE\n$foo\n300\n-1\n1e300\n";
}

}  // namespace kvdxfheaderfuzz
