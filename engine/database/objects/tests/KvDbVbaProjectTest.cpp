#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvDbLongTransaction.h"
#include "KvDbObjectsFilingTest.h"
#include "KvDbVbaProject.h"
#include "KvError.h"
#include "KvTestSupport.h"

namespace kvdbvbaprojecttest {

namespace {

using ProjectPtr = KvSmartPtr<KvDbVbaProject>;

KvBinaryData pattern(int32_t n) {
  KvBinaryData data;
  for (int32_t i = 0; i < n; ++i)
    data.pushBack(uint8_t(i * 7 + 3));
  return data;
}

std::vector<uint8_t> bytes(const KvBinaryData& d) {
  return std::vector<uint8_t>(d.begin(), d.end());
}

// A VBA record whose length claims more bytes than follow.
class ShortRecord : public KvDbObject {
 public:
  explicit ShortRecord(int32_t claimed) : KvDbObject(new KvDbObjectImpl()), claimed_(claimed) {}
  void writeDwgFields(KvDbDwgFiler& filer) const override {
    KvDbObject::writeDwgFields(filer);
    filer.writeInt32(claimed_);
    const uint8_t few[3] = {1, 2, 3};
    filer.writeBytes(few, 3);
  }

 private:
  int32_t claimed_;
};

class VbaProject : public KvDbObjectsFilingTest {
 protected:
  KvDbObjectId addProject(const KvBinaryData& data) {
    const ProjectPtr p = KvDbVbaProject::createInstance();
    const KvDbObjectId id = database->addObject(p.get());
    p->setProjectData(data);
    return id;
  }
  static KvBinaryData dataOf(KvDbObjectId id) {
    KvBinaryData data;
    KvDbVbaProject::cast(id.openOrThrow().get())->projectData(data);
    return data;
  }
};

TEST_F(VbaProject, RegistersAsBuiltinClass81) {
  KvRxClass* c = KvDbVbaProject::staticClass();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->className(), KvString(u"AcDbVbaProject"));
  EXPECT_EQ(c->dxfClassName(), KvString(u"VBA_PROJECT"));
  EXPECT_EQ(c->customBits(), 259u);
  EXPECT_EQ(c->proxyBits(), 0);
  EXPECT_EQ(c->parentClass(), KvDbObject::staticClass());
  uint16_t maintenance = 7;
  EXPECT_EQ(c->classVersion(&maintenance), 19);
  EXPECT_EQ(maintenance, 0);
  EXPECT_TRUE(dataOf(addProject({})).isEmpty());
}

TEST_F(VbaProject, DwgRecordsHoldTheBytesUntilTheSectionFormat) {
  struct WarningHost : KvTestHostAppServices {
    void reportWarningText(const KvString& text) override { warnings.push_back(text.toAnsi()); }
    std::vector<std::string> warnings;
  } warningHost;
  database->databaseImpl()->hostServices_ = &warningHost;
  const KvBinaryData data = pattern(1000);
  const KvDbObjectId source = addProject(data);
  for (KvDb::DwgVersion version : dwgVersions()) {
    SCOPED_TRACE(int(version));
    const KvArray<uint8_t> record = writeDwg(source, version);
    // The file's section as its writer would fill it, with more than the project.
    KvBinaryData section = data;
    section.pushBack(0xEE);
    vbaSection = &section;
    const KvDbObjectId copy = readDwg(KvDbVbaProject::staticClass(), record, version);
    vbaSection = nullptr;
    EXPECT_EQ(bytes(dataOf(copy)), bytes(data));
    if (int(version) < KvDbVbaProject::kSectionVersion) {
      EXPECT_GT(record.length(), 1000);
      continue;
    }
    // Only the length is in the record; the bytes come from the controller's section, and a
    // controller without one refuses the read.
    EXPECT_LT(record.length(), 100);
    const KvDbObjectId id = addProject(pattern(2));
    EXPECT_EQ(errorRaisedBy([&] { readDwgInto(id, record, version); }), eNotApplicable);
  }
  EXPECT_TRUE(warningHost.warnings.empty());
  database->databaseImpl()->hostServices_ = &host;
  // A copy filer keeps the bytes whatever the version.
  EXPECT_EQ(bytes(dataOf(copyThroughDwg(source, KvDbVbaProject::staticClass()))), bytes(data));
}

TEST_F(VbaProject, LengthsBeyondTheRecordFailWithoutReserving) {
  for (int32_t claimed : {4, 1 << 20, 0x7fffffff, -1}) {
    SCOPED_TRACE(claimed);
    KvSmartPtr<KvDbObject> hand(new ShortRecord(claimed), kvAdopt);
    const KvArray<uint8_t> record = writeDwg(database->addObject(hand.get()), KvDb::kDwgAC1015);
    const KvDbObjectId id = addProject(pattern(2));
    EXPECT_EQ(errorRaisedBy([&] { readDwgInto(id, record, KvDb::kDwgAC1015); }),
              eDwgObjectImproperlyRead);
    EXPECT_EQ(bytes(dataOf(id)), bytes(pattern(2)));
  }
}

TEST_F(VbaProject, DxfFromRelease2000Only) {
  const KvBinaryData data = pattern(300);
  const KvDbObjectId source = addProject(data);
  EXPECT_TRUE(dxfGroups(writeDxf(source, KvDb::kDwgAC1014)).empty());
  for (KvDb::DwgVersion version : {KvDb::kDwgAC1015, KvDb::kDwgAC1018, KvDb::kDwgAC1032}) {
    for (bool binary : {false, true}) {
      SCOPED_TRACE(std::to_string(int(version)) + (binary ? " binary" : " ascii"));
      const std::string text = writeDxf(source, version, binary);
      if (!binary) {
        const Groups groups = subclassGroups(dxfGroups(text), "AcDbVbaProject");
        ASSERT_GE(groups.size(), 3u);
        EXPECT_EQ(groups[1], (std::pair<int, std::string>{90, "300"}));
        for (size_t i = 2; i < groups.size(); ++i)
          EXPECT_EQ(groups[i].first, 310);
      }
      const KvSmartPtr<KvDbObject> loaded = loadDxf(text, version, binary);
      const ProjectPtr p = KvDbVbaProject::cast(loaded.get());
      ASSERT_NE(p.get(), nullptr);
      KvBinaryData back;
      p->projectData(back);
      EXPECT_EQ(bytes(back), bytes(data));
    }
  }
}

// Reading takes the 310 chunks alone, in place of the data there; a record without the marker
// leaves the data as it was.
TEST_F(VbaProject, DxfReadingTakesOnlyTheChunks) {
  const KvDbObjectId id = addProject(pattern(5));
  EXPECT_EQ(readDxfInto(id, dxfText({{0, "VBA_PROJECT"}, {100, "AcDbOther"}, {310, "AABB"}}),
                        KvDb::kDwgAC1018),
            eOk);
  EXPECT_EQ(bytes(dataOf(id)), bytes(pattern(5)));
  EXPECT_EQ(readDxfInto(id,
                        dxfText({{0, "VBA_PROJECT"},
                                 {100, "AcDbVbaProject"},
                                 {90, "99"},
                                 {310, "0102"},
                                 {1, "stray"},
                                 {310, "03"}}),
                        KvDb::kDwgAC1018),
            eOk);
  EXPECT_EQ(bytes(dataOf(id)), (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(VbaProject, LongTransactionFilesItsCommonFields) {
  KvRxClass* c = KvDbLongTransaction::staticClass();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->className(), KvString(u"AcDbLongTransaction"));
  EXPECT_EQ(c->dxfClassName(), KvString(u"LONG_TRANSACTION"));
  uint16_t maintenance = 0;
  EXPECT_EQ(c->classVersion(&maintenance), 22);
  EXPECT_EQ(maintenance, 42);
  const KvSmartPtr<KvDbLongTransaction> t = KvDbLongTransaction::createInstance();
  const KvDbObjectId owner = addProject({});
  const KvDbObjectId id = database->addObject(t.get(), owner);
  const KvDbObjectId copy = copyThroughDwg(id, c, owner);
  EXPECT_EQ(copy.openOrThrow()->ownerObjectId(), owner);
  EXPECT_EQ(copy.openOrThrow()->dynamicClass(), c);
}

}  // namespace

}  // namespace kvdbvbaprojecttest
