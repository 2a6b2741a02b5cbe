// Objects of classes that Release 13 and 14 cannot hold travel through such files as proxies
// carrying their own data, and a later version's reading turns them back into the objects.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbEngineTest.h"
#include "KvDbProxyObject.h"
#include "KvDbScale.h"
#include "KvDbXrecord.h"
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

  // The record of the handle in an ASCII DXF file, from its 0 group to the next one.
  static std::string recordOf(const std::string& file, KvDbHandle handle) {
    char text[32];
    std::snprintf(text, sizeof text, "\r\n  5\r\n%llX\r\n",
                  static_cast<unsigned long long>(handle.value()));
    const size_t at = file.find(text);
    if (at == std::string::npos) return std::string();
    const size_t start = file.rfind("\r\n  0\r\n", at);
    const size_t end = file.find("\r\n  0\r\n", at);
    return file.substr(start, end - start);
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

// Every object of the classes that older versions cannot hold: the default scales, visual and
// multileader styles, and an xrecord holding a group Release 14 lacks. Each goes into a Release
// 14 DXF file as a proxy, and reading that file gives back the object with what the proxy held.
TEST_F(KvDbProxyForSave, EveryClassThatTravelsAsAProxyComesBackFieldForField) {
  const KvResBufPtr items = KvResBuf::createWithString(1, u"kept");
  items->linkNext(KvResBuf::createWithBool(290, true).get());
  const KvSmartPtr<KvDbXrecord> xrecord = KvDbXrecord::createInstance();
  xrecord->storeResBufChain(items.get(), database.get());
  const KvDbObjectId xrecordId =
      openAs<KvDbDictionary>(database->namedObjectsDictionaryId())->store(KvString(u"PROXYSAVE_X"), xrecord.get());
  addScale(kScale);
  KvSmartPtr<KvMemoryStream> stream;
  const std::string before = save(database.get(), 1, KvDb::kDwgAC1032, stream);
  const std::string r14 = save(database.get(), 1, KvDb::kDwgAC1014, stream);
  const KvSmartPtr<KvDbDatabase> read = load(stream.get());
  ASSERT_NE(read.get(), nullptr);
  const std::string after = save(read.get(), 1, KvDb::kDwgAC1032, stream);
  const std::string r14Again = save(read.get(), 1, KvDb::kDwgAC1014, stream);

  std::map<std::string, int> proxied;
  const std::string proxyStart = "\r\n  0\r\nACAD_PROXY_OBJECT\r\n  5\r\n";
  for (size_t at = r14.find(proxyStart); at != std::string::npos;
       at = r14.find(proxyStart, at + 1)) {
    const KvDbHandle handle(std::stoull(r14.substr(at + proxyStart.size(), 16), nullptr, 16));
    const KvDbObjectPtr object = objectAt(database.get(), handle);
    ASSERT_NE(object.get(), nullptr);
    const std::string name = object->dynamicClass()->className().toAnsi();
    ++proxied[name];
    SCOPED_TRACE(name + " " + std::to_string(handle.value()));
    const KvDbObjectPtr back = objectAt(read.get(), handle);
    ASSERT_NE(back.get(), nullptr);
    EXPECT_EQ(back->dynamicClass(), object->dynamicClass());
    // What Release 14 holds of the object comes back whole.
    EXPECT_EQ(recordOf(r14Again, handle), recordOf(r14, handle));
    // Visual styles keep their true colours and later properties only in 2000 and later
    // files; the other classes have nothing a Release 14 record leaves out.
    if (name != "AcDbVisualStyle") EXPECT_EQ(recordOf(after, handle), recordOf(before, handle));
  }
  EXPECT_GE(proxied["AcDbScale"], 2);
  EXPECT_GE(proxied["AcDbVisualStyle"], 1);
  EXPECT_GE(proxied["AcDbMLeaderStyle"], 1);
  EXPECT_EQ(proxied["AcDbXrecord"], 1);
  const KvDbObjectPtr x = objectAt(read.get(), xrecordId.handle());
  ASSERT_NE(x.get(), nullptr);
  EXPECT_NE(KvDbXrecord::cast(x.get()).get(), nullptr);
}

}  // namespace
