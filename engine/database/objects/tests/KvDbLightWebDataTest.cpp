#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "KvDbLightWebData.h"

namespace kvdblightwebdatatest {

namespace {

// A web file with the given revision line (none when empty), tilt line and angles; every
// candela row is 10, 20, ... so that the peak is known.
std::string webFile(const std::string& revision, const std::string& tiltLine,
                    const std::string& tiltBlock, const std::vector<std::string>& horizontal) {
  std::string text;
  if (!revision.empty()) text += revision + "\r\n";
  text += "[TEST] a lamp\r\n[MANUFAC] nobody\r\n" + tiltLine + "\r\n" + tiltBlock;
  text += "1 1000 1 3 " + std::to_string(horizontal.size()) + " 1 2 0 0 0\r\n1 1 40\r\n";
  text += "0 45 90\r\n";
  for (const std::string& h : horizontal) text += h + " ";
  text += "\r\n";
  for (size_t i = 0; i < horizontal.size(); ++i)
    text += std::to_string(10 * (i + 1)) + " 5 0\r\n";
  return text;
}

const std::vector<std::string> kQuadrant{"0", "45", "90"};

bool parse(const std::string& text, KvIesFileData& record,
           const KvIesTiltFileOpener& open = nullptr) {
  return kvdbParseIesText(text, record, open);
}

TEST(LightWebData, TheRevisionLineGivesTheFormat) {
  const struct {
    const char* line;
    int32_t format;
    const char* firstKeyword;
  } kCases[] = {
      {"IESNA:LM-63-1995   ", 2, "[TEST] a lamp"},
      {"IESNA91", 1, "[TEST] a lamp"},
      {"iesna:lm-63-1995", 0, "iesna:lm-63-1995"},
      {"IESNA:LM-63-2002", 0, "IESNA:LM-63-2002"},
      {"", 0, "[TEST] a lamp"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line);
    KvIesFileData record;
    ASSERT_TRUE(parse(webFile(c.line, "TILT=NONE", "", kQuadrant), record));
    EXPECT_EQ(record.format, c.format);
    ASSERT_FALSE(record.keywordLines.empty());
    EXPECT_EQ(record.keywordLines.front(), c.firstKeyword);
    EXPECT_EQ(record.lampCount, 1);
    EXPECT_EQ(record.photometricType, 1);
    EXPECT_EQ(record.inputWatts, 40.0f);
  }
}

TEST(LightWebData, TiltNoneIncludeAndAFileNameEachRead) {
  KvIesFileData none;
  ASSERT_TRUE(parse(webFile("IESNA91", "TILT=NONE", "", kQuadrant), none));
  EXPECT_EQ(none.tilt, "NONE");
  EXPECT_EQ(none.tiltPairCount, 0);

  KvIesFileData included;
  ASSERT_TRUE(parse(webFile("IESNA91", "TILT=INCLUDE", "1\r\n3\r\n0 45 90\r\n1 0.9 0.8\r\n",
                            kQuadrant),
                    included));
  EXPECT_EQ(included.lampToLuminaireGeometry, 1);
  EXPECT_EQ(included.tiltAngles, (std::vector<float>{0, 45, 90}));
  EXPECT_EQ(included.tiltFactors, (std::vector<float>{1, 0.9f, 0.8f}));
  EXPECT_EQ(included.candela.size(), 3u);

  std::vector<std::string> asked;
  const KvIesTiltFileOpener open = [&](const std::string& name) -> std::optional<std::string> {
    asked.push_back(name);
    if (name == "lamp.tlt") return std::string("2\n2\n0 90\n1 0.5\n");
    return std::nullopt;
  };
  KvIesFileData separate;
  ASSERT_TRUE(parse(webFile("", "TILT=lamp.tlt", "", kQuadrant), separate, open));
  EXPECT_EQ(separate.lampToLuminaireGeometry, 2);
  EXPECT_EQ(separate.tiltFactors, (std::vector<float>{1, 0.5f}));
  // A blank after "TILT=" asks for a tilt file with an empty name.
  KvIesFileData blank;
  EXPECT_FALSE(parse(webFile("", "TILT= NONE", "", kQuadrant), blank, open));
  EXPECT_FALSE(parse(webFile("", "TILT=other.tlt", "", kQuadrant), blank, open));
  EXPECT_EQ(asked, (std::vector<std::string>{"lamp.tlt", "", "other.tlt"}));
  EXPECT_TRUE(blank.candela.empty());
}

TEST(LightWebData, ValuesMaySpanLinesAndBeSeparatedByCommas) {
  const std::string text =
      "TILT=NONE\n1,1000\n 1 3\n1 1 2 0 0 0\n1 1 40\n0,\n45,90\n0\n10,\n20 30\n";
  KvIesFileData record;
  ASSERT_TRUE(parse(text, record));
  EXPECT_EQ(record.verticalAngleCount, 3);
  EXPECT_EQ(record.verticalAngles, (std::vector<float>{0, 45, 90}));
  EXPECT_EQ(record.candela, (std::vector<std::vector<float>>{{10, 20, 30}}));
  // An exponent is no part of a number here: the values after it in the same list go wrong.
  KvIesFileData exponent;
  ASSERT_TRUE(parse("TILT=NONE\n1 1000 1 3 1 1 2 0 0 0\n1 1 40\n0 45 90\n0\n1.5E+02 20 30\n",
                    exponent));
  EXPECT_EQ(exponent.candela[0][0], 150.0f);
  EXPECT_NE(exponent.candela[0][1], 20.0f);
}

TEST(LightWebData, BadCountsAndEarlyEndsAreRefused) {
  const struct {
    const char* name;
    std::string text;
  } kCases[] = {
      {"no tilt line", "IESNA91\n[TEST] x\n"},
      {"zero vertical angles", "TILT=NONE\n1 1000 1 0 1 1 2 0 0 0\n1 1 40\n\n0\n"},
      {"negative horizontal angles", "TILT=NONE\n1 1000 1 1 -3 1 2 0 0 0\n1 1 40\n0\n0\n5\n"},
      {"counts beyond the text", "TILT=NONE\n1 1000 1 2000000000 1 1 2 0 0 0\n1 1 40\n0\n0\n5\n"},
      {"tilt pairs beyond the text", "TILT=INCLUDE\n1\n99999999\n0\n1\n"},
      {"ends inside a row", "TILT=NONE\n1 1000 1 3 1 1 2 0 0 0\n1 1 40\n0 45 90\n0\n10 20\n"},
      {"list on a blank line", "TILT=NONE\n1 1000 1 1 1 1 2 0 0 0\n1 1 40\n   \n0\n5\n"},
      {"header cut short", "TILT=NONE\n1 1000 1 3\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    KvIesFileData record;
    EXPECT_FALSE(parse(c.text, record));
    EXPECT_TRUE(record.candela.empty());
    EXPECT_TRUE(record.verticalAngles.empty());
  }
}

// The text of a UTF-8 string as the units of an encoding, with its byte-order mark: 2 or 4 bytes
// a unit, little- or big-endian.
std::string encoded(const std::string& utf8, int unitBytes, bool bigEndian) {
  std::u32string points{U'\uFEFF'};
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char b = uint8_t(utf8[i]);
    const int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
    char32_t c = extra ? b & (0x3F >> extra) : b;
    for (int k = 1; k <= extra; ++k) c = c << 6 | (uint8_t(utf8[i + k]) & 0x3F);
    points += c;
    i += size_t(extra) + 1;
  }
  std::vector<uint32_t> units;
  for (const char32_t c : points) {
    if (unitBytes == 2 && c > 0xFFFF) {
      units.push_back(0xD800 + ((c - 0x10000) >> 10));
      units.push_back(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      units.push_back(c);
    }
  }
  std::string bytes;
  for (const uint32_t u : units)
    for (int k = 0; k < unitBytes; ++k)
      bytes += char(u >> (8 * (bigEndian ? unitBytes - 1 - k : k)));
  return bytes;
}

// A web file reads alike in every encoding its byte-order mark can name, keywords beyond ASCII
// included; bytes too few for a last unit are passed over.
TEST(LightWebData, EveryEncodingOfTheFileReadsAlike) {
  std::string utf8 = webFile("IESNA:LM-63-1995", "TILT=INCLUDE",
                             "1\r\n3\r\n0 45 90\r\n1 0.9 0.8\r\n", kQuadrant);
  utf8.replace(utf8.find("nobody"), 6, "M\xC3\xBCller \xE2\x98\x80 \xF0\x9F\x98\x80");
  KvIesFileData expected;
  ASSERT_TRUE(parse("\xEF\xBB\xBF" + utf8, expected));
  ASSERT_EQ(expected.keywordLines.size(), 2u);
  EXPECT_EQ(expected.keywordLines[1], "[MANUFAC] M\xC3\xBCller \xE2\x98\x80 \xF0\x9F\x98\x80");
  const struct {
    const char* name;
    int unitBytes;
    bool bigEndian;
    const char* strayBytes;
  } kCases[] = {
      {"UTF-16 little-endian", 2, false, ""},
      {"UTF-16 big-endian", 2, true, ""},
      {"UTF-32 little-endian", 4, false, ""},
      {"UTF-32 big-endian", 4, true, ""},
      {"UTF-16 ending inside a unit", 2, false, "\n"},
      {"UTF-32 ending inside a unit", 4, true, "\n\n\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    KvIesFileData record;
    ASSERT_TRUE(parse(encoded(utf8, c.unitBytes, c.bigEndian) + c.strayBytes, record));
    EXPECT_EQ(record.format, expected.format);
    EXPECT_EQ(record.keywordLines, expected.keywordLines);
    EXPECT_EQ(record.tilt, expected.tilt);
    EXPECT_EQ(record.tiltAngles, expected.tiltAngles);
    EXPECT_EQ(record.tiltFactors, expected.tiltFactors);
    EXPECT_EQ(record.lampCount, expected.lampCount);
    EXPECT_EQ(record.inputWatts, expected.inputWatts);
    EXPECT_EQ(record.verticalAngles, expected.verticalAngles);
    EXPECT_EQ(record.horizontalAngles, expected.horizontalAngles);
    EXPECT_EQ(record.candela, expected.candela);
  }
}

// The horizontal angles are completed to the full circle by the file's symmetry, each added
// angle with a copy of the row it mirrors.
TEST(LightWebData, SymmetryCompletesTheCircle) {
  const struct {
    std::vector<std::string> given;
    int32_t symmetry;
    bool from90;
    std::vector<double> angles;
    // The file row (1-based peak share: row i holds 10 i) each angle carries.
    std::vector<int> rowOf;
  } kCases[] = {
      {{"0", "45", "90"}, 2, false, {0, 45, 90, 135, 180, 225, 270, 315},
       {1, 2, 3, 2, 1, 2, 3, 2}},
      {{"0", "90", "180"}, 1, false, {0, 90, 180, 270}, {1, 2, 3, 2}},
      {{"90", "135", "180", "225", "270"}, 1, true, {0, 45, 90, 135, 180, 225, 270, 315},
       {3, 2, 1, 2, 3, 4, 5, 4}},
      {{"0", "90", "180", "270"}, 0, false, {0, 90, 180, 270}, {1, 2, 3, 4}},
      // Halves and quadrants that stop short of 180 and 90 mirror their last angle too.
      {{"0", "60", "120"}, 1, false, {0, 60, 120, 240, 300}, {1, 2, 3, 3, 2}},
      {{"0", "30", "60"}, 2, false, {0, 30, 60, 120, 150, 180, 210, 240, 300, 330},
       {1, 2, 3, 3, 2, 1, 2, 3, 3, 2}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.given.size());
    KvIesFileData record;
    ASSERT_TRUE(parse(webFile("", "TILT=NONE", "", c.given), record));
    KvDbLightWebData web;
    ASSERT_TRUE(web.loadFromRecord(record));
    EXPECT_EQ(web.symmetry(), c.symmetry);
    EXPECT_EQ(web.horizontal90To270(), c.from90);
    EXPECT_EQ(web.horizontalAngles(), c.angles);
    const double peak = 10.0 * double(c.given.size());
    EXPECT_EQ(web.peakCandela(), peak);
    ASSERT_EQ(web.candelaRows().size(), c.rowOf.size());
    for (size_t i = 0; i < c.rowOf.size(); ++i)
      EXPECT_DOUBLE_EQ(web.candelaRows()[i][0], 10.0 * c.rowOf[i] / peak) << i;
  }
}

TEST(LightWebData, OneHorizontalAngleGivesSixteenRowsAndAZeroPeakGivesNoData) {
  KvIesFileData record;
  ASSERT_TRUE(parse(webFile("", "TILT=NONE", "", {"0"}), record));
  KvDbLightWebData web;
  ASSERT_TRUE(web.loadFromRecord(record));
  EXPECT_EQ(web.symmetry(), KvDbLightWebData::kSingle);
  ASSERT_EQ(web.horizontalAngles().size(), 16u);
  EXPECT_EQ(web.horizontalAngles()[15], 337.5);
  EXPECT_EQ(web.candelaRows()[15], (std::vector<double>{1.0, 0.5, 0.0}));
  EXPECT_EQ(web.peakCandela(), 10.0);

  KvIesFileData dark;
  ASSERT_TRUE(parse("TILT=NONE\n1 1000 1 2 1 1 2 0 0 0\n1 1 40\n0 90\n0\n0 0\n", dark));
  KvDbLightWebData none;
  EXPECT_FALSE(none.loadFromRecord(dark));
  EXPECT_TRUE(none.horizontalAngles().empty());
}

// A new web data holds nothing; a load keeps the file's photometric type and vertical angles;
// a load that fails leaves what an earlier one made; releasing the arrays empties them.
TEST(LightWebData, AFailedLoadKeepsWhatWasThereAndTheTypeComesFromTheFile) {
  KvDbLightWebData web;
  EXPECT_TRUE(web.verticalAngles().empty());
  EXPECT_TRUE(web.horizontalAngles().empty());
  EXPECT_TRUE(web.candelaRows().empty());
  EXPECT_EQ(web.peakCandela(), 0.0);
  EXPECT_EQ(web.photometricType(), 0);
  EXPECT_EQ(web.symmetry(), 0);
  EXPECT_FALSE(web.horizontal90To270());

  KvIesFileData record;
  ASSERT_TRUE(parse(webFile("", "TILT=NONE", "", kQuadrant), record));
  record.photometricType = 3;
  ASSERT_TRUE(web.loadFromRecord(record));
  EXPECT_EQ(web.photometricType(), 3);
  EXPECT_EQ(web.verticalAngles(), (std::vector<double>{0, 45, 90}));

  KvIesFileData dark;
  ASSERT_TRUE(parse("TILT=NONE\n1 1000 1 2 1 2 2 0 0 0\n1 1 40\n0 90\n0\n0 0\n", dark));
  EXPECT_FALSE(web.loadFromRecord(dark));
  EXPECT_EQ(web.photometricType(), 3);
  EXPECT_EQ(web.horizontalAngles().size(), 8u);
  EXPECT_EQ(web.peakCandela(), 30.0);

  web.releaseArrays();
  EXPECT_TRUE(web.verticalAngles().empty());
  EXPECT_TRUE(web.horizontalAngles().empty());
  EXPECT_TRUE(web.candelaRows().empty());
}

}  // namespace

}  // namespace kvdblightwebdatatest
