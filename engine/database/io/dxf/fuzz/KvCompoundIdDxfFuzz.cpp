// libFuzzer target for the DXF groups of compound object ids: arbitrary text read as a path
// ends in a result code or KvError; a path read whole writes groups that read back equal.
#include <cstdint>
#include <cstdlib>

#include "KvDbAsciiDxfFilerImpl.h"
#include "KvDbBinaryDxfFilerImpl.h"
#include "KvDbCompoundObjectId.h"
#include "KvDbDatabase.h"
#include "KvDbDxfLoader.h"
#include "KvDbXrecDxfFiler.h"
#include "KvDxfFuzzCommon.h"
#include "KvError.h"
#include "KvResBuf.h"

namespace kvcompoundiddxffuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kvFuzzStartCoreModule();
  if (size < 1) return 0;
  const uint8_t selector = data[0];
  KvSmartPtr<KvMemoryStream> stream = kvFuzzStream(data + 1, size - 1);
  KvSmartPtr<KvDbDatabase> database =
      KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  KvSmartPtr<KvDbDxfLoader> loader = KvDbDxfLoader::createInstance();
  loader->setStream(stream.get());
  loader->attachDatabase(database.get(), nullptr);
  loader->setVersion(kvFuzzVersion(selector), 0);
  KvSmartPtr<KvDbCommonDxfFilerImpl> filer;
  if (selector & 4)
    filer = KvDbBinaryDxfFilerImpl::createInstance();
  else
    filer = KvDbAsciiDxfFilerImpl::createInstance();
  filer->attachStream(stream.get());
  filer->setFileVersion(kvFuzzVersion(selector), 0);
  loader->setFiler(filer.get());

  KvStaticRxObject<KvDbImpBlockRefPathObjectId> path;
  try {
    if (path.readDxf(*filer) != eOk) return 0;
  } catch (const KvError&) {
    return 0;
  }
  const auto out = KvDbXrecDxfFiler::createForWrite(database.get(), KvDb::kDwgAC1032);
  path.writeDxf(*out);
  const KvResBufPtr chain = out->takeChain();
  const auto in = KvDbXrecDxfFiler::createForRead(database.get(), KvDb::kDwgAC1032, chain.get());
  KvStaticRxObject<KvDbImpBlockRefPathObjectId> back;
  if (back.readDxf(*in) != eOk || !back.isEqualTo(path)) abort();
  return 0;
}

extern "C" const char* kvFuzzAlphabet() {
  return " 90\n0\n 91\n1\n2\n281\n0\n280\n1\n2\n332\n1F\n320\nA\n341\n2E\n 70\n-5\n";
}

}  // namespace kvcompoundiddxffuzz
