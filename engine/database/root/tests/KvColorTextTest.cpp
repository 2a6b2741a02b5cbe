#include "KvColorText.h"

#include <gtest/gtest.h>

#include "KvCmColor.h"
#include "KvString.h"
#include "KvTestSupport.h"

namespace kvcolortexttest {

TEST(KvColorText, ReadsEveryFormWithinItsRestriction) {
  const struct {
    const char16_t* text;
    uint8_t restriction;
    bool taken;
    const char16_t* display;  // of the colour afterwards (it starts ByLayer)
  } cases[] = {
      {u"\"ByBlock\"", 0, true, u"BYBLOCK"},
      {u"bylayer", 0, true, u"BYLAYER"},
      {u".", 0, true, u"None"},
      {u"RGB:10,20,30", 0, true, u"10,20,30"},
      {u"+1,2,-0", 0, true, u"1,2,0"},
      {u"red", 0, true, u"red"},
      {u"Magenta", 0, true, u"magenta"},
      {u"42", 0, true, u"42"},
      {u"0", 0, true, u"BYBLOCK"},  // index 0 is by block
      {u"256", 0, true, u"BYLAYER"},
      // The restriction 0xC2 reads RGB texts only; 0xC3 reads indexes up to the first comma.
      {u"red", 0xC2, false, u"BYLAYER"},
      {u"BYLAYER", 0xC2, false, u"BYLAYER"},
      {u"7,8,9", 0xC2, true, u"7,8,9"},
      {u"12,ignored", 0xC3, true, u"12"},
  };
  for (const auto& c : cases) {
    KvCmColor color;
    EXPECT_EQ(kvParseColorText(KvString(c.text), color, c.restriction), c.taken)
        << KvString(c.text).toAnsi();
    KvString display = color.displayText();
    display.toUpper();
    KvString expected(c.display);
    expected.toUpper();
    EXPECT_EQ(display, expected) << KvString(c.text).toAnsi();
  }
}

TEST(KvColorText, RefusesMalformedTexts) {
  for (const char16_t* text : {u"1,2", u"1,2,3,4", u"256,0,0", u"1,x,3", u"RGB:", u"257",
                               u"-1", u"purple", u""}) {
    KvCmColor color;
    EXPECT_EQ(errorRaisedBy([&] { kvParseColorText(KvString(text), color, 0); }), eInvalidInput)
        << KvString(text).toAnsi();
  }
}

}  // namespace kvcolortexttest
