#include "KvSysvarErrors.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "KvDbLoadedCore.h"
#include "KvDbSysVarCheck.h"
#include "KvFakeSystemServices.h"
#include "KvRxRuntime.h"
#include "KvSysVarInfo.h"
#include "KvSysVarTranslators.h"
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

TEST_F(SysvarErrors, CaughtErrorsNameTheirVariable) {
  const struct {
    std::function<void()> raise;
    const char16_t* name;
  } invalid[] = {
      {[] { throw kvdbInvalidSysvarIntRangeError(u"Dimadec", 0, 8); }, u"Dimadec"},
      {[] { throw kvdbInvalidSysvarRealRangeError(u"LWDISPSCALE", 0.1, 1.0); }, u"LWDISPSCALE"},
      {[] { throw kvdbInvalidSysvarValueError(u"CLAYER"); }, u"CLAYER"},
      // The boolean translator refuses without a name.
      {[] { throw kvdbInvalidSysvarIntRangeError(KvString(), 0, 1); }, u""},
  };
  for (const auto& c : invalid) {
    try {
      c.raise();
      ADD_FAILURE() << "nothing raised";
    } catch (const KvError_InvalidSysvarValue& e) {
      EXPECT_EQ(e.variableName(), KvString(c.name));
    }
  }
  try {
    throw kvdbUnknownSysvarError(u"NOSUCHVAR");
  } catch (const KvError_UnknownSysvar& e) {
    EXPECT_EQ(e.variableName(), KvString(u"NOSUCHVAR"));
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

// The most particular type a handler can catch the failure of the step by: "InvalidResBuf",
// "InvalidSysvarValue", "UnknownSysvar", "KvError" (only the base catches it) or "none".
std::string caughtAs(const std::function<void()>& step) {
  try {
    step();
  } catch (const KvError_InvalidResBuf& e) {
    EXPECT_EQ(e.resultCode(), eInvalidResBuf);
    return "InvalidResBuf";
  } catch (const KvError_InvalidSysvarValue& e) {
    EXPECT_TRUE(kvdbIsInvalidSysvarValueError(e));
    return "InvalidSysvarValue";
  } catch (const KvError_UnknownSysvar& e) {
    EXPECT_NE(dynamic_cast<const KvErrorContextUnknownSysvar*>(e.context().get()), nullptr);
    return "UnknownSysvar";
  } catch (const KvError&) {
    return "KvError";
  }
  return "none";
}

class SysvarErrorTypes : public KvDbLoadedCore {};

TEST_F(SysvarErrorTypes, EachRefusalIsCaughtByItsOwnType) {
  const KvDbSysVarCheck check(u"Dimvar", nullptr);
  const struct {
    const char* what;
    std::function<void()> step;
    const char* expected;
  } cases[] = {
      {"text buffer read as an integer",
       [] { (void)KvResBuf::createWithString(1, u"a")->intValue(); }, "InvalidResBuf"},
      {"real buffer read as a text",
       [] { (void)KvResBuf::createWithReal(40, 1.5)->stringValue(); }, "InvalidResBuf"},
      {"integer buffer read as an integer", [] { (void)KvResBuf::newWithInt32(90, 7)->intValue(); },
       "none"},
      {"16-bit value outside its range", [&] { check.int16InRange(9, 0, 4); },
       "InvalidSysvarValue"},
      {"negative length", [&] { check.positive(-1.0); }, "InvalidSysvarValue"},
      {"header setter given a unit outside 1..5", [&] { database->assignLUNITS(9); },
       "InvalidSysvarValue"},
      {"header setter given an accepted unit", [&] { database->assignLUNITS(4); }, "none"},
      {"boolean translator given 2",
       [] {
         const KvResBufPtr b = KvResBuf::createWithInt16(5003, 2);
         kvdbSysVarBoolTranslator(nullptr, b.get(), kSysVarToStored);
       },
       "InvalidSysvarValue"},
      {"boolean translator given a text",
       [] {
         const KvResBufPtr b = KvResBuf::createWithString(5005, u"1");
         kvdbSysVarBoolTranslator(nullptr, b.get(), kSysVarToStored);
       },
       "InvalidResBuf"},
      {"variable no table knows", [] { throw kvdbUnknownSysvarError(u"NOSUCHVAR"); },
       "UnknownSysvar"},
      {"other failure keeps the base type", [] { throw KvError(eInvalidInput); }, "KvError"},
  };
  for (const auto& c : cases) EXPECT_EQ(caughtAs(c.step), c.expected) << c.what;
}

}  // namespace kvsysvarerrorstest
