// Proxies written to versions that cannot hold their data: the round-trip record of Release 14
// and older files, the proxy DXF groups of each version, the protocol extension, duplicate-record
// cloning and the transform kept for a proxy entity.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDbAsciiDxfFilerImpl.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbDuplicateRecordCloning.h"
#include "KvDbDxfFilerClasses.h"
#include "KvDbDxfLoader.h"
#include "KvDbEntityImpl.h"
#include "KvDbFilerController.h"
#include "KvDbIOModule.h"
#include "KvDbIOModuleImpl.h"
#include "KvDbIOTestRuntime.h"
#include "KvDbObjectImpl.h"
#include "KvDbProxyEntity.h"
#include "KvDbProxyEntityData.h"
#include "KvDbProxyExt.h"
#include "KvDbProxyObject.h"
#include "KvDbProxyTestData.h"
#include "KvDbProxyWrapperClasses.h"
#include "KvDwgR21FileSplitStream.h"
#include "KvDwgStream.h"
#include "KvDwgTestDatabase.h"
#include "KvMemoryStream.h"
#include "KvProxyClass.h"
#include "KvProxyTestClasses.h"
#include "KvProxyStuff.h"
#include "KvResBuf.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvTestStreams.h"
#include "KvTestSupport.h"

namespace kvdbproxyforolderversionstest {

namespace {

using KvDb::DwgVersion;

// One extended-data item as code and text, so that chains compare as a whole.
using Item = std::pair<int, std::string>;

std::vector<Item> itemsOf(const KvResBuf* chain) {
  std::vector<Item> items;
  for (KvResBufPtr b(const_cast<KvResBuf*>(chain)); b; b = b->nextInChain()) {
    const int code = b->groupCode();
    std::string value;
    if (code == 1000 || code == 1001)
      value = b->stringValue().toAnsi();
    else if (code == 1070)
      value = std::to_string(b->int16Value());
    else if (code == 1071)
      value = std::to_string(uint32_t(b->intValue()));
    items.emplace_back(code, value);
  }
  return items;
}

// An entity that only records the transforms it is given.
class MovedEntity : public KvDbEntity {
 public:
  MovedEntity() : KvDbEntity(new KvDbEntityImpl()) {}
  KvResult transformByMatrix(const KvGeMatrix3d& matrix) override {
    applied.push_back(matrix);
    return eOk;
  }
  std::vector<KvGeMatrix3d> applied;
};

class ProxyForOlderVersions : public KvDbIOLoadedTest {
 protected:
  void SetUp() override {
    KvDbIOLoadedTest::SetUp();
    if (HasFatalFailure()) return;
    // Extended data names its applications through the drawing's application table.
    apps = std::make_unique<KvDwgTestAppRegistry>(database.get());
    apps->registerApplication(KvString(u"ACAD"));
    database->databaseImpl()->xDataApplications_ = apps.get();
    // Two classes of no module, listed as a drawing lists them: the second is number 501.
    for (const char16_t* name : {u"KvTestFirstListed", u"KvTestRoundTripped"}) {
      const KvSmartPtr<KvProxyClass> c = KvProxyClass::createInstance();
      KvRxClassDescription d;
      d.name = KvString(name);
      d.dxfClassName = KvString(u"KVTESTROUNDTRIPPED");
      c->describe(d);
      database->addDrawingClass(c.get(), false);
      listed.push_back(c);
    }
  }
  void TearDown() override {
    listed.clear();
    database->databaseImpl()->xDataApplications_ = nullptr;
    database = nullptr;
    apps.reset();
    KvDbIOLoadedTest::TearDown();
  }

  KvRxClass* original() const { return listed[1].get(); }

  // A resident proxy object of the listed class holding data of the format.
  KvDbObjectId addProxy(DwgVersion format, int32_t maintenance, bool dxf,
                        const std::vector<Item>& acad = {}) {
    const KvSmartPtr<KvDbProxyObject> proxy = KvDbProxyObject::createInstance();
    KvProxyStuff& data = proxy->proxyData();
    data.setOriginalClass(original());
    data.setFormatVersion(format, maintenance);
    data.setDataIsDxf(dxf);
    data.data() = kvTestBitsOf({0xA5, 0x5A, 0x80}, 17);
    const KvDbObjectId id = database->addObject(proxy.get());
    if (!acad.empty()) {
      KvSmartPtr<KvResBuf> chain = KvResBuf::createWithString(1001, KvString(u"ACAD"));
      KvSmartPtr<KvResBuf> last = chain;
      for (const Item& item : acad)
        last = last->linkNext(item.first == 1070
                                  ? KvResBuf::createWithInt16(1070, int16_t(std::stoi(item.second))).get()
                                  : KvResBuf::createWithString(item.first,
                                                               KvString(item.second.c_str()))
                                        .get());
      id.openOrThrow(KvDb::openForWriting)->setXData(chain.get());
    }
    return id;
  }

  static KvProxyStuff& dataOf(const KvDbObjectPtr& object) { return *kvdbProxyStuffOf(object.get()); }

  static std::vector<Item> acadItems(KvDbObjectId id) {
    const KvSmartPtr<KvResBuf> chain = id.openOrThrow()->xDataFor(KvString(u"ACAD"));
    return itemsOf(chain.get());
  }

  std::unique_ptr<KvDwgTestAppRegistry> apps;
  std::vector<KvSmartPtr<KvProxyClass>> listed;
};

}  // namespace

// A proxy of 2000 data saved to Release 14 gets exactly the four items after the object's own
// "ACAD" items and the wrapper class; reading takes exactly those four away and gives the class,
// versions and data format back.
TEST_F(ProxyForOlderVersions, Release14SaveAddsTheRoundTripRecordThatTheLoadTakesBack) {
  const struct {
    const char* what;
    DwgVersion format;
    int32_t maintenance;
    bool dxf;
    std::vector<Item> own;
  } cases[] = {
      {"2000 bits after the object's own items", KvDb::kDwgAC1015, 77, false,
       {{1000, "kept"}, {1070, "5"}}},
      {"2018 items, no extended data before", KvDb::kDwgAC1032, 55, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvDbObjectId id = addProxy(c.format, c.maintenance, c.dxf, c.own);
    const KvDbObjectPtr proxy = id.openOrThrow(KvDb::openForWriting);
    KvDbObjectImpl::of(proxy.get())->downgradeForSave(proxy.get(), 0, KvDb::kDwgAC1014);

    const int32_t number = 500 + database->drawingClassIndex(original()->className());
    std::vector<Item> expected{{1001, "ACAD"}};
    expected.insert(expected.end(), c.own.begin(), c.own.end());
    const uint32_t versions = uint32_t(c.maintenance) << 16 | uint32_t(c.format);
    expected.insert(expected.end(), {{1000, "AcadProxyRoundTripData"},
                                     {1071, std::to_string(number)},
                                     {1071, std::to_string(versions)},
                                     {1070, c.dxf ? "1" : "0"}});
    EXPECT_EQ(acadItems(id), expected);
    KvProxyStuff& data = dataOf(proxy);
    EXPECT_TRUE(data.roundTripWrapped());
    EXPECT_EQ(data.originalClass(), KvDbProxyObjectWrapper::staticClass());
    EXPECT_GE(database->drawingClassIndex(KvString(u"AcDbProxyObjectWrapper")), 2);

    // What a Release 14 reading knows: DXF items of no version.
    data.setFormatVersion(DwgVersion(0), 0);
    data.setDataIsDxf(true);
    KvDbObjectImpl::of(proxy.get())->upgradeAfterLoad(proxy.get(), 0, KvDb::kDwgAC1014);
    EXPECT_EQ(data.originalClass(), original());
    int32_t maintenance = -1;
    EXPECT_EQ(data.formatVersion(&maintenance), c.format);
    EXPECT_EQ(maintenance, c.maintenance);
    EXPECT_EQ(data.dataIsDxf(), c.dxf);
    EXPECT_FALSE(data.roundTripWrapped());
    std::vector<Item> own{{1001, "ACAD"}};
    own.insert(own.end(), c.own.begin(), c.own.end());
    EXPECT_EQ(acadItems(id), c.own.empty() ? std::vector<Item>{} : own);
    // Still a proxy: no module implements the class.
    EXPECT_TRUE(KvDbProxyObject::cast(id.openOrThrow().get()));
  }
}

TEST_F(ProxyForOlderVersions, OnlyNewerDataForRelease14AndOlderGetsTheRecord) {
  const struct {
    DwgVersion format, target;
    bool record;
  } cases[] = {
      {KvDb::kDwgAC1015, KvDb::kDwgAC1014, true},  {KvDb::kDwgAC1015, KvDb::kDwgAC1012, true},
      {KvDb::kDwgAC1014, KvDb::kDwgAC1014, false}, {KvDb::kDwgAC1012, KvDb::kDwgAC1014, false},
      {KvDb::kDwgAC1032, KvDb::kDwgAC1015, false}, {KvDb::kDwgAC1032, KvDb::kDwgAC1032, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.format) << " -> " << int(c.target));
    const KvDbObjectId id = addProxy(c.format, 0, false);
    const KvDbObjectPtr proxy = id.openOrThrow(KvDb::openForWriting);
    KvDbObjectImpl::of(proxy.get())->downgradeForSave(proxy.get(), 1, c.target);
    EXPECT_EQ(!acadItems(id).empty(), c.record);
    EXPECT_EQ(dataOf(proxy).roundTripWrapped(), c.record);
    EXPECT_EQ(dataOf(proxy).originalClass() == original(), !c.record);
  }
}

// Records that do not have the shape stay where they are, and the proxy keeps its wrapper.
TEST_F(ProxyForOlderVersions, ARecordOfAnotherShapeIsLeftAsItIs) {
  const std::vector<std::vector<Item>> records = {
      // A class that is not in the list is stored as 0, which names no class.
      {{1000, "AcadProxyRoundTripData"}, {1071, "0"}, {1071, "23"}, {1070, "0"}},
      {{1000, "AcadProxyRoundTripData"}, {1071, "501"}, {1070, "0"}},
      {{1000, "AcadProxyRoundTripData"}, {1071, "501"}, {1071, "23"}},
  };
  for (const auto& record : records) {
    const KvDbObjectId id = addProxy(KvDb::kDwgAC1014, 0, true);
    const KvDbObjectPtr proxy = id.openOrThrow(KvDb::openForWriting);
    KvSmartPtr<KvResBuf> chain = KvResBuf::createWithString(1001, KvString(u"ACAD"));
    KvSmartPtr<KvResBuf> last = chain;
    for (const Item& item : record) {
      KvSmartPtr<KvResBuf> b =
          item.first == 1000 ? KvResBuf::createWithString(1000, KvString(item.second.c_str()))
          : item.first == 1070
              ? KvResBuf::createWithInt16(1070, int16_t(std::stoi(item.second)))
              : KvResBuf::newWithInt32(1071, int32_t(std::stoul(item.second)));
      last = last->linkNext(b.get());
    }
    proxy->setXData(chain.get());
    const std::vector<Item> before = acadItems(id);
    dataOf(proxy).makeWrapper();
    KvDbObjectImpl::of(proxy.get())->upgradeAfterLoad(proxy.get(), 0, KvDb::kDwgAC1014);
    EXPECT_EQ(acadItems(id), before);
    EXPECT_TRUE(dataOf(proxy).roundTripWrapped());
  }
}

// Strings of 2007 and later bits travel behind the data in a Release 14 file; bits that have no
// string part there are reported (838) and kept.
TEST_F(ProxyForOlderVersions, LaterStringsGoApartAgainOrTheDataIsKeptWithAWord) {
  KvBitData strings;
  {
    KvStaticRxObject<KvDwgStream> s;
    s.attachForWrite(strings.bytes);
    s.writeBS(3);
    strings.bitCount = s.bitPosition();
    s.finishWrite();
  }
  const KvBitData own = kvTestBitsOf({0xA5, 0x5A, 0x80}, 17);
  KvBitData joined = own;
  kvdbJoinStringPart(joined, strings, KvDb::kDwgAC1032);
  for (const bool whole : {true, false}) {
    SCOPED_TRACE(whole ? "a string part" : "none");
    host.warnings.clear();
    const KvDbObjectId id = addProxy(KvDb::kDwgAC1032, 0, false);
    const KvDbObjectPtr proxy = id.openOrThrow(KvDb::openForWriting);
    KvProxyStuff& data = dataOf(proxy);
    // A single bit cannot hold a string part's presence and its length.
    data.data() = whole ? joined : kvTestBitsOf({0x80}, 1);
    KvDbObjectImpl::of(proxy.get())->upgradeAfterLoad(proxy.get(), 0, KvDb::kDwgAC1014);
    if (whole) {
      EXPECT_EQ(data.data().bitCount, own.bitCount);
      EXPECT_EQ(data.stringData().bitCount, strings.bitCount);
      EXPECT_EQ(data.stringData().bytes, strings.bytes);
      EXPECT_TRUE(host.warnings.empty());
    } else {
      EXPECT_EQ(data.data().bitCount, 1u);
      EXPECT_EQ(data.stringData().bitCount, 0u);
      EXPECT_EQ(host.warnings,
                std::vector<std::string>{
                    "Proxy object of AC21 version uses unexpected format of binary data"});
    }
  }
}

TEST_F(ProxyForOlderVersions, TheProtocolExtensionReadsProxiesOfBothKinds) {
  const KvSmartPtr<KvProxyClass> c =
      kvTestProxyClass(u"KvTestExtended", u"KVTESTEXTENDED", u"KvTestApp", 0x81);
  const KvDbObjectId target = database->addObject(KvDbDictionary::createInstance().get());
  const KvSmartPtr<KvDbProxyObject> object = KvDbProxyObject::createInstance();
  const KvSmartPtr<KvDbProxyEntity> entity = KvDbProxyEntity::createInstance();
  for (KvDbObject* proxy : {static_cast<KvDbObject*>(object.get()),
                            static_cast<KvDbObject*>(entity.get())}) {
    KvProxyStuff& data = *kvdbProxyStuffOf(proxy);
    data.setOriginalClass(c.get());
    data.references().push_back({target, kProxyHardOwner});
    KvDbProxyExt* ext = KvDbProxyExt::of(proxy);
    ASSERT_NE(ext, nullptr);
    EXPECT_EQ(ext->flagsOf(proxy), 0x81);
    EXPECT_EQ(ext->classNameOf(proxy), KvString(u"KvTestExtended"));
    EXPECT_EQ(ext->dxfNameOf(proxy), KvString(u"KVTESTEXTENDED"));
    EXPECT_EQ(ext->applicationOf(proxy), KvString(u"KvTestApp"));
    const std::vector<KvProxyReference> refs = ext->referencesOf(proxy);
    ASSERT_EQ(refs.size(), 1u);
    EXPECT_EQ(refs[0].id, target);
    EXPECT_EQ(refs[0].kind, kProxyHardOwner);
  }
  // Each instance serves its own kind only; other objects have none.
  KvDbProxyExt* objectExt = KvDbProxyExt::of(object.get());
  EXPECT_NE(objectExt, KvDbProxyExt::of(entity.get()));
  EXPECT_EQ(errorRaisedBy([&] { objectExt->flagsOf(entity.get()); }), eNotThatKindOfClass);
  EXPECT_EQ(KvDbProxyExt::of(KvDbDictionary::createInstance().get()), nullptr);
}

TEST_F(ProxyForOlderVersions, DuplicateRecordCloningFollowsTheClassFlags) {
  const struct {
    int32_t flags;
    KvDb::DuplicateRecordCloning mode;
  } cases[] = {
      {0, KvDb::kDrcIgnore},       {0x1, KvDb::kDrcIgnore},    {0x100, KvDb::kDrcReplace},
      {0x200, KvDb::kDrcMangleName}, {0x300, KvDb::kDrcReplace}, {0x80, KvDb::kDrcIgnore},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    const KvSmartPtr<KvProxyClass> original = KvProxyClass::createInstance();
    KvRxClassDescription d;
    d.name = KvString(u"KvTestCloned");
    d.proxyFlags = c.flags;
    original->describe(d);
    const KvSmartPtr<KvDbProxyObject> proxy = KvDbProxyObject::createInstance();
    proxy->proxyData().setOriginalClass(original.get());
    EXPECT_EQ(proxy->duplicateRecordCloning(), c.mode);
  }
}

// The transform kept for a proxy entity goes onto the entity it becomes, and the record goes
// with its dictionary; a proxy entity itself keeps it.
TEST_F(ProxyForOlderVersions, TheKeptTransformIsAppliedOnceAndRemoved) {
  ASSERT_NE(KvDbProxyEntityData::staticClass(), nullptr);
  KvGeMatrix3d scale;
  scale.entry[0][0] = scale.entry[1][1] = scale.entry[2][2] = 2.0;
  for (const bool proxy : {false, true}) {
    SCOPED_TRACE(proxy ? "a proxy entity" : "a real entity");
    const KvSmartPtr<KvDbEntity> entity =
        proxy ? KvSmartPtr<KvDbEntity>(KvDbProxyEntity::createInstance().get())
              : KvSmartPtr<KvDbEntity>(new MovedEntity(), kvAdopt);
    const KvDbObjectId id = database->addObject(entity.get());
    const KvSmartPtr<KvDbProxyEntityData> record(
        KvDbProxyEntityData::cast(KvDbProxyEntityData::pseudoConstructor().get()));
    record->setMatrix(scale);
    const KvDbObjectPtr open = id.openOrThrow(KvDb::openForWriting);
    open->ensureExtensionDictionary();
    const KvDbObjectId dictionary = open->extensionDictionaryId();
    const KvDbObjectId recordId =
        KvDbDictionary::cast(dictionary.openOrThrow(KvDb::openForWriting).get())
            ->store(KvString(u"ACAD_PROXY_DATA"), record.get());
    kvdbApplyProxyEntityData(KvDbEntity::cast(open.get()).get());
    EXPECT_EQ(recordId.objectErased(), !proxy);
    EXPECT_EQ(open->extensionDictionaryId().isNull() || dictionary.objectErased(), !proxy);
    if (!proxy) {
      const auto& applied = static_cast<MovedEntity*>(entity.get())->applied;
      ASSERT_EQ(applied.size(), 1u);
      EXPECT_EQ(applied[0], scale);
      // Applied once: the record is gone.
      kvdbApplyProxyEntityData(KvDbEntity::cast(open.get()).get());
      EXPECT_EQ(applied.size(), 1u);
    }
  }
  // Another object under the key is refused.
  const KvSmartPtr<KvDbEntity> entity(new MovedEntity(), kvAdopt);
  const KvDbObjectId id = database->addObject(entity.get());
  const KvDbObjectPtr open = id.openOrThrow(KvDb::openForWriting);
  open->ensureExtensionDictionary();
  KvDbDictionary::cast(open->extensionDictionaryId().openOrThrow(KvDb::openForWriting).get())
      ->store(KvString(u"ACAD_PROXY_DATA"), KvDbDictionary::createInstance().get());
  EXPECT_EQ(errorRaisedBy([&] { kvdbApplyProxyEntityData(KvDbEntity::cast(open.get()).get()); }),
            eNotThatKindOfClass);
}

TEST_F(ProxyForOlderVersions, TheTransformRecordFilesItsMatrixInDwgAndDxf) {
  const KvSmartPtr<KvDbProxyEntityData> record(
      KvDbProxyEntityData::cast(KvDbProxyEntityData::pseudoConstructor().get()));
  EXPECT_EQ(record->matrix(), KvGeMatrix3d());
  KvGeMatrix3d m;
  for (int i = 0; i < 16; ++i)
    m.entry[i / 4][i % 4] = 0.25 * (i + 1);
  record->setMatrix(m);
  // DWG: the 16 elements as BD, row by row.
  {
    KvStaticRxObject<KvDwgStream> out;
    KvArray<uint8_t> bytes;
    out.attachForWrite(bytes);
    record->writeDwgFields(out);
    const uint64_t bits = out.bitPosition();
    out.finishWrite();
    KvStaticRxObject<KvDwgStream> in;
    in.attachForRead(KvBitData{bytes, bits});
    const KvSmartPtr<KvDbProxyEntityData> back(
        KvDbProxyEntityData::cast(KvDbProxyEntityData::pseudoConstructor().get()));
    back->readDwgFields(in);
    EXPECT_EQ(back->matrix(), m);
    EXPECT_EQ(in.bitPosition(), bits);
  }
  // DXF: 41 to 56, the last seven as angles in degrees.
  const KvSmartPtr<KvMemoryStream> out = KvMemoryStream::createNew(4096);
  const auto writer = KvDbAsciiDxfFilerImpl::createInstance();
  writer->attachStream(out.get());
  writer->setFileVersion(KvDb::kDwgAC1032, 0);
  record->writeDxfFields(*writer);
  writer->writeString(0, KvString(u"EOF"));
  const std::string text = kvTestContentsOf(out.get());
  EXPECT_NE(text.find("AcDbProxyEntityData"), std::string::npos);
  EXPECT_NE(text.find(" 56\r\n229.18311805232"), std::string::npos) << text;
  out->moveTo(0, KvStreamBuf::kBegin);
  const auto reader = KvDbAsciiDxfFilerImpl::createInstance();
  reader->attachStream(out.get());
  reader->setFileVersion(KvDb::kDwgAC1032, 0);
  const KvSmartPtr<KvDbProxyEntityData> back(
      KvDbProxyEntityData::cast(KvDbProxyEntityData::pseudoConstructor().get()));
  ASSERT_EQ(back->readDxfFields(*reader), eOk);
  for (int i = 0; i < 16; ++i)
    EXPECT_NEAR(back->matrix().entry[i / 4][i % 4], m.entry[i / 4][i % 4], 1e-12) << i;
}

}  // namespace kvdbproxyforolderversionstest
