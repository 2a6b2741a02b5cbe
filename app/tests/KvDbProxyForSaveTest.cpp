// Objects of classes that Release 13 and 14 cannot hold travel through such files as proxies
// carrying their own data, and a later version's reading turns them back into the objects.
#include <gtest/gtest.h>

#include <string>

#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbEngineTest.h"
#include "KvDbProxyObject.h"
#include "KvDbScale.h"
#include "KvMemoryStream.h"
#include "KvResBuf.h"

namespace {

struct ScaleFields {
  std::string name;
  double paper = 0;
  double drawing = 0;
  bool unit = false;
  bool operator==(const ScaleFields&) const = default;
};

class KvDbProxyForSave : public KvDbEngineTest<> {
 protected:
  void SetUp() override {
    KvDbEngineTest::SetUp();
    database = newDatabase();
    database->createDefaultObjects(0);
  }
  void TearDown() override {
    database = nullptr;
    KvDbEngineTest::TearDown();
  }

  // A scale kept in the named objects dictionary, with extended data of its own.
  KvDbHandle addScale(const ScaleFields& fields) {
    const KvSmartPtr<KvDbScale> scale = KvDbScale::createInstance();
    scale->putScaleName(KvString(fields.name.c_str(), kvCodePageUtf8));
    scale->putPaperUnits(fields.paper);
    scale->putDrawingUnits(fields.drawing);
    scale->putIsUnitScale(fields.unit);
    const KvSmartPtr<KvDbDictionary> named = openAs<KvDbDictionary>(database->namedObjectsDictionaryId());
    const KvDbObjectId id = named->store(KvString(u"PROXYSAVE_SCALE"), scale.get());
    return id.handle();
  }

  std::string save(KvDbDatabase* from, int32_t fileType, KvDb::DwgVersion version,
                   KvSmartPtr<KvMemoryStream>& stream) {
    stream = KvMemoryStream::createNew(4096);
    try {
      from->saveToStream(stream.get(), fileType, version, false, 16);
    } catch (const KvError& e) {
      ADD_FAILURE() << "the save failed: " << e.fullText().toAnsi();
      return std::string();
    }
    std::string file(size_t(stream->size()), '\0');
    stream->moveTo(0, KvStreamBuf::kBegin);
    stream->readBytes(file.data(), uint32_t(file.size()));
    stream->moveTo(0, KvStreamBuf::kBegin);
    return file;
  }

  KvSmartPtr<KvDbDatabase> load(KvMemoryStream* stream) {
    KvSmartPtr<KvDbDatabase> loaded = newDatabase();
    try {
      loaded->loadFromStream(stream, false, nullptr, KvString(), false);
    } catch (const KvError& e) {
      ADD_FAILURE() << "the load failed: " << e.fullText().toAnsi();
      return KvSmartPtr<KvDbDatabase>();
    }
    return loaded;
  }

  static KvDbObjectPtr objectAt(KvDbDatabase* in, KvDbHandle handle) {
    const KvDbObjectId id = in->getObjectIdByHandle(handle);
    return id.isNull() ? KvDbObjectPtr() : id.open(KvDb::openForReading, true);
  }

  static ScaleFields fieldsOf(const KvDbScale& scale) {
    return {scale.fetchScaleName().toAnsi(), scale.fetchPaperUnits(), scale.fetchDrawingUnits(),
            scale.fetchIsUnitScale()};
  }

  KvSmartPtr<KvDbDatabase> database;
};

const ScaleFields kScale{"1:8 proxied", 1.0, 8.0, true};

TEST_F(KvDbProxyForSave, AScaleTravelsThroughRelease14AsAProxyAndComesBackAsTheScale) {
  for (const int32_t fileType : {0, 1}) {
    SCOPED_TRACE(fileType == 0 ? "DWG" : "DXF");
    database = newDatabase();
    database->createDefaultObjects(0);
    const KvDbHandle handle = addScale(kScale);
    KvSmartPtr<KvMemoryStream> r14;
    const std::string file = save(database.get(), fileType, KvDb::kDwgAC1014, r14);
    ASSERT_FALSE(file.empty());
    if (fileType == 1) {
      EXPECT_NE(file.find("ACAD_PROXY_OBJECT"), std::string::npos);
      EXPECT_NE(file.find("AcDbProxyObject"), std::string::npos);
    }
    // The drawing leaves the save with its scale.
    const KvSmartPtr<KvDbScale> kept = KvDbScale::cast(objectAt(database.get(), handle).get());
    ASSERT_NE(kept.get(), nullptr);
    EXPECT_FALSE(kept->isMarkedErased());
    EXPECT_EQ(fieldsOf(*kept), kScale);

    const KvSmartPtr<KvDbDatabase> read = load(r14.get());
    ASSERT_NE(read.get(), nullptr);
    const KvDbObjectPtr back = objectAt(read.get(), handle);
    ASSERT_NE(back.get(), nullptr);
    const KvSmartPtr<KvDbScale> scale = KvDbScale::cast(back.get());
    ASSERT_NE(scale.get(), nullptr) << back->dynamicClass()->className().toAnsi();
    EXPECT_EQ(fieldsOf(*scale), kScale);
    EXPECT_EQ(scale->ownerObjectId(), read->namedObjectsDictionaryId());

    // And on into 2018 files, which hold the class itself.
    for (const int32_t newer : {0, 1}) {
      KvSmartPtr<KvMemoryStream> r2018;
      ASSERT_FALSE(save(read.get(), newer, KvDb::kDwgAC1032, r2018).empty());
      const KvSmartPtr<KvDbDatabase> last = load(r2018.get());
      ASSERT_NE(last.get(), nullptr);
      const KvSmartPtr<KvDbScale> again = KvDbScale::cast(objectAt(last.get(), handle).get());
      ASSERT_NE(again.get(), nullptr);
      EXPECT_EQ(fieldsOf(*again), kScale);
    }
  }
}

TEST_F(KvDbProxyForSave, WithoutRoundTripDataTheScaleIsLeftOutOfRelease14Files) {
  host.assignSAVEROUNDTRIP(false);
  for (const int32_t fileType : {0, 1}) {
    SCOPED_TRACE(fileType == 0 ? "DWG" : "DXF");
    database = newDatabase();
    database->createDefaultObjects(0);
    const KvDbHandle handle = addScale(kScale);
    KvSmartPtr<KvMemoryStream> r14;
    const std::string file = save(database.get(), fileType, KvDb::kDwgAC1014, r14);
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(file.find("ACAD_PROXY_OBJECT"), std::string::npos);
    EXPECT_EQ(file.find(kScale.name), std::string::npos);
    const KvSmartPtr<KvDbDatabase> read = load(r14.get());
    ASSERT_NE(read.get(), nullptr);
    const KvDbObjectPtr back = objectAt(read.get(), handle);
    EXPECT_TRUE(!back || back->isMarkedErased());
  }
  host.assignSAVEROUNDTRIP(true);
}

}  // namespace
