#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "KvDbDatabaseImpl.h"
#include "KvDbDxfValueKind.h"
#include "KvDbFakeFilers.h"
#include "KvDbFilerController.h"
#include "KvDbRecordingHost.h"
#include "KvDbTestObjects.h"
#include "KvDbUndoFiler.h"
#include "KvDwgStream.h"
#include "KvGeMatrix3d.h"
#include "KvLargestAllocation.h"
#include "KvResBuf.h"
#include "KvXDataIterator.h"
#include "KvXDataStore.h"

namespace kvdbobjectxdatatest {

namespace {

// The registered applications of a test database: each has a record object of the database,
// so that files can refer to it by handle. Layers are a fixed name-to-handle table.
class FakeRegistry : public KvXDataApplications {
 public:
  explicit FakeRegistry(KvDbDatabase* database) : database_(database) {}
  uint32_t keyOf(const KvString& name) const override {
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i].compareIgnoringCase(name) == 0) return uint32_t(i + 1);
    return 0;
  }
  KvString nameOf(uint32_t key) const override {
    return key >= 1 && key <= names.size() ? names[key - 1] : KvString();
  }
  uint32_t registerApplication(const KvString& name) override {
    if (uint32_t key = keyOf(name)) return key;
    names.push_back(name);
    records.push_back(database_->addObject(KvDbTestObject::create().get()));
    return uint32_t(names.size());
  }
  KvDbObjectId recordOf(uint32_t key) const override {
    return key >= 1 && key <= records.size() ? records[key - 1] : KvDbObjectId();
  }
  uint32_t keyOfRecord(KvDbObjectId record) const override {
    for (size_t i = 0; i < records.size(); ++i)
      if (records[i] == record) return uint32_t(i + 1);
    return 0;
  }
  KvDbHandle layerHandleOf(const KvString& name) const override {
    return name == u"WALLS" ? KvDbHandle(0x2A) : KvDbHandle();
  }
  KvString layerNameOf(KvDbHandle layer) const override {
    return layer.value() == 0x2A ? KvString(u"WALLS") : KvString();
  }

  std::vector<KvString> names;
  std::vector<KvDbObjectId> records;

 private:
  KvDbDatabase* database_;
};

// A readable form of a chain, one entry per buffer.
std::vector<std::string> describe(const KvResBuf* chain) {
  std::vector<std::string> out;
  for (KvResBufPtr b(const_cast<KvResBuf*>(chain)); b; b = b->nextInChain()) {
    const int code = b->groupCode();
    std::string text = std::to_string(code) + "=";
    switch (kvdbGroupCodeKind(code)) {
      case KvDb::kString:
      case KvDb::kXDataLayerName:
      case KvDb::kHandleText:
        text += b->stringValue().toAnsi();
        break;
      case KvDb::kInt16:
        text += std::to_string(b->int16Value());
        break;
      case KvDb::kInt32:
        text += std::to_string(b->intValue());
        break;
      case KvDb::kReal: {
        char s[32];
        std::snprintf(s, sizeof s, "%g", b->doubleValue());
        text += s;
        break;
      }
      case KvDb::kPoint: {
        const KvGePoint3d p = b->point3dValue();
        char s[96];
        std::snprintf(s, sizeof s, "(%g,%g,%g)", p.x, p.y, p.z);
        text += s;
        break;
      }
      case KvDb::kBinaryChunk:
        text += std::to_string(b->byteArrayValue().length()) + " bytes";
        break;
      default:
        break;
    }
    out.push_back(text);
  }
  return out;
}

// Builds a chain from its buffers, first to last.
KvResBufPtr chainOf(std::initializer_list<KvResBufPtr> buffers) {
  KvResBufPtr head, tail;
  for (const KvResBufPtr& b : buffers) {
    if (tail) {
      tail->linkNext(b.get());
    } else {
      head = b;
    }
    tail = b;
  }
  return head;
}

KvResBufPtr text(int code, const KvChar* value) { return KvResBuf::createWithString(code, value); }
KvResBufPtr int16(int code, int16_t value) { return KvResBuf::createWithInt16(code, value); }
KvResBufPtr real(int code, double value) { return KvResBuf::createWithReal(code, value); }
KvResBufPtr point(int code, double x, double y, double z) {
  return KvResBuf::createWithPoint3d(code, KvGePoint3d(x, y, z));
}

// One item of every kind extended data has.
KvResBufPtr everyKind(const KvChar* application) {
  KvResBufPtr chunk = KvResBuf::create(1004);
  KvBinaryData bytes;
  for (uint8_t b : {1, 2, 3})
    bytes.pushBack(b);
  chunk->storeByteArray(bytes);
  return chainOf({text(1001, application), text(1000, u"h\u00e9llo"), text(1002, u"{"),
                  text(1003, u"WALLS"), chunk, text(1005, u"1A4"), point(1010, 1, 2, 3),
                  point(1011, 4, 5, 6), point(1012, 7, 8, 9), point(1013, 0, 0, 1), real(1040, 1.5),
                  real(1041, 2.5), real(1042, 3.5), int16(1070, -7),
                  KvResBuf::newWithInt32(1071, 70000), text(1002, u"}")});
}

const std::vector<std::string> kEveryKind = {
    "1001=QM_APP",  "1000=h\xe9llo", "1002={",       "1003=WALLS",   "1004=3 bytes", "1005=1A4",
    "1010=(1,2,3)", "1011=(4,5,6)",  "1012=(7,8,9)", "1013=(0,0,1)", "1040=1.5",     "1041=2.5",
    "1042=3.5",     "1070=-7",       "1071=70000",   "1002=}"};

// The test database has a host that records warnings and a registry with ACAD and QM_APP.
class KvDbObjectXData : public KvDbObjectModel {
 protected:
  void SetUp() override {
    KvDbObjectModel::SetUp();
    KvResBuf::registerClass();
    KvXDataIterator::registerClass();
    registry = std::make_unique<FakeRegistry>(database.get());
    dbImpl = KvDbDatabaseImpl::of(database.get());
    dbImpl->hostServices_ = &host;
    dbImpl->xDataApplications_ = registry.get();
    for (const KvChar* name : {u"ACAD", u"QM_APP"})
      registry->registerApplication(name);
  }
  void TearDown() override {
    dbImpl->xDataApplications_ = nullptr;
    KvXDataIterator::unregisterClass();
    KvResBuf::unregisterClass();
    KvDbObjectModel::TearDown();
  }
  // A new resident object, open for write.
  KvSmartPtr<KvDbTestObject> newObject() { return openTest(addClosed(), KvDb::openForWriting); }
  // The warning of data refused for its size names the object by class and handle.
  static std::string sizeWarningAbout(const KvDbObject* o) {
    return "Xdata size exceeded: <" + std::string(o->dynamicClass()->className().toAnsi()) +
           "> (" + std::string(o->objectHandle().toHexText().toAnsi()) + ")";
  }
  static std::vector<uint8_t> blockBytes(const KvDbObject* o, const KvChar* application) {
    const KvArray<uint8_t> items = KvDbObjectImpl::of(o)->xDataBlock(application);
    return {items.begin(), items.end()};
  }

  KvDbRecordingHost host;
  std::unique_ptr<FakeRegistry> registry;
  KvDbDatabaseImpl* dbImpl = nullptr;
};

// A controller that only carries the audit information of a run.
class AuditingController : public KvDbFilerController {
 public:
  void loadObjectAt(int64_t) override {}
};

// A DXF filer whose reals cannot be written.
class NoRealsDxfFiler : public KvFakeDxfFiler {
 public:
  using KvFakeDxfFiler::KvFakeDxfFiler;
  void writeDouble(int, double, int) override { kvThrowError(eInvalidInput); }
};

}  // namespace

TEST_F(KvDbObjectXData, ItemsComeBackAsTheyWereSet) {
  KvSmartPtr<KvDbTestObject> o = newObject();
  o->setXData(everyKind(u"QM_APP").get());
  EXPECT_EQ(describe(o->xDataFor(u"qm_app").get()), kEveryKind);
  EXPECT_TRUE(KvDbObjectImpl::of(o.get())->hasState(KvDbObjectState::kXDataModified));
  EXPECT_EQ(o->xDataFor(u"ACAD"), nullptr);

  // The stored bytes of single items.
  KvSmartPtr<KvDbTestObject> p = newObject();
  p->setXData(chainOf({text(1001, u"ACAD"), int16(1070, 5)}).get());
  EXPECT_EQ(blockBytes(p.get(), u"ACAD"), (std::vector<uint8_t>{0x46, 0x05, 0x00}));
  p->setXData(chainOf({text(1001, u"ACAD"), text(1002, u"}")}).get());
  EXPECT_EQ(blockBytes(p.get(), u"ACAD"), (std::vector<uint8_t>{0x02, 0x01}));
  p->setXData(chainOf({text(1001, u"ACAD"), text(1005, u"1A4")}).get());
  EXPECT_EQ(blockBytes(p.get(), u"ACAD"),
            (std::vector<uint8_t>{0x05, 0, 0, 0, 0, 0, 0, 0x01, 0xA4}));
}

TEST_F(KvDbObjectXData, SettingReplacesRemovesAndRefuses) {
  KvSmartPtr<KvDbTestObject> o = newObject();
  o->setXData(
      chainOf({text(1001, u"ACAD"), int16(1070, 1), text(1001, u"QM_APP"), real(1040, 2.0)}).get());
  EXPECT_EQ(describe(o->xDataFor().get()),
            (std::vector<std::string>{"1001=ACAD", "1070=1", "1001=QM_APP", "1040=2"}));

  // Names compare without case; the stored block takes the new items in its place.
  o->setXData(chainOf({text(1001, u"acad"), int16(1070, 9)}).get());
  EXPECT_EQ(describe(o->xDataFor().get()),
            (std::vector<std::string>{"1001=ACAD", "1070=9", "1001=QM_APP", "1040=2"}));

  // An application item alone removes that application's data and keeps the others.
  o->setXData(text(1001, u"ACAD").get());
  EXPECT_EQ(describe(o->xDataFor().get()), (std::vector<std::string>{"1001=QM_APP", "1040=2"}));

  EXPECT_EQ(errorRaisedBy([&] { o->setXData(int16(1070, 1).get()); }), eInvalidResBuf);
  // An application no registry knows cannot be stored.
  EXPECT_EQ(errorRaisedBy([&] {
              o->setXData(chainOf({text(1001, u"NOPE"), int16(1070, 1)}).get());
            }),
            eRegappIdNotFound);
  o->setXData(nullptr);
  EXPECT_EQ(describe(o->xDataFor().get()), (std::vector<std::string>{"1001=QM_APP", "1040=2"}));
}

TEST_F(KvDbObjectXData, DataReachingTheLimitIsDroppedWithOneWarning) {
  KvSmartPtr<KvDbTestObject> o = newObject();
  // 2,048 reals of 9 bytes each reach 16,384 bytes with the 1,821st.
  KvResBufPtr chain = chainOf({text(1001, u"ACAD"), int16(1070, 1), text(1001, u"QM_APP")});
  KvResBufPtr tail = KvResBuf::lastInChain(chain.get());
  for (int i = 0; i < 2048; ++i)
    tail = tail->linkNext(real(1040, i).get());
  o->setXData(chain.get());
  EXPECT_EQ(describe(o->xDataFor().get()), (std::vector<std::string>{"1001=ACAD", "1070=1"}));
  ASSERT_EQ(host.warnings.size(), 1u);
  EXPECT_EQ(host.warnings[0], sizeWarningAbout(o.get()));

  // Just below the limit everything is kept.
  KvResBufPtr fits = text(1001, u"QM_APP");
  tail = fits;
  for (int i = 0; i < 1820; ++i)
    tail = tail->linkNext(real(1040, i).get());
  o->setXData(fits.get());
  EXPECT_EQ(KvDbObjectImpl::of(o.get())->xDataBlock(u"QM_APP").length(), 1820 * 9);
  EXPECT_EQ(host.warnings.size(), 1u);
}

TEST_F(KvDbObjectXData, DwgFormRoundTripsInBothTextLayouts) {
  KvSmartPtr<KvDbTestObject> o = newObject();
  o->setXData(everyKind(u"QM_APP").get());
  o->setXData(chainOf({text(1001, u"ACAD"), text(1000, u"abc")}).get());
  for (KvDb::DwgVersion version : {KvDb::kDwgAC1015, KvDb::kDwgAC1032}) {
    for (KvDb::FilerKind kind : {KvDb::kFileFiler, KvDb::kCopyFiler}) {
      SCOPED_TRACE(std::to_string(int(version)) + " kind " + std::to_string(int(kind)));
      KvFakeDwgFiler filer(version, kind, database.get());
      KvDbObjectImpl::of(o.get())->writeXDataDwg(filer);
      // Two blocks: length, application, bytes; then the closing 0.
      ASSERT_EQ(filer.fields.size(), 7u);
      EXPECT_EQ(filer.fields[6].integer, 0);
      const KvFakeDwgField& acadText = filer.fields[5];
      // "abc": 3 narrow bytes with length and code page, or 3 units with length.
      EXPECT_EQ(acadText.bytes.size(), version == KvDb::kDwgAC1015 ? 7u : 9u);
      if (kind == KvDb::kFileFiler) {
        EXPECT_EQ(filer.fields[4].kind, KvFakeDwgField::kHandle);
        EXPECT_EQ(uint64_t(filer.fields[4].integer), registry->recordOf(1).handleValue().value());
      }

      KvSmartPtr<KvDbTestObject> copy = newObject();
      KvDbObjectImpl::of(copy.get())->readXDataDwg(filer, copy.get());
      EXPECT_EQ(filer.readPos, filer.fields.size());
      EXPECT_EQ(describe(copy->xDataFor(u"QM_APP").get()), kEveryKind);
      EXPECT_EQ(describe(copy->xDataFor(u"ACAD").get()),
                (std::vector<std::string>{"1001=ACAD", "1000=abc"}));
    }
  }
  // No extended data: only the 0, and reading it drops what an object had.
  KvFakeDwgFiler empty(KvDb::kDwgAC1032, KvDb::kFileFiler, database.get());
  KvDbObjectImpl::of(newObject().get())->writeXDataDwg(empty);
  ASSERT_EQ(empty.fields.size(), 1u);
  KvDbObjectImpl::of(o.get())->readXDataDwg(empty);
  EXPECT_EQ(o->xDataFor(), nullptr);
  EXPECT_TRUE(host.warnings.empty());
}

// An application registered without a record (none in the drawing's table) keeps its name
// through every in-memory copy, where its record alone would name nothing.
TEST_F(KvDbObjectXData, CopiesKeepApplicationsThatHaveNoRecord) {
  registry->names.push_back(KvString(u"NO_RECORD"));
  registry->records.push_back(KvDbObjectId());
  KvSmartPtr<KvDbTestObject> o = newObject();
  o->setXData(chainOf({text(1001, u"NO_RECORD"), text(1000, u"DSTYLE"), int16(1070, 140)}).get());
  o->setXData(chainOf({text(1001, u"ACAD"), text(1000, u"abc")}).get());
  for (KvDb::FilerKind kind : {KvDb::kCopyFiler, KvDb::kUndoFiler, KvDb::kDeepCloneFiler}) {
    SCOPED_TRACE(int(kind));
    KvFakeDwgFiler filer(KvDb::kDwgAC1032, kind, database.get());
    KvDbObjectImpl::of(o.get())->writeXDataDwg(filer);
    KvSmartPtr<KvDbTestObject> copy = newObject();
    KvDbObjectImpl::of(copy.get())->readXDataDwg(filer, copy.get());
    EXPECT_EQ(filer.readPos, filer.fields.size());
    EXPECT_EQ(describe(copy->xDataFor(u"NO_RECORD").get()),
              (std::vector<std::string>{"1001=NO_RECORD", "1000=DSTYLE", "1070=140"}));
    EXPECT_EQ(describe(copy->xDataFor(u"ACAD").get()),
              (std::vector<std::string>{"1001=ACAD", "1000=abc"}));
  }
  EXPECT_EQ(registry->names.size(), 3u) << "no application was made up";
  EXPECT_TRUE(host.warnings.empty());
}

TEST_F(KvDbObjectXData, UnknownApplicationHandlesGetRegisteredNames) {
  KvFakeDwgFiler filer(KvDb::kDwgAC1032, KvDb::kFileFiler, database.get());
  const uint8_t item[] = {0x46, 0x05, 0x00};
  for (uint64_t handle : {0x2A, 0x0, 0x0}) {
    filer.writeInt16(3);
    filer.writeHandle(KvDbHandle(handle));
    filer.writeBytes(item, 3);
  }
  filer.writeInt16(0);
  KvSmartPtr<KvDbTestObject> o = newObject();
  KvDbObjectImpl::of(o.get())->readXDataDwg(filer, o.get());
  EXPECT_EQ(describe(o->xDataFor().get()),
            (std::vector<std::string>{"1001=_APP2A", "1070=5", "1001=_APP0", "1070=5", "1001=_APP1",
                                      "1070=5"}));
  EXPECT_NE(registry->keyOf(u"_APP2A"), 0u);
  ASSERT_EQ(host.warnings.size(), 3u);
  EXPECT_NE(host.warnings[0].find(": XData item RegApp \"2A\" Invalid"), std::string::npos)
      << host.warnings[0];
}

TEST_F(KvDbObjectXData, OversizedOrTruncatedDwgDataIsRefused) {
  KvFakeDwgFiler filer(KvDb::kDwgAC1032, KvDb::kFileFiler, database.get());
  const std::vector<uint8_t> big(0x8000, 0x46);
  filer.writeInt16(int16_t(0x8000));
  filer.writeHandle(registry->recordOf(1).handleValue());
  filer.writeBytes(big.data(), uint32_t(big.size()));
  filer.writeInt16(3);
  filer.writeHandle(registry->recordOf(2).handleValue());
  const uint8_t item[] = {0x46, 0x05, 0x00};
  filer.writeBytes(item, 3);
  filer.writeInt16(0);
  KvSmartPtr<KvDbTestObject> o = newObject();
  KvDbObjectImpl::of(o.get())->readXDataDwg(filer, o.get());
  EXPECT_EQ(describe(o->xDataFor().get()), (std::vector<std::string>{"1001=QM_APP", "1070=5"}));
  ASSERT_EQ(host.warnings.size(), 1u);
  EXPECT_EQ(host.warnings[0], sizeWarningAbout(o.get()));

  // Data that ends inside a block is a read error, never a partial block.
  KvFakeDwgFiler cut(KvDb::kDwgAC1032, KvDb::kFileFiler, database.get());
  cut.writeInt16(3);
  cut.writeHandle(registry->recordOf(1).handleValue());
  EXPECT_EQ(errorRaisedBy([&] { KvDbObjectImpl::of(o.get())->readXDataDwg(cut); }),
            eDwgObjectImproperlyRead);
}

// A block that claims 30000 bytes in a record of a dozen: the claim is weighed against what the
// stream holds before any room is made for the block.
TEST_F(KvDbObjectXData, ABlockLongerThanItsRecordReservesNothing) {
  KvArray<uint8_t> bytes;
  {
    KvStaticRxObject<KvDwgStream> out;
    out.attachForWrite(bytes);
    out.writeInt16(30000);
    out.writeHardPointerRef(KvDbObjectId());
    out.writeString(KvString(u"QM_APP"));
    const uint8_t item[] = {0x46, 0x05, 0x00};
    out.writeBytes(item, 3);
    out.finishWrite();
  }
  if (!KvLargestAllocation::available()) GTEST_SKIP() << "allocations cannot be watched here";
  KvStaticRxObject<KvDwgStream> in;
  in.attachArrayForRead(bytes);
  KvSmartPtr<KvDbTestObject> o = newObject();
  const KvLargestAllocation watch;
  EXPECT_EQ(errorRaisedBy([&] { KvDbObjectImpl::of(o.get())->readXDataDwg(in, o.get()); }),
            eDwgObjectImproperlyRead);
  EXPECT_LT(watch.bytes(), size_t(16384));
}

TEST_F(KvDbObjectXData, DxfFormRoundTripsAndReportsWhatItCannotRead) {
  KvSmartPtr<KvDbTestObject> o = newObject();
  o->setXData(everyKind(u"QM_APP").get());
  KvFakeDxfFiler out(KvDb::kDwgAC1032, KvDb::kFileFiler, database.get());
  KvDbObjectImpl::of(o.get())->writeXDataDxf(out);
  ASSERT_EQ(out.items.size(), kEveryKind.size());
  EXPECT_EQ(std::get<KvString>(out.items[3].value), KvString(u"WALLS"));

  KvSmartPtr<KvDbTestObject> copy = newObject();
  out.rewind();
  KvDbObjectImpl::of(copy.get())->readXDataDxf(out, true, copy.get());
  EXPECT_EQ(describe(copy->xDataFor().get()), kEveryKind);

  // Groups before the first application are skipped; a code without a value is reported and
  // skipped; an application the registry lacks is registered.
  KvFakeDxfFiler in(KvDb::kDwgAC1032, KvDb::kFileFiler, database.get());
  in.items = {
      {40, 1.0},   {1001, KvString(u"NEWAPP")}, {1070, int64_t(3)},     {1006, KvString(u"junk")},
      {1040, 0.5}, {1001, KvString(u"ACAD")},   {1000, KvString(u"x")}, {0, KvString(u"LINE")}};
  KvDbObjectImpl::of(copy.get())->readXDataDxf(in, true, copy.get());
  EXPECT_EQ(describe(copy->xDataFor().get()),
            (std::vector<std::string>{"1001=NEWAPP", "1070=3", "1040=0.5", "1001=ACAD", "1000=x"}));
  EXPECT_NE(registry->keyOf(u"NEWAPP"), 0u);
  ASSERT_EQ(host.warnings.size(), 1u);
  EXPECT_NE(host.warnings[0].find("Invalid group code"), std::string::npos) << host.warnings[0];
  EXPECT_EQ(in.nextGroupCode(), 0);
}

// Read in place of what an object held: data the object had goes, and an object the groups give
// no data holds no store at all (a drawing's objects mostly have none).
TEST_F(KvDbObjectXData, DxfGroupsWithoutDataLeaveNoStore) {
  struct Case {
    const char* what;
    bool hadData;
    bool groupsHaveData;
  };
  const Case cases[] = {
      {"nothing before, nothing read", false, false},
      {"data before, nothing read", true, false},
      {"nothing before, data read", false, true},
      {"data before, other data read", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KvSmartPtr<KvDbTestObject> o = newObject();
    if (c.hadData) o->setXData(everyKind(u"QM_APP").get());
    KvFakeDxfFiler in(KvDb::kDwgAC1032, KvDb::kFileFiler, database.get());
    in.items = {{40, 1.0}};
    if (c.groupsHaveData)
      in.items.insert(in.items.end(), {{1001, KvString(u"ACAD")}, {1000, KvString(u"x")}});
    in.items.push_back({0, KvString(u"LINE")});
    KvDbObjectImpl* impl = KvDbObjectImpl::of(o.get());
    impl->readXDataDxf(in, true, o.get());
    if (c.groupsHaveData) {
      ASSERT_NE(impl->xData_, nullptr);
      EXPECT_TRUE(impl->xData_->usesWideText());
      EXPECT_EQ(describe(o->xDataFor().get()), (std::vector<std::string>{"1001=ACAD", "1000=x"}));
    } else {
      EXPECT_TRUE(impl->xData_ == nullptr || impl->xData_->bytes().isEmpty());
      EXPECT_EQ(impl->xData_ != nullptr, c.hadData);
      EXPECT_FALSE(o->xDataFor());
    }
    EXPECT_EQ(in.nextGroupCode(), 0);
  }
}

TEST_F(KvDbObjectXData, TransformChangesOnlyTheWorldItems) {
  KvGeMatrix3d move, scale, mirror, turn;
  move.makeTranslation(KvGeVector3d(10, 20, 30));
  scale.makeScale(2.0);
  mirror.makeScale3d(KvGeScale3d(-1, 1, 1));
  // A quarter turn about z, exact in every entry.
  turn.entry[0][0] = turn.entry[1][1] = 0;
  turn.entry[0][1] = -1;
  turn.entry[1][0] = 1;
  const struct {
    const char* what;
    const KvGeMatrix3d& matrix;
    std::vector<std::string> expected;  // 1010, 1011, 1012, 1013, 1040, 1041, 1042
  } cases[] = {
      {"move",
       move,
       {"1010=(1,2,3)", "1011=(14,25,36)", "1012=(7,8,9)", "1013=(0,1,0)", "1040=1.5", "1041=2.5",
        "1042=3.5"}},
      {"scale",
       scale,
       {"1010=(1,2,3)", "1011=(8,10,12)", "1012=(14,16,18)", "1013=(0,1,0)", "1040=1.5", "1041=5",
        "1042=7"}},
      {"mirror",
       mirror,
       {"1010=(1,2,3)", "1011=(-4,5,6)", "1012=(-7,8,9)", "1013=(0,1,0)", "1040=1.5", "1041=-2.5",
        "1042=-3.5"}},
      {"turn",
       turn,
       {"1010=(1,2,3)", "1011=(-5,4,6)", "1012=(-8,7,9)", "1013=(-1,0,0)", "1040=1.5", "1041=2.5",
        "1042=3.5"}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    KvSmartPtr<KvDbTestObject> o = newObject();
    o->setXData(chainOf({text(1001, u"ACAD"), point(1010, 1, 2, 3), point(1011, 4, 5, 6),
                         point(1012, 7, 8, 9), point(1013, 0, 1, 0), real(1040, 1.5),
                         real(1041, 2.5), real(1042, 3.5)})
                    .get());
    o->transformXData(k.matrix);
    std::vector<std::string> got = describe(o->xDataFor().get());
    got.erase(got.begin());
    EXPECT_EQ(got, k.expected);
  }
  // Without extended data nothing happens, not even a change.
  KvSmartPtr<KvDbTestObject> plain = newObject();
  plain->transformXData(scale);
  EXPECT_FALSE(KvDbObjectImpl::of(plain.get())->hasState(KvDbObjectState::kXDataModified));
}

TEST_F(KvDbObjectXData, AnnotativeMarkIsTheSecondItemAfterTheBrace) {
  registry->registerApplication(u"AcadAnnotative");
  const struct {
    int16_t value;
    bool annotative;
  } cases[] = {{1, true}, {0, false}};
  for (const auto& k : cases) {
    KvSmartPtr<KvDbTestObject> o = newObject();
    o->setXData(chainOf({text(1001, u"AcadAnnotative"), text(1000, u"AnnotativeData"),
                         text(1002, u"{"), int16(1070, 1), int16(1070, k.value), text(1002, u"}")})
                    .get());
    EXPECT_EQ(KvDbObjectImpl::of(o.get())->isAnnotativeByXData(), k.annotative);
  }
  EXPECT_FALSE(KvDbObjectImpl::of(newObject().get())->isAnnotativeByXData());
}

TEST_F(KvDbObjectXData, IteratorEndsAtItemsWithoutValueAndReadsOddDoublesAsZero) {
  KvArray<uint8_t> items;
  KvSmartPtr<KvXDataIterator> it = kvdbNewXDataIterator(items, KvXDataLayout::kR15);
  it->writeDouble(1040, INFINITY);
  it->next();
  it->writeInt16(1070, 4);
  it->next();
  // A code of the range without a value (1006), then an item no reader may reach.
  it->writeInt16(1070, 9);
  KvArray<uint8_t> bytes = it->items();
  bytes.writableAt(bytes.length() - 3) = 6;
  KvSmartPtr<KvXDataIterator> reader = kvdbNewXDataIterator(bytes, KvXDataLayout::kR15);
  std::vector<std::string> got;
  while (!reader->atEnd())
    got.push_back(describe(reader->readItem(nullptr).get())[0]);
  EXPECT_EQ(got, (std::vector<std::string>{"1040=0", "1070=4", "1006="}));
}

TEST_F(KvDbObjectXData, UndoPutsBackTheDataBeforeEachChangeAndRedoTheChange) {
  const KvDbObjectId id = addClosed();
  openTest(id, KvDb::openForWriting)
      ->setXData(chainOf({text(1001, u"ACAD"), int16(1070, 1), text(1001, u"QM_APP"),
                          text(1000, u"first")})
                     .get());
  const std::vector<std::string> before = {"1001=ACAD", "1070=1", "1001=QM_APP", "1000=first"};
  const std::vector<std::string> after = {"1001=ACAD", "1070=1", "1001=QM_APP", "1000=second"};

  database->startUndoStep();
  openTest(id, KvDb::openForWriting)
      ->setXData(chainOf({text(1001, u"QM_APP"), text(1000, u"second")}).get());
  EXPECT_EQ(describe(openTest(id, KvDb::openForReading)->xDataFor().get()), after);
  // One record of code 12 for the change.
  size_t code12 = 0;
  const KvDbUndoFiler* undo = dbImpl->undoFiler_.get();
  ASSERT_NE(undo, nullptr);
  for (size_t i = 0; i < undo->recordCount(); ++i) {
    const auto& data = undo->record(i).data;
    code12 += data.size() > 1 && std::get_if<const KvRxClass*>(&data[0]) &&
              std::get<const KvRxClass*>(data[0]) == KvDbObject::staticClass() &&
              std::get<int64_t>(data[1]) == 12;
  }
  EXPECT_EQ(code12, 1u);

  database->undo();
  EXPECT_EQ(describe(openTest(id, KvDb::openForReading)->xDataFor().get()), before);
  database->redo();
  EXPECT_EQ(describe(openTest(id, KvDb::openForReading)->xDataFor().get()), after);

  // Data set on an object that had none goes away again on undo.
  const KvDbObjectId bare = addClosed();
  database->startUndoStep();
  openTest(bare, KvDb::openForWriting)
      ->setXData(chainOf({text(1001, u"ACAD"), int16(1070, 3)}).get());
  database->undo();
  EXPECT_EQ(openTest(bare, KvDb::openForReading)->xDataFor().get(), nullptr);
}

}  // namespace kvdbobjectxdatatest

namespace kvdbobjectxdatatest {

// With audit information the reads report to it, in place of warning the host: the object, what
// was found, what is valid and what was done.
TEST_F(KvDbObjectXData, ReadsReportToTheAuditWhenThereIsOne) {
  const uint8_t item[] = {0x46, 0x05, 0x00};
  const std::vector<uint8_t> big(0x8000, 0x46);
  struct Case {
    const char* name;
    std::function<void(KvDbObject*, KvDbFiler&)> read;
    bool dwg;
    std::function<void(KvFakeDwgFiler&)> fillDwg;
    std::vector<KvFakeDxfItem> dxfItems;
    std::string finding;  // after the object's description
  };
  const Case cases[] = {
      {"a DWG block of 32768 bytes", nullptr, true,
       [&](KvFakeDwgFiler& f) {
         f.writeInt16(int16_t(0x8000));
         f.writeHandle(registry->recordOf(1).handleValue());
         f.writeBytes(big.data(), uint32_t(big.size()));
         f.writeInt16(0);
       },
       {},
       "|XData size (32768) exceeded|Not <= 32768|Removed"},
      {"an unknown DWG application handle", nullptr, true,
       [&](KvFakeDwgFiler& f) {
         f.writeInt16(3);
         f.writeHandle(KvDbHandle(0x2A));
         f.writeBytes(item, 3);
         f.writeInt16(0);
       },
       {},
       "|XData item RegApp \"2A\"|Invalid|Created"},
      {"a DXF group code extended data lacks", nullptr, false, nullptr,
       {{1001, KvString(u"ACAD")}, {1006, KvString(u"junk")}, {0, KvString(u"LINE")}},
       "|XData contains invalid groupcode (1006)|Invalid|Removed"},
      {"a DXF application not registered", nullptr, false, nullptr,
       {{1001, KvString(u"NEWAPP")}, {1070, int64_t(3)}, {0, KvString(u"LINE")}},
       "|XData item RegApp \"NEWAPP\"|Invalid|Created"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvDbRecordingAudit audit;
    KvSmartPtr<AuditingController> controller(new KvRxObjectImpl<AuditingController>(), kvAdopt);
    controller->setAuditInfo(&audit);
    KvSmartPtr<KvDbTestObject> o = newObject();
    const std::string description = kvdbObjectDescription(o.get()).toAnsi();
    if (c.dwg) {
      KvFakeDwgFiler filer(KvDb::kDwgAC1032, KvDb::kFileFiler, database.get());
      filer.setController(controller.get());
      c.fillDwg(filer);
      KvDbObjectImpl::of(o.get())->readXDataDwg(filer, o.get());
    } else {
      KvFakeDxfFiler filer(KvDb::kDwgAC1032, KvDb::kFileFiler, database.get());
      filer.setController(controller.get());
      filer.items = c.dxfItems;
      KvDbObjectImpl::of(o.get())->readXDataDxf(filer, true, o.get());
    }
    EXPECT_EQ(audit.errors, std::vector<std::string>{description + c.finding});
    EXPECT_EQ(audit.numErrors(), 1);
    EXPECT_EQ(audit.numFixes(), 1);
    EXPECT_TRUE(host.warnings.empty());
    host.warnings.clear();
  }
}

// An item the filer cannot write ends its application's groups and the host is told.
TEST_F(KvDbObjectXData, AnItemThatCannotBeWrittenEndsItsApplication) {
  KvSmartPtr<KvDbTestObject> o = newObject();
  o->setXData(chainOf({text(1001, u"ACAD"), int16(1070, 1), real(1040, 2.0), int16(1070, 3),
                       text(1001, u"QM_APP"), int16(1070, 4)})
                  .get());
  NoRealsDxfFiler out(KvDb::kDwgAC1032, KvDb::kFileFiler, database.get());
  KvDbObjectImpl::of(o.get())->writeXDataDxf(out);
  std::vector<int> codes;
  for (const KvFakeDxfItem& item : out.items)
    codes.push_back(item.code);
  EXPECT_EQ(codes, (std::vector<int>{1001, 1070, 1001, 1070}));
  ASSERT_EQ(host.warnings.size(), 1u);
  EXPECT_NE(host.warnings[0].find("Invalid group code"), std::string::npos) << host.warnings[0];
}

// A chain's extended data ends at the first group below 1000, which the filer keeps for whoever
// reads next.
TEST_F(KvDbObjectXData, ABagsExtendedDataEndsAtAnOrdinaryGroup) {
  KvSmartPtr<KvDbTestObject> o = newObject();
  KvFakeDxfFiler in(KvDb::kDwgAC1032, KvDb::kBagFiler, database.get());
  in.items = {{1001, KvString(u"ACAD")}, {1070, int64_t(3)}, {40, 1.0}, {0, KvString(u"END")}};
  KvDbObjectImpl::of(o.get())->readXDataDxf(in, true, o.get());
  EXPECT_EQ(describe(o->xDataFor().get()), (std::vector<std::string>{"1001=ACAD", "1070=3"}));
  EXPECT_EQ(in.nextGroupCode(), 40);
  EXPECT_TRUE(host.warnings.empty());
}

// Files of Release 14 and older keep the narrow layout: saving for them re-encodes the data,
// which reads back the same; later versions keep the wide layout.
TEST_F(KvDbObjectXData, SavingForReleaseFourteenOrOlderNarrowsTheLayout) {
  const struct {
    KvDb::DwgVersion version;
    bool wide;
  } cases[] = {{KvDb::kDwgAC1012, false}, {KvDb::kDwgAC1014, false}, {KvDb::kDwgAC1015, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.version));
    KvSmartPtr<KvDbTestObject> o = newObject();
    // DXF data is read in the wide layout.
    KvFakeDxfFiler in(KvDb::kDwgAC1032, KvDb::kFileFiler, database.get());
    in.items = {{1001, KvString(u"ACAD")}, {1000, KvString(u"abc")}, {1070, int64_t(7)},
                {0, KvString(u"LINE")}};
    KvDbObjectImpl* impl = KvDbObjectImpl::of(o.get());
    impl->readXDataDxf(in, true, o.get());
    ASSERT_TRUE(impl->xData_->usesWideText());
    impl->downgradeForSave(o.get(), 0, c.version);
    EXPECT_EQ(impl->xData_->usesWideText(), c.wide);
    EXPECT_EQ(describe(o->xDataFor().get()),
              (std::vector<std::string>{"1001=ACAD", "1000=abc", "1070=7"}));
  }
}

}  // namespace kvdbobjectxdatatest
