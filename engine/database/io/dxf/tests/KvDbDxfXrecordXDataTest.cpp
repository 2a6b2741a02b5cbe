#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvDbAsciiDxfFilerImpl.h"
#include "KvDbBinaryDxfFilerImpl.h"
#include "KvDbDatabase.h"
#include "KvDbDxfLoader.h"
#include "KvDbDxfValueKind.h"
#include "KvDbDxfWriter.h"
#include "KvDbObject.h"
#include "KvDbObjectImpl.h"
#include "KvDbXrecord.h"
#include "KvDxfTestFiles.h"
#include "KvGePoint3d.h"
#include "KvTestSupport.h"

namespace kvdbdxfxrecordxdatatest {

namespace {

enum class Encoding { kAscii, kBinary };

class Thing : public KvDbObject {
 public:
  Thing() : KvDbObject(new KvDbObjectImpl()) {}
};

// A readable form of a chain, one entry per buffer.
std::vector<std::string> describe(const KvResBuf* chain) {
  std::vector<std::string> out;
  for (; chain; chain = chain->nextInChain().get()) {
    const int32_t code = chain->groupCode();
    std::string text = std::to_string(code) + "=";
    switch (kvdbGroupCodeKind(code)) {
      case KvDb::kSymbolName:
      case KvDb::kString:
      case KvDb::kXDataLayerName:
      case KvDb::kHandleText:
        text += chain->stringValue().toAnsi();
        break;
      case KvDb::kBool:
        text += chain->boolValue() ? "true" : "false";
        break;
      case KvDb::kInt8:
      case KvDb::kInt16:
      case KvDb::kInt32:
      case KvDb::kInt64:
        text += std::to_string(chain->int64Value());
        break;
      case KvDb::kReal:
      case KvDb::kAngle:
        text += std::to_string(chain->doubleValue());
        break;
      case KvDb::kPoint: {
        const KvGePoint3d p = chain->point3dValue();
        text += std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(p.z);
        break;
      }
      case KvDb::kBinaryChunk:
        text += std::to_string(chain->byteArrayValue().length()) + " bytes";
        break;
      default:
        text += chain->handleValue().toHexText().toAnsi();
        break;
    }
    out.push_back(text);
  }
  return out;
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

KvResBufPtr chunkOf(int32_t code, int32_t size) {
  KvResBufPtr b = KvResBuf::create(code);
  KvBinaryData bytes;
  for (int32_t i = 0; i < size; ++i)
    bytes.pushBack(uint8_t(i * 7));
  b->storeByteArray(bytes);
  return b;
}

// A database with filers over one memory stream, controlled by a DXF writer or loader of it.
class DxfObjects : public ::testing::Test {
 protected:
  DxfObjects() : database(KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get())) {}
  KvDbObjectId add(uint64_t handle) {
    KvSmartPtr<KvDbObject> o(new Thing(), kvAdopt);
    return database->addObject(o.get(), KvDbObjectId(), KvDbHandle(handle));
  }
  template <class Controller>
  KvSmartPtr<KvDbCommonDxfFilerImpl> filer(Encoding encoding, KvDb::DwgVersion version,
                                           KvSmartPtr<Controller>& controller) {
    controller = Controller::createInstance();
    controller->setStream(stream.get());
    controller->setVersion(version, 0);
    controller->attachDatabase(database.get(), nullptr);
    KvSmartPtr<KvDbCommonDxfFilerImpl> f;
    if (encoding == Encoding::kAscii)
      f = KvDbAsciiDxfFilerImpl::createInstance();
    else
      f = KvDbBinaryDxfFilerImpl::createInstance();
    f->setController(controller.get());
    return f;
  }
  void restart() { stream = KvMemoryStream::createNew(4096); }
  void rewind() { stream->moveTo(0, KvStreamBuf::kBegin); }

  KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
  KvSmartPtr<KvDbDatabase> database;
};

const struct {
  Encoding encoding;
  KvDb::DwgVersion version;
} kFiles[] = {
    {Encoding::kAscii, KvDb::kDwgAC1015},
    {Encoding::kAscii, KvDb::kDwgAC1032},
    {Encoding::kBinary, KvDb::kDwgAC1015},
    {Encoding::kBinary, KvDb::kDwgAC1032},
};

}  // namespace

TEST_F(DxfObjects, XrecordWithExtendedDataRoundTrips) {
  const KvDbObjectId owned = add(0x3B);
  KvSmartPtr<KvDbXrecord> source = KvDbXrecord::createInstance();
  database->addObject(source.get());
  ASSERT_EQ(
      source->storeResBufChain(
          link({KvResBuf::createWithString(1, u"caf\u00E9"), KvResBuf::createWithInt16(70, -5),
                KvResBuf::createWithPoint3d(10, KvGePoint3d(1.5, 2, -3)),
                KvResBuf::createWithReal(40, 0.125), KvResBuf::createWithObjectId(360, owned),
                KvResBuf::createWithBool(290, true), chunkOf(310, 40),
                KvResBuf::createWithInt64(160, -(int64_t(1) << 35)),
                KvResBuf::createWithInt8(281, 9)})
              .get()),
      eOk);
  source->setCloningMode(3);
  source->setXData(
      link({KvResBuf::createWithString(1001, u"QM_APP"), KvResBuf::createWithString(1000, u"note"),
            KvResBuf::createWithString(1002, u"{"),
            KvResBuf::createWithPoint3d(1010, KvGePoint3d(4, 5, 6)),
            KvResBuf::createWithReal(1041, 2.5), KvResBuf::createWithInt16(1070, 5),
            KvResBuf::newWithInt32(1071, 70000), chunkOf(1004, 3),
            KvResBuf::createWithString(1005, u"3B"), KvResBuf::createWithString(1002, u"}")})
          .get());
  const std::vector<std::string> data = describe(source->dataChain(database.get()).get());
  const std::vector<std::string> xdata = describe(source->xDataFor().get());
  ASSERT_EQ(data.size(), 9u);
  ASSERT_EQ(xdata.size(), 10u);

  for (const auto& f : kFiles) {
    SCOPED_TRACE(testing::Message() << "binary " << (f.encoding == Encoding::kBinary) << " version "
                                    << int(f.version));
    restart();
    KvSmartPtr<KvDbDxfWriter> writer;
    KvSmartPtr<KvDbCommonDxfFilerImpl> w = filer(f.encoding, f.version, writer);
    source->writeDxfFields(*w);
    source->impl()->writeXDataDxf(*w);
    w->writeTagString(0, KvString(u"EOF"));
    // The owned object is queued to be written after the xrecord.
    EXPECT_EQ(writer->objectQueue(), (std::vector<KvDbObjectId>{owned}));

    rewind();
    KvSmartPtr<KvDbDxfLoader> loader;
    KvSmartPtr<KvDbCommonDxfFilerImpl> r = filer(f.encoding, f.version, loader);
    KvSmartPtr<KvDbXrecord> copy = KvDbXrecord::createInstance();
    database->addObject(copy.get());
    loader->setCurrentObjectId(copy->id());
    EXPECT_EQ(copy->readDxfFields(*r), eOk);
    copy->impl()->readXDataDxf(*r, true);
    EXPECT_EQ(r->nextGroupCode(), 0);
    EXPECT_EQ(copy->cloningMode(), 3);
    EXPECT_EQ(describe(copy->dataChain(database.get()).get()), data);
    EXPECT_EQ(describe(copy->xDataFor().get()), xdata);
  }
}

TEST_F(DxfObjects, LongXrecordTextsBecomeGroupsOf255Characters) {
  std::u16string text;
  for (int i = 0; i < 3000; ++i)
    text += char16_t(u'a' + i % 26);
  KvSmartPtr<KvDbXrecord> source = KvDbXrecord::createInstance();
  database->addObject(source.get());
  source->storeResBufChain(
      KvResBuf::createWithString(1, KvString(text.data(), int32_t(text.size()))).get());
  for (Encoding encoding : {Encoding::kAscii, Encoding::kBinary}) {
    restart();
    KvSmartPtr<KvDbDxfWriter> writer;
    KvSmartPtr<KvDbCommonDxfFilerImpl> w = filer(encoding, KvDb::kDwgAC1032, writer);
    source->writeDxfFields(*w);
    w->writeTagString(0, KvString(u"EOF"));
    rewind();
    KvSmartPtr<KvDbDxfLoader> loader;
    KvSmartPtr<KvDbCommonDxfFilerImpl> r = filer(encoding, KvDb::kDwgAC1032, loader);
    KvSmartPtr<KvDbXrecord> copy = KvDbXrecord::createInstance();
    database->addObject(copy.get());
    copy->readDxfFields(*r);
    // 11 groups of 255 characters and one of the 195 that remain, in order.
    std::u16string joined;
    std::vector<int32_t> lengths;
    for (KvResBufPtr b = copy->dataChain(database.get()); b; b = b->nextInChain()) {
      EXPECT_EQ(b->groupCode(), 1);
      const KvString part = b->stringValue();
      lengths.push_back(part.length());
      joined.append(part.c_str(), size_t(part.length()));
    }
    std::vector<int32_t> expected(11, 255);
    expected.push_back(195);
    EXPECT_EQ(lengths, expected);
    EXPECT_TRUE(joined == text);
  }
}

}  // namespace kvdbdxfxrecordxdatatest
