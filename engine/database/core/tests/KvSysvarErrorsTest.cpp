#include "KvSysvarErrors.h"

#include <gtest/gtest.h>

#include "KvFakeSystemServices.h"
#include "KvRxRuntime.h"
#include "KvTestSupport.h"

namespace kvsysvarerrorstest {

namespace {

class SysvarErrors : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kvrxStartRuntime(&services));
    KvResBuf::registerClass();
  }
  void TearDown() override {
    KvResBuf::unregisterClass();
    kvrxStopRuntime();
  }
  KvFakeSystemServices services;
};

}  // namespace

TEST_F(SysvarErrors, DescriptionsNameTheAcceptedValues) {
  const struct {
    KvError error;
    const char16_t* description;
  } cases[] = {
      {kvdbInvalidSysvarIntRangeError(u"PDMODE", 0, 1), u"Requires 0 or 1 only."},
      {kvdbInvalidSysvarIntRangeError(u"LUNITS", 0, 4), u"Requires an integer between 0 and 4."},
      {kvdbInvalidSysvarIntRangeError(u"X", -3, -2), u"Requires -3 or -2 only."},
      {kvdbInvalidSysvarIntRangeError(u"X", 5, 5), u"Requires an integer between 5 and 5."},
      {kvdbInvalidSysvarRealRangeError(u"SHADEDIF", 0, 100), u"Requires a real between 0 and 100."},
      {kvdbInvalidSysvarRealRangeError(u"X", 0.5, 1.25), u"Requires a real between 0.5 and 1.25."},
      {kvdbUnknownSysvarError(u"NOSUCHVAR"), u"Unknown System Variable NOSUCHVAR"},
      {kvdbInvalidSysvarValueError(u"CLAYER"), u"Cannot set CLAYER to that value."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.resultCode(), eInvalidInput);
    EXPECT_EQ(c.error.description(), KvString(c.description));
  }
}

TEST_F(SysvarErrors, LimitsCanBeReadBackFromTheCaughtError) {
  try {
    throw kvdbInvalidSysvarIntRangeError(u"ISOLINES", 0, 2047);
  } catch (const KvError& e) {
    const auto* context = dynamic_cast<const KvInvalidSysvarValueErrCtx*>(e.context().get());
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->name(), KvString(u"ISOLINES"));
    EXPECT_EQ(context->lowerLimit()->groupCode(), 5010);
    EXPECT_EQ(context->lowerLimit()->intValue(), 0);
    EXPECT_EQ(context->upperLimit()->intValue(), 2047);
  }
  try {
    throw kvdbInvalidSysvarRealRangeError(u"FACETRES", 0.01, 10.0);
  } catch (const KvError& e) {
    const auto* context = dynamic_cast<const KvInvalidSysvarValueErrCtx*>(e.context().get());
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->lowerLimit()->groupCode(), 5001);
    EXPECT_EQ(context->upperLimit()->doubleValue(), 10.0);
  }
}

TEST_F(SysvarErrors, RangesWithoutUsableLimitsFallBackToInvalidInput) {
  const KvString invalidInput(u"Invalid input");
  const KvRxObjectImpl<KvInvalidSysvarValueErrCtx> noLimits(KvString(u"X"), nullptr, nullptr);
  EXPECT_EQ(noLimits.messageText(), invalidInput);
  const KvRxObjectImpl<KvInvalidSysvarValueErrCtx> lowerOnly(
      KvString(u"X"), KvResBuf::newWithInt32(5010, 1), nullptr);
  EXPECT_EQ(lowerOnly.messageText(), invalidInput);
  const KvRxObjectImpl<KvInvalidSysvarValueErrCtx> textLimits(
      KvString(u"X"), KvResBuf::createWithString(5005, u"a"),
      KvResBuf::createWithString(5005, u"b"));
  EXPECT_EQ(textLimits.messageText(), invalidInput);
}

}  // namespace kvsysvarerrorstest
