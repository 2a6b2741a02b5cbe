// Objects of classes that Release 13 and 14 cannot hold travel through such files as proxies
// carrying their own data, and a later version's reading turns them back into the objects.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbEngineTest.h"
#include "KvDbIOModule.h"
#include "KvDbLine.h"
#include "KvDbProxyEntity.h"
#include "KvDbProxyObject.h"
#include "KvDbScale.h"
#include "KvDbXrecord.h"
#include "KvMemoryStream.h"
#include "KvResBuf.h"

namespace kvdbproxyforsavetest {

namespace {

struct ScaleFields {
  std::string name;
  double paper = 0;
  double drawing = 0;
  bool unit = false;
  bool operator==(const ScaleFields&) const = default;
};

const ScaleFields kScale{"1:8 proxied", 1.0, 8.0, true};

class WarningHost : public KvTestHostAppServices {
 public:
  void reportWarningTextInGroup(const char*, const KvString& text) override {
    warnings.push_back(text.toAnsi());
  }
  std::vector<std::string> warnings;
};

class KvDbProxyForSave : public KvDbDrawingEngineTest<WarningHost> {
 protected:

  // A scale kept in the named objects dictionary.
  KvDbHandle addScale(const ScaleFields& fields) {
    const KvSmartPtr<KvDbScale> scale = KvDbScale::createInstance();
    scale->putScaleName(KvString(fields.name.c_str(), kvCodePageUtf8));
    scale->putPaperUnits(fields.paper);
    scale->putDrawingUnits(fields.drawing);
    scale->putIsUnitScale(fields.unit);
    return openAs<KvDbDictionary>(database->namedObjectsDictionaryId())
        ->store(KvString(u"PROXYSAVE_SCALE"), scale.get())
        .handle();
  }

  // The drawing's file in a new stream, and its bytes.
  std::string save(KvDbDatabase* from, int32_t fileType, KvDb::DwgVersion version,
                   KvSmartPtr<KvMemoryStream>& stream) {
    stream = saveDrawing(from, fileType, version);
    return stream ? contentsOf(stream.get()) : std::string();
  }
  // A new drawing holding the scale, and its file of the type and version.
  std::string saveNewDrawingWithScale(int32_t fileType, KvDb::DwgVersion version,
                                      KvDbHandle& scale, KvSmartPtr<KvMemoryStream>& stream) {
    database = newDatabase();
    database->createDefaultObjects(0);
    scale = addScale(kScale);
    return save(database.get(), fileType, version, stream);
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

};

TEST_F(KvDbProxyForSave, AScaleTravelsThroughRelease14AsAProxyAndComesBackAsTheScale) {
  for (const int32_t fileType : {0, 1}) {
    SCOPED_TRACE(fileType == 0 ? "DWG" : "DXF");
    KvDbHandle handle;
    KvSmartPtr<KvMemoryStream> r14;
    const std::string file = saveNewDrawingWithScale(fileType, KvDb::kDwgAC1014, handle, r14);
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

    const KvSmartPtr<KvDbDatabase> read = loadDrawing(r14.get());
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
      const KvSmartPtr<KvDbDatabase> last = loadDrawing(r2018.get());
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
    KvDbHandle handle;
    KvSmartPtr<KvMemoryStream> r14;
    const std::string file = saveNewDrawingWithScale(fileType, KvDb::kDwgAC1014, handle, r14);
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(file.find("ACAD_PROXY_OBJECT"), std::string::npos);
    EXPECT_EQ(file.find(kScale.name), std::string::npos);
    const KvSmartPtr<KvDbDatabase> read = loadDrawing(r14.get());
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
  const KvDbObjectId xrecordId = openAs<KvDbDictionary>(database->namedObjectsDictionaryId())
                                     ->store(KvString(u"PROXYSAVE_X"), xrecord.get());
  addScale(kScale);
  KvSmartPtr<KvMemoryStream> stream;
  const std::string before = save(database.get(), 1, KvDb::kDwgAC1032, stream);
  const std::string r14 = save(database.get(), 1, KvDb::kDwgAC1014, stream);
  const KvSmartPtr<KvDbDatabase> read = loadDrawing(stream.get());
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
    if (name != "AcDbVisualStyle") {
      EXPECT_EQ(recordOf(after, handle), recordOf(before, handle));
    }
  }
  EXPECT_GE(proxied["AcDbScale"], 2);
  EXPECT_GE(proxied["AcDbVisualStyle"], 1);
  EXPECT_GE(proxied["AcDbMLeaderStyle"], 1);
  EXPECT_EQ(proxied["AcDbXrecord"], 1);
  const KvDbObjectPtr x = objectAt(read.get(), xrecordId.handle());
  ASSERT_NE(x.get(), nullptr);
  EXPECT_NE(KvDbXrecord::cast(x.get()).get(), nullptr);
}

// A scale proxy whose data block was damaged in the file cannot become the scale again; being
// of a class the drawing cannot hold in another form, it is left out, with a warning naming it.
TEST_F(KvDbProxyForSave, ADamagedScaleProxyIsLeftOutWithAWarning) {
  KvDbHandle handle;
  KvSmartPtr<KvMemoryStream> r14;
  std::string file = saveNewDrawingWithScale(1, KvDb::kDwgAC1014, handle, r14);
  const std::string record = recordOf(file, handle);
  // One byte of data: too short for the scale's first field.
  const std::string damaged =
      std::regex_replace(record, std::regex("\r\n 93\r\n *[0-9]+\r\n310\r\n[0-9A-F]+"),
                         "\r\n 93\r\n8\r\n310\r\n00");
  ASSERT_NE(damaged, record);
  file.replace(file.find(record), record.size(), damaged);
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
  stream->writeBytes(file.data(), uint32_t(file.size()));
  stream->moveTo(0, KvStreamBuf::kBegin);
  host.warnings.clear();
  const KvSmartPtr<KvDbDatabase> read = loadDrawing(stream.get());
  ASSERT_NE(read.get(), nullptr);
  const KvDbObjectPtr back = objectAt(read.get(), handle);
  EXPECT_TRUE(!back || back->isMarkedErased());
  bool named = false;
  for (const std::string& w : host.warnings)
    named = named || w == "Can't restore AcDbScale from Proxy";
  EXPECT_TRUE(named);
  // The undamaged scales of the drawing come back.
  int scales = 0;
  const KvSmartPtr<KvDbDictionary> list =
      KvDbDictionary::cast(read->scaleListDictionaryId(false).openOrThrow().get());
  ASSERT_NE(list.get(), nullptr);
  for (KvSmartPtr<KvDbDictionaryIterator> it = list->createIterator(); !it->atEnd(); it->advance())
    if (KvDbScale::cast(it->object().get())) ++scales;
  EXPECT_GT(scales, 0);
}

// An entity goes the same way as a proxy entity: its common properties on the proxy, its own
// data in the proxy's data, and back into a line with the same points and properties.
TEST_F(KvDbProxyForSave, AnEntityMadeIntoAProxyEntityComesBackAsTheEntity) {
  for (const KvDb::DwgVersion version : {KvDb::kDwgAC1014, KvDb::kDwgAC1015, KvDb::kDwgAC1032}) {
    SCOPED_TRACE(int(version));
    const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
    line->putStartPoint(KvGePoint3d(1, 2, 3));
    line->putEndPoint(KvGePoint3d(-4, 5.5, 0));
    line->putColorIndex(3);
    const KvDbObjectId space = database->modelSpaceBlockId();
    const KvDbObjectId id =
        KvDbBlockTableRecord::query(space.openOrThrow(KvDb::openForWriting).get())
            ->addEntity(line.get());
    kvdbSaveAsProxy(id.openOrThrow(KvDb::openForWriting).get(), 1, version);
    {
      const KvSmartPtr<KvDbProxyEntity> proxy = KvDbProxyEntity::cast(id.openOrThrow().get());
      ASSERT_NE(proxy.get(), nullptr);
      EXPECT_EQ(proxy->fetchColorIndex(), 3);
      EXPECT_EQ(proxy->ownerObjectId(), space);
      EXPECT_EQ(proxy->proxyData().originalClass(), KvDbLine::staticClass());
      EXPECT_EQ(proxy->proxyData().proxyClassNumber(), 498);
    }
    EXPECT_EQ(kvdbRestoreFromProxy(id.openOrThrow(KvDb::openForWriting).get(), nullptr), eOk);
    const KvSmartPtr<KvDbLine> back = KvDbLine::cast(id.openOrThrow().get());
    ASSERT_NE(back.get(), nullptr);
    EXPECT_EQ(back->fetchStartPoint(), KvGePoint3d(1, 2, 3));
    EXPECT_EQ(back->fetchEndPoint(), KvGePoint3d(-4, 5.5, 0));
    EXPECT_EQ(back->fetchColorIndex(), 3);
    EXPECT_EQ(back->fetchLayerName(), KvString(u"0"));
    EXPECT_FALSE(back->layerObjectId().isNull());
    EXPECT_EQ(back->ownerObjectId(), space);
  }
}

}  // namespace

}  // namespace kvdbproxyforsavetest
