// libFuzzer target for the Release 13 to 2000 loader: the input is a list of edits applied to a
// drawing the program wrote itself (so that the damage lands in real sections, records and maps
// rather than in the version text), and the damaged file is read into a new database. The read
// must end with the drawing loaded or a KvError, never a crash or a hang, and the database must
// no longer be loading.
//
// Input: byte 0 picks the version (R13, R14, R2000) and whether the file is cut at the end of
// the edits; then groups of four bytes, each a 16-bit position (scaled to the file), a value and
// an operation (set, xor, insert, delete).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "KvDbBlockTableRecord.h"
#include "KvDbCircle.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbEntitiesModule.h"
#include "KvDbIOModuleImpl.h"
#include "KvDbLine.h"
#include "KvDbObjectsModule.h"
#include "KvError.h"
#include "KvFuzzEdits.h"
#include "KvGiClasses.h"
#include "KvMemoryStream.h"
#include "KvQuietSystemServices.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"

KvRxModule* kvdbEntitiesModuleEntry(const KvString& name);

namespace {

constexpr KvDb::DwgVersion kVersions[] = {KvDb::kDwgAC1012, KvDb::kDwgAC1014, KvDb::kDwgAC1015};

std::string save(KvDbDatabase* database, KvDb::DwgVersion version) {
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
  database->saveToStream(stream.get(), 0, version, false, 16);
  std::string bytes(size_t(stream->size()), '\0');
  stream->moveTo(0, KvStreamBuf::kBegin);
  stream->readBytes(bytes.data(), uint32_t(bytes.size()));
  return bytes;
}

// The engine and the three seed files live for the whole fuzzing process.
const std::vector<std::string>& seeds() {
  static KvQuietSystemServices services;
  static const std::vector<std::string> files = [] {
    static const KvRxStaticModuleRecord kModules[] = {
        {kvdbCoreModuleName, kvdbCoreModuleEntry},
        {kvdbObjectsModuleName, kvdbObjectsModuleEntry},
        {kvdbEntitiesModuleName, kvdbEntitiesModuleEntry},
        {kvdbIOModuleName, kvdbIOModuleEntry},
        {nullptr, nullptr},
    };
    kvgiInstallClassRegistration();
    kvrxSetStaticModuleTable(kModules);
    if (!kvrxStartRuntime(&services)) abort();
    for (const KvChar* name : {kvdbObjectsModuleName, kvdbEntitiesModuleName, kvdbIOModuleName})
      if (!kvrxLoadModuleByName(KvString(name))) abort();
    KvSmartPtr<KvDbDatabase> drawing =
        KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    drawing->createDefaultObjects(0);
    {
      const KvSmartPtr<KvDbBlockTableRecord> space = KvDbBlockTableRecord::query(
          drawing->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get());
      const auto line = KvDbLine::createInstance();
      line->putEndPoint(KvGePoint3d(3, 4, 5));
      space->addEntity(line.get());
      const auto circle = KvDbCircle::createInstance();
      circle->putRadius(2);
      space->addEntity(circle.get());
    }
    std::vector<std::string> made;
    for (KvDb::DwgVersion v : kVersions)
      made.push_back(save(drawing.get(), v));
    return made;
  }();
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string>& files = seeds();
  if (size == 0) return 0;
  const std::string file = kvApplyFuzzEdits(files[data[0] % 3], data, size);

  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
  if (!file.empty()) stream->writeBytes(file.data(), uint32_t(file.size()));
  stream->toStart();
  KvSmartPtr<KvDbDatabase> database =
      KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  try {
    database->loadFromStream(stream.get(), false, nullptr, KvString(), false);
  } catch (const KvError&) {
  }
  if (database->isLoading()) abort();
  return 0;
}
