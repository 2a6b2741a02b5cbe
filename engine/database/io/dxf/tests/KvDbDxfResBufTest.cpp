#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "KvDbCommonDxfFilerImpl.h"
#include "KvDxfTestFiles.h"
#include "KvGePoint3d.h"
#include "KvResBuf.h"
#include "KvTestSupport.h"

namespace kvdbdxfresbuftest {

namespace {

// The test environment loads the core module, which registers the result-buffer class.
class DxfResBuf : public ::testing::Test {};

enum class Encoding { kAscii, kBinary };

KvSmartPtr<KvDbCommonDxfFilerImpl> filerOver(Encoding encoding, KvStreamBuf* stream) {
  if (encoding == Encoding::kAscii)
    return kvTestFiler<KvDbAsciiDxfFilerImpl>(stream, KvDb::kDwgAC1032);
  return kvTestFiler<KvDbBinaryDxfFilerImpl>(stream, KvDb::kDwgAC1032);
}

using Check = std::function<void(const KvResBuf&)>;

struct Case {
  KvResBufPtr buffer;
  Check check;
};

}  // namespace

TEST_F(DxfResBuf, EveryValueKindSurvivesWriteAndRead) {
  KvBinaryData chunk;
  for (int i = 0; i < 100; ++i)
    chunk.pushBack(uint8_t(3 * i));
  const KvResBufPtr chunkBuffer = KvResBuf::create(310);
  chunkBuffer->storeByteArray(chunk);
  const KvResBufPtr handleText = KvResBuf::create(1005);
  handleText->storeHandle(KvDbHandle(0x9AF));
  const Case cases[] = {
      {KvResBuf::createWithString(7, u"STANDARD"),
       [](const KvResBuf& b) { EXPECT_EQ(b.stringValue(), KvString(u"STANDARD")); }},
      {KvResBuf::createWithString(1, u"caf\u00E9 text"),
       [](const KvResBuf& b) { EXPECT_EQ(b.stringValue(), KvString(u"caf\u00E9 text")); }},
      {KvResBuf::createWithString(1003, u"LAYER1"),
       [](const KvResBuf& b) { EXPECT_EQ(b.stringValue(), KvString(u"LAYER1")); }},
      {handleText, [](const KvResBuf& b) { EXPECT_EQ(b.handleValue(), KvDbHandle(0x9AF)); }},
      {KvResBuf::createWithBool(290, true), [](const KvResBuf& b) { EXPECT_TRUE(b.boolValue()); }},
      {KvResBuf::createWithInt8(280, -7), [](const KvResBuf& b) { EXPECT_EQ(b.intValue(), -7); }},
      {KvResBuf::createWithInt16(70, -30000),
       [](const KvResBuf& b) { EXPECT_EQ(b.intValue(), -30000); }},
      {KvResBuf::newWithInt32(90, -2000000000),
       [](const KvResBuf& b) { EXPECT_EQ(b.intValue(), -2000000000); }},
      {KvResBuf::createWithInt64(160, INT64_MIN + 1),
       [](const KvResBuf& b) { EXPECT_EQ(b.int64Value(), INT64_MIN + 1); }},
      {KvResBuf::createWithReal(40, -0.375),
       [](const KvResBuf& b) { EXPECT_EQ(b.doubleValue(), -0.375); }},
      {KvResBuf::createWithReal(50, 0.5),
       [](const KvResBuf& b) { EXPECT_NEAR(b.doubleValue(), 0.5, 1e-15); }},
      {KvResBuf::createWithPoint3d(10, KvGePoint3d(1.5, -2.25, 8)),
       [](const KvResBuf& b) { EXPECT_EQ(b.point3dValue(), KvGePoint3d(1.5, -2.25, 8)); }},
      {chunkBuffer, [&chunk](const KvResBuf& b) { EXPECT_EQ(b.byteArrayValue(), chunk); }},
  };
  for (Encoding encoding : {Encoding::kAscii, Encoding::kBinary}) {
    SCOPED_TRACE(encoding == Encoding::kAscii ? "ASCII" : "binary");
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    KvSmartPtr<KvDbCommonDxfFilerImpl> writer = filerOver(encoding, stream.get());
    for (const Case& c : cases)
      writer->writeResBuf(*c.buffer);
    // A code without a value kind writes nothing.
    writer->writeResBuf(*KvResBuf::create(5000));
    writer->writeTagString(0, KvString(u"EOF"));

    stream->moveTo(0, KvStreamBuf::kBegin);
    KvSmartPtr<KvDbCommonDxfFilerImpl> reader = filerOver(encoding, stream.get());
    for (const Case& c : cases) {
      const KvResBufPtr back = reader->readResBuf();
      ASSERT_EQ(back->groupCode(), c.buffer->groupCode());
      c.check(*back);
    }
    const KvResBufPtr end = reader->readResBuf();
    EXPECT_EQ(end->groupCode(), 0);
    EXPECT_EQ(end->stringValue(), KvString(u"EOF"));
  }
}

TEST_F(DxfResBuf, CopiedItemsKeepTheirValues) {
  const KvSmartPtr<KvMemoryStream> source = KvMemoryStream::createNew(4096);
  KvSmartPtr<KvDbCommonDxfFilerImpl> writer = filerOver(Encoding::kAscii, source.get());
  writer->writeResBuf(*KvResBuf::createWithPoint3d(10, KvGePoint3d(1, 2, 3)));
  writer->writeResBuf(*KvResBuf::createWithInt64(160, 42));
  source->moveTo(0, KvStreamBuf::kBegin);
  KvSmartPtr<KvDbCommonDxfFilerImpl> in = filerOver(Encoding::kAscii, source.get());

  const KvSmartPtr<KvMemoryStream> target = KvMemoryStream::createNew(4096);
  KvSmartPtr<KvDbCommonDxfFilerImpl> out = filerOver(Encoding::kBinary, target.get());
  out->copyItemFrom(*in);
  out->copyItemFrom(*in);
  target->moveTo(0, KvStreamBuf::kBegin);
  KvSmartPtr<KvDbCommonDxfFilerImpl> r = filerOver(Encoding::kBinary, target.get());
  EXPECT_EQ(r->readResBuf()->point3dValue(), KvGePoint3d(1, 2, 3));
  EXPECT_EQ(r->readResBuf()->int64Value(), 42);
}

}  // namespace kvdbdxfresbuftest
