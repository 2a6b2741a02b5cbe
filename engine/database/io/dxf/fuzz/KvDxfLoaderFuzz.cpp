// libFuzzer target for the DXF loader's section readers: arbitrary bytes read as a DXF file
// (ASCII or binary, chosen with the version by the first byte) must load or raise KvError, in
// normal and in recovery mode, never crash or hang.
#include <cstdint>
#include <cstdlib>

#include "KvAuditInfo.h"
#include "KvDbAsciiDxfFilerImpl.h"
#include "KvDbBinaryDxfFilerImpl.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDxfFilerClasses.h"
#include "KvDbDxfLoader.h"
#include "KvDxfFuzzCommon.h"
#include "KvError.h"
#include "KvMemoryStream.h"
#include "KvQuietSystemServices.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"

namespace kvdxfloaderfuzz {

extern "C" const char* kvFuzzAlphabet() {
  return "0\n2\n5\n8\n70\n330\n100\nSECTION\nENDSEC\nEOF\nTABLES\nTABLE\nENDTAB\nBLOCKS\nBLOCK\n"
         "ENDBLK\nENTITIES\nOBJECTS\nCLASSES\nCLASS\nLAYER\nLTYPE\nBLOCK_RECORD\nDICTIONARY\n"
         "*Model_Space\nAcDbEntity\nAcDbSymbolTable\n1F\nHEADER\n9\n$ACADVER\nAC1015\nAC1009\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kvFuzzStartCoreModule();
  if (size < 1) return 0;
  const bool binary = (data[0] & 0x10) != 0;
  const bool recover = (data[0] & 0x20) != 0;
  KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
  if (size > 1) stream->writeBytes(data + 1, uint32_t(size - 1));
  stream->moveTo(0, KvStreamBuf::kBegin);

  KvSmartPtr<KvDbDatabase> database =
      KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  KvSmartPtr<KvDbDxfLoader> loader = KvDbDxfLoader::createInstance();
  KvSmartPtr<KvDbDxfFiler> filer =
      binary ? KvSmartPtr<KvDbDxfFiler>(KvDbBinaryDxfFilerImpl::createInstance().get())
             : KvSmartPtr<KvDbDxfFiler>(KvDbAsciiDxfFilerImpl::createInstance().get());
  KvDbAuditInfo audit;
  audit.setFixErrors(true);
  try {
    loader->setStream(stream.get());
    loader->setFiler(filer.get());
    loader->attachDatabase(database.get(), nullptr);
    if (recover) loader->setAuditInfo(&audit);
    if (binary) static_cast<KvDbBinaryDxfFilerImpl*>(filer.get())->startReading();
    loader->loadDrawing();
  } catch (const KvError&) {
  }
  return 0;
}

}  // namespace kvdxfloaderfuzz
