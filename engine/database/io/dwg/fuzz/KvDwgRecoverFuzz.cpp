// libFuzzer target for the recovering loader of Release 13 to 2000 files: the same damaged copies
// of drawings the program wrote as the loader's target (KvDwgFileMutations.h) are recovered, and a
// recovered drawing is written to DXF. Recovery and the write must end with a drawing or a
// KvError, never a crash, a hang or a database left loading.
#include "KvAuditInfo.h"
#include "KvDwgFileMutations.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const KvSmartPtr<KvMemoryStream> stream = kvfuzz::streamOf(kvfuzz::damagedFile(data, size));
  KvSmartPtr<KvDbDatabase> database =
      KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  KvDbAuditInfo audit;
  audit.setFixErrors(true);
  bool recovered = false;
  try {
    database->loadFromStream(stream.get(), false, &audit, KvString(), false);
    recovered = true;
  } catch (const KvError&) {
  }
  if (database->isLoading()) abort();
  if (!recovered) return 0;
  try {
    KvDbAuditInfo again;
    again.setFixErrors(true);
    database->runAudit(&again);
    const KvSmartPtr<KvMemoryStream> out = KvMemoryStream::createNew(4096);
    database->saveToStream(out.get(), 1, KvDb::kDwgAC1032, false, 16);
  } catch (const KvError&) {
  }
  return 0;
}
