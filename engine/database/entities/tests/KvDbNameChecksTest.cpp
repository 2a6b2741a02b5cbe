// The character check of symbol names and the default style and layer lookups.
#include <gtest/gtest.h>

#include <vector>

#include "KvDbDictionary.h"
#include "KvDbNameChecks.h"
#include "KvDbScaleTestSupport.h"
#include "KvDbStandardMlineStyle.h"
#include "KvDbSymbolTable.h"
#include "KvTestSupport.h"

namespace kvdbnamecheckstest {

namespace {

TEST(KvDbNameChecks, ScanFindsTheFirstCharacterThatIsNotAllowed) {
  struct Case {
    const KvChar* name;
    bool bar;
    int32_t index;
  } const cases[] = {
      {u"A", false, -1},        {u"A B", false, -1},    {u" A", false, 0},      {u"A ", false, 1},
      {u"A|B", false, 1},       {u"A|B", true, -1},     {u"1/2", false, 1},     {u"", false, 0},
      {u"|", true, 0},          {u"A|", true, 1},       {u"Wall\"s", false, 4}, {u"x*y", false, 1},
      {u"ok\u00e9", false, -1}, {u"a\u0085", false, 1}, {u"\u200b", false, 0},  {u"ab:c", false, 2},
      {u" ", true, 0},          {u"A  B", false, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kvdbScanNameCharacters(KvString(c.name), c.bar, kvdbSymbolNamePlainRanges(),
                                     kvdbSymbolNameBoundRanges()),
              c.index)
        << KvString(c.name).toAnsi() << " bar " << c.bar;
  EXPECT_EQ(kvdbValidateSymbolName(KvString(u"Layer 1"), nullptr, false), eOk);
  EXPECT_EQ(kvdbValidateSymbolName(KvString(u"Layer<1>"), nullptr, false), eInvalidInput);
}

TEST(KvDbNameChecks, ScanStopsAfter4096Characters) {
  KvString longName(u'a', 5000);
  longName.setCharAt(4500, u'*');
  EXPECT_EQ(kvdbScanNameCharacters(longName, false, kvdbSymbolNamePlainRanges(),
                                   kvdbSymbolNameBoundRanges()),
            -1);
  longName.setCharAt(4095, u'*');
  EXPECT_EQ(kvdbScanNameCharacters(longName, false, kvdbSymbolNamePlainRanges(),
                                   kvdbSymbolNameBoundRanges()),
            4095);
}

class KvDbDefaultLookups : public KvDbDrawingTest {};

TEST_F(KvDbDefaultLookups, DefaultStylesFollowMeasurementAndAreKept) {
  for (int32_t measurement : {0, 1}) {
    SCOPED_TRACE(measurement);
    newDrawing(measurement);
    const KvSmartPtr<KvDbSymbolTable> styles =
        KvDbSymbolTable::cast(database->textStyleTableId().openOrThrow(KvDb::openForReading).get());
    EXPECT_EQ(kvdbDefaultTextStyleId(database.get()), styles->fetchRecordId(u"Standard"));
    // Drawings without a dimension style table have no default dimension style.
    KvDbObjectId expected;
    if (!database->dimStyleTableId().isNull())
      expected =
          KvDbSymbolTable::cast(database->dimStyleTableId().openOrThrow(KvDb::openForReading).get())
              ->fetchRecordId(measurement != 0 ? KvString(u"ISO-25") : KvString(u"Standard"));
    const KvDbObjectId found = kvdbDefaultDimStyleId(database.get());
    EXPECT_EQ(found, expected);
    // Once found, the id stays when MEASUREMENT changes.
    database->assignMEASUREMENT(1 - measurement);
    if (!found.isNull()) {
      EXPECT_EQ(kvdbDefaultDimStyleId(database.get()), found);
    }
  }
}

TEST_F(KvDbDefaultLookups, FindOrCreateLayerAddsOneRecord) {
  newDrawing(1);
  EXPECT_TRUE(kvdbFindOrCreateLayer(database.get(), u".").isNull());
  const KvDbObjectId made = kvdbFindOrCreateLayer(database.get(), u"Notes");
  ASSERT_FALSE(made.isNull());
  EXPECT_EQ(kvdbFindOrCreateLayer(database.get(), u"Notes"), made);
  const KvSmartPtr<KvDbSymbolTable> layers =
      KvDbSymbolTable::cast(database->layerTableId().openOrThrow(KvDb::openForReading).get());
  EXPECT_EQ(layers->fetchRecordId(u"Notes"), made);
}

TEST_F(KvDbDefaultLookups, StandardMlineStyleIsTheEntryOfItsKey) {
  // Each case leaves the drawing's multiline style dictionary with the listed keys, each
  // holding a multiline style; the lookup answers the id under "Standard" or refuses the
  // dictionary that holds nothing.
  struct Case {
    std::vector<const KvChar*> keys;
    bool expectStandard;
    KvResult raised;
  } const cases[] = {
      {{u"Standard"}, true, eOk},
      {{u"Other", u"Standard"}, true, eOk},
      {{u"Other"}, false, eOk},
      {{u"STANDARD"}, true, eOk},  // dictionary keys ignore case
      {{}, false, eInvalidDrawing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys.size());
    newDrawing(1);
    const KvDbObjectId dictionaryId = database->mlineStyleDictionaryId(true);
    std::vector<KvDbObjectId> stored;
    {
      const KvDbDictionaryPtr styles =
          KvDbDictionary::cast(dictionaryId.openOrThrow(KvDb::openForWriting).get());
      while (styles->entryCount() > 0) {
        const KvSmartPtr<KvDbDictionaryIterator> it = styles->createIterator();
        styles->removeKey(it->key());
      }
      for (const KvChar* key : c.keys) {
        const KvDbObjectPtr style = kvdbCreateStandardMlineStyle(database->byLayerLinetypeId());
        ASSERT_NE(style.get(), nullptr);
        stored.push_back(styles->store(KvString(key), style.get()));
      }
    }
    KvDbObjectId found;
    EXPECT_EQ(errorRaisedBy([&] { found = kvdbStandardMlineStyleId(database.get()); }), c.raised);
    if (c.raised != eOk) continue;
    KvDbObjectId expected;
    for (size_t i = 0; i < c.keys.size(); ++i)
      if (KvString(c.keys[i]).compareIgnoringCase(KvString(u"Standard")) == 0) expected = stored[i];
    EXPECT_EQ(found, expected);
    EXPECT_EQ(found.isNull(), !c.expectStandard);
  }
}

TEST_F(KvDbDefaultLookups, StandardMlineStyleDictionaryIsMadeWhenMissing) {
  newDrawing(0);
  {
    const KvDbDictionaryPtr named = KvDbDictionary::cast(
        database->namedObjectsDictionaryId().openOrThrow(KvDb::openForWriting).get());
    const KvDbObjectId removed = named->removeKey(KvString(u"ACAD_MLINESTYLE"));
    removed.openOrThrow(KvDb::openForWriting)->setErased(true);
  }
  ASSERT_TRUE(database->mlineStyleDictionaryId(false).isNull());
  const KvDbObjectId found = kvdbStandardMlineStyleId(database.get());
  ASSERT_FALSE(found.isNull());
  const KvDbDictionaryPtr styles = KvDbDictionary::cast(
      database->mlineStyleDictionaryId(false).openOrThrow(KvDb::openForReading).get());
  EXPECT_EQ(styles->idFor(KvString(u"Standard")), found);
  EXPECT_TRUE(kvdbIsMlineStyle(found.openOrThrow(KvDb::openForReading).get()));
}

}  // namespace

}  // namespace kvdbnamecheckstest
