#include <gtest/gtest.h>

#include <vector>

#include "KvCmColor.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDxfValueKind.h"
#include "KvDbFilerController.h"
#include "KvDbObject.h"
#include "KvDbObjectImpl.h"
#include "KvDbXrecord.h"
#include "KvDwgFileStream.h"
#include "KvFakeSystemServices.h"
#include "KvGePoint3d.h"
#include "KvGiModule.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvTestSupport.h"

namespace kvdwgxrecordtest {

namespace {

const KvRxStaticModuleRecord kModules[] = {
    {kvdbCoreModuleName, kvdbCoreModuleEntry},
    {kKvGiModuleName, kvgiModuleEntry},
    {nullptr, nullptr},
};

class Thing : public KvDbObject {
 public:
  Thing() : KvDbObject(new KvDbObjectImpl()) {}
};

class Controller : public KvDbFilerController {
 public:
  static KvSmartPtr<Controller> create(KvDbDatabase* database, KvDb::DwgVersion version) {
    KvSmartPtr<Controller> c(new KvRxObjectImpl<Controller>(), kvAdopt);
    c->attachDatabase(database, nullptr);
    c->setVersion(version, 0);
    return c;
  }
  void loadObjectAt(int64_t) override {}
};

using Stream = KvStaticRxObject<KvDwgStream>;
using FileStream = KvStaticRxObject<KvDwgFileStream>;

// Two buffers hold the same code and value.
void expectSameBuffer(const KvResBuf& a, const KvResBuf& b) {
  ASSERT_EQ(a.groupCode(), b.groupCode());
  const int32_t code = a.groupCode();
  SCOPED_TRACE(testing::Message() << "code " << code);
  if (code == KvResBufCode::kColor) {
    EXPECT_EQ(a.colorValue(), b.colorValue());
    return;
  }
  if (code == -1 || code == -2 || code == KvResBufCode::kObjectId) {
    EXPECT_EQ(a.objectIdValue(nullptr), b.objectIdValue(nullptr));
    return;
  }
  switch (kvdbGroupCodeKind(code)) {
    case KvDb::kSymbolName:
    case KvDb::kString:
    case KvDb::kXDataLayerName:
    case KvDb::kHandleText:
      EXPECT_EQ(a.stringValue(), b.stringValue());
      break;
    case KvDb::kBool:
      EXPECT_EQ(a.boolValue(), b.boolValue());
      break;
    case KvDb::kInt8:
    case KvDb::kInt16:
    case KvDb::kInt32:
    case KvDb::kInt64:
      EXPECT_EQ(a.int64Value(), b.int64Value());
      break;
    case KvDb::kReal:
    case KvDb::kAngle:
      EXPECT_EQ(a.doubleValue(), b.doubleValue());
      break;
    case KvDb::kPoint:
      EXPECT_EQ(a.point3dValue(), b.point3dValue());
      break;
    case KvDb::kBinaryChunk: {
      const KvBinaryData x = a.byteArrayValue(), y = b.byteArrayValue();
      EXPECT_EQ(std::vector<uint8_t>(x.begin(), x.end()), std::vector<uint8_t>(y.begin(), y.end()));
      break;
    }
    default:
      EXPECT_EQ(a.handleValue(), b.handleValue());
      break;
  }
}

void expectSameChain(const KvResBuf* a, const KvResBuf* b) {
  size_t n = 0;
  for (; a && b; a = a->nextInChain().get(), b = b->nextInChain().get(), ++n) {
    SCOPED_TRACE(testing::Message() << "buffer " << n);
    expectSameBuffer(*a, *b);
  }
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(b, nullptr);
}

KvResBufPtr link(std::initializer_list<KvResBufPtr> buffers) {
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

class DwgXrecord : public ::testing::Test {
 protected:
  void SetUp() override {
    kvrxSetStaticModuleTable(kModules);
    ASSERT_TRUE(kvrxStartRuntime(&services));
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbCoreModuleName)).get(), nullptr);
    database = KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    owned = add(0x2C1);
  }
  void TearDown() override {
    database = nullptr;
    kvrxDynamicLinker()->closeModule(KvString(kvdbCoreModuleName));
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }
  KvDbObjectId add(uint64_t handle) {
    KvSmartPtr<KvDbObject> o(new Thing(), kvAdopt);
    return database->addObject(o.get(), KvDbObjectId(), KvDbHandle(handle));
  }
  // A resident xrecord, open for write.
  KvSmartPtr<KvDbXrecord> newXrecord() {
    KvSmartPtr<KvDbXrecord> x = KvDbXrecord::createInstance();
    database->addObject(x.get());
    return x;
  }
  // One item of most kinds, among them an owning reference.
  KvResBufPtr sample() {
    KvResBufPtr chunk = KvResBuf::create(310);
    KvBinaryData bytes;
    for (uint8_t b : {0xDE, 0xAD, 0x01})
      bytes.pushBack(b);
    chunk->storeByteArray(bytes);
    return link({KvResBuf::createWithString(1, u"abc"), KvResBuf::createWithInt16(70, 5),
                 KvResBuf::createWithPoint3d(10, KvGePoint3d(1, -2, 3.5)),
                 KvResBuf::createWithReal(40, 0.25), KvResBuf::createWithObjectId(360, owned),
                 KvResBuf::createWithBool(290, true), chunk,
                 KvResBuf::createWithInt64(160, int64_t(1) << 40),
                 KvResBuf::newWithInt32(90, -123456), KvResBuf::createWithInt8(280, 7)});
  }

  KvFakeSystemServices services;
  KvSmartPtr<KvDbDatabase> database;
  KvDbObjectId owned;
};

}  // namespace

TEST_F(DwgXrecord, FileStreamRoundTripByVersion) {
  // R15 layout up to the 2004 format (text 2+3+3 bytes), R21 after it (2+2+6); the cloning
  // mode is filed from AC1500 on and reads as 1 before.
  const struct {
    KvDb::DwgVersion version;
    int32_t dataSize;
    int32_t cloningMode;
  } kCases[] = {
      {KvDb::kDwgAC1014, 86, 1}, {KvDb::kDwgAC1015, 86, 3}, {KvDb::kDwgAC1018, 86, 3},
      {KvDb::kDwgAC1021, 88, 3}, {KvDb::kDwgAC1032, 88, 3},
  };
  KvSmartPtr<KvDbXrecord> source = newXrecord();
  ASSERT_EQ(source->storeResBufChain(sample().get()), eOk);
  source->setCloningMode(3);
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "version " << int(c.version));
    KvSmartPtr<Controller> saver = Controller::create(database.get(), c.version);
    KvArray<uint8_t> bytes;
    FileStream out;
    out.setController(saver.get());
    out.attachForWrite(bytes);
    source->writeDwgFields(out);
    out.finishWrite();
    // The owning reference of the data is queued for writing.
    ASSERT_EQ(saver->queuedReferences().size(), 1u);
    EXPECT_EQ(saver->queuedReferences()[0].id, owned);

    // The object base's fields come first; the data size follows them.
    KvSmartPtr<Controller> baseSaver = Controller::create(database.get(), c.version);
    KvArray<uint8_t> baseBytes;
    FileStream base;
    base.setController(baseSaver.get());
    base.attachForWrite(baseBytes);
    source->KvDbObject::writeDwgFields(base);
    Stream raw;
    raw.attachArrayForRead(bytes);
    raw.seek(base.tell(), KvDb::kSeekFromStart);
    EXPECT_EQ(raw.readInt32(), c.dataSize);

    KvDbFilerController::clearFilingMarks(database.get());
    KvSmartPtr<Controller> loader = Controller::create(database.get(), c.version);
    FileStream in;
    in.setController(loader.get());
    in.attachArrayForRead(bytes);
    KvSmartPtr<KvDbXrecord> copy = newXrecord();
    copy->readDwgFields(in);
    EXPECT_EQ(copy->cloningMode(), c.cloningMode);
    expectSameChain(copy->dataChain(database.get()).get(), source->dataChain(database.get()).get());
    ASSERT_EQ(loader->queuedReferences().size(), 1u);
    EXPECT_EQ(loader->queuedReferences()[0].id, owned);
  }
}

TEST_F(DwgXrecord, CopyStreamKeepsTheBytes) {
  KvSmartPtr<KvDbXrecord> source = newXrecord();
  source->storeResBufChain(sample().get());
  KvArray<uint8_t> bytes;
  Stream out;
  out.attachForWrite(bytes);
  source->writeDwgFields(out);
  out.finishWrite();
  Stream in;
  in.attachArrayForRead(bytes);
  KvSmartPtr<KvDbXrecord> copy = newXrecord();
  copy->readDwgFields(in);
  expectSameChain(copy->dataChain(database.get()).get(), source->dataChain(database.get()).get());
  // A corrupt byte count fails cleanly.
  bytes.resize(3);
  in.attachArrayForRead(bytes);
  EXPECT_NE(errorRaisedBy([&] { copy->readDwgFields(in); }), eOk);
}

TEST_F(DwgXrecord, ResultBuffersOfEveryKindThroughTheFileStream) {
  KvCmColor named;
  named.assignRgb(10, 20, 30);
  named.assignNames(u"Sky", u"BOOK");
  KvResBufPtr color = KvResBuf::create(KvResBufCode::kColor);
  color->storeColor(named);
  KvResBufPtr indexed = KvResBuf::create(KvResBufCode::kColor);
  KvCmColor red;
  red.setIndexColor(1);
  indexed->storeColor(red);
  const KvResBufPtr chain = link({sample(), KvResBuf::createWithObjectId(5, owned),
                                  KvResBuf::createWithObjectId(-1, owned),
                                  KvResBuf::createWithString(1003, u"WALLS"), color, indexed});
  for (KvDb::DwgVersion version : {KvDb::kDwgAC1015, KvDb::kDwgAC1032}) {
    SCOPED_TRACE(testing::Message() << "version " << int(version));
    KvSmartPtr<Controller> controller = Controller::create(database.get(), version);
    KvArray<uint8_t> bytes;
    FileStream out;
    out.setController(controller.get());
    out.attachForWrite(bytes);
    for (const KvResBuf* b = chain.get(); b; b = b->nextInChain().get())
      kvdbWriteResBufToDwg(out, *b);
    out.finishWrite();
    FileStream in;
    in.setController(controller.get());
    in.attachArrayForRead(bytes);
    for (const KvResBuf* b = chain.get(); b; b = b->nextInChain().get()) {
      const KvResBufPtr back = kvdbReadResBufFromDwg(in);
      if (b == color.get() && version < KvDb::kDwgAC1018) {
        // Older files keep only a colour index.
        EXPECT_EQ(back->colorValue().indexValue(), named.indexValue());
        EXPECT_TRUE(back->colorValue().colorNameValue().isEmpty());
        continue;
      }
      expectSameBuffer(*back, *b);
    }
  }
}

}  // namespace kvdwgxrecordtest
