// The references that the DWG header record reports to purge and wblock filers after its rows:
// the objects that a drawing needs whether anything uses them or not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../core/tests/KvDbTestFilers.h"
#include "KvDbDictionary.h"
#include "KvDbMlineStyle.h"
#include "KvDbObjectContext.h"
#include "KvDbScaleTestSupport.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableRecord.h"
#include "KvDbViewportTableRecord.h"
#include "KvDbXrecord.h"
#include "KvError.h"
#include "KvTestSupport.h"

namespace {

class HeaderReferenceTails : public KvDbDrawingTest {
 protected:
  // The references a filer of the kind collects from the header record of the version.
  std::vector<KvDbObjectId> collected(KvDb::FilerKind kind, KvDb::DwgVersion version) {
    KvRecordingDwgFiler filer(kind, version, database.get());
    database->writeDwgHeader(filer);
    std::vector<KvDbObjectId> ids;
    for (const auto& [id, referenceKind] : filer.references) {
      EXPECT_EQ(referenceKind, KvDb::kHardPointerReference);
      ids.push_back(id);
    }
    return ids;
  }
  KvDbObjectId entry(KvDbObjectId dictionaryId, const KvChar* key) {
    return KvDbDictionary::cast(dictionaryId.openOrThrow().get())->idFor(KvString(key));
  }
  KvDbObjectId named(const KvChar* key) { return entry(database->namedObjectsDictionaryId(), key); }
  KvDbObjectId record(KvDbObjectId tableId, const KvChar* name) {
    return KvDbSymbolTable::cast(tableId.openOrThrow().get())->fetchRecordId(KvString(name));
  }
  // Every record of the viewport table named exactly "*Active".
  std::vector<KvDbObjectId> activeViewports() {
    std::vector<KvDbObjectId> found;
    const KvDbSymbolTablePtr table =
        KvDbSymbolTable::cast(database->viewportTableId().openOrThrow().get());
    for (auto it = table->newIterator(); !it->done(); it->step())
      if (it->openRecord()->fetchName().compareCodeUnits(KvString(u"*Active")) == 0)
        found.push_back(it->recordId());
    return found;
  }
  std::string nameOf(KvDbObjectId id) {
    const KvDbObjectPtr object = id.openOrThrow();
    if (const KvDbSymbolTableRecordPtr r = KvDbSymbolTableRecord::query(object.get()))
      return r->fetchName().toAnsi();
    return std::string(object->dynamicClass()->className().toAnsi());
  }
  std::vector<std::string> names(const std::vector<KvDbObjectId>& ids) {
    std::vector<std::string> out;
    for (const KvDbObjectId& id : ids)
      out.push_back(nameOf(id));
    return out;
  }
};

TEST_F(HeaderReferenceTails, PurgeKeepsTheStandardObjectsInTheirOrder) {
  newDrawing(0);
  // A current multiline style other than "Standard" is kept with "Standard".
  KvDbObjectId walls;
  {
    const KvDbMlineStylePtr style = KvDbMlineStyle::createInstance();
    style->putName(KvString(u"Walls"));
    walls = KvDbDictionary::cast(
                database->mlineStyleDictionaryId(false).openOrThrow(KvDb::openForWriting).get())
                ->store(KvString(u"Walls"), style.get());
  }
  database->assignCMLSTYLE(walls);
  // A second "*Active" viewport record, and one whose name differs only in case.
  {
    const KvDbSymbolTablePtr viewports =
        KvDbSymbolTable::cast(database->viewportTableId().openOrThrow(KvDb::openForWriting).get());
    for (const KvChar* name : {u"*Active", u"*ACTIVE"}) {
      const KvSmartPtr<KvDbViewportTableRecord> extra = KvDbViewportTableRecord::createInstance();
      extra->putName(KvString(name));
      viewports->addRecord(extra.get());
    }
  }

  std::vector<KvDbObjectId> expected = {entry(named(u"ACAD_MATERIAL"), u"Global"),
                                        entry(named(u"ACAD_MATERIAL"), u"ByBlock"),
                                        entry(named(u"ACAD_MATERIAL"), u"ByLayer"),
                                        record(database->regAppTableId(), u"ACAD"),
                                        walls,
                                        entry(named(u"ACAD_MLINESTYLE"), u"Standard"),
                                        named(u"ACAD_SCALELIST"),
                                        entry(named(u"ACAD_SCALELIST"), u"A0"),
                                        named(u"ACAD_MLEADERSTYLE"),
                                        database->fetchCMLEADERSTYLE()};
  // A new drawing has no table style or view style dictionaries; its current multileader style
  // is "Standard", which is reported once.
  ASSERT_TRUE(named(u"ACAD_TABLESTYLE").isNull());
  ASSERT_TRUE(named(u"ACAD_DETAILVIEWSTYLE").isNull());
  ASSERT_EQ(database->fetchCMLEADERSTYLE(), entry(named(u"ACAD_MLEADERSTYLE"), u"Standard"));
  const std::vector<KvDbObjectId> active = activeViewports();
  ASSERT_EQ(active.size(), 2u);
  expected.insert(expected.end(), active.begin(), active.end());
  size_t visualStyles = 0;
  for (const KvChar* name : {u"Flat",
                             u"FlatWithEdges",
                             u"Gouraud",
                             u"GouraudWithEdges",
                             u"2dWireframe",
                             u"Wireframe",
                             u"Hidden",
                             u"Basic",
                             u"Realistic",
                             u"Conceptual",
                             u"Dim",
                             u"Brighten",
                             u"Thicken",
                             u"Linepattern",
                             u"Facepattern",
                             u"ColorChange",
                             u"JitterOff",
                             u"OverhangOff",
                             u"EdgeColorOff",
                             u"Shades of Gray",
                             u"Sketchy",
                             u"X-Ray",
                             u"Shaded with edges",
                             u"Shaded"}) {
    const KvDbObjectId style = entry(named(u"ACAD_VISUALSTYLE"), name);
    if (style.isNull()) continue;
    expected.push_back(style);
    ++visualStyles;
  }
  ASSERT_GT(visualStyles, 0u);
  for (const KvDbObjectId& id : expected)
    ASSERT_FALSE(id.isNull());

  // The tail follows the rows of every version.
  for (KvDb::DwgVersion v : {KvDb::kDwgAC1012, KvDb::kDwgAC1018, KvDb::kDwgAC1032}) {
    SCOPED_TRACE(int(v));
    const std::vector<KvDbObjectId> got = collected(KvDb::kPurgeFiler, v);
    EXPECT_EQ(got, expected) << ::testing::PrintToString(names(got));
  }
  // Other filers get no tail.
  for (KvDb::FilerKind kind : {KvDb::kFileFiler, KvDb::kCopyFiler, KvDb::kIdScanFiler})
    EXPECT_TRUE(collected(kind, KvDb::kDwgAC1032).empty()) << int(kind);
}

TEST_F(HeaderReferenceTails, PurgeRefusesAWellKnownEntryOfAnotherClass) {
  newDrawing(0);
  {
    const KvDbDictionaryPtr namedObjects = KvDbDictionary::cast(
        database->namedObjectsDictionaryId().openOrThrow(KvDb::openForWriting).get());
    namedObjects->store(KvString(u"ACAD_TABLESTYLE"), KvDbXrecord::createInstance().get());
  }
  KvRecordingDwgFiler filer(KvDb::kPurgeFiler, KvDb::kDwgAC1032, database.get());
  EXPECT_EQ(errorRaisedBy([&] { database->writeDwgHeader(filer); }), eNotThatKindOfClass);
}

TEST_F(HeaderReferenceTails, WblockKeepsTheRecordsEveryDrawingNeeds) {
  for (int32_t measurement : {0, 1}) {
    SCOPED_TRACE(measurement);
    newDrawing(measurement);
    const std::vector<KvDbObjectId> expected = {
        record(database->regAppTableId(), u"ACAD"), record(database->layerTableId(), u"0"),
        record(database->textStyleTableId(), u"Standard"),
        record(database->dimStyleTableId(), measurement ? u"ISO-25" : u"Standard")};
    for (const KvDbObjectId& id : expected)
      ASSERT_FALSE(id.isNull());
    for (KvDb::DwgVersion v : {KvDb::kDwgAC1014, KvDb::kDwgAC1032})
      EXPECT_EQ(collected(KvDb::kOtherDatabaseCopyFiler, v), expected) << int(v);
  }
}

}  // namespace
