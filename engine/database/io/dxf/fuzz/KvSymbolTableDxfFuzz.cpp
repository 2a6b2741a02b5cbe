// libFuzzer target for reading a symbol table with its records from DXF: arbitrary text after
// the table's group 0 must fill the table or raise KvError, never crash, hang or leave a record
// in the table under a name another live record has.
#include <cstdint>
#include <cstdlib>

#include "KvDbAsciiDxfFilerImpl.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDxfFilerClasses.h"
#include "KvDbDxfLoader.h"
#include "KvDbRegAppTable.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableImpl.h"
#include "KvDxfFuzzCommon.h"
#include "KvError.h"
#include "KvMemoryStream.h"
#include "KvQuietSystemServices.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"

namespace kvsymboltabledxffuzz {

constexpr KvDb::DwgVersion kVersions[] = {KvDb::kDwgAC1009, KvDb::kDwgAC1015, KvDb::kDwgAC1021,
                                          KvDb::kDwgAC1032};


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kvFuzzStartCoreModule();
  if (size < 1) return 0;
  KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
  if (size > 1) stream->writeBytes(data + 1, uint32_t(size - 1));
  stream->moveTo(0, KvStreamBuf::kBegin);

  KvSmartPtr<KvDbDatabase> database =
      KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  const KvDbObjectId table = database->addObject(KvDbRegAppTable::createInstance().get());
  KvSmartPtr<KvDbDxfLoader> loader = KvDbDxfLoader::createInstance();
  loader->setStream(stream.get());
  loader->attachDatabase(database.get(), nullptr);
  loader->setVersion(kVersions[data[0] % 4], 0);
  loader->setCurrentObjectId(table);
  KvSmartPtr<KvDbAsciiDxfFilerImpl> filer = KvDbAsciiDxfFilerImpl::createInstance();
  filer->setController(loader.get());
  try {
    table.openOrThrow(KvDb::openForWriting)->readDxf(*filer);
  } catch (const KvError&) {
    // Damaged tables are refused; that is the expected outcome for most inputs.
  }
  // Whatever was read, no two live records of the table share a name.
  KvDbSymbolTablePtr t = KvDbSymbolTable::cast(table.openOrThrow().get());
  for (auto it = t->newIterator(); !it->done(); it->step()) {
    const KvDbObjectId id = it->recordId();
    if (t->fetchRecordId(kvdbRecordNameOf(id)) != id) abort();
  }
  return 0;
}

extern "C" const char* kvFuzzAlphabet() {
  return "  0\n  2\n  5\n 70\n100\n330\n1001\nAPPID\nENDTAB\nTABLE\nDICTIONARY\n"
         "AcDbSymbolTable\nAcDbSymbolTableRecord\nAcDbRegAppTableRecord\nACAD\nacad\n"
         "{ACAD_REACTORS\n}\n1F\n20\n64\n";
}

}  // namespace kvsymboltabledxffuzz
