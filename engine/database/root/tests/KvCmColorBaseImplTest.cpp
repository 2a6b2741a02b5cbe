#include "KvCmColorBaseImpl.h"

#include <gtest/gtest.h>

#include "KvColorText.h"
#include "KvError.h"
#include "KvString.h"
#include "KvTestSupport.h"

namespace kvcmcolorbaseimpltest {

TEST(KvCmColorBaseImpl, ANewOneIsBlackByColourWithoutNames) {
  const KvCmColorBaseImpl color;
  EXPECT_EQ(color.methodCode(), 0xC2);
  EXPECT_EQ(color.packedColor(), 0xC2000000u);
  EXPECT_TRUE(color.colorNameValue().isEmpty());
  EXPECT_TRUE(color.bookNameValue().isEmpty());
  EXPECT_EQ(color.displayText(), KvString(u"0,0,0"));
}

// Each colour text read into the plain value, then what the value answers.
TEST(KvCmColorBaseImpl, AnswersByItsMethod) {
  const struct {
    const char16_t* text;
    const char16_t* display;
    uint8_t method;
    bool foreground, none, rgb;
    uint8_t red;
  } cases[] = {
      {u"ByLayer", u"ByLayer", 0xC0, false, false, false, 0},
      {u"0", u"ByBlock", 0xC1, false, false, false, 0},
      {u"rgb:200,20,30", u"200,20,30", 0xC2, false, false, true, 200},
      {u".", u"None", 0xC8, false, true, false, 0},
      // Indexed colours have no text of their own here and no red, green and blue.
      {u"7", u"Invalid", 0xC3, true, false, false, 0},
      {u"red", u"Invalid", 0xC3, false, false, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(KvString(c.text).toAnsi());
    KvCmColorBaseImpl color;
    ASSERT_TRUE(kvParseColorText(KvString(c.text), color, 0));
    EXPECT_EQ(color.displayText(), KvString(c.display));
    EXPECT_EQ(color.methodCode(), c.method);
    EXPECT_EQ(color.isForegroundColor(), c.foreground);
    EXPECT_EQ(color.isNone(), c.none);
    EXPECT_EQ(color.isRgb(), c.rgb);
    EXPECT_EQ(color.redValue(), c.red);
    EXPECT_FALSE(color.isLayerFrozenColor());
    if (!c.rgb) {
      EXPECT_EQ(errorRaisedBy([&] { color.assignGreen(5); }), eNotApplicable);
      EXPECT_EQ(color.greenValue(), 0);
    }
  }
}

TEST(KvCmColorBaseImpl, NamesAndTheOtherMethods) {
  KvCmColorBaseImpl color;
  color.assignRed(9);
  EXPECT_EQ(color.displayText(), KvString(u"9,0,0"));
  color.assignNames(KvString(u"Dark red"), KvString(u"My book"));
  EXPECT_EQ(color.displayText(), KvString(u"Dark red"));
  EXPECT_EQ(color.bookNameValue(), KvString(u"My book"));
  KvCmColorBaseImpl other;
  other.setPackedColor(0xC7000005u);
  EXPECT_TRUE(other.isLayerFrozenColor());
  EXPECT_EQ(other.displayText(), KvString(u"Invalid"));
  other.setIndexColor(257);
  EXPECT_TRUE(other.isNone());
  other.setIndexColor(256);
  EXPECT_TRUE(other.followsLayer());
  EXPECT_EQ(errorRaisedBy([&] { other.setIndexColor(300); }), eInvalidInput);
}

}  // namespace kvcmcolorbaseimpltest
