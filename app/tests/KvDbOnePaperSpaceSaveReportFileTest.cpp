// Release 13 and 14 DXF files hold one paper space, as Release 12 files do: their save takes the
// layouts out, and the entities of every other paper-space layout are named with their count by
// class, while a DWG file of those versions keeps the layout with its entities.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbCircle.h"
#include "KvDbDictionary.h"
#include "KvDbEngineTest.h"
#include "KvDbFileType.h"
#include "KvDbLayout.h"
#include "KvDbLine.h"
#include "KvDbSymbolTable.h"
#include "KvDbViewport.h"
#include "KvDbXrecord.h"
#include "KvHostPath.h"
#include "KvTestHostAppServices.h"

namespace kvdbonepaperspacesavereportfiletest {

namespace {

struct Target {
  int32_t fileType;
  KvDb::DwgVersion version;
  const char* release;
  bool keepsOtherLayouts;
};

constexpr Target kTargets[] = {
    {kFileTypeAsciiDxf, KvDb::kDwgAC1012, "Release 13 DXF", false},
    {kFileTypeAsciiDxf, KvDb::kDwgAC1014, "Release 14 DXF", false},
    {kFileTypeBinaryDxf, KvDb::kDwgAC1014, "Release 14 DXF", false},
    {kFileTypeDwg, KvDb::kDwgAC1012, "Release 13 DWG", true},
    {kFileTypeDwg, KvDb::kDwgAC1014, "Release 14 DWG", true},
};

class OnePaperSpaceSaveReport : public KvDbDrawingEngineTest<KvWarningRecordingHost> {
 protected:
  KvSmartPtr<KvDbBlockTableRecord> block(KvDbObjectId id) {
    return KvSmartPtr<KvDbBlockTableRecord>::fromObject(id.openOrThrow(KvDb::openForWriting).get());
  }
  std::string allSaid() const {
    std::string text;
    for (const std::string& w : host.warnings)
      text += w + "\n";
    return text;
  }
};

// The lines of every block whose name begins with the text given, case aside.
int linesInBlocksNamed(KvDbDatabase* drawing, const std::string& prefix) {
  int lines = 0;
  const KvSmartPtr<KvDbSymbolTable> table =
      KvDbSymbolTable::cast(drawing->blockTableId().openOrThrow().get());
  for (auto it = table->newIterator(); !it->done(); it->step()) {
    const auto record = KvDbBlockTableRecord::query(it->recordId().openOrThrow().get());
    if (!record) continue;
    std::string name;
    kvHostBytes(record->fetchName(), name);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    if (name.rfind(prefix, 0) != 0) continue;
    for (KvDbObjectId id = record->nextEntityId(KvDbObjectId()); !id.isNull();
         id = record->nextEntityId(id))
      lines += KvSmartPtr<KvDbLine>::queryFrom(id.openOrThrow().get()) ? 1 : 0;
  }
  return lines;
}

// What the audit finds, one line each.
class FindingsAudit : public KvDbAuditInfo {
 public:
  void printErrorText(const KvString& name, const KvString& value, const KvString& validation,
                      const KvString&) override {
    findings.push_back((name + u" | " + value + u" | " + validation).toAnsi());
  }
  std::string text() const {
    std::string all;
    for (const std::string& f : findings)
      all += f + "\n";
    return all;
  }
  std::vector<std::string> findings;
};

}  // namespace

// A second layout with a viewport and a line beside the current one, which holds a circle.
TEST_F(OnePaperSpaceSaveReport, OtherPaperLayoutsLeftOutOfADxfFileAreNamedByClass) {
  const KvDbObjectId plan = database->addLayout(KvString(u"Plan"));
  // Making a layout current gives it its overall viewport.
  for (const KvChar* name : {u"Plan", u"Layout1"})
    database->activateLayoutByName(KvString(name));
  const KvDbObjectId planBlock = openAs<KvDbLayout>(plan, KvDb::openForReading)->spaceBlockId();
  {  // the new entities are closed before the saves
    const KvDbViewportPtr floating = KvDbViewport::createInstance();
    floating->putCenterPoint(KvGePoint3d(5, 4, 0));
    floating->putWidth(6);
    floating->putHeight(3);
    block(planBlock)->addEntity(floating.get());
    const auto line = KvDbLine::createInstance();
    line->applyDatabaseDefaults(database.get());
    line->putEndPoint(KvGePoint3d(1, 1, 0));
    block(planBlock)->addEntity(line.get());
    const auto circle = KvDbCircle::createInstance();
    circle->applyDatabaseDefaults(database.get());
    circle->putRadius(2);
    block(database->paperSpaceBlockId())->addEntity(circle.get());
  }

  for (const Target& target : kTargets) {
    SCOPED_TRACE(std::string(target.release) +
                 (target.fileType == kFileTypeBinaryDxf ? " binary" : ""));
    host.warnings.clear();
    const KvSmartPtr<KvMemoryStream> stream =
        saveDrawing(database.get(), target.fileType, target.version);
    ASSERT_TRUE(stream);
    const std::vector<std::string> said = host.warnings;
    const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(stream.get());
    ASSERT_TRUE(loaded);
    host.warnings = said;
    const std::string named = std::string(target.release) +
                              " has one paper space: 1 other layout left out (\"Plan\") with 3 "
                              "entities: 2 VIEWPORT, 1 LINE";
    const size_t told = size_t(std::count(said.begin(), said.end(), named));
    // The layout's line is in the file or named as left out, never both.
    const int kept = linesInBlocksNamed(loaded.get(), "*PAPER_SPACE");
    EXPECT_EQ(told, target.keepsOtherLayouts ? 0u : 1u) << allSaid();
    EXPECT_EQ(kept, target.keepsOtherLayouts ? 1 : 0);
  }
}

// Objects the file keeps name, as their reactors, an entity of the layout left out and an object
// that entity owns (as a dimension's association is a reactor of the geometry it measures): the
// file names neither, so that reading it back finds nothing to mend.
TEST_F(OnePaperSpaceSaveReport, ReactorsOnTheEntitiesOfALayoutLeftOutAreNotWritten) {
  const KvDbObjectId plan = database->addLayout(KvString(u"Plan"));
  for (const KvChar* name : {u"Plan", u"Layout1"})
    database->activateLayoutByName(KvString(name));
  const KvDbObjectId planBlock = openAs<KvDbLayout>(plan, KvDb::openForReading)->spaceBlockId();
  KvDbObjectId layer0;
  {
    const auto line = KvDbLine::createInstance();
    line->applyDatabaseDefaults(database.get());
    line->putEndPoint(KvGePoint3d(1, 1, 0));
    const KvDbObjectId lineId = block(planBlock)->addEntity(line.get());
    line->ensureExtensionDictionary();
    const auto dictionary =
        KvDbDictionary::cast(line->extensionDictionaryId().openOrThrow(KvDb::openForWriting).get());
    const auto watcher = KvDbXrecord::createInstance();
    const KvDbObjectId watcherId = dictionary->store(KvString(u"WATCHER"), watcher.get());
    const auto circle = KvDbCircle::createInstance();
    circle->applyDatabaseDefaults(database.get());
    circle->putRadius(2);
    block(database->modelSpaceBlockId())->addEntity(circle.get());
    circle->attachPersistentReactor(lineId);
    circle->attachPersistentReactor(watcherId);
    layer0 = circle->layerObjectId();
    layer0.openOrThrow(KvDb::openForWriting)->attachPersistentReactor(lineId);
  }
  ASSERT_FALSE(layer0.isNull());

  for (const Target& target : kTargets) {
    if (target.keepsOtherLayouts) continue;
    SCOPED_TRACE(std::string(target.release) +
                 (target.fileType == kFileTypeBinaryDxf ? " binary" : ""));
    const KvSmartPtr<KvMemoryStream> stream =
        saveDrawing(database.get(), target.fileType, target.version);
    ASSERT_TRUE(stream);
    const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(stream.get());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(linesInBlocksNamed(loaded.get(), "*PAPER_SPACE"), 0);
    FindingsAudit audit;
    audit.setFixErrors(false);
    loaded->runAudit(&audit);
    EXPECT_EQ(audit.numErrors(), 0) << audit.text();
  }
}

}  // namespace kvdbonepaperspacesavereportfiletest
