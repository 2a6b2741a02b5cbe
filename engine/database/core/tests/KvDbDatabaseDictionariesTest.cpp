#include <string>

#include "KvDbLoadedCore.h"

namespace kvdbdatabasedictionariestest {

namespace {

using WellKnownDictionaries = KvDbLoadedCore;
using Getter = KvDbObjectId (KvDbDatabase::*)(bool);

}  // namespace

TEST_F(WellKnownDictionaries, FoundCachedAndMadeUnderTheirKeys) {
  const struct {
    const char16_t* key;
    Getter get;
    bool recordsUndo;
    bool onlyWhenAbsent;
  } cases[] = {
      {u"ACAD_GROUP", &KvDbDatabase::groupDictionaryId, true, false},
      {u"ACAD_LAYOUT", &KvDbDatabase::layoutDictionaryId, false, false},
      {u"ACAD_PLOTSETTINGS", &KvDbDatabase::plotSettingsDictionaryId, false, false},
      {u"ACAD_COLOR", &KvDbDatabase::colorDictionaryId, false, true},
      {u"ACAD_MATERIAL", &KvDbDatabase::materialDictionaryId, false, false},
      {u"ACAD_VISUALSTYLE", &KvDbDatabase::visualStyleDictionaryId, false, false},
      {u"ACAD_TABLESTYLE", &KvDbDatabase::tableStyleDictionaryId, false, true},
      {u"ACAD_MLEADERSTYLE", &KvDbDatabase::mleaderStyleDictionaryId, false, true},
      {u"ACAD_DETAILVIEWSTYLE", &KvDbDatabase::detailViewStyleDictionaryId, false, true},
      {u"ACAD_SECTIONVIEWSTYLE", &KvDbDatabase::sectionViewStyleDictionaryId, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(KvString(c.key).toAnsi());
    database = KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    EXPECT_EQ(errorRaisedBy([&] { (database.get()->*c.get)(false); }), eNullObjectId);
    const KvDbObjectId named = addDictionary();
    database->databaseImpl()->header_.ids.namedObjectsDictionary = named;

    EXPECT_TRUE((database.get()->*c.get)(false).isNull());
    EXPECT_EQ(openDictionary(named, KvDb::openForReading)->entryCount(), 0);

    database->startUndoStep();
    const KvDbObjectId made = (database.get()->*c.get)(true);
    ASSERT_FALSE(made.isNull());
    EXPECT_EQ(openDictionary(named, KvDb::openForReading)->idFor(c.key), made);
    EXPECT_EQ((database.get()->*c.get)(false), made);
    EXPECT_EQ(KvDbDictionary::cast(made.openOrThrow().get())->ownerObjectId(), named);
    bool recorded = false;
    const KvDbUndoFiler* filer = database->databaseImpl()->undoFiler_.get();
    for (size_t i = 0; i < filer->recordCount(); ++i)
      recorded = recorded || filer->record(i).id == made;
    EXPECT_EQ(recorded, c.recordsUndo);

    // Erased without telling the named objects dictionary, which keeps the entry.
    {
      KvDbObjectPtr d = made.openOrThrow(KvDb::openForWriting);
      d->detachPersistentReactor(named);
      ASSERT_EQ(d->setErased(true), eOk);
    }
    ASSERT_TRUE(openDictionary(named, KvDb::openForReading)->hasId(made));
    const KvDbObjectId again = (database.get()->*c.get)(true);
    if (c.onlyWhenAbsent) {
      EXPECT_EQ(again, made);
    } else {
      EXPECT_NE(again, made);
      EXPECT_FALSE(again.objectErased());
      EXPECT_EQ(openDictionary(named, KvDb::openForReading)->idFor(c.key), again);
    }
  }
}

TEST_F(WellKnownDictionaries, SectionManagerAndImagesAreOnlyLookedUp) {
  const KvDbObjectId named = addDictionary();
  database->databaseImpl()->header_.ids.namedObjectsDictionary = named;
  EXPECT_TRUE(database->sectionManagerId().isNull());
  EXPECT_TRUE(KvDbDatabase::imageDictionaryId(database.get()).isNull());
  EXPECT_EQ(openDictionary(named, KvDb::openForReading)->entryCount(), 0);
  const KvDbObjectId manager = storeNew(named, u"ACAD_SECTION_MANAGER");
  const KvDbObjectId images = storeNew(named, u"acad_image_dict");
  EXPECT_EQ(database->sectionManagerId(), manager);
  EXPECT_EQ(KvDbDatabase::imageDictionaryId(database.get()), images);
  EXPECT_EQ(errorRaisedBy([] { KvDbDatabase::imageDictionaryId(nullptr); }), eNoDatabase);
}

}  // namespace kvdbdatabasedictionariestest
