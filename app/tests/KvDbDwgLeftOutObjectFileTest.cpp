// Objects a DWG save cannot write: texts and a group description longer than the 16-bit length
// a DWG string has. The save leaves those two out, names them, and writes the rest so that no
// record of the file names them: the entity chain of Release 2000 runs past the text, the group
// dictionary and the line's reactors no longer list the group, and the file reads back clean.
// A Release 12 save leaves them out as well, and takes out what an entity that failed partway had
// already written of itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "KvDbDictionary.h"
#include "KvDbEngineTest.h"
#include "KvDbGroup.h"
#include "KvDbLine.h"
#include "KvDbDxfFiler.h"
#include "KvDbRecordingHost.h"
#include "KvDbText.h"

namespace kvdbdwgleftoutobjectfiletest {

namespace {

// One unit past what a DWG string's length can state.
const KvString kTooLong(std::u16string(0x10000, u'x'));

class DwgLeftOutObject : public KvDbDrawingEngineTest<KvDbRecordingHost> {
 protected:
  void SetUp() override {
    KvDbDrawingEngineTest::SetUp();
    const auto space = openAs<KvDbBlockTableRecord>(database->modelSpaceBlockId());
    first = addLine(*space, 1);
    const KvSmartPtr<KvDbText> text = KvDbText::createInstance();
    text->putTextString(kTooLong);
    textId = space->addEntity(text.get());
    second = addLine(*space, 2);
    // The last entity too, so that the chain's end moves back as well.
    const KvSmartPtr<KvDbText> last = KvDbText::createInstance();
    last->putTextString(kTooLong);
    lastId = space->addEntity(last.get());
    const auto groups = openAs<KvDbDictionary>(database->groupDictionaryId(true));
    const KvSmartPtr<KvDbGroup> group = KvDbGroup::createInstance();
    groupId = groups->store(KvString(u"QM_LONG"), group.get());
    group->setDescription(kTooLong);
    group->appendMember(first);
  }

  static KvDbObjectId addLine(KvDbBlockTableRecord& space, double x) {
    const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
    line->putStartPoint(KvGePoint3d(x, 0, 0));
    line->putEndPoint(KvGePoint3d(x, 1, 0));
    return space.addEntity(line.get());
  }

  std::vector<std::string> leftOutWarnings() const {
    std::vector<std::string> found;
    for (const std::string& w : host.warnings)
      if (w.find("left out") != std::string::npos) found.push_back(w);
    return found;
  }

  // The handles of the model space's entities in their order.
  static std::vector<std::string> modelSpaceHandles(KvDbDatabase* drawing) {
    const auto space = openAs<KvDbBlockTableRecord>(drawing->modelSpaceBlockId(),
                                                    KvDb::openForReading);
    std::vector<std::string> handles;
    for (KvDbObjectId id = space->nextEntityId(KvDbObjectId()); !id.isNull();
         id = space->nextEntityId(id))
      handles.push_back(id.handle().toHexText().toAnsi());
    return handles;
  }

  static std::string hexOf(KvDbObjectId id) { return id.handle().toHexText().toAnsi(); }

  KvDbObjectId first, textId, second, lastId, groupId, failingId;
};

// A line whose Release 12 groups fail partway, after it has handed over a whole LINE record of
// its own: the walk must take that record back out of the file too.
class FailingR12Line : public KvDbLine {
 public:
  static KvSmartPtr<FailingR12Line> create() {
    return KvSmartPtr<FailingR12Line>(new FailingR12Line(), kvAdopt);
  }
  void writeR12DxfFields(KvDbDxfFiler& filer) const override {
    KvDbLine::writeR12DxfFields(filer);
    filer.writeString(0, KvString(u"LINE"));
    filer.writeString(8, KvString(u"0"));
    filer.writePoint3d(10, KvGePoint3d(7, 7, 0));
    filer.writePoint3d(11, KvGePoint3d(8, 8, 0));
    filer.writeString(0, KvString(u"POINT"));
    kvThrowError(eInvalidInput);
  }
};

}  // namespace

TEST_F(DwgLeftOutObject, TheSaveLeavesOutWhatItCannotWriteAndNothingNamesIt) {
  for (const KvDb::DwgVersion version : {KvDb::kDwgAC1015, KvDb::kDwgAC1018, KvDb::kDwgAC1032}) {
    SCOPED_TRACE(int(version));
    host.warnings.clear();
    const KvSmartPtr<KvMemoryStream> dwg = saveDrawing(database.get(), kFileTypeDwg, version);
    ASSERT_TRUE(dwg);
    EXPECT_EQ(leftOutWarnings(),
              (std::vector<std::string>{
                  "left out: TEXT " + hexOf(textId) + ": it could not be written: Invalid input",
                  "left out: TEXT " + hexOf(lastId) + ": it could not be written: Invalid input",
                  "left out: GROUP " + hexOf(groupId) + ": it could not be written: Invalid input"}))
        << ::testing::PrintToString(host.warnings);
    const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(dwg.get());
    ASSERT_TRUE(loaded);
    // Release 2000 keeps the model space as a chain: it runs from the first line to the second.
    EXPECT_EQ(modelSpaceHandles(loaded.get()),
              (std::vector<std::string>{hexOf(first), hexOf(second)}));
    EXPECT_TRUE(loaded->getObjectIdByHandle(textId.handle()).isNull());
    EXPECT_TRUE(loaded->getObjectIdByHandle(lastId.handle()).isNull());
    const auto groups =
        openAs<KvDbDictionary>(loaded->groupDictionaryId(false), KvDb::openForReading);
    ASSERT_TRUE(groups);
    EXPECT_TRUE(groups->idFor(KvString(u"QM_LONG")).isNull());
    const KvDbObjectId line = loaded->getObjectIdByHandle(first.handle());
    EXPECT_TRUE(line.openOrThrow()->persistentReactorIds().isEmpty());
    // Nothing of the file names what it does not hold: an audit finds nothing to report.
    KvDbRecordingAudit audit;
    audit.setFixErrors(false);
    loaded->runAudit(&audit);
    EXPECT_EQ(audit.numErrors(), 0) << ::testing::PrintToString(audit.errors);
  }
  // The save took its marks back: the drawing itself still holds both objects.
  EXPECT_FALSE(kvdbLeftOutOfFile(textId));
  EXPECT_FALSE(kvdbLeftOutOfFile(groupId));
  EXPECT_TRUE(first.openOrThrow()->hasPersistentReactor(groupId));
}

}  // namespace kvdbdwgleftoutobjectfiletest

namespace kvdbdwgleftoutobjectfiletest {

TEST_F(DwgLeftOutObject, ARelease12SaveLeavesOutWhatItCannotWriteWholly) {
  {
    const auto space = openAs<KvDbBlockTableRecord>(database->modelSpaceBlockId());
    const KvSmartPtr<FailingR12Line> failing = FailingR12Line::create();
    failingId = space->addEntity(failing.get());
    addLine(*space, 3);
  }
  host.warnings.clear();
  const KvSmartPtr<KvMemoryStream> dwg =
      saveDrawing(database.get(), kFileTypeDwg, KvDb::kDwgAC1009);
  ASSERT_TRUE(dwg);
  const std::vector<std::string> warnings = leftOutWarnings();
  for (const KvDbObjectId id : {textId, lastId, failingId})
    EXPECT_NE(std::find_if(warnings.begin(), warnings.end(),
                           [&](const std::string& w) {
                             return w.find(" " + hexOf(id) + ": it could not be written") !=
                                    std::string::npos;
                           }),
              warnings.end())
        << hexOf(id) << ": " << ::testing::PrintToString(host.warnings);
  const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(dwg.get());
  ASSERT_TRUE(loaded);
  // The three lines, and nothing of the entities left out: not the failing one's own line.
  const auto lines = modelSpaceEntitiesOf<KvDbLine>(loaded.get());
  ASSERT_EQ(lines.size(), 3u);
  for (const KvDbObjectId& id : lines)
    EXPECT_NE(openAs<KvDbLine>(id, KvDb::openForReading)->fetchStartPoint(), KvGePoint3d(7, 7, 0));
  EXPECT_EQ(modelSpaceHandles(loaded.get()).size(), 3u);
}

}  // namespace kvdbdwgleftoutobjectfiletest
