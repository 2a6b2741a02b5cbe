// libFuzzer target for a LAYER table read before the linetype table exists: arbitrary text after
// the table's group 0 must fill the table or raise KvError, and the linetype names the layers
// left for the end of the load must resolve, once the linetype table is there, to its one record
// or to none, never crash or hang.
#include <cstdint>
#include <cstdlib>

#include "KvDbAsciiDxfFilerImpl.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDxfFilerClasses.h"
#include "KvDbDxfLoader.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLayerTableRecordImpl.h"
#include "KvDbLinetypeTable.h"
#include "KvDbLinetypeTableRecord.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTables.h"
#include "KvDxfFuzzCommon.h"
#include "KvError.h"
#include "KvMemoryStream.h"
#include "KvQuietSystemServices.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"

namespace kvlayerlinetypefuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kvFuzzStartCoreModule();
  KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
  if (size > 0) stream->writeBytes(data, uint32_t(size));
  stream->moveTo(0, KvStreamBuf::kBegin);

  KvSmartPtr<KvDbDatabase> database =
      KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  KvDbDatabaseImpl* impl = database->databaseImpl();
  const KvDbObjectId layers = impl->header_.ids.layerTable =
      database->addObject(KvDbLayerTable::createInstance().get());
  KvSmartPtr<KvDbDxfLoader> loader = KvDbDxfLoader::createInstance();
  loader->setStream(stream.get());
  loader->attachDatabase(database.get(), nullptr);
  loader->setVersion(KvDb::kDwgAC1015, 0);
  loader->setCurrentObjectId(layers);
  KvSmartPtr<KvDbAsciiDxfFilerImpl> filer = KvDbAsciiDxfFilerImpl::createInstance();
  filer->setController(loader.get());
  try {
    layers.openOrThrow(KvDb::openForWriting)->readDxf(*filer);
  } catch (const KvError&) {
    // Damaged tables are refused; that is the expected outcome for most inputs.
  }
  // The linetype table arrives after the layers, with one record.
  const KvDbObjectId linetypes = impl->header_.ids.linetypeTable =
      database->addObject(KvDbLinetypeTable::createInstance().get());
  KvDbObjectId dashedId;
  {
    KvDbLinetypeTableRecordPtr dashed = KvDbLinetypeTableRecord::createInstance();
    dashed->putName(u"Dashed");
    dashedId = KvDbSymbolTable::cast(linetypes.openOrThrow(KvDb::openForWriting).get())
                   ->addRecord(dashed.get());
  }
  try {
    loader->endLoad();
  } catch (const KvError&) {
  }
  KvDbSymbolTablePtr table = KvDbSymbolTable::cast(layers.openOrThrow().get());
  for (auto it = table->newIterator(); !it->done(); it->step()) {
    KvDbObjectPtr object;
    if (it->recordId().openCore(object, KvDb::openForReading) != eOk) continue;
    const KvDbLayerTableRecordPtr layer = KvDbLayerTableRecord::query(object.get());
    if (!layer) continue;
    const KvDbObjectId linetype = layer->layerImpl()->linetypeIdImpl();
    if (!linetype.isNull() && linetype != dashedId) abort();
  }
  loader = nullptr;
  return 0;
}

extern "C" const char* kvFuzzAlphabet() {
  return "  0\n  2\n  5\n  6\n 62\n 70\n100\n330\n370\nLAYER\nENDTAB\nTABLE\nDashed\nContinuous\n"
         "AcDbSymbolTable\nAcDbSymbolTableRecord\nAcDbLayerTableRecord\n1F\n20\n";
}

}  // namespace kvlayerlinetypefuzz
