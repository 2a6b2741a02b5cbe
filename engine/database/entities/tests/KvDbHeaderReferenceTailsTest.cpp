// The references that the DWG header record reports to purge and wblock filers after its rows:
// the objects that a drawing needs whether anything uses them or not.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "KvDbDictionary.h"
#include "KvDbLayout.h"
#include "KvDbMlineStyle.h"
#include "KvDbObjectContext.h"
#include "KvDbScaleTestSupport.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableRecord.h"
#include "KvDbTestFilers.h"
#include "KvDbViewport.h"
#include "KvDbViewportTableRecord.h"
#include "KvDbXrecord.h"
#include "KvError.h"
#include "KvTestSupport.h"

namespace kvdbheaderreferencetailstest {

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
                                        named(u"ACAD_TABLESTYLE"),
                                        database->fetchCTABLESTYLE(),
                                        named(u"ACAD_MLEADERSTYLE"),
                                        database->fetchCMLEADERSTYLE()};
  // A new drawing has no view style dictionaries; its current table and multileader styles are
  // "Standard", each reported once.
  ASSERT_EQ(database->fetchCTABLESTYLE(), entry(named(u"ACAD_TABLESTYLE"), u"Standard"));
  ASSERT_TRUE(named(u"ACAD_DETAILVIEWSTYLE").isNull());
  ASSERT_EQ(database->fetchCMLEADERSTYLE(), entry(named(u"ACAD_MLEADERSTYLE"), u"Standard"));
  const std::vector<KvDbObjectId> active = activeViewports();
  ASSERT_EQ(active.size(), 2u);
  expected.insert(expected.end(), active.begin(), active.end());
  // A new drawing holds only the standard visual styles, all of which are kept.
  std::vector<KvDbObjectId> visualStyles;
  {
    const KvDbDictionaryPtr styles =
        KvDbDictionary::cast(named(u"ACAD_VISUALSTYLE").openOrThrow().get());
    for (auto it = styles->createIterator(); !it->atEnd(); it->advance())
      visualStyles.push_back(it->id());
  }
  ASSERT_FALSE(visualStyles.empty());
  for (const KvDbObjectId& id : expected)
    ASSERT_FALSE(id.isNull());

  // The tail follows the rows of every version; the visual styles come last, in the order of
  // their names' list, not the dictionary's.
  const KvDbObjectId wireframe = entry(named(u"ACAD_VISUALSTYLE"), u"2dWireframe");
  const KvDbObjectId shaded = entry(named(u"ACAD_VISUALSTYLE"), u"Shaded");
  for (KvDb::DwgVersion v : {KvDb::kDwgAC1012, KvDb::kDwgAC1018, KvDb::kDwgAC1032}) {
    SCOPED_TRACE(int(v));
    const std::vector<KvDbObjectId> got = collected(KvDb::kPurgeFiler, v);
    ASSERT_EQ(got.size(), expected.size() + visualStyles.size())
        << ::testing::PrintToString(names(got));
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), got.begin()))
        << ::testing::PrintToString(names(got));
    std::vector<KvDbObjectId> tail(got.begin() + long(expected.size()), got.end());
    const auto at = [&](KvDbObjectId id) { return std::find(tail.begin(), tail.end(), id); };
    EXPECT_LT(at(wireframe), at(shaded));
    EXPECT_EQ(at(shaded), tail.end() - 1);
    std::sort(tail.begin(), tail.end());
    std::vector<KvDbObjectId> all = visualStyles;
    std::sort(all.begin(), all.end());
    EXPECT_EQ(tail, all);
  }
  // Other filers get no tail.
  for (KvDb::FilerKind kind : {KvDb::kFileFiler, KvDb::kCopyFiler, KvDb::kIdScanFiler})
    EXPECT_TRUE(collected(kind, KvDb::kDwgAC1032).empty()) << int(kind);
}

// In paper space the current annotation scale is the main viewport's own when it has one: the
// purge keeps it after the model-space scale; a viewport that shows the model-space scale adds
// nothing.
TEST_F(HeaderReferenceTails, PurgeKeepsTheScaleOfThePaperSpaceViewport) {
  newDrawing(1);
  database->assignTILEMODE(false);
  const KvDbObjectId viewportId =
      KvDbLayout::cast(database->currentSpaceLayoutId().openOrThrow().get())->mainViewportId();
  ASSERT_FALSE(viewportId.isNull());
  const KvDbObjectId scaleList = named(u"ACAD_SCALELIST");
  const KvDbObjectContextPtr model = database->storedAnnotationScale();
  ASSERT_TRUE(model);
  KvDbObjectContextCollection* scales =
      database->contextManager()->contextCollection(KvString(kvdbAnnotationScalesCollection));
  ASSERT_NE(scales, nullptr);
  const KvDbObjectContextPtr quarter = scales->fetchContext(KvString(u"1:4"));
  ASSERT_TRUE(quarter);
  ASSERT_NE(quarter->uniqueIdentifier(), model->uniqueIdentifier());
  // The two references after the scale list's own.
  const auto afterScaleList = [&] {
    const std::vector<KvDbObjectId> got = collected(KvDb::kPurgeFiler, KvDb::kDwgAC1032);
    const auto at = std::find(got.begin(), got.end(), scaleList);
    if (std::distance(at, got.end()) < 3) return std::vector<KvDbObjectId>();
    return std::vector<KvDbObjectId>(at + 1, at + 3);
  };
  EXPECT_EQ(afterScaleList(),
            (std::vector<KvDbObjectId>{model->uniqueIdentifier(), named(u"ACAD_TABLESTYLE")}));
  ASSERT_EQ(KvSmartPtr<KvDbViewport>::fromObject(viewportId.openOrThrow(KvDb::openForWriting).get())
                ->putAnnotationScale(quarter.get()),
            eOk);
  EXPECT_EQ(afterScaleList(),
            (std::vector<KvDbObjectId>{model->uniqueIdentifier(), quarter->uniqueIdentifier()}));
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

}  // namespace kvdbheaderreferencetailstest
