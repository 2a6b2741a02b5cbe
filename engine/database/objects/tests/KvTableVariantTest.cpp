// The variant of table property values: colours, ids and value formats under codes of their own,
// retyping to and from the runtime's codes, copies, and the refusal of a field variant's codes.
#include <gtest/gtest.h>

#include <cstdint>

#include "KvError.h"
#include "KvFieldVariant.h"
#include "KvTableVariant.h"

namespace kvtablevarianttest {

namespace {

// Retyping without a setter, as the runtime's pointer codes do.
class RetypedVariant : public KvTableVariant {
 public:
  using KvVariant::setType;
};

KvCmColor namedRed() {
  KvCmColor color;
  color.assignRgb(255, 0, 0);
  color.assignNames(KvString(u"Signal red"), KvString(u"Book"));
  return color;
}

TEST(KvTableVariantTest, EachCodeReadsOnlyAsItsOwnType) {
  KvTableVariant v;
  EXPECT_EQ(v.type(), uint32_t(KvVariant::kVoid));
  v.putObjectId(KvDbObjectId());
  EXPECT_EQ(v.type(), uint32_t(KvTableVariant::kObjectId));
  // Code 11 is an id here; the colour getter refuses it with "Invalid ResBuf".
  try {
    v.asColor();
    FAIL() << "a colour was read from an object id";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eInvalidResBuf);
  }
  EXPECT_THROW(v.asFormatData(), KvError_InvalidVariantType);
  EXPECT_EQ(v.type(), uint32_t(KvTableVariant::kObjectId));

  v.putColor(namedRed());
  EXPECT_EQ(v.type(), uint32_t(KvTableVariant::kColor));
  EXPECT_EQ(v.asColor(), namedRed());
  EXPECT_EQ(v.asColor().colorNameValue(), KvString(u"Signal red"));
  EXPECT_THROW(v.asObjectId(), KvError_InvalidVariantType);

  const KvTableFormatData format{2, 1, KvString(u"%lu2%pr3")};
  v.putFormatData(format);
  EXPECT_EQ(v.type(), uint32_t(KvTableVariant::kFormatData));
  EXPECT_EQ(v.asFormatData(), format);
  EXPECT_THROW(v.asColor(), KvError_InvalidVariantType);

  v.assignDouble(2.5);
  EXPECT_EQ(v.doubleValue(), 2.5);
  EXPECT_THROW(v.asFormatData(), KvError_InvalidVariantType);
}

TEST(KvTableVariantTest, CopiesCarryTheAddedCodesAndTheRuntimeOnes) {
  KvTableVariant color;
  color.putColor(namedRed());
  KvTableVariant copy;
  copy.assignString(KvString(u"replaced"));
  copy = color;
  EXPECT_EQ(copy.asColor(), namedRed());
  const KvTableVariant constructed(copy);
  EXPECT_EQ(constructed.asColor(), namedRed());

  KvTableVariant format;
  format.putFormatData({4, 0, KvString(u"%au0")});
  copy = format;
  EXPECT_EQ(copy.asFormatData().formatString, KvString(u"%au0"));
  // A runtime code over an added one destroys the added payload first.
  KvTableVariant text;
  text.assignString(KvString(u"abc"));
  copy = text;
  EXPECT_EQ(copy.stringValue(), KvString(u"abc"));
  copy = KvTableVariant();
  EXPECT_TRUE(copy.isEmpty());
}

TEST(KvTableVariantTest, RuntimeValuesConvertButFieldCodesAreRefused) {
  KvVariant text;
  text.assignString(KvString(u"from the runtime"));
  KvTableVariant converted(text);
  EXPECT_EQ(converted.type(), uint32_t(KvVariant::kString));
  EXPECT_EQ(converted.stringValue(), KvString(u"from the runtime"));
  // The string payload ends when a colour takes its place (the sanitizer sees a leak otherwise).
  converted.putColor(namedRed());
  EXPECT_EQ(converted.asColor(), namedRed());

  // Code 10 is an id in the field variant and a colour here: it never passes.
  KvFieldVariant id;
  id.putObjectId(KvDbObjectId());
  EXPECT_THROW(KvTableVariant{static_cast<const KvVariant&>(id)}, KvError_InvalidVariantType);
}

TEST(KvTableVariantTest, CodesSharingOneFactoryKeepTheirStoredBytes) {
  RetypedVariant v;
  v.assignInt64(int64_t(0x1122334455667788));
  v.setType(KvVariant::kByRef | KvVariant::kInt32);
  EXPECT_EQ(v.type(), 0x45u);
  EXPECT_EQ(reinterpret_cast<uint64_t>(v.int32Reference()), uint64_t(0x1122334455667788));
  // Between the added codes the payload is rebuilt: a colour after an id starts by layer.
  v.putObjectId(KvDbObjectId());
  v.setType(KvTableVariant::kColor);
  EXPECT_TRUE(v.asColor().followsLayer());
}

}  // namespace

}  // namespace kvtablevarianttest
