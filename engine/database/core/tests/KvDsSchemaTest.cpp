// Data-storage schemas and records as objects: their runtime classes, the binary schema body of
// the DWG stream (written and read back, cut anywhere), the DXF value codes of every type code,
// and a record handed to the database's data storage.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "KvDbLoadedCore.h"
#include "KvDsDatabaseStorage.h"
#include "KvDsPreparedSchemas.h"
#include "KvDsRecord.h"
#include "KvDsSchema.h"
#include "KvError.h"
#include "KvFlatFiler.h"
#include "KvMemoryStream.h"

namespace kvdsschematest {

namespace {

using Bytes = std::vector<uint8_t>;

class DsSchema : public KvDbLoadedCore {
 protected:
  void SetUp() override {
    KvDbLoadedCore::SetUp();
    KvDs::kvdsRegisterObjectClasses();
  }
  void TearDown() override {
    KvDs::kvdsUnregisterObjectClasses();
    KvDbLoadedCore::TearDown();
  }

  static Bytes bodyOf(const KvDs::Schema& schema) {
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(256);
    KvStaticRxObject<KvFlatFiler> filer;
    filer.attachStream(stream.get(), KvDb::kDwgAC1032);
    schema.writeBody(filer);
    Bytes bytes(size_t(stream->size()));
    stream->moveTo(0, KvStreamBuf::kBegin);
    if (!bytes.empty()) stream->readBytes(bytes.data(), uint32_t(bytes.size()));
    return bytes;
  }
  // Reads a body; the code of the KvError it raises, eOk when it reads.
  static KvResult readBody(const Bytes& bytes, KvDs::Schema& into) {
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(256);
    if (!bytes.empty()) stream->writeBytes(bytes.data(), uint32_t(bytes.size()));
    stream->moveTo(0, KvStreamBuf::kBegin);
    KvStaticRxObject<KvFlatFiler> filer;
    filer.attachStream(stream.get(), KvDb::kDwgAC1032);
    uint64_t left = bytes.size();
    try {
      into.readBody(filer, left);
    } catch (const KvError& e) {
      return e.resultCode();
    }
    return left == 0 ? eOk : eInvalidInput;
  }
};

Bytes word(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
Bytes half(uint16_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

TEST_F(DsSchema, ClassesRegisterOnceAndCreateOnlyWhileRegistered) {
  EXPECT_EQ(KvDs::Schema::staticClass()->className(), KvString(u"KvDs::Schema"));
  EXPECT_EQ(KvDs::Record::staticClass()->className(), KvString(u"KvDs::Record"));
  EXPECT_TRUE(KvDs::Schema::staticClass()->derivesFrom(KvDs::Object::staticClass()));
  const KvDs::SchemaPtr schema = KvDs::Schema::createObject();
  EXPECT_EQ(schema->referenceCount(), 1);
  EXPECT_EQ(schema->dataKind, -1);
  EXPECT_TRUE(schema->isKindOf(KvDs::Object::staticClass()));
  EXPECT_EQ(KvDs::Record::createObject()->schemaIndex, 0);
  try {
    KvDs::kvdsRegisterObjectClasses();
    ADD_FAILURE() << "registered twice";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eExtendedError);
  }
  KvDs::kvdsUnregisterObjectClasses();
  for (auto create : {+[] { KvDs::Schema::createObject(); }, +[] { KvDs::Record::createObject(); }}) {
    try {
      create();
      ADD_FAILURE() << "created while unregistered";
    } catch (const KvError& e) {
      EXPECT_EQ(e.resultCode(), eNotInitializedYet);
    }
  }
  KvDs::kvdsRegisterObjectClasses();
}

// No type code writes its value under group 0, which would end the object it stands in; the
// codes hold values of the type's kind.
TEST_F(DsSchema, EveryValueTypeHasItsOwnGroupsAndNoneIsGroupZero) {
  const struct {
    int32_t type;
    int32_t schemaDefault, record;
  } table[] = {
      {1, 292, 291}, {2, 72, 70},   {3, 283, 281}, {4, 72, 70},   {5, 97, 92},
      {6, 162, 160}, {7, 284, 282}, {8, 73, 71},   {9, 98, 93},   {10, 163, 320},
      {11, 43, 41},  {12, 42, 40},  {14, 94, 94},  {15, 94, 94},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.type);
    EXPECT_EQ(KvDs::kvdsDefaultValueCode(row.type), row.schemaDefault);
    EXPECT_EQ(KvDs::kvdsRecordValueCode(row.type), row.record);
  }
  for (int32_t none : {0, 13, 16, -1}) {
    EXPECT_EQ(KvDs::kvdsDefaultValueCode(none), 0);
    EXPECT_EQ(KvDs::kvdsRecordValueCode(none), 0);
  }
}

TEST_F(DsSchema, PreparedSchemaBodiesReadBackFieldByField) {
  KvDs::kvdsPrepareSchemas(database.get());
  const auto& schemas = kvdsDatabaseStorageOf(database.get()).schemas;
  ASSERT_EQ(schemas.size(), 6u);
  for (const KvDs::SchemaPtr& original : schemas) {
    SCOPED_TRACE(original->name.toAnsi());
    const KvDs::SchemaPtr back = KvDs::Schema::createObject();
    ASSERT_EQ(readBody(bodyOf(*original), *back), eOk);
    EXPECT_EQ(back->attributeInstanceRefs, original->attributeInstanceRefs);
    ASSERT_EQ(back->properties.size(), original->properties.size());
    for (size_t i = 0; i < back->properties.size(); ++i) {
      const KvDs::SchemaProperty& a = back->properties[i];
      const KvDs::SchemaProperty& b = original->properties[i];
      EXPECT_EQ(a.kind, b.kind);
      EXPECT_EQ(a.nameIndex, b.nameIndex);
      EXPECT_EQ(a.type, b.type);
      EXPECT_EQ(a.extraB, b.extraB);
      EXPECT_EQ(a.rawValues, b.rawValues);
    }
    EXPECT_EQ(bodyOf(*back), bodyOf(*original));
  }
  // The handle attribute's property: kind 8 carries extra word B, its one value is one byte.
  const Bytes handleAttribute = bodyOf(*schemas[5]);
  EXPECT_EQ(handleAttribute, half(0) + half(1) + word(8) + word(uint32_t(-1)) + word(7) + word(1) +
                                 half(1) + Bytes{0});
}

TEST_F(DsSchema, PropertyRecordsFollowTheirKindAndType) {
  KvDs::SchemaProperty noType;
  noType.kind = KvDs::kKindNoType;
  noType.nameIndex = 3;
  noType.type = KvDs::kTypeInt32;
  noType.rawValues = {{}, {}};
  KvDs::SchemaProperty custom;
  custom.nameIndex = 4;
  custom.type = KvDs::kTypeCustom;
  custom.customSize = 3;
  custom.rawValues = {{1, 2, 3}, {4, 5, 6}};
  KvDs::SchemaProperty flags;
  flags.kind = KvDs::kKindExtraA;
  flags.extraA = 77;
  flags.type = KvDs::kTypeBool;
  flags.rawValues = {{}, {}, {}};
  const struct {
    const char* what;
    KvDs::SchemaProperty property;
    Bytes bytes;
  } cases[] = {
      {"no type word, counted values without bytes", noType, word(4) + word(3) + half(2)},
      {"custom size after the type, values of that size", custom,
       word(0) + word(4) + word(14) + word(3) + half(2) + Bytes{1, 2, 3, 4, 5, 6}},
      {"booleans: counted, no bytes; extra word A", flags,
       word(1) + word(uint32_t(-1)) + word(1) + word(77) + half(3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvDs::SchemaPtr schema = KvDs::Schema::createObject();
    schema->properties.push_back(c.property);
    const Bytes body = bodyOf(*schema);
    EXPECT_EQ(body, half(0) + half(1) + c.bytes);
    const KvDs::SchemaPtr back = KvDs::Schema::createObject();
    ASSERT_EQ(readBody(body, *back), eOk);
    ASSERT_EQ(back->properties.size(), 1u);
    EXPECT_EQ(back->properties[0].rawValues.size(), c.property.rawValues.size());
    EXPECT_EQ(bodyOf(*back), body);
  }
}

// Bodies cut anywhere, and counts no body could hold, fail cleanly instead of reading past the
// stream or sizing anything from the count.
TEST_F(DsSchema, CutBodiesAndImpossibleCountsFailAsImproperlyRead) {
  KvDs::kvdsPrepareSchemas(database.get());
  const Bytes whole = bodyOf(*kvdsDatabaseStorageOf(database.get()).schemas[1]);
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    const KvDs::SchemaPtr back = KvDs::Schema::createObject();
    EXPECT_EQ(readBody(Bytes(whole.begin(), whole.begin() + long(cut)), *back),
              eDwgObjectImproperlyRead);
  }
  const Bytes impossible[] = {
      half(0xFFFF),
      half(0) + half(0xFFFF) + word(0),
      half(0) + half(1) + word(0) + word(0) + word(14) + word(0x7FFFFFFF) + half(2),
  };
  for (const Bytes& bytes : impossible) {
    const KvDs::SchemaPtr back = KvDs::Schema::createObject();
    EXPECT_EQ(readBody(bytes, *back), eDwgObjectImproperlyRead);
  }
}

TEST_F(DsSchema, AttachedSchemasAndRecordsReachTheDatabaseStorage) {
  KvDs::DatabaseStorage& storage = kvdsDatabaseStorageOf(database.get());
  const KvDs::SchemaPtr schema = KvDs::Schema::createObject();
  schema->index = 7;
  schema->attachToDatabase();  // no database: nothing
  EXPECT_TRUE(storage.schemas.empty());
  schema->setDatabase(database.get());
  schema->attachToDatabase();
  ASSERT_EQ(storage.schemas.size(), 1u);
  EXPECT_EQ(storage.findSchema(7), schema.get());

  const Bytes data = {9, 8, 7};
  const KvDs::RecordPtr solid = KvDs::Record::forData(KvDs::kSolidKind, KvDbHandle(0x2A), data.data(), 3);
  solid->setDatabase(database.get());
  solid->attachToDatabase();
  const KvDs::RecordPtr other = KvDs::Record::forData(KvDs::kThumbnailKind, KvDbHandle(0x2B), data.data(), 3);
  other->items[1].name = KvString(u"Other_Data");
  other->setDatabase(database.get());
  other->attachToDatabase();  // another data name: dropped
  EXPECT_EQ(storage.records.take(KvDs::kSolidKind, KvDbHandle(0x2A)), data);
  EXPECT_TRUE(storage.records.empty(KvDs::kThumbnailKind));
  // Data read again for a handle replace what it had.
  storage.addDxfData(KvDs::kThumbnailKind, KvDbHandle(5), KvBinaryData{1});
  storage.addDxfData(KvDs::kThumbnailKind, KvDbHandle(5), KvBinaryData{2});
  EXPECT_EQ(storage.records.size(KvDs::kThumbnailKind), 1u);
  EXPECT_EQ(storage.records.take(KvDs::kThumbnailKind, KvDbHandle(5)), Bytes{2});
}

}  // namespace kvdsschematest
