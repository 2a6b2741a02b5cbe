#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "AcisFile.h"
#include "AcisTestFiles.h"

namespace acisrenderrecordstest {

using ACIS::File;
using acistestfiles::read;
using acistestfiles::write;

// The tokens of the records after the body, whatever the writer's line layout.
std::string renderRecordTokens(const std::string& text) {
  const size_t body = text.find("body");
  std::istringstream in(text.substr(text.find('#', body) + 1));
  std::string token, all;
  while (in >> token)
    if (token.rfind("End-of-", 0) != 0) all += (all.empty() ? "" : " ") + token;
  return all;
}

std::string renderDocument(int32_t version, const std::string& records) {
  std::string header = std::to_string(version) + " 0 1 0 \r\n";
  if (version >= 200)
    header += (version >= 700 ? "@1 a @1 b @1 c \r\n" : "1 a 1 b 1 c \r\n") +
              std::string("1 1e-07 1e-10 \r\n");
  return header +
         (version >= 700 ? "body $-1 -1 $-1 $-1 $-1 $-1 #\r\n" : "body $-1 $-1 $-1 $-1 #\r\n") +
         records + "\r\nEnd-of-ACIS-data \r\n";
}

// A string token of SAT text.
std::string str(const std::string& text) { return "@" + std::to_string(text.size()) + " " + text; }

std::string parameter(const std::string& name, int code, const std::string& value = "") {
  return str(name) + " " + std::to_string(code) + (value.empty() ? "" : " " + value);
}

const std::string kPlain = str("plain") + " " + parameter("color", -4, "0.5 0.25 0.125");
const std::string kNone = str("none");
const std::string kPhong =
    str("phong") + " " + parameter("ambient factor", -2, "0.0625") + " " +
    parameter("diffuse factor", -2, "0.125") + " " + parameter("specular factor", -2, "0.1875") +
    " " + parameter("exponent", -2, "7") + " " + parameter("specular color", -4, "1 0.75 0.5");
const std::string kMarble =
    str("marble") + " " + parameter("scale", -2, "2") + " " + parameter("detail", -1, "5") + " " +
    parameter("ground color", -4, "0.0625 0.125 0.1875") + " " +
    parameter("vein color", -4, "0.3125 0.5 0.625") + " " +
    parameter("vein contrast", -2, "0.6875") + " " + parameter("grain", -2, "0.8125") + " " +
    parameter("grain scale", -2, "0.9375");
const std::string kDistant =
    str("distant") + " " + parameter("intensity", -2, "0.5") + " " +
    parameter("color", -4, "1 1 1") + " " + parameter("location", -5, "1 2 3") + " " +
    parameter("to", -5, "4 5 6") + " " + parameter("shadows", -6, "1") + " " +
    parameter("shadow resolution", -1, "256") + " " + parameter("shadow quality", -1, "3") + " " +
    parameter("shadow softness", -2, "0.25");
const std::string kMirror =
    str("mirror") + " " + parameter("ambient factor", -2, "0.0625") + " " +
    parameter("diffuse factor", -2, "0.125") + " " + parameter("specular factor", -2, "0.1875") +
    " " + parameter("mirror factor", -2, "0.3125") + " " + parameter("roughness", -2, "0.5");

const std::string kChrome2D =
    str("chrome 2D") + " " + parameter("ambient factor", -2, "0.0625") + " " +
    parameter("diffuse factor", -2, "0.125") + " " + parameter("specular factor", -2, "0.1875") +
    " " + parameter("chrome factor", -2, "0.25") + " " + parameter("roughness", -2, "0.3125");
const std::string kWrappedChecker = str("wrapped checker") + " " + parameter("size", -2, "1.5") +
                                    " " + parameter("odd color", -4, "1 0 0.5") + " " +
                                    parameter("even color", -4, "0 1 0.25");
const std::string kSimpleWood =
    str("simple wood") + " " + parameter("scale", -2, "3") + " " +
    parameter("light wood color", -4, "0.75 0.5 0.25") + " " +
    parameter("dark wood color", -4, "0.5 0.25 0.125") + " " +
    parameter("point on axis", -5, "1 2 3") + " " + parameter("axis direction", -5, "0 0 1") +
    " " + parameter("noise", -2, "0.375");
const std::string kChrome = str("chrome") + " " + parameter("base color", -4, "0.25 0.5 0.75") +
                            " " + parameter("vector", -5, "1 0 0") + " " +
                            parameter("mix", -2, "0.125");

// Reads the records at the version, then requires the same tokens written at every target,
// directly and after a pass through the binary form.
void expectRoundTrip(int32_t version, const std::string& records, const std::string& expected) {
  File file;
  ASSERT_TRUE(read(file, renderDocument(version, records)));
  EXPECT_EQ(renderRecordTokens(write(file, version)),
            renderRecordTokens(renderDocument(version, expected)));
  File binary;
  ASSERT_TRUE(read(binary, write(file, ACIS::kWordBinary)));
  EXPECT_EQ(renderRecordTokens(write(binary, version)),
            renderRecordTokens(renderDocument(version, expected)));
}

TEST(AcisRenderRecords, RecordsAndShadersRoundTripWithEveryValue) {
  struct Case {
    const char* what;
    std::string record;
  } cases[] = {
      {"a material of four shaders", "rh_material-rh_entity $-1 -1 7 " + kPlain + " " + kNone +
                                         " " + kPhong + " " + kMarble + " #"},
      {"a distant light keeps its location and target",
       "rh_light-rh_entity $-1 -1 2 " + kDistant + " #"},
      {"a mirror keeps its specular and mirror factors apart",
       "rh_background-rh_entity $-1 -1 0 " + kMirror + " #"},
      {"the base record holds its integer only", "rh_entity $-1 -1 9 #"},
      {"a material of the other four kinds", "rh_material-rh_entity $-1 -1 1 " + kChrome2D + " " +
                                                 kWrappedChecker + " " + kSimpleWood + " " +
                                                 kChrome + " #"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expectRoundTrip(700, c.record, c.record);
  }
}

TEST(AcisRenderRecords, ShadersChooseTheirValuesByNameOrByCode) {
  struct Case {
    const char* what;
    std::string read;
    std::string written;
  } cases[] = {
      // Most kinds go by the name without regard to case, in any order; an unknown name reads
      // nothing and leaves its parameter 0.
      {"names in another order and case",
       str("mirror") + " " + parameter("Roughness", -2, "0.5") + " " +
           parameter("MIRROR FACTOR", -2, "0.3125") + " " + parameter("glow", -2) + " " +
           parameter("ambient factor", -2, "0.0625") + " " +
           parameter("diffuse factor", -2, "0.125"),
       str("mirror") + " " + parameter("ambient factor", -2, "0.0625") + " " +
           parameter("diffuse factor", -2, "0.125") + " " + parameter("specular factor", -2, "0") +
           " " + parameter("mirror factor", -2, "0.3125") + " " +
           parameter("roughness", -2, "0.5")},
      // Chrome goes by the type code, whatever the names; a code it does not know reads nothing.
      {"chrome by code",
       str("chrome") + " " + parameter("mix", -4, "0.0625 0.125 0.1875") + " " +
           parameter("x", -2, "0.5") + " " + parameter("y", -7),
       str("chrome") + " " + parameter("base color", -4, "0.0625 0.125 0.1875") + " " +
           parameter("vector", -5, "0 0 0") + " " + parameter("mix", -2, "0.5")},
      // Plain reads its colour only under code -4.
      {"plain under another code", str("plain") + " " + parameter("color", -2),
       str("plain") + " " + parameter("color", -4, "0 0 0")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    File file;
    ASSERT_TRUE(read(file, renderDocument(700, "rh_light-rh_entity $-1 -1 0 " + c.read + " #")));
    EXPECT_EQ(
        renderRecordTokens(write(file, 700)),
        renderRecordTokens(renderDocument(700, "rh_light-rh_entity $-1 -1 0 " + c.written + " #")));
  }
}

TEST(AcisRenderRecords, AShaderNameIsMatchedWithItsCase) {
  File file;
  ACIS::ABAuditInfo sink;
  sink.strict = true;
  file.clock = acistestfiles::fixedTime;
  const std::string bytes = renderDocument(700, "rh_light-rh_entity $-1 -1 0 " + str("Chrome") +
                                                    " " + parameter("base color", -4, "0 0 0") +
                                                    " " + parameter("vector", -5, "0 0 0") + " " +
                                                    parameter("mix", -2, "0") + " #");
  EXPECT_FALSE(file.readFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                  nullptr, 1, &sink, false));
  EXPECT_EQ(file.recordCount(), 0);
  ASSERT_FALSE(sink.messages.empty());
  EXPECT_EQ(sink.messages[0], "Unknown entity Chrome");
}

TEST(AcisRenderRecords, TheRenderAttributeHoldsItsTransformOnlyWhenCounted) {
  const std::string transform = "1 0 0 0 1 0 0 0 1 5 6 7 2 rotate no_reflect no_shear";
  struct Case {
    const char* what;
    std::string record;
    bool transformInBinary;
  } cases[] = {
      {"no transform", "render-rbase-attrib $-1 -1 $-1 $-1 $-1 $1 $1 3 0 #", false},
      {"one transform", "render-rbase-attrib $-1 -1 $-1 $-1 $-1 $1 $1 3 1 " + transform + " #",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string records = "rh_entity $-1 -1 4 #\r\n" + c.record;
    expectRoundTrip(700, records, records);
    // The binary form writes the transform inside a text block: its words stand there as text.
    File file;
    ASSERT_TRUE(read(file, renderDocument(700, records)));
    EXPECT_EQ(write(file, ACIS::kWordBinary).find("no_reflect") != std::string::npos,
              c.transformInBinary);
  }
}

}  // namespace acisrenderrecordstest
