// libFuzzer target for the linetype readers: arbitrary bytes read as a linetype record from DWG
// (every text-area form; the copy layout holds memory ids and never comes from outside) or as a
// linetype table from DXF (Release 12 and later) must fill the record or raise KvError, never read
// outside the data; whatever was read must write again.
#include <cstdint>
#include <cstdlib>

#include "KvAuditInfo.h"
#include "KvDbAsciiDxfFilerImpl.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDxfFilerClasses.h"
#include "KvDbDxfLoader.h"
#include "KvDbFilerController.h"
#include "KvDbLinetypeTable.h"
#include "KvDbLinetypeTableRecord.h"
#include "KvDbSymbolTableImpl.h"
#include "KvDwgFileStream.h"
#include "../dxf/fuzz/KvDxfFuzzCommon.h"
#include "KvError.h"
#include "KvMemoryStream.h"
#include "KvQuietSystemServices.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"

namespace kvlinetypefuzz {

class Loader : public KvDbFilerController {
 public:
  void loadObjectAt(int64_t) override {}
};

constexpr KvDb::DwgVersion kVersions[] = {KvDb::kDwgAC1015, KvDb::kDwgAC1018, KvDb::kDwgAC1021,
                                          KvDb::kDwgAC1024, KvDb::kDwgAC1009};

// Every dash of a record that was read can be asked for, and the record writes again.
void checkRecord(KvDbObjectId id, KvDbFilerController* controller) {
  const KvDbLinetypeTableRecordPtr r = KvDbLinetypeTableRecord::query(id.openOrThrow().get());
  if (!r) abort();
  for (int32_t i = 0; i < r->dashCount(); ++i) {
    r->fetchTextAt(i);
    r->fetchShapeNumberAt(i);
  }
  r->fetchPatternLength();
  KvArray<uint8_t> bytes;
  KvStaticRxObject<KvDwgFileStream> out;
  out.setController(controller);
  out.attachForWrite(bytes);
  r->writeDwgFields(out);
  out.finishWrite();
}

void readDwg(KvDbDatabase* database, const KvArray<uint8_t>& bytes, KvDb::DwgVersion version,
             bool fixingAudit) {
  KvSmartPtr<Loader> loader(new KvRxObjectImpl<Loader>(), kvAdopt);
  loader->attachDatabase(database, nullptr);
  loader->setVersion(version, 0);
  KvDbAuditInfo audit;
  audit.setFixErrors(true);
  if (fixingAudit) loader->setAuditInfo(&audit);
  const KvDbObjectId id = database->addObject(KvDbLinetypeTableRecord::createInstance().get());
  try {
    KvDbObjectPtr o = id.openOrThrow(KvDb::openForWriting);
    KvStaticRxObject<KvDwgFileStream> in;
    in.setController(loader.get());
    in.setCurrentObject(id);
    in.attachArrayForRead(bytes);
    o->readDwgFields(in);
  } catch (const KvError&) {
    // Damaged records are refused; that is the expected outcome for most inputs.
  }
  if (!id.objectErased()) checkRecord(id, loader.get());
  loader->setAuditInfo(nullptr);
}

void readDxf(KvDbDatabase* database, const uint8_t* data, size_t size, KvDb::DwgVersion version) {
  KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
  if (size) stream->writeBytes(data, uint32_t(size));
  stream->moveTo(0, KvStreamBuf::kBegin);
  const KvDbObjectId table = database->addObject(KvDbLinetypeTable::createInstance().get());
  database->databaseImpl()->header_.ids.linetypeTable = table;
  KvSmartPtr<KvDbDxfLoader> loader = KvDbDxfLoader::createInstance();
  loader->setStream(stream.get());
  loader->attachDatabase(database, nullptr);
  loader->setVersion(version, 0);
  loader->setCurrentObjectId(table);
  KvSmartPtr<KvDbAsciiDxfFilerImpl> filer = KvDbAsciiDxfFilerImpl::createInstance();
  filer->setController(loader.get());
  try {
    table.openOrThrow(KvDb::openForWriting)->readDxf(*filer);
  } catch (const KvError&) {
  }
  const KvDbSymbolTablePtr t = KvDbSymbolTable::cast(table.openOrThrow().get());
  for (auto it = t->newIterator(); !it->done(); it->step()) {
    const KvDbObjectId id = it->recordId();
    if (id.isNull()) continue;
    if (t->fetchRecordId(kvdbRecordNameOf(id)) != id) abort();
    checkRecord(id, loader.get());
  }
}


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kvFuzzStartCoreModule();
  if (size < 1) return 0;
  const int mode = data[0] & 3;
  const KvDb::DwgVersion version = kVersions[(data[0] >> 2) % 5];
  KvSmartPtr<KvDbDatabase> database =
      KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  if (mode < 2) {
    KvArray<uint8_t> bytes;
    for (size_t i = 1; i < size; ++i)
      bytes.pushBack(data[i]);
    readDwg(database.get(), bytes, version == KvDb::kDwgAC1009 ? KvDb::kDwgAC1015 : version,
            mode == 0);
  } else {
    readDxf(database.get(), data + 1, size - 1, mode == 3 ? KvDb::kDwgAC1009 : version);
  }
  return 0;
}

extern "C" const char* kvFuzzAlphabet() {
  return "  0\n  2\n  3\n  5\n  9\n 40\n 44\n 45\n 46\n 49\n 50\n 70\n 72\n 73\n 74\n 75\n"
         "100\n330\n340\n1001\nLTYPE\nENDTAB\nAcDbSymbolTableRecord\nAcDbLinetypeTableRecord\n"
         "ByBlock\nByLayer\nContinuous\n500\n-1\n0.5\n16\n\xff\xff\x00\x01";
}

}  // namespace kvlinetypefuzz
