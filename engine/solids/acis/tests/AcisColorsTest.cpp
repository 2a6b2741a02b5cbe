#include "AcisColors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AcisFile.h"
#include "AcisTestFiles.h"

namespace aciscolorstest {

using ACIS::ENTITY;
using ACIS::File;
using ACIS::TableRecord;
using acistestfiles::read;
using acistestfiles::write;

// A body carrying the given chain of attributes (each names the body, $0, as owner and its
// neighbours by record number from 1), then a point without attributes.
std::string document(const std::vector<std::string>& colours) {
  std::string text = "700 0 1 0 \r\n@1 a @1 b @1 c \r\n1 1e-07 1e-10 \r\n";
  text += "body " + std::string(colours.empty() ? "$-1" : "$1") + " -1 $-1 $-1 $-1 $-1 #\r\n";
  const int n = int(colours.size());
  for (int k = 1; k <= n; ++k) {
    const std::string name = colours[size_t(k - 1)].substr(0, colours[size_t(k - 1)].find(' '));
    const std::string value = colours[size_t(k - 1)].substr(name.size());
    text += name + " $-1 -1 $" + std::to_string(k < n ? k + 1 : -1) + " $" +
            std::to_string(k > 1 ? k - 1 : -1) + " $0" + value + " #\r\n";
  }
  return text + "point $-1 -1 $-1 0 0 0 #\r\nEnd-of-ACIS-data \r\n";
}

const std::vector<std::string> kAllFour = {"color-adesk-attrib 70000",
                                           "truecolor-adesk-attrib -1023442944",
                                           "rgb_color-st-attrib 1 0.5 0", "colour-tsl-attrib 5"};

// The attribute records written after the body, one per line, their fields from the owner on.
std::vector<std::string> attributeLines(File& file) {
  File back;
  ACIS::ABAuditInfo sink;
  sink.strict = true;
  const std::string text = write(file, 0);
  back.clock = acistestfiles::fixedTime;
  EXPECT_TRUE(back.readFromBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                                 nullptr, 1, &sink, false));
  EXPECT_EQ(sink.errors, 0);
  std::vector<std::string> out;
  for (size_t at = text.find("-attrib "); at != std::string::npos; at = text.find("-attrib ", at + 1)) {
    const size_t start = text.rfind('\n', at) + 1;
    const std::string line = text.substr(start, text.find(" #", at) - start);
    const size_t owner = line.find(" $0 ");
    out.push_back(line.substr(0, line.find(' ')) + line.substr(owner + 3));
  }
  return out;
}

TEST(AcisColors, EachKindAnswersItsFirstAttributeOrNothing) {
  File file;
  ASSERT_TRUE(read(file, document(kAllFour)));
  ENTITY& body = *file.firstBody();
  uint16_t index = 0, tsl = 0;
  uint32_t packed = 0;
  double rgb[3] = {0, 0, 0};
  ASSERT_TRUE(ACIS::colorIndexOf(body, index));
  EXPECT_EQ(index, 4464);
  ASSERT_TRUE(ACIS::trueColorOf(body, packed));
  EXPECT_EQ(packed, 0xC2FF8000u);
  ASSERT_TRUE(ACIS::rgbColorOf(body, rgb));
  EXPECT_EQ(rgb[1], 0.5);
  ASSERT_TRUE(ACIS::tslColourOf(body, tsl));
  EXPECT_EQ(tsl, 5);
  EXPECT_TRUE(ACIS::hasColor(body, ACIS::kColorRgb));
  // The point has none: the answers are false and the values stay as they were.
  ENTITY& point = *file.recordAt(6);
  index = 77;
  EXPECT_FALSE(ACIS::colorIndexOf(point, index));
  EXPECT_EQ(index, 77);
  EXPECT_FALSE(ACIS::trueColorOf(point, packed));
  EXPECT_FALSE(ACIS::hasColor(point, 15));
  // A packed colour of no colour method is none.
  for (const char* value : {"5", "-973078528", "-922746880", "-1090519040"}) {
    File odd;
    ASSERT_TRUE(read(odd, document({std::string("truecolor-adesk-attrib ") + value})));
    packed = 17;
    EXPECT_FALSE(ACIS::trueColorOf(*odd.firstBody(), packed)) << value;
    EXPECT_EQ(packed, 17u);
  }
  // A TSL colour alone is no colour for the test.
  File tslOnly;
  ASSERT_TRUE(read(tslOnly, document({"colour-tsl-attrib 5"})));
  EXPECT_FALSE(ACIS::hasColor(*tslOnly.firstBody(), 15));
}

TEST(AcisColors, SettingUpdatesInPlaceDeletesTheRestAndAppendsWhatIsMissing) {
  const uint32_t orange = 0xC2FF8000u;  // RGB 255, 128, 0
  struct Case {
    const char* what;
    std::vector<std::string> chain;
    bool remove, force;
    int set, test;
    bool answer;
    std::vector<std::string> after;
  } cases[] = {
      {"forced true colour over index and RGB",
       {"color-adesk-attrib 3", "rgb_color-st-attrib 0 0 1"}, true, true, ACIS::kColorTrue, 3,
       true, {"truecolor-adesk-attrib -1023442944"}},
      {"not forced while an index colour is there",
       {"color-adesk-attrib 3", "rgb_color-st-attrib 0 0 1"}, true, false, ACIS::kColorTrue, 3,
       false, {"color-adesk-attrib 3", "rgb_color-st-attrib 0 0 1"}},
      {"index and RGB onto nothing, in that order", {}, false, false,
       ACIS::kColorRgb | ACIS::kColorIndex, 3, false,
       {"color-adesk-attrib 9", "rgb_color-st-attrib 1 0.50196078431372548 0"}},
      {"the first index in place, a second one kept",
       {"color-adesk-attrib 3", "color-adesk-attrib 4", "colour-tsl-attrib 1"}, false, true,
       ACIS::kColorIndex, 0, false,
       {"color-adesk-attrib 9", "color-adesk-attrib 4", "colour-tsl-attrib 1"}},
      {"the first index in place, a second one and the TSL colour deleted",
       {"color-adesk-attrib 3", "color-adesk-attrib 4", "colour-tsl-attrib 1"}, true, true,
       ACIS::kColorIndex, 0, true, {"color-adesk-attrib 9"}},
      {"a TSL colour keeps the low 16 bits", {}, false, true, ACIS::kColorTsl, 0, false,
       {"colour-tsl-attrib 32768"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    File file;
    ASSERT_TRUE(read(file, document(c.chain)));
    EXPECT_EQ(ACIS::setColor(*file.firstBody(), orange, 9, c.remove, c.force, c.set, c.test),
              c.answer);
    EXPECT_EQ(attributeLines(file), c.after);
    for (int32_t i = 0; i < file.recordCount(); ++i)
      EXPECT_EQ(file.recordAt(i)->index(), i);
  }
  // With the keep flag the index and true colours already there stay.
  File kept;
  ASSERT_TRUE(read(kept, document({"truecolor-adesk-attrib -1023442944"})));
  EXPECT_FALSE(ACIS::setColorWithIndex(*kept.firstBody(), 0xC2000000u, 5, true, true,
                                       ACIS::kColorIndex | ACIS::kColorTrue));
  EXPECT_EQ(attributeLines(kept), (std::vector<std::string>{"truecolor-adesk-attrib -1023442944"}));
  EXPECT_FALSE(ACIS::setColorWithIndex(*kept.firstBody(), 0xC2000000u, 5, true, false,
                                       ACIS::kColorIndex | ACIS::kColorTrue));
  EXPECT_EQ(attributeLines(kept), (std::vector<std::string>{"truecolor-adesk-attrib -1040187392",
                                                            "color-adesk-attrib 5"}));
}

TEST(AcisColors, RemovingColoursDeletesTheirRecordsOnly) {
  File file;
  ASSERT_TRUE(read(file, document({"color-adesk-attrib 1", "name_attrib-gen-attrib lose lose "
                                                           "lose lose @1 n",
                                   "rgb_color-st-attrib 1 1 1", "colour-tsl-attrib 2"})));
  const int32_t records = file.recordCount();
  EXPECT_TRUE(ACIS::removeColors(*file.firstBody(), ACIS::kColorRgb | ACIS::kColorTsl));
  EXPECT_EQ(file.recordCount(), records - 2);
  EXPECT_EQ(attributeLines(file), (std::vector<std::string>{"color-adesk-attrib 1",
                                                            "name_attrib-gen-attrib lose lose "
                                                            "lose lose @1 n"}));
  EXPECT_FALSE(ACIS::removeColors(*file.firstBody(), ACIS::kColorRgb | ACIS::kColorTsl));
}

}  // namespace aciscolorstest
