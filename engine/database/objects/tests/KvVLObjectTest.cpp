#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvDbObjectsFilingTest.h"
#include "KvError.h"
#include "KvTestSupport.h"
#include "KvVLObject.h"

namespace kvvlobjecttest {

namespace {

using VLPtr = KvSmartPtr<KvVLObject>;
using Value = KvVLObject::Value;

const char kText[] = "\x02\x02\x02";

// A VL record written by hand: the text length, the value count, the given tag and value, then
// a few text bytes.
class HandWrittenVL : public KvDbObject {
 public:
  HandWrittenVL(int32_t textLength, int32_t count, uint8_t tag)
      : KvDbObject(new KvDbObjectImpl()), textLength_(textLength), count_(count), tag_(tag) {}
  void writeDwgFields(KvDbDwgFiler& filer) const override {
    KvDbObject::writeDwgFields(filer);
    filer.writeInt32(-64512);
    filer.writeInt32(textLength_);
    filer.writeInt32(count_);
    filer.writeUInt8(tag_);
    filer.writeDouble(1.5);
    // Text bytes that also read as real tags, so that a count beyond the values runs on to the
    // record's end.
    filer.writeBytes(kText, 3);
  }

 private:
  int32_t textLength_, count_;
  uint8_t tag_;
};

class VLObject : public KvDbObjectsFilingTest {
 protected:
  KvDbObjectId addVL(const char* text, const KvArray<Value>& values) {
    const VLPtr v = KvVLObject::createInstance();
    const KvDbObjectId id = database->addObject(v.get());
    v->setText(KvAnsiString(text));
    v->setValues(values);
    return id;
  }
  static VLPtr open(KvDbObjectId id) { return KvVLObject::cast(id.openOrThrow().get()); }
  // Values compared by kind, real and handle (a loaded copy lives in another database).
  static void expectSameValues(const KvArray<Value>& a, const KvArray<Value>& b) {
    ASSERT_EQ(a.length(), b.length());
    for (int32_t i = 0; i < a.length(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(a[i].kind, b[i].kind);
      EXPECT_EQ(a[i].real, b[i].real);
      EXPECT_EQ(a[i].id.handle(), b[i].id.handle());
    }
  }
};

TEST_F(VLObject, RegistersByName) {
  KvRxClass* c = KvVLObject::staticClass();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->className(), KvString(u"vlo_VL"));
  EXPECT_EQ(c->dxfClassName(), KvString(u"VLO-VL"));
  EXPECT_EQ(c->applicationName(), KvString(u"VL|AutoLISP based application"));
  EXPECT_EQ(c->proxyBits(), 0x81);
  EXPECT_EQ(c->customBits(), 0x180u);
  uint16_t maintenance = 0;
  EXPECT_EQ(c->classVersion(&maintenance), 22);
  EXPECT_EQ(maintenance, 42);
  EXPECT_EQ(c->parentClass(), KvDbObject::staticClass());
  EXPECT_EQ(errorRaisedBy([] { KvVLObject::registerClass(); }), eExtendedError);
  KvVLObject::unregisterClass();
  EXPECT_EQ(errorRaisedBy([] { KvVLObject::unregisterClass(); }), eNotInitializedYet);
  KvVLObject::registerClass();
  ASSERT_NE(KvVLObject::staticClass(), nullptr);
}

// Write, read back, compare, write again: the same bytes. A value of another kind files as 0.0.
TEST_F(VLObject, DwgRoundTripInEveryVersion) {
  const KvDbObjectId target = addVL("x", {});
  const KvArray<Value> values{Value::ofReal(2.25), Value::ofId(target), Value(),
                              Value::ofReal(-1e300)};
  const KvDbObjectId source = addVL("(vl-load)", values);
  const KvArray<Value> expected{Value::ofReal(2.25), Value::ofId(target), Value::ofReal(0.0),
                                Value::ofReal(-1e300)};
  for (KvDb::DwgVersion version : dwgVersions()) {
    SCOPED_TRACE(int(version));
    const KvArray<uint8_t> first = writeDwg(source, version);
    const KvDbObjectId copy = readDwg(KvVLObject::staticClass(), first, version);
    EXPECT_STREQ(open(copy)->text().c_str(), "(vl-load)");
    expectSameValues(open(copy)->values(), expected);
    // Written again and read into the same object, the record comes back byte for byte.
    const KvArray<uint8_t> second = writeDwg(copy, version);
    readDwgInto(copy, second, version);
    const KvArray<uint8_t> third = writeDwg(copy, version);
    EXPECT_EQ(std::vector<uint8_t>(third.begin(), third.end()),
              std::vector<uint8_t>(second.begin(), second.end()));
    EXPECT_EQ(second.length(), first.length());
  }
}

TEST_F(VLObject, AnEmptyTextFilesNoValues) {
  const KvDbObjectId source = addVL("", {Value::ofReal(3.0)});
  const KvDbObjectId copy =
      readDwg(KvVLObject::staticClass(), writeDwg(source, KvDb::kDwgAC1015), KvDb::kDwgAC1015);
  EXPECT_TRUE(open(copy)->values().isEmpty());
  // Read into an object that has text and values, the record leaves it with neither.
  const KvDbObjectId full = addVL("old", {Value::ofReal(4.0)});
  readDwgInto(full, writeDwg(source, KvDb::kDwgAC1015), KvDb::kDwgAC1015);
  EXPECT_TRUE(open(full)->values().isEmpty());
  EXPECT_STREQ(open(full)->text().c_str(), "");
  const Groups groups = subclassGroups(dxfGroups(writeDxf(source, KvDb::kDwgAC1015)), "vlo_VL");
  EXPECT_EQ(groups, (Groups{{100, "vlo_VL"}, {90, "-64512"}, {91, "0"}}));
}

TEST_F(VLObject, DxfRoundTripAsciiAndBinary) {
  const KvDbObjectId target = addVL("x", {});
  const KvDbObjectId source =
      addVL("app data", {Value::ofReal(0.5), Value::ofId(target), Value::ofReal(7.0)});
  const Groups groups = subclassGroups(dxfGroups(writeDxf(source, KvDb::kDwgAC1018)), "vlo_VL");
  std::vector<int> codes;
  for (const auto& g : groups)
    codes.push_back(g.first);
  EXPECT_EQ(codes, (std::vector<int>{100, 90, 91, 92, 40, 340, 40, 300}));
  // A value of another kind is written as the real 0.0.
  const KvDbObjectId other = addVL("t", {Value()});
  const Groups otherGroups =
      subclassGroups(dxfGroups(writeDxf(other, KvDb::kDwgAC1018)), "vlo_VL");
  ASSERT_EQ(otherGroups.size(), 6u);
  EXPECT_EQ(otherGroups[4].first, 40);
  EXPECT_EQ(std::stod(otherGroups[4].second), 0.0);
  for (KvDb::DwgVersion version : {KvDb::kDwgAC1015, KvDb::kDwgAC1018, KvDb::kDwgAC1024,
                                   KvDb::kDwgAC1027, KvDb::kDwgAC1032}) {
    for (bool binary : {false, true}) {
      SCOPED_TRACE(std::to_string(int(version)) + (binary ? " binary" : " ascii"));
      const std::string first = writeDxf(source, version, binary);
      const KvSmartPtr<KvDbObject> loaded =
          loadDxf(first, version, binary, KvVLObject::staticClass());
      const VLPtr v = KvVLObject::cast(loaded.get());
      ASSERT_NE(v.get(), nullptr);
      EXPECT_STREQ(v->text().c_str(), "app data");
      expectSameValues(v->values(), open(source)->values());
    }
  }
}

// Counts come from the file: values and text grow only as they are read, so a count beyond the
// record fails on the data's end instead of reserving memory for it.
TEST_F(VLObject, CountsBeyondTheRecordFailWithoutReserving) {
  const struct {
    int32_t textLength, count;
    uint8_t tag;
    KvResult expected;
  } cases[] = {
      {3, 0x7fffffff, 2, eDwgObjectImproperlyRead},
      {0x7fffffff, 1, 2, eDwgObjectImproperlyRead},
      {-1, 1, 2, eDwgObjectImproperlyRead},
      {3, -1, 2, eDwgObjectImproperlyRead},
      {3, 1, 7, eMakeMeProxy},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.textLength) + " " + std::to_string(c.count));
    KvSmartPtr<KvDbObject> hand(new HandWrittenVL(c.textLength, c.count, c.tag), kvAdopt);
    const KvArray<uint8_t> record = writeDwg(database->addObject(hand.get()), KvDb::kDwgAC1015);
    const KvDbObjectId id = addVL("kept", {});
    EXPECT_EQ(errorRaisedBy([&] { readDwgInto(id, record, KvDb::kDwgAC1015); }), c.expected);
  }
  // The well-formed record of the same shape reads.
  KvSmartPtr<KvDbObject> good(new HandWrittenVL(3, 1, 2), kvAdopt);
  const KvDbObjectId copy = readDwg(KvVLObject::staticClass(),
                                    writeDwg(database->addObject(good.get()), KvDb::kDwgAC1015),
                                    KvDb::kDwgAC1015);
  EXPECT_STREQ(open(copy)->text().c_str(), kText);
  expectSameValues(open(copy)->values(), {Value::ofReal(1.5)});
}

TEST_F(VLObject, DxfWithoutTheMarkerIsABadSequence) {
  const KvDbObjectId source = addVL("t", {Value::ofReal(1.0)});
  Groups groups = dxfGroups(writeDxf(source, KvDb::kDwgAC1015));
  for (auto& g : groups)
    if (g.first == 100 && g.second == "vlo_VL") g.second = "vlo_Other";
  EXPECT_EQ(readDxfInto(addVL("kept", {}), dxfText(groups), KvDb::kDwgAC1015), eBadDxfSequence);
  // A value count far beyond the values only reserves room; the values read are the ones there.
  groups = dxfGroups(writeDxf(source, KvDb::kDwgAC1015));
  for (auto& g : groups)
    if (g.first == 92) g.second = "2000000000";
  const KvDbObjectId id = addVL("kept", {});
  EXPECT_EQ(readDxfInto(id, dxfText(groups), KvDb::kDwgAC1015), eOk);
  expectSameValues(open(id)->values(), {Value::ofReal(1.0)});
}

}  // namespace

}  // namespace kvvlobjecttest
