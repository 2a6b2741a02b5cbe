// The variant that stores field and cell values: the database payloads under codes 10 to 13,
// retyping between them and the runtime's codes, typed getters and shared buffers.
#include <gtest/gtest.h>

#include "KvError.h"
#include "KvFieldVariant.h"

namespace kvfieldvarianttest {

namespace {

KvArray<uint8_t> bytesOf(std::initializer_list<uint8_t> values) {
  KvArray<uint8_t> bytes;
  for (uint8_t b : values)
    bytes.pushBack(b);
  return bytes;
}

TEST(KvFieldVariantTest, EachPutRetypesAndOnlyTheHeldCodeReads) {
  KvFieldVariant v;
  EXPECT_EQ(v.type(), uint32_t(KvVariant::kVoid));
  v.putPoint3d(KvGePoint3d(1, 2, 3));
  EXPECT_EQ(v.type(), uint32_t(KvFieldVariant::kPoint3d));
  EXPECT_EQ(v.asPoint3d().z, 3.0);
  // A 2D point replaces the 3D one whole.
  v.putPoint2d(KvGePoint2d(4, 5));
  EXPECT_EQ(v.type(), uint32_t(KvFieldVariant::kPoint2d));
  EXPECT_EQ(v.asPoint2d().x, 4.0);
  EXPECT_EQ(v.asPoint2d().y, 5.0);
  EXPECT_THROW(v.asPoint3d(), KvError_InvalidVariantType);
  // Code 11 is no object id, although a table's variant uses code 10 differently.
  EXPECT_THROW(v.asObjectId(), KvError_InvalidVariantType);
  EXPECT_THROW(v.asBuffer(), KvError_InvalidVariantType);
  // Back to a runtime code and on to an added one.
  v.assignString(KvString(u"text"));
  EXPECT_EQ(v.type(), uint32_t(KvVariant::kString));
  EXPECT_EQ(v.stringValue(), KvString(u"text"));
  EXPECT_THROW(v.asPoint2d(), KvError_InvalidVariantType);
  v.putObjectId(KvDbObjectId());
  EXPECT_EQ(v.type(), uint32_t(KvFieldVariant::kObjectId));
  EXPECT_TRUE(v.asObjectId().isNull());
  EXPECT_THROW(v.stringValue(), KvError_InvalidVariantType);
}

TEST(KvFieldVariantTest, CopiesCarryEveryCodeAndShareBuffers) {
  KvFieldVariant buffer;
  buffer.putBuffer(bytesOf({1, 2, 3}));
  KvFieldVariant copy;
  copy.assignString(KvString(u"replaced"));
  copy = buffer;
  ASSERT_EQ(copy.type(), uint32_t(KvFieldVariant::kBuffer));
  EXPECT_EQ(copy.asBuffer(), bytesOf({1, 2, 3}));
  // Shared, yet a write through one leaves the other as it was.
  EXPECT_EQ(copy.asBuffer().data(), buffer.asBuffer().data());
  KvArray<uint8_t> changed = copy.asBuffer();
  changed.writableAt(0) = 9;
  copy.putBuffer(changed);
  EXPECT_EQ(buffer.asBuffer(), bytesOf({1, 2, 3}));
  EXPECT_EQ(copy.asBuffer(), bytesOf({9, 2, 3}));
  // A variant given its own buffer keeps it.
  buffer.putBuffer(buffer.asBuffer());
  EXPECT_EQ(buffer.asBuffer(), bytesOf({1, 2, 3}));
  // Copying a runtime code over an added one, and the other way round.
  KvFieldVariant text;
  text.assignString(KvString(u"abc"));
  copy = text;
  EXPECT_EQ(copy.stringValue(), KvString(u"abc"));
  KvFieldVariant point;
  point.putPoint3d(KvGePoint3d(7, 8, 9));
  copy = point;
  EXPECT_EQ(copy.asPoint3d().y, 8.0);
  const KvFieldVariant constructed(point);
  EXPECT_EQ(constructed.asPoint3d().x, 7.0);
  KvFieldVariant empty;
  copy = empty;
  EXPECT_EQ(copy.type(), uint32_t(KvVariant::kVoid));
}

}  // namespace

}  // namespace kvfieldvarianttest
