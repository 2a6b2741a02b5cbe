// The schema side of the data storage as saves write it: six built-in schemas, eight attribute
// instances and a search list over the data maps, rebuilt whatever the drawing held before.
#include <string>
#include <vector>

#include "KvDbLoadedCore.h"
#include "KvDsDatabaseStorage.h"
#include "KvDsObject.h"
#include "KvDsPreparedSchemas.h"
#include "KvDsSchema.h"
#include "KvError.h"

namespace kvdspreparedschemastest {

namespace {

class PreparedSchemas : public KvDbLoadedCore {
 protected:
  void SetUp() override {
    KvDbLoadedCore::SetUp();
    KvDs::kvdsRegisterObjectClasses();
  }
  void TearDown() override {
    KvDs::kvdsUnregisterObjectClasses();
    KvDbLoadedCore::TearDown();
  }
  KvDs::DatabaseStorage& storage() { return kvdsDatabaseStorageOf(database.get()); }
};

std::string narrow(const KvString& text) { return text.toAnsi(); }

std::vector<uint8_t> int64Bytes(uint64_t v) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 8; ++i)
    bytes.push_back(uint8_t(v >> (8 * i)));
  return bytes;
}

// An attribute as "owner/attribute schema/value name/type/value".
std::string describe(const KvDs::AttributeEntry& a) {
  std::string owner = a.ownerSchema < 0 ? narrow(a.ownerProperty) : std::to_string(a.ownerSchema);
  const KvResBuf* v = a.valueItem.value.get();
  const std::string value = !v ? "none"
                            : a.valueItem.type == KvDs::kTypeBool
                                ? std::to_string(int(v->boolValue())) + "@" + std::to_string(v->groupCode())
                                : std::to_string(int(v->int8Value())) + "@" + std::to_string(v->groupCode());
  return owner + "/" + std::to_string(a.attributeSchema) + "/" + narrow(a.valueItem.name) + "/" +
         std::to_string(int(a.valueItem.type)) + "/" + value;
}

TEST_F(PreparedSchemas, SixSchemasInIndexOrderWithTheirPropertiesAndAttributes) {
  // Whatever a file brought is dropped from the list; the map is not touched.
  KvDs::SchemaPtr read = KvDs::Schema::createObject();
  read->index = 9;
  read->name = KvString(u"FromAFile");
  storage().schemas.push_back(read);
  storage().schemaAt(9) = read;
  storage().attributeInstances.push_back({1, 2, 3});
  storage().searchList.push_back({});

  KvDs::kvdsPrepareSchemas(database.get());

  const struct {
    const char* name;
    std::vector<int64_t> instanceRefs;
    std::vector<std::string> attributes;
    // name:type:kind:extraB:raw value count:default
    std::vector<std::string> properties;
  } expected[] = {
      {"AcDb_Thumbnail_Schema",
       {4, 5},
       {"0/2/AcDbDs::TreatedAsObjectData/1/1@291", "0/3/AcDbDs::Legacy/1/1@291",
        "AcDbDs::ID/4/AcDs:Indexable/1/1@291", "AcDbDs::ID/5/AcDbDs::HandleAttribute/7/1@282"},
       {"AcDbDs::ID:10:0:0:2:-", "Thumbnail_Data:15:0:0:0:-"}},
      {"AcDb3DSolid_ASM_Data",
       {0, 1},
       {"1/2/AcDbDs::TreatedAsObjectData/1/1@291", "1/3/AcDbDs::Legacy/1/1@291",
        "AcDbDs::ID/4/AcDs:Indexable/1/1@291", "AcDbDs::ID/5/AcDbDs::HandleAttribute/7/1@282"},
       {"AcDbDs::ID:10:0:0:2:-", "ASM_Data:15:0:0:0:-"}},
      {"AcDbDs::TreatedAsObjectDataSchema", {}, {}, {"AcDbDs::TreatedAsObjectData:1:0:0:0:-"}},
      {"AcDbDs::LegacySchema", {}, {}, {"AcDbDs::Legacy:1:0:0:0:-"}},
      {"AcDbDs::IndexedPropertySchema", {}, {}, {"AcDs:Indexable:1:0:0:0:-"}},
      {"AcDbDs::HandleAttributeSchema", {}, {}, {"AcDbDs::HandleAttribute:7:8:1:1:1@284"}},
  };
  ASSERT_EQ(storage().schemas.size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const KvDs::Schema& s = *storage().schemas[i];
    EXPECT_EQ(s.index, int32_t(i));
    EXPECT_EQ(narrow(s.name), expected[i].name);
    EXPECT_EQ(s.attributeInstanceRefs, expected[i].instanceRefs);
    std::vector<std::string> attributes;
    for (const KvDs::AttributeEntry& a : s.attributes) {
      attributes.push_back(describe(a));
      EXPECT_TRUE(a.decomposedObject.isNull());
    }
    EXPECT_EQ(attributes, expected[i].attributes);
    std::vector<std::string> properties;
    for (const KvDs::SchemaProperty& p : s.properties) {
      const std::string defaultValue =
          p.hasDefault() ? std::to_string(int(p.defaultItem.value->int8Value())) + "@" +
                               std::to_string(p.defaultItem.value->groupCode())
                         : "-";
      properties.push_back(narrow(p.name) + ":" + std::to_string(p.type) + ":" +
                           std::to_string(p.kind) + ":" + std::to_string(p.extraB) + ":" +
                           std::to_string(p.rawValues.size()) + ":" + defaultValue);
    }
    EXPECT_EQ(properties, expected[i].properties);
  }
  // The handle property of each data schema: its own two attributes, and values that point at
  // the attribute instances after the schema's references.
  for (const auto& [schema, first] : {std::pair<size_t, uint64_t>{0, 6}, {1, 2}}) {
    const KvDs::SchemaProperty& id = storage().schemas[schema]->properties[0];
    EXPECT_EQ(id.rawValues, (std::vector<std::vector<uint8_t>>{int64Bytes(first),
                                                               int64Bytes(first + 1)}));
    ASSERT_EQ(id.attributes.size(), 2u);
    EXPECT_EQ(describe(id.attributes[0]), "AcDbDs::ID/4/AcDs:Indexable/1/1@291");
    EXPECT_EQ(describe(id.attributes[1]), "AcDbDs::ID/5/AcDbDs::HandleAttribute/7/1@282");
  }
  EXPECT_EQ(storage().schemas[5]->properties[0].rawValues,
            (std::vector<std::vector<uint8_t>>{{0}}));

  std::vector<std::vector<int32_t>> instances;
  for (const KvDs::AttributeInstance& a : storage().attributeInstances)
    instances.push_back({a.first, a.second, a.attributeSchema});
  const std::vector<std::vector<int32_t>> fourInstances = {
      {8, 1, 2}, {8, 1, 3}, {8, 1, 4}, {8, 0, 5}};
  std::vector<std::vector<int32_t>> twice = fourInstances;
  twice.insert(twice.end(), fourInstances.begin(), fourInstances.end());
  EXPECT_EQ(instances, twice);

  ASSERT_EQ(storage().schemaMap.size(), 1u);
  EXPECT_EQ(storage().findSchema(9), read.get());
}

TEST_F(PreparedSchemas, SearchListNumbersTheRecordsOfEachMapInHandleOrder) {
  storage().records.add(KvDs::kSolidKind, KvDbHandle(0x30), std::vector<uint8_t>{1});
  storage().records.add(KvDs::kSolidKind, KvDbHandle(0x10), std::vector<uint8_t>{2, 2});
  storage().records.add(KvDs::kThumbnailKind, KvDbHandle(0x22), std::vector<uint8_t>{3});

  KvDs::kvdsPrepareSchemas(database.get());

  ASSERT_EQ(storage().searchList.size(), 2u);
  const KvDs::SearchSchemaEntry& solids = storage().searchList[0];
  EXPECT_EQ(solids.schemaIndex, 1);
  EXPECT_EQ(solids.recordNumbers, (std::vector<int64_t>{0, 1}));
  ASSERT_EQ(solids.handleTables.size(), 1u);
  ASSERT_EQ(solids.handleTables[0].size(), 2u);
  EXPECT_EQ(solids.handleTables[0][0].handle, 0x10);
  EXPECT_EQ(solids.handleTables[0][0].recordNumbers, std::vector<int64_t>{0});
  EXPECT_EQ(solids.handleTables[0][1].handle, 0x30);
  EXPECT_EQ(solids.handleTables[0][1].recordNumbers, std::vector<int64_t>{1});
  const KvDs::SearchSchemaEntry& thumbnails = storage().searchList[1];
  EXPECT_EQ(thumbnails.schemaIndex, 0);
  EXPECT_EQ(thumbnails.recordNumbers, std::vector<int64_t>{0});
  ASSERT_EQ(thumbnails.handleTables.size(), 1u);
  ASSERT_EQ(thumbnails.handleTables[0].size(), 1u);
  EXPECT_EQ(thumbnails.handleTables[0][0].handle, 0x22);
  // The data stay for the writers.
  EXPECT_EQ(storage().records.size(KvDs::kSolidKind), 2u);
  EXPECT_EQ(storage().records.size(KvDs::kThumbnailKind), 1u);

  // Empty maps still give both entries, each with one empty handle table; a second rebuild
  // replaces the first.
  storage().records.clear();
  KvDs::kvdsPrepareSchemas(database.get());
  ASSERT_EQ(storage().schemas.size(), 6u);
  ASSERT_EQ(storage().attributeInstances.size(), 8u);
  ASSERT_EQ(storage().searchList.size(), 2u);
  for (const auto& [entry, schema] : {std::pair<size_t, int32_t>{0, 1}, {1, 0}}) {
    EXPECT_EQ(storage().searchList[entry].schemaIndex, schema);
    EXPECT_TRUE(storage().searchList[entry].recordNumbers.empty());
    ASSERT_EQ(storage().searchList[entry].handleTables.size(), 1u);
    EXPECT_TRUE(storage().searchList[entry].handleTables[0].empty());
  }
}

TEST_F(PreparedSchemas, DecomposedIdsGoToTheAttributesOfTheirAttributeSchemas) {
  KvDs::DecomposedIds ids;
  for (KvDbObjectId& id : ids.ids)
    id = addDictionary();
  KvDs::kvdsPrepareSchemas(database.get(), &ids);
  int seen = 0;
  for (const KvDs::SchemaPtr& s : storage().schemas) {
    for (const KvDs::AttributeEntry& a : s->attributes) {
      EXPECT_EQ(a.decomposedObject, ids.ids[a.attributeSchema]) << describe(a);
      ++seen;
    }
    for (const KvDs::SchemaProperty& p : s->properties)
      for (const KvDs::AttributeEntry& a : p.attributes)
        EXPECT_EQ(a.decomposedObject, ids.ids[a.attributeSchema]) << describe(a);
  }
  EXPECT_EQ(seen, 8);
}

TEST_F(PreparedSchemas, ANullDatabaseIsRefused) {
  try {
    KvDs::kvdsPrepareSchemas(nullptr);
    ADD_FAILURE() << "no error";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eNullPtr);
  }
}

}  // namespace

}  // namespace kvdspreparedschemastest
