// libFuzzer target for resolving an external reference whose drawing is damaged: the input is
// spliced into a small valid DWG file that this program writes (its first four bytes give the
// offset), or taken as the whole file when it starts with a zero byte. The file is attached to a
// host as a reference and resolved. Resolution must fail cleanly (or succeed) without crashing,
// and a failed resolution must leave the host's tables as they were.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "KvDbBlockReference.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbBlockTableRecordImpl.h"
#include "KvDbDatabase.h"
#include "KvDbFileType.h"
#include "KvDbKit.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbSymbolTable.h"
#include "KvDbXrefResolve.h"
#include "KvMemoryStream.h"
#include "KvTestStreams.h"
#include "KvqServices.h"

namespace kvxrefresolvefuzz {

struct Setting {
  Setting() {
    services = std::make_unique<KvqServices>();
    services->initializeKit();
    folder = std::filesystem::temp_directory_path() /
             ("kv-xref-fuzz-" + std::to_string(uintptr_t(this)));
    std::filesystem::create_directories(folder);
    const KvSmartPtr<KvDbDatabase> db = services->newDatabase(true, 0);
    const KvSmartPtr<KvDbLayerTableRecord> wall = KvDbLayerTableRecord::createInstance();
    wall->putName(KvString(u"WALL"));
    KvDbSymbolTable::cast(db->layerTableId().openOrThrow(KvDb::openForWriting).get())
        ->addRecord(wall.get());
    KvSmartPtr<KvMemoryStream> stream(new KvRxObjectImpl<KvMemoryStreamImpl<KvMemoryStream>>(),
                                      kvAdopt);
    db->saveToStream(stream.get(), kFileTypeDwg, KvDb::kDwgAC1032, false, 16);
    valid = kvTestContentsOf(stream.get());
  }
  ~Setting() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  std::unique_ptr<KvqServices> services;
  std::filesystem::path folder;
  std::string valid;
};

Setting& setting() {
  static Setting s;
  return s;
}

std::vector<std::string> names(KvDbObjectId tableId) {
  std::vector<std::string> out;
  const KvDbSymbolTablePtr table = KvDbSymbolTable::cast(tableId.openOrThrow().get());
  for (auto it = table->newIterator(); !it->done(); it->step())
    out.push_back(it->openRecord()->fetchName().toAnsi());
  return out;
}


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setting& s = setting();
  std::string file;
  if (size > 0 && data[0] == 0) {
    file.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
  } else {
    file = s.valid;
    uint32_t offset = 0;
    for (size_t i = 0; i < 4 && i < size; ++i)
      offset = (offset << 8) | data[i];
    if (!file.empty()) offset %= uint32_t(file.size());
    for (size_t i = 4; i < size && offset + (i - 4) < file.size(); ++i)
      file[offset + (i - 4)] = char(data[i]);
  }
  std::ofstream(s.folder / "plan.dwg", std::ios::binary | std::ios::trunc) << file;

  const KvSmartPtr<KvDbDatabase> host = s.services->newDatabase(true, 0);
  host->setFileName(KvString((s.folder / "host.dwg").c_str(), kvCodePageUtf8));
  const KvDbBlockTableRecordPtr record = KvDbBlockTableRecord::createInstance();
  record->putName(KvString(u"PLAN"));
  record->putPathName(KvString(u"plan.dwg"));
  record->blockImpl()->flags_ |= KvDbBlockFlags::kExternalReference;
  const KvDbObjectId plan =
      KvDbSymbolTable::cast(host->blockTableId().openOrThrow(KvDb::openForWriting).get())
          ->addRecord(record.get());
  const KvSmartPtr<KvDbBlockReference> insert = KvDbBlockReference::createInstance();
  insert->applyDatabaseDefaults(host.get());
  insert->putBlockRecordId(plan);
  KvDbBlockTableRecord::query(host->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
      ->addEntity(insert.get());

  const std::vector<std::string> layers = names(host->layerTableId());
  const std::vector<std::string> linetypes = names(host->linetypeTableId());
  const KvResult result = kvdbResolveXrefBlock(
      KvDbBlockTableRecord::query(plan.openOrThrow(KvDb::openForWriting).get()).get());
  if (result != eOk) {
    const KvDbBlockTableRecordPtr after = KvDbBlockTableRecord::query(plan.openOrThrow().get());
    if (after->xrefDatabase()) std::abort();
    if (!(after->blockImpl()->statusWord_ & KvDbBlockStatus::kNoFurtherResolution)) std::abort();
    if (names(host->layerTableId()) != layers || names(host->linetypeTableId()) != linetypes)
      std::abort();
  }
  return 0;
}

}  // namespace kvxrefresolvefuzz
