// Proxies in DWG files whose classes this program knows become those objects while the file
// loads, in every version from Release 13 to 2018.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbDwgFiler.h"
#include "KvDbEngineTest.h"
#include "KvDbIOModule.h"
#include "KvDbLine.h"
#include "KvDbObjectImpl.h"
#include "KvDbProxyEntity.h"
#include "KvDbProxyObject.h"
#include "KvDbRecordingHost.h"
#include "KvMemoryStream.h"

namespace kvdbproxyrestoreloadtest {

namespace {

using KvDb::DwgVersion;

const KvChar kProbeName[] = u"KvTestRestoredProbe";
const KvChar kText[] = u"Ma\u00df 1:8";

// A class of an application this program has: a value, a text and a hard pointer.
class RestoredProbe : public KvDbObject {
 public:
  RestoredProbe() : KvDbObject(new KvDbObjectImpl()) {}
  static KvRxObjectPtr construct() {
    return KvRxObjectPtr(KvSmartPtr<RestoredProbe>(new RestoredProbe(), kvAdopt).get());
  }
  KvRxClass* dynamicClass() const override { return probeClass; }
  void writeDwgFields(KvDbDwgFiler& filer) const override {
    KvDbObject::writeDwgFields(filer);
    filer.writeInt32(value);
    filer.writeString(text);
    filer.writeHardPointerRef(target);
  }
  void readDwgFields(KvDbDwgFiler& filer) override {
    KvDbObject::readDwgFields(filer);
    value = filer.readInt32();
    text = filer.readString();
    filer.readHardPointerRef(target);
  }
  int32_t value = 0;
  KvString text;
  KvDbObjectId target;
  static inline KvRxClass* probeClass = nullptr;
};

class ProxyRestoreLoad : public KvDbEngineTest<KvDbRecordingHost> {
 protected:
  void SetUp() override {
    KvDbEngineTest<KvDbRecordingHost>::SetUp();
    KvRxClassDescription d;
    d.name = KvString(kProbeName);
    d.parent = KvDbObject::staticClass();
    d.constructor = &RestoredProbe::construct;
    d.dxfClassName = KvString(u"KVTESTRESTOREDPROBE");
    d.applicationName = KvString(u"KvTestApp");
    RestoredProbe::probeClass = kvrxRegisterClass(d);
  }
  void TearDown() override {
    kvrxUnregisterClass(RestoredProbe::probeClass);
    RestoredProbe::probeClass = nullptr;
    KvDbEngineTest<KvDbRecordingHost>::TearDown();
  }

  // A drawing holding a line and a probe, both saved as proxies whose data is filed in the
  // format: a file of another version must keep them in the proxy form.
  KvSmartPtr<KvDbDatabase> drawingWithProxies(DwgVersion format, KvDbHandle& line,
                                              KvDbHandle& probe) {
    const KvSmartPtr<KvDbDatabase> drawing = newDatabase();
    drawing->createDefaultObjects(0);
    const KvSmartPtr<KvDbLine> l = KvDbLine::createInstance();
    l->putStartPoint(KvGePoint3d(1, 2, 3));
    l->putEndPoint(KvGePoint3d(-4, 5.5, 0));
    l->putColorIndex(3);
    const KvDbObjectId lineId =
        KvDbBlockTableRecord::query(
            drawing->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
            ->addEntity(l.get());
    const KvSmartPtr<RestoredProbe> p(new RestoredProbe(), kvAdopt);
    p->value = 42;
    p->text = KvString(kText);
    p->target = lineId;
    const KvDbObjectId probeId =
        KvDbDictionary::cast(
            drawing->namedObjectsDictionaryId().openOrThrow(KvDb::openForWriting).get())
            ->store(KvString(u"KVTEST_PROBE"), p.get());
    for (const KvDbObjectId& id : {lineId, probeId})
      kvdbSaveAsProxy(id.openOrThrow(KvDb::openForWriting).get(), 0, format);
    line = lineId.handle();
    probe = probeId.handle();
    return drawing;
  }
  void restoresInEachVersion();
};

}  // namespace

TEST_F(ProxyRestoreLoad, ProxiesOfKnownClassesAreRestoredWhileEachDwgVersionLoads) {
  try {
    restoresInEachVersion();
  } catch (const KvError& e) {
    FAIL() << e.fullText().toAnsi();
  }
}

void ProxyRestoreLoad::restoresInEachVersion() {
  const DwgVersion versions[] = {KvDb::kDwgAC1012, KvDb::kDwgAC1014, KvDb::kDwgAC1015,
                                 KvDb::kDwgAC1018, KvDb::kDwgAC1021, KvDb::kDwgAC1024,
                                 KvDb::kDwgAC1027, KvDb::kDwgAC1032};
  for (const DwgVersion version : versions) {
    const DwgVersion format = version == KvDb::kDwgAC1032 ? KvDb::kDwgAC1015 : KvDb::kDwgAC1032;
    SCOPED_TRACE(testing::Message() << "data of " << int(format) << " in a file of "
                                    << int(version));
    host.warnings.clear();
    KvDbHandle lineHandle, probeHandle;
    const KvSmartPtr<KvDbDatabase> drawing =
        drawingWithProxies(format, lineHandle, probeHandle);
    ASSERT_TRUE(KvSmartPtr<KvDbProxyEntity>::queryFrom(
        drawing->getObjectIdByHandle(lineHandle).open().get()));
    const KvSmartPtr<KvMemoryStream> file = saveDrawing(drawing.get(), kFileTypeDwg, version);
    ASSERT_TRUE(file);
    const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(file.get());
    ASSERT_TRUE(loaded);

    const KvDbObjectId lineId = loaded->getObjectIdByHandle(lineHandle);
    ASSERT_FALSE(lineId.isNull());
    const KvSmartPtr<KvDbLine> line = KvSmartPtr<KvDbLine>::queryFrom(lineId.openOrThrow().get());
    ASSERT_TRUE(line) << "class " << lineId.objectClass()->className().toAnsi();
    EXPECT_EQ(line->fetchStartPoint(), KvGePoint3d(1, 2, 3));
    EXPECT_EQ(line->fetchEndPoint(), KvGePoint3d(-4, 5.5, 0));
    EXPECT_EQ(line->fetchColorIndex(), 3);
    EXPECT_EQ(line->ownerObjectId(), loaded->modelSpaceBlockId());
    EXPECT_EQ(modelSpaceEntitiesOf<KvDbLine>(loaded.get()), std::vector<KvDbObjectId>{lineId});

    const KvDbObjectId probeId = loaded->getObjectIdByHandle(probeHandle);
    ASSERT_FALSE(probeId.isNull());
    const KvDbObjectPtr probeObject = probeId.openOrThrow();
    const auto* probe = dynamic_cast<const RestoredProbe*>(probeObject.get());
    ASSERT_NE(probe, nullptr) << "class " << probeId.objectClass()->className().toAnsi();
    EXPECT_EQ(probe->value, 42);
    EXPECT_EQ(probe->text, KvString(kText));
    EXPECT_EQ(probe->target, lineId);
    EXPECT_EQ(probeObject->ownerObjectId(), loaded->namedObjectsDictionaryId());
    for (const std::string& w : host.warnings)
      EXPECT_EQ(w.find("restore"), std::string::npos) << w;
  }
}

}  // namespace kvdbproxyrestoreloadtest
