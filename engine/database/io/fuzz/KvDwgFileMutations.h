// What the fuzz targets of the Release 13 to 2000 loaders share: three drawings the program wrote
// itself (R13, R14, R2000), started once with the engine, and the edits an input makes to one of
// them, so that the damage lands in real sections, records and maps rather than in the version
// text.
//
// Input: byte 0 picks the version; the edits are those of KvFuzzEdits.h.
#ifndef KV_DWG_FILE_MUTATIONS_H
#define KV_DWG_FILE_MUTATIONS_H

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbCircle.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbEntitiesModule.h"
#include "KvDbIOModuleImpl.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLayerTableRecordImpl.h"
#include "KvDbLine.h"
#include "KvDbSortentsTable.h"
#include "KvDbMInsertBlock.h"
#include "KvDbObjectsModule.h"
#include "KvDbSymbolTable.h"
#include "KvError.h"
#include "KvFuzzEdits.h"
#include "KvGiClasses.h"
#include "KvMemoryStream.h"
#include "KvQuietSystemServices.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"

KvRxModule* kvdbEntitiesModuleEntry(const KvString& name);

namespace kvfuzz {

constexpr KvDb::DwgVersion kVersions[] = {KvDb::kDwgAC1012, KvDb::kDwgAC1014, KvDb::kDwgAC1015};

inline std::string save(KvDbDatabase* database, KvDb::DwgVersion version) {
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
  database->saveToStream(stream.get(), kFileTypeDwg, version, false, 16);
  std::string bytes(size_t(stream->size()), '\0');
  stream->moveTo(0, KvStreamBuf::kBegin);
  stream->readBytes(bytes.data(), uint32_t(bytes.size()));
  return bytes;
}

// The engine with every module a drawing needs, started once for the whole fuzzing process.
inline void startEngine() {
  static KvQuietSystemServices services;
  static const bool started = [] {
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
    return true;
  }();
  (void)started;
}

// The drawing of the seed files, in a started engine: default objects, a line and a circle (the
// circle drawn first through a draw-order table). The line's lineweight and true colour, which
// none of the seed versions holds, and the true colour and lineweight of layer "0" go into the
// files as round-trip records.
inline KvSmartPtr<KvDbDatabase> sampleDrawing() {
  startEngine();
  KvSmartPtr<KvDbDatabase> drawing =
      KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  drawing->createDefaultObjects(0);
  const KvSmartPtr<KvDbBlockTableRecord> space = KvDbBlockTableRecord::query(
      drawing->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get());
  const auto line = KvDbLine::createInstance();
  line->putEndPoint(KvGePoint3d(3, 4, 5));
  space->addEntity(line.get());
  KvCmColor trueColor;
  trueColor.assignRgb(200, 30, 90);
  line->setColorValue(trueColor);
  line->putLineWeight(30);
  {
    const KvSmartPtr<KvDbLayerTableRecord> zero = KvDbLayerTableRecord::cast(
        kvdbZeroLayerId(drawing.get()).openOrThrow(KvDb::openForWriting).get());
    zero->putColor(trueColor);
    zero->putLineweight(50);
  }
  const auto circle = KvDbCircle::createInstance();
  circle->putRadius(2);
  space->addEntity(circle.get());
  // A multiple insert: its grid follows the block reference's fields in the record.
  {
    const auto cell = KvDbBlockTableRecord::createInstance();
    cell->putName(KvString(u"CELL"));
    const KvDbObjectId block = KvDbSymbolTable::cast(
        drawing->blockTableId().openOrThrow(KvDb::openForWriting).get())->addRecord(cell.get());
    const auto grid = KvDbMInsertBlock::createInstance();
    space->addEntity(grid.get());
    grid->putBlockRecordId(block);
    grid->putRowCount(3);
    grid->putColumnCount(4);
    grid->putRowSpacing(2.5);
    grid->putColumnSpacing(-1.5);
  }
  // A draw-order table: the circle drawn before the line.
  {
    const auto order = space->sortentsTable(true, KvDb::openForWriting);
    KvArray<KvDbObjectId> ids;
    ids.pushBack(circle->id());
    ids.pushBack(line->id());
    order->applyRelativeOrder(ids);
  }
  return drawing;
}

// The three seed files live for the whole fuzzing process.
inline const std::vector<std::string>& seeds() {
  static const std::vector<std::string> files = [] {
    const KvSmartPtr<KvDbDatabase> drawing = sampleDrawing();
    std::vector<std::string> made;
    for (KvDb::DwgVersion v : kVersions)
      made.push_back(save(drawing.get(), v));
    return made;
  }();
  return files;
}

// The damaged file an input makes; empty inputs make none.
inline std::string damagedFile(const uint8_t* data, size_t size) {
  if (size == 0) return std::string();
  return kvApplyFuzzEdits(seeds()[data[0] % 3], data, size);
}

// A memory stream holding the bytes, at its start.
inline KvSmartPtr<KvMemoryStream> streamOf(const std::string& file) {
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
  if (!file.empty()) stream->writeBytes(file.data(), uint32_t(file.size()));
  stream->toStart();
  return stream;
}

// Reads the file into a new database: the read must end with the drawing loaded or a KvError,
// never a crash or a hang, and the database must no longer be loading.
inline void readToTheEnd(const std::string& file) {
  const KvSmartPtr<KvMemoryStream> stream = streamOf(file);
  KvSmartPtr<KvDbDatabase> database =
      KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  try {
    database->loadFromStream(stream.get(), false, nullptr, KvString(), false);
  } catch (const KvError&) {
  }
  if (database->isLoading()) abort();
}

// Reads the file recovering, as the converter does after a failed read, and writes a recovered
// drawing to DXF. Recovery and the write must end with a drawing or a KvError, never a crash, a
// hang or a database left loading.
inline void recoverAndWrite(const std::string& file) {
  const KvSmartPtr<KvMemoryStream> stream = streamOf(file);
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
  if (!recovered) return;
  try {
    KvDbAuditInfo again;
    again.setFixErrors(true);
    database->runAudit(&again);
    const KvSmartPtr<KvMemoryStream> out = KvMemoryStream::createNew(4096);
    database->saveToStream(out.get(), kFileTypeAsciiDxf, KvDb::kDwgAC1032, false, 16);
  } catch (const KvError&) {
  }
}

}  // namespace kvfuzz

#endif  // KV_DWG_FILE_MUTATIONS_H
