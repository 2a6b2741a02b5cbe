#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "KvDbCurrentAnnotationScale.h"
#include "KvDbDictionary.h"
#include "KvDbDictionaryVar.h"
#include "KvDbDimStyleTestSupport.h"
#include "KvDbHeaderSysVars.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLayout.h"
#include "KvDbLayoutSwitch.h"
#include "KvDbMLeaderStyle.h"
#include "KvDbObjectContext.h"
#include "KvDbViewport.h"
#include "KvDbViewportTable.h"
#include "KvDbXrecord.h"
#include "KvSysVarValueCheck.h"

namespace kvdbcurrentspacetest {

namespace {

constexpr const KvChar kVariables[] = u"AcDbVariableDictionary";
// A scale of the imperial default list, which the fixture's drawing has.
constexpr const KvChar kQuarter[] = u"1/4\" = 1'-0\"";

KvResult errorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const KvError& e) {
    return e.resultCode();
  }
  return eOk;
}

class CurrentSpaceTest : public KvDbDimStyleTest {
 protected:
  KvDbDictionaryPtr named(KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbDictionary::cast(database->namedObjectsDictionaryId().openOrThrow(mode).get());
  }
  // Drawings may come with a variable dictionary; these tests start without one.
  void dropVariableDictionary() {
    const KvDbDictionaryPtr dictionary = named(KvDb::openForWriting);
    const KvDbObjectId id = dictionary->removeKey(KvString(kVariables));
    if (!id.isNull()) id.openOrThrow(KvDb::openForWriting)->setErased(true);
  }
  void setVariable(const KvChar* name, const KvChar* value) {
    const KvDbObjectPtr entry =
        database->variableDictionaryEntry(KvString(name), KvDb::openForWriting);
    KvDbDictionaryVar::cast(entry.get())->setValueText(KvString(value));
  }
  static KvString scaleName(const KvSmartPtr<KvDbObjectContext>& scale) {
    return scale ? scale->fetchName() : KvString(u"<none>");
  }
};

}  // namespace

TEST_F(CurrentSpaceTest, TheCurrentSpaceLayoutFollowsTileMode) {
  const KvDbObjectId model = database->layoutOfBlock(database->modelSpaceBlockId());
  const KvDbObjectId paper = database->layoutOfBlock(database->paperSpaceBlockId());
  ASSERT_FALSE(model.isNull());
  ASSERT_FALSE(paper.isNull());
  EXPECT_NE(model, paper);
  ASSERT_TRUE(database->fetchTILEMODE());
  EXPECT_EQ(database->currentSpaceLayoutId(), model);
  database->assignTILEMODE(false);
  EXPECT_EQ(database->currentSpaceLayoutId(), paper);
  database->assignTILEMODE(true);
  EXPECT_EQ(database->currentSpaceLayoutId(), model);
}

TEST_F(CurrentSpaceTest, SwitchingTheCurrentLayoutSetsTileMode) {
  const KvDbObjectId model = database->layoutOfBlock(database->modelSpaceBlockId());
  const KvDbObjectId paper = database->layoutOfBlock(database->paperSpaceBlockId());
  kvdbSwitchCurrentLayout(database.get(), paper, database->currentSpaceLayoutId());
  EXPECT_FALSE(database->fetchTILEMODE());
  EXPECT_EQ(database->currentSpaceLayoutId(), paper);
  // The current layout again changes nothing.
  kvdbSwitchCurrentLayout(database.get(), paper, paper);
  EXPECT_FALSE(database->fetchTILEMODE());
  kvdbSwitchCurrentLayout(database.get(), model, paper);
  EXPECT_TRUE(database->fetchTILEMODE());
  EXPECT_EQ(database->currentSpaceLayoutId(), model);
  EXPECT_EQ(errorOf([&] {
              kvdbSwitchCurrentLayout(database.get(), recordOf(database->layerTableId(), u"0"),
                                      model);
            }),
            eNotThatKindOfClass);
  EXPECT_TRUE(database->fetchTILEMODE());
}

TEST_F(CurrentSpaceTest, LayoutOfBlockAnswersNullForOrdinaryBlocksAndRefusesOtherClasses) {
  const KvDbObjectId block = recordOf(database->blockTableId(), KvDimStyleNames::kBlocks[0]);
  EXPECT_TRUE(database->layoutOfBlock(block).isNull());
  EXPECT_EQ(errorOf([&] { database->layoutOfBlock(recordOf(database->layerTableId(), u"0")); }),
            eNotThatKindOfClass);
}

TEST_F(CurrentSpaceTest, ActiveNameIgnoresLetterCase) {
  const struct {
    const char16_t* name;
    bool active;
  } cases[] = {
      {u"*Active", true},   {u"*ACTIVE", true}, {u"*active", true}, {u"Active", false},
      {u"*Active1", false}, {u"*Activ", false}, {u"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(KvString(c.name).toAnsi());
    EXPECT_EQ(kvdbIsActiveName(KvString(c.name)), c.active);
  }
}

TEST_F(CurrentSpaceTest, VariableDictionaryEntryCreatesOnlyForWriting) {
  dropVariableDictionary();
  EXPECT_FALSE(database->variableDictionaryEntry(KvString(u"CANNOSCALE"), KvDb::openForReading));
  EXPECT_FALSE(named()->hasKey(KvString(kVariables)));

  KvDbObjectId made;
  {
    const KvDbObjectPtr entry =
        database->variableDictionaryEntry(KvString(u"CANNOSCALE"), KvDb::openForWriting);
    ASSERT_TRUE(entry);
    KvDbDictionaryVar::cast(entry.get())->setValueText(KvString(u"1:4"));
    made = entry->id();
  }
  ASSERT_TRUE(named()->hasKey(KvString(kVariables)));
  const KvDbObjectPtr again =
      database->variableDictionaryEntry(KvString(u"CANNOSCALE"), KvDb::openForReading);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->id(), made);
  EXPECT_EQ(KvDbDictionaryVar::cast(again.get())->valueText(), KvString(u"1:4"));
  EXPECT_FALSE(database->variableDictionaryEntry(KvString(u"OTHER"), KvDb::openForReading));

  // An entry of another class is refused.
  {
    const KvDbDictionaryPtr variables = KvDbDictionary::cast(
        named()->idFor(KvString(kVariables)).openOrThrow(KvDb::openForWriting).get());
    variables->store(KvString(u"ODD"), KvDbXrecord::createInstance().get());
  }
  EXPECT_EQ(
      errorOf([&] { database->variableDictionaryEntry(KvString(u"ODD"), KvDb::openForReading); }),
      eNotThatKindOfClass);
}

TEST_F(CurrentSpaceTest, StoredScaleComesFromTheVariableDictionaryThenOneToOne) {
  const struct {
    const char* what;
    const char16_t* kept;  // null: no entry
    const char16_t* expected;
  } cases[] = {
      {"the kept name", kQuarter, kQuarter},
      {"an unknown name", u"7:13", u"1:1"},
      {"no entry", nullptr, u"1:1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dropVariableDictionary();
    if (c.kept) setVariable(u"CANNOSCALE", c.kept);
    kvdbForgetAnnotationScale(database.get());
    EXPECT_EQ(scaleName(database->storedAnnotationScale()), KvString(c.expected));
    // The result is held: it stays after the entry changes.
    if (c.kept) setVariable(u"CANNOSCALE", u"1:4");
    EXPECT_EQ(scaleName(database->storedAnnotationScale()), KvString(c.expected));
  }
}

// Without a usable kept name and without "1:1" the collection's first scale is taken.
TEST_F(CurrentSpaceTest, WithoutOneToOneTheStoredScaleIsTheCollectionsFirst) {
  dropVariableDictionary();
  KvDbObjectContextCollection* scales =
      database->contextManager()->contextCollection(KvString(kvdbAnnotationScalesCollection));
  ASSERT_NE(scales, nullptr);
  ASSERT_EQ(scales->removeContext(KvString(u"1:1")), eOk);
  ASSERT_FALSE(scales->hasContext(KvString(u"1:1")));
  std::vector<KvString> names;
  for (const KvSmartPtr<KvDbObjectContextCollectionIterator> it = scales->newIterator();
       !it->done(); it->next())
    names.push_back(it->fetchContext()->fetchName());
  ASSERT_GE(names.size(), 2u);

  const struct {
    const char* what;
    const char16_t* kept;  // null: no entry
  } cases[] = {{"no entry", nullptr}, {"a name the collection lacks", u"1:1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.kept) setVariable(u"CANNOSCALE", c.kept);
    kvdbForgetAnnotationScale(database.get());
    EXPECT_EQ(scaleName(database->storedAnnotationScale()), names.front());
    // The result is held and made the collection's current one.
    EXPECT_EQ(scaleName(kvdbHeldAnnotationScale(database.get())), names.front());
    EXPECT_EQ(scaleName(scales->currentContext()), names.front());
  }
}

// "ACAD_DATALINK" is read when present, made (owning its entries) only for writing, and an
// object of another class under its key is refused in either mode.
TEST_F(CurrentSpaceTest, DataLinkDictionaryIsMadeOnlyForWriting) {
  const KvString key(u"ACAD_DATALINK");
  if (named()->hasKey(key)) {
    const KvDbObjectId old = named(KvDb::openForWriting)->removeKey(key);
    old.openOrThrow(KvDb::openForWriting)->setErased(true);
  }
  EXPECT_FALSE(database->dataLinkDictionary(KvDb::openForReading));
  EXPECT_FALSE(named()->hasKey(key));

  KvDbObjectId made;
  {
    const KvDbDictionaryPtr links = database->dataLinkDictionary(KvDb::openForWriting);
    ASSERT_TRUE(links);
    EXPECT_TRUE(links->isOpenForWrite());
    EXPECT_TRUE(links->hasHardOwnership());
    made = links->id();
  }
  EXPECT_EQ(named()->idFor(key), made);
  {
    const KvDbDictionaryPtr again = database->dataLinkDictionary(KvDb::openForReading);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->id(), made);
    EXPECT_FALSE(again->isOpenForWrite());
  }
  EXPECT_EQ(database->dataLinkDictionary(KvDb::openForWriting)->id(), made);

  {
    const KvDbDictionaryPtr dictionary = named(KvDb::openForWriting);
    dictionary->removeKey(key);
    dictionary->store(key, KvDbXrecord::createInstance().get());
  }
  for (KvDb::OpenMode mode : {KvDb::openForReading, KvDb::openForWriting}) {
    SCOPED_TRACE(int(mode));
    EXPECT_EQ(errorOf([&] { database->dataLinkDictionary(mode); }), eNotThatKindOfClass);
  }
}

TEST_F(CurrentSpaceTest, PaperSpaceTakesTheMainViewportsScale) {
  kvdbForgetAnnotationScale(database.get());
  ASSERT_EQ(scaleName(database->storedAnnotationScale()), KvString(u"1:1"));
  // Making the paper layout current gives it its overall viewport, its main one.
  database->assignTILEMODE(false);
  const KvDbObjectId layoutId = database->currentSpaceLayoutId();
  const KvDbObjectId viewportId =
      KvDbLayout::cast(layoutId.openOrThrow().get())->mainViewportId();
  ASSERT_FALSE(viewportId.isNull());
  ASSERT_TRUE(KvDbViewport::query(viewportId.openOrThrow().get()));
  EXPECT_EQ(database->activeViewportId(), viewportId);
  // A viewport without a scale of its own shows the database's.
  EXPECT_EQ(scaleName(database->currentAnnotationScale()), KvString(u"1:1"));

  KvDbObjectContextCollection* scales =
      database->contextManager()->contextCollection(KvString(kvdbAnnotationScalesCollection));
  ASSERT_NE(scales, nullptr);
  const KvDbObjectContextPtr half = scales->fetchContext(KvString(kQuarter));
  ASSERT_TRUE(half);
  ASSERT_EQ(KvSmartPtr<KvDbViewport>::fromObject(viewportId.openOrThrow(KvDb::openForWriting).get())
                ->putAnnotationScale(half.get()),
            eOk);
  EXPECT_EQ(scaleName(database->currentAnnotationScale()), KvString(kQuarter));
  EXPECT_EQ(scaleName(database->storedAnnotationScale()), KvString(u"1:1"));
  database->assignTILEMODE(true);
  EXPECT_EQ(scaleName(database->currentAnnotationScale()), KvString(u"1:1"));
  const KvDbObjectId active = database->activeViewportId();
  ASSERT_FALSE(active.isNull());
  EXPECT_TRUE(
      kvdbIsActiveName(KvDbSymbolTableRecord::cast(active.openOrThrow().get())->fetchName()));
}

// In paper space the current scale is the main viewport's own, else the model-space one; a
// sheet whose viewport is gone shows the model-space scale too.
TEST_F(CurrentSpaceTest, PaperSpaceWithoutAUsableViewportShowsTheModelSpaceScale) {
  enum Viewport { kOwnScale, kNoScale, kErased };
  const struct {
    const char* what;
    Viewport viewport;
    const char16_t* expected;
  } cases[] = {
      {"a viewport without a scale of its own", kNoScale, u"1:1"},
      {"a viewport with one", kOwnScale, kQuarter},
      {"the viewport with one, erased", kErased, u"1:1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    database->assignTILEMODE(true);
    kvdbForgetAnnotationScale(database.get());
    ASSERT_EQ(scaleName(database->storedAnnotationScale()), KvString(u"1:1"));
    database->assignTILEMODE(false);
    const KvDbObjectId viewportId =
        KvDbLayout::cast(database->currentSpaceLayoutId().openOrThrow().get())->mainViewportId();
    ASSERT_FALSE(viewportId.isNull());
    const KvSmartPtr<KvDbViewport> viewport =
        KvSmartPtr<KvDbViewport>::fromObject(viewportId.openOrThrow(KvDb::openForWriting).get());
    KvDbObjectContextCollection* scales =
        database->contextManager()->contextCollection(KvString(kvdbAnnotationScalesCollection));
    ASSERT_NE(scales, nullptr);
    const KvDbObjectContextPtr quarter = scales->fetchContext(KvString(kQuarter));
    ASSERT_TRUE(quarter);
    if (c.viewport != kNoScale) ASSERT_EQ(viewport->putAnnotationScale(quarter.get()), eOk);
    if (c.viewport == kErased) ASSERT_EQ(viewport->setErased(true), eOk);
    viewport->downgradeToRead();
    EXPECT_EQ(scaleName(database->currentAnnotationScale()), KvString(c.expected));
    EXPECT_EQ(scaleName(database->storedAnnotationScale()), KvString(u"1:1"));
  }
}

TEST_F(CurrentSpaceTest, MLeaderScaleCheck) {
  const KvChar* name = u"MLEADERSCALE";
  const KvDbObjectId styleId = database->fetchCMLEADERSTYLE();
  ASSERT_FALSE(styleId.isNull());
  const struct {
    bool annotative;
    double value;
    KvResult expected;
  } cases[] = {
      {false, -1.0, eInvalidInput}, {false, 0.0, eOk}, {false, 2.5, eOk},
      {true, 2.5, eInvalidInput},   {true, 0.0, eOk},  {true, -0.5, eInvalidInput},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + (c.annotative ? " annotative" : " plain"));
    KvSmartPtr<KvDbMLeaderStyle>::fromObject(styleId.openOrThrow(KvDb::openForWriting).get())
        ->putAnnotative(c.annotative);
    EXPECT_EQ(
        errorOf([&] { KvSysVarValueCheck::requireMLeaderScale(name, database.get(), c.value); }),
        c.expected);
  }
  // Neither a database nor an id to find one through.
  EXPECT_EQ(errorOf([&] { KvSysVarValueCheck::requireMLeaderScale(name, nullptr, 1.0); }),
            eInvalidInput);
  // The setter runs the same check.
  EXPECT_EQ(errorOf([&] { database->assignMLEADERSCALE(3.0); }), eInvalidInput);
}

TEST_F(CurrentSpaceTest, AnnotativeDwgCannotBeSetByNameWhileLocked) {
  const KvResBufPtr one = KvResBuf::createWithInt16(70, 1);
  database->lockAnnotativeDwg();
  EXPECT_EQ(errorOf([&] { kvdbSysVarSetANNOTATIVEDWG(database.get(), one.get()); }), eInvalidInput);
  database->unlockAnnotativeDwg();
  kvdbSysVarSetANNOTATIVEDWG(database.get(), one.get());
  EXPECT_EQ(database->fetchANNOTATIVEDWG(), 1);
}

}  // namespace kvdbcurrentspacetest
