#include "KvGiErrors.h"

#include <gtest/gtest.h>

#include "KvResult.h"
#include "KvTestSupport.h"

namespace kvgierrorstest {

namespace {

TEST(KvGiErrors, TextsOfTheGraphicsErrors) {
  struct Case {
    KvError error;
    KvResult code;
    const char16_t* text;
  } const cases[] = {
      {KvError_InvalidVariantType(), eInvalidResBuf, u"Invalid ResBuf"},
      {KvError(eExtendedError), eExtendedError, u"Extended error"},
      {KvError(eNotInitializedYet), eNotInitializedYet, u"Not initialized yet"},
      {KvError(eInvalidInput, "No such pattern"), eExtendedError,
       u"No such pattern\n Previous error: Invalid input"},
      {KvError(eNotApplicable, "%d lines, %s", 3, "dashed"), eExtendedError,
       u"3 lines, dashed\n Previous error: Not applicable"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error.resultCode(), c.code);
    EXPECT_EQ(c.error.fullText(), KvString(c.text));
  }
}

TEST(KvGiErrors, CopiesShareOneContext) {
  KvError_InvalidVariantType original;
  const int32_t before = original.context()->referenceCount();
  try {
    throw original;
  } catch (const KvError& caught) {
    EXPECT_EQ(caught.context(), original.context());
    EXPECT_EQ(original.context()->referenceCount(), before + 1);
    EXPECT_EQ(caught.resultCode(), eInvalidResBuf);
  }
  EXPECT_EQ(original.context()->referenceCount(), before);
}

}  // namespace

}  // namespace kvgierrorstest
