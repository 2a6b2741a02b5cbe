// The decomposed form of the data storage that saves for Release 13 to 2010 write: the
// dictionary tree under "AcDsDecomposeData" and one xrecord per built-in schema.
#include <cstdint>
#include <string>
#include <vector>

#include "KvDbLoadedCore.h"
#include "KvDbXrecord.h"
#include "KvDsDatabaseStorage.h"
#include "KvDsDecomposedForm.h"
#include "KvDsObject.h"
#include "KvError.h"
#include "KvResBuf.h"

namespace kvdsdecomposedformtest {

namespace {

class DecomposedForm : public KvDbLoadedCore {
 protected:
  void SetUp() override {
    KvDbLoadedCore::SetUp();
    KvDs::kvdsRegisterObjectClasses();
    named = addDictionary();
    database->databaseImpl()->header_.ids.namedObjectsDictionary = named;
  }
  void TearDown() override {
    KvDs::kvdsUnregisterObjectClasses();
    KvDbLoadedCore::TearDown();
  }
  KvDbDictionaryPtr tree() {
    return openDictionary(openDictionary(named, KvDb::openForReading)->idFor(u"AcDsDecomposeData"),
                          KvDb::openForReading);
  }
  // The groups of an xrecord, "code value" each; a reference names the position of its target
  // among the ids ("#2"), or "?" for another object.
  std::vector<std::string> groupsOf(KvDbObjectId xrecordId, const KvDs::DecomposedIds& ids) {
    const KvSmartPtr<KvDbXrecord> xrecord = KvDbXrecord::cast(xrecordId.openOrThrow().get());
    std::vector<std::string> groups;
    KvResult status = eOk;
    for (KvResBufPtr b = xrecord->dataChain(database.get(), &status); b; b = b->nextInChain()) {
      const int32_t code = b->groupCode();
      std::string value;
      if (code == 1 || code == 2 || code == 102) {
        value = b->stringValue().toAnsi();
      } else if (code == 341) {
        value = "?";
        for (int i = 0; i < 6; ++i)
          if (b->objectIdValue(database.get()) == ids.ids[i]) value = "#" + std::to_string(i);
      } else if (code == 291) {
        value = std::to_string(int(b->boolValue()));
      } else if (code == 91) {
        value = std::to_string(b->intValue());
      } else {
        value = std::to_string(int(b->int8Value()));
      }
      groups.push_back(std::to_string(code) + " " + value);
    }
    EXPECT_EQ(status, eOk);
    return groups;
  }

  KvDbObjectId named;
};

std::vector<std::string> attributeBlock(int id, const char* name, int type, int code) {
  return {"102 {ATTRRECORD", "341 #" + std::to_string(id), std::string("2 ") + name,
          "280 " + std::to_string(type), std::to_string(code) + " 1", "102 ATTRRECORD}"};
}

std::vector<std::string> joined(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& p : parts)
    all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST_F(DecomposedForm, TreeHoldsTheRecordsAndSixSchemaXrecordsUnderKeysSixteenApart) {
  KvDs::DecomposedIds ids;
  kvdsCreateDecomposeDictionaries(database.get(), ids);

  const KvDbDictionaryPtr decompose = tree();
  ASSERT_TRUE(decompose);
  const KvResBufPtr xdata = decompose->xDataFor(KvString(u"ACAD"));
  ASSERT_TRUE(xdata);
  EXPECT_EQ(xdata->groupCode(), 1001);
  EXPECT_EQ(xdata->stringValue(), KvString(u"ACAD"));
  const KvResBufPtr version = xdata->nextInChain();
  ASSERT_TRUE(version);
  EXPECT_EQ(version->groupCode(), 1070);
  EXPECT_EQ(version->int16Value(), 2);
  EXPECT_FALSE(version->nextInChain());
  EXPECT_EQ(decompose->entryCount(), 2);

  const KvDbDictionaryPtr records =
      openDictionary(decompose->idFor(u"AcDsRecords"), KvDb::openForReading);
  EXPECT_EQ(records->entryCount(), 0);
  const KvDbDictionaryPtr schemas =
      openDictionary(decompose->idFor(u"AcDsSchemas"), KvDb::openForReading);
  ASSERT_EQ(schemas->entryCount(), 6);
  const int64_t base = (int64_t(1) << 43) - (int64_t(1) << 24);
  int64_t previous = 0;
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    ASSERT_FALSE(ids.ids[i].isNull());
    EXPECT_TRUE(KvDbXrecord::cast(ids.ids[i].openOrThrow().get()));
    const std::string key = schemas->keyOfId(ids.ids[i]).toAnsi();
    const int64_t value = std::stoll(key);
    EXPECT_EQ(key, std::to_string(value)) << "a plain decimal number";
    if (i == 0) {
      // 16 after the base and a time part below 2^24 whose lowest 3 bits are clear.
      EXPECT_GE(value, base + 16);
      EXPECT_LT(value, base + 16 + (int64_t(1) << 24));
      EXPECT_EQ((value - base - 16) % 8, 0);
    } else {
      EXPECT_EQ(value, previous + 16);
    }
    previous = value;
  }

  // A second tree replaces the first.
  KvDs::DecomposedIds again;
  kvdsCreateDecomposeDictionaries(database.get(), again);
  EXPECT_NE(tree()->id(), decompose->id());
  EXPECT_TRUE(decompose->id().objectErased());
}

TEST_F(DecomposedForm, EachXrecordHoldsItsSchemaWithAttributesNamingTheAttributeXrecords) {
  kvdsWriteDecomposedSchemas(database.get());
  const KvDbDictionaryPtr schemas =
      openDictionary(tree()->idFor(u"AcDsSchemas"), KvDb::openForReading);
  // The xrecords in key order are schemas 0 to 5.
  KvDs::DecomposedIds ids;
  int n = 0;
  for (KvSmartPtr<KvDbDictionaryIterator> it = schemas->createIterator(); !it->atEnd(); it->advance())
    ids.ids[n++] = it->id();
  ASSERT_EQ(n, 6);

  const auto dataSchema = [](const char* name, const char* data) {
    return joined({{std::string("1 ") + name},
                   attributeBlock(2, "AcDbDs::TreatedAsObjectData", 1, 291),
                   attributeBlock(3, "AcDbDs::Legacy", 1, 291),
                   {"2 AcDbDs::ID", "280 10", "91 8"},
                   attributeBlock(4, "AcDs:Indexable", 1, 291),
                   attributeBlock(5, "AcDbDs::HandleAttribute", 7, 282),
                   {std::string("2 ") + data, "280 15", "91 0"}});
  };
  const std::vector<std::string> expected[] = {
      dataSchema("AcDb_Thumbnail_Schema", "Thumbnail_Data"),
      dataSchema("AcDb3DSolid_ASM_Data", "ASM_Data"),
      {"1 AcDbDs::TreatedAsObjectDataSchema", "2 AcDbDs::TreatedAsObjectData", "280 1", "91 0"},
      {"1 AcDbDs::LegacySchema", "2 AcDbDs::Legacy", "280 1", "91 0"},
      {"1 AcDbDs::IndexedPropertySchema", "2 AcDs:Indexable", "280 1", "91 0"},
      {"1 AcDbDs::HandleAttributeSchema", "2 AcDbDs::HandleAttribute", "280 7", "91 1", "284 1"},
  };
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(groupsOf(ids.ids[i], ids), expected[i]);
  }
  // The schemas of the storage are those the xrecords hold.
  const KvDs::DatabaseStorage& storage = kvdsDatabaseStorageOf(database.get());
  ASSERT_EQ(storage.schemas.size(), 6u);
  EXPECT_EQ(storage.schemas[0]->attributes[0].decomposedObject, ids.ids[2]);
}

TEST_F(DecomposedForm, OnlyADrawingThatCameWithRecordsGetsTheForm) {
  kvdbDecomposeDataStorage(database.get());
  EXPECT_FALSE(openDictionary(named, KvDb::openForReading)->hasKey(u"AcDsDecomposeData"));
  kvdsDatabaseStorageOf(database.get()).holdsRecords = true;
  kvdbDecomposeDataStorage(database.get());
  EXPECT_TRUE(openDictionary(named, KvDb::openForReading)->hasKey(u"AcDsDecomposeData"));
}

}  // namespace

}  // namespace kvdsdecomposedformtest
