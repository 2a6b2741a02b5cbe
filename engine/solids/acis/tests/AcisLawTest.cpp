#include "AcisLaw.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "AcisFile.h"
#include "AcisTestFiles.h"

namespace acislawtest {

using ACIS::ABException;
using ACIS::File;
using acistestfiles::read;
using acistestfiles::write;

// The tokens from the first record on, whatever the writer's line layout.
std::string recordTokens(const std::string& text) {
  const size_t start = text.find("body");
  std::istringstream in(text.substr(start == std::string::npos ? 0 : start));
  std::string token, all;
  while (in >> token)
    all += (all.empty() ? "" : " ") + token;
  return all;
}

std::string document(int32_t version, const std::string& records) {
  std::string header = std::to_string(version) + " 0 1 0 \r\n" +
                       (version >= 700 ? "@1 a @1 b @1 c \r\n" : "1 a 1 b 1 c \r\n") +
                       "1 1e-07 1e-10 \r\n";
  if (version >= 20800) header += "asmheader $-1 -1 @12 208.0.4.7009 #\r\n";
  return header + (version >= 700 ? "body $-1 -1 $-1 $-1 $-1 $-1 #\r\n" : "body $-1 $-1 $-1 $-1 #\r\n") +
         records +
         (version >= 21800 ? "End-of-ASM-data \r\n" : "End-of-ACIS-data \r\n");
}

std::string curve(int32_t version, const std::string& subtype) {
  return std::string(version >= 700 ? "intcurve-curve $-1 -1 $-1" : "intcurve-curve $-1") +
         " forward { " + subtype + " } I I #\r\n";
}

// The int_cur core with a cubic over the parameters 0 to 1 as its approximation, by version.
const std::string kCore700 =
    "full nubs 3 open 2 0 3 1 3 0 0 0 1 0 0 2 0 0 3 0 0 0 null_surface null_surface nullbs nullbs "
    "I I 0 0 0";
const std::string kCore400 =
    "nubs 3 open 2 0 3 1 3 0 0 0 1 0 0 2 0 0 3 0 0 0 null_surface null_surface nullbs nullbs "
    "I I 0 0 0";
const std::string kCore201 =
    "nubs 3 open 2 0 3 1 3 0 0 0 1 0 0 2 0 0 3 0 0 0 null_surface null_surface nullbs nullbs I I";
const std::string kCore21800 =
    "21500 full nubs 3 open 2 0 3 1 3 0 0 0 1 0 0 2 0 0 3 0 0 0 null_surface null_surface "
    "nullbs nullbs I I 0 0 0 0";
const std::string kTransform = "1 0 0 0 1 0 0 0 1 0 0 0 1 no_rotate no_reflect no_shear";
const std::string kStraight = "straight 0 0 0 1 0 0 I I";
// A cone definition: centre, normal, major axis, ratio, range, sine, cosine, u scale, sense,
// two ranges.
const std::string kCone = "0 0 0 0 0 1 1 0 0 1 I I 0 1 1 forward I I I I";

TEST(AcisLaw, LawCurvesConvertBetweenVersions) {
  struct Case {
    const char* what;
    int32_t version;
    std::string subtype;
    int32_t target;
    std::string expected;
    // Whether the objects write the input back at its own version.
    bool sameBack = true;
  } cases[] = {
      {"7.0 to 4.0: the law's range comes from the curve's", 700,
       "lawintcur " + kCore700 + " @10 VEC(X,0,0) 1 @5 TRANS " + kTransform + " 1 @8 null_law",
       400,
       "lawintcur " + kCore400 + " 0 1 10 VEC(X,0,0) 1 5 TRANS " + kTransform + " 1 8 null_law"},
      {"4.0 with equal ends: the end one approximation length later", 400,
       "lawintcur " + kCore400 + " 1 1 1 X 0 0", 300,
       "lawintcur " + kCore400 + " 1 2 1 X 0 0", false},
      {"7.0 to 21800: long name, core tag and tail", 700,
       "lawintcur " + kCore700 + " @1 X 1 @4 EDGE " + kStraight + " 0 1 0", 21800,
       "law_int_cur " + kCore21800 + " @1 X 1 @4 EDGE " + kStraight + " 0 1 0"},
      {"a surface law datum", 21800,
       "law_int_cur " + kCore21800 + " @1 X 1 @4 SURF plane 0 0 0 0 0 1 1 0 0 forward_v I I I I "
       "F 0 F 1 I I 0",
       700,
       "lawintcur " + kCore700 + " @1 X 1 @4 SURF plane 0 0 0 0 0 1 1 0 0 forward_v I I I I "
       "F 0 F 1 I I 0"},
      {"null_law in capitals is null", 700, "lawintcur " + kCore700 + " @8 NULL_LAW 0", 700,
       "lawintcur " + kCore700 + " @8 NULL_LAW 0"},
      {"a law without data", 700, "lawintcur " + kCore700 + " @1 X 0 0", 21800,
       "law_int_cur " + kCore21800 + " @1 X 0 0"},
      {"offset laws from 202 become constants below", 700,
       "offsetintcur " + kCore700 + " " + kStraight + " 0.5 0.25 0 0 1 @3 0.5 0 @8 null_law", 201,
       "offsetintcur " + kCore201 + " " + kStraight + " 0.5 0.25 0 0 1 0.5 0"},
      {"offset constants become laws from 202", 201,
       "offsetintcur " + kCore201 + " " + kStraight + " 0.5 0.25 0 0 1 0.5 2", 700,
       "offsetintcur " + kCore700 + " " + kStraight + " 0.5 0.25 0 0 1 @3 0.5 0 @1 2 0"},
      {"a deformed curve keeps its deformation and hints", 21800,
       "defm_int_cur " + kCore21800 + " " + kStraight + " 3 " + kTransform + " " + kCone +
           " 0.5 1 0.25 0.75",
       21200,
       "defm_int_cur full nubs 3 open 2 0 3 1 3 0 0 0 1 0 0 2 0 0 3 0 0 0 null_surface "
       "null_surface nullbs nullbs I I 0 0 0 0 " +
           kStraight + " 3 " + kTransform + " " + kCone + " 0.5 1 0.25 0.75"},
      {"a deformed curve below 21200 is an exact curve", 21800,
       "defm_int_cur " + kCore21800 + " " + kStraight + " 8 " + kTransform.substr(0, 24) +
           " 0 0 0 1 2 0.5",
       700, "exactcur " + kCore700 + " I I"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    File file;
    const std::string input = document(c.version, curve(c.version, c.subtype));
    ASSERT_TRUE(read(file, input));
    ASSERT_TRUE(file.subtypesUnderstood());
    EXPECT_EQ(recordTokens(write(file, c.target)),
              recordTokens(document(c.target, curve(c.target, c.expected))));
    // Back at its own version, as it came, through either encoding.
    EXPECT_EQ(recordTokens(write(file, 0)), recordTokens(input));
    if (!c.sameBack) continue;
    File binary;
    ASSERT_TRUE(read(binary, write(file, ACIS::kWordBinary | c.version)));
    EXPECT_EQ(recordTokens(write(binary, ACIS::kWordText)), recordTokens(input));
  }
}

TEST(AcisLaw, AnOffsetLawThatIsNoNumberCannotGoBelow202) {
  File file;
  ASSERT_TRUE(read(file, document(700, curve(700, "offsetintcur " + kCore700 + " " + kStraight +
                                             " 0.5 0.25 0 0 1 @3 X*2 0 @8 null_law"))));
  try {
    write(file, 201);
    FAIL() << "a law written as a constant";
  } catch (const ABException& e) {
    EXPECT_EQ(e.code(), 10);
  }
  EXPECT_NE(write(file, 0).find("@3 X*2"), std::string::npos);
}

TEST(AcisLaw, UnknownLawDataAndDeformationsAreKeptAsTokens) {
  struct Case {
    const char* what;
    std::string subtype;
  } cases[] = {
      {"a law data name in lower case", "lawintcur " + kCore700 + " @1 X 1 @5 trans " + kTransform + " 0"},
      {"deformation key 5", "defm_int_cur " + kCore21800 + " " + kStraight + " 5 1 2 0 0"},
      {"deformation key 6", "defm_int_cur " + kCore21800 + " " + kStraight + " 6 1 2 0 0"},
      {"a damaged law data count",
       "lawintcur " + kCore700 + " @1 X 99999999 @5 TRANS " + kTransform + " 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int32_t version = c.subtype.rfind("defm", 0) == 0 ? 21800 : 700;
    const std::string input = document(version, curve(version, c.subtype));
    File file;
    ASSERT_TRUE(read(file, input));
    EXPECT_FALSE(file.subtypesUnderstood());
    EXPECT_EQ(recordTokens(write(file, 0)), recordTokens(input));
  }
}

TEST(AcisLaw, DeformationKeysWithoutAKindFailWithCode6) {
  for (const char* text : {"5 ", "6 ", "0 ", "9 "}) {
    SCOPED_TRACE(text);
    File document;
    ACIS::AUXStreamInTextKV in(reinterpret_cast<const uint8_t*>(text), std::strlen(text), 21800);
    try {
      ACIS::readDeformation(&document, in);
      FAIL() << "an unknown deformation read";
    } catch (const ABException& e) {
      EXPECT_EQ(e.code(), 6);
      EXPECT_NE(e.message().find(std::string(text, 1)), std::string::npos) << e.message();
    }
  }
}

TEST(AcisLaw, ALawCountOfNoneOrLessIsALawWithoutData) {
  struct Case {
    const char* fields;
    size_t data;
    const char* written;
  } cases[] = {
      {"@1 X -1", 0, "@1 X 0"},
      {"@1 X -2000000000", 0, "@1 X 0"},
      {"@1 X 0", 0, "@1 X 0"},
      {"@1 X 1 @5 TRANS 1 0 0 0 1 0 0 0 1 0 0 0 1 no_rotate no_reflect no_shear", 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields);
    // The next token follows the law untouched.
    const std::string text = std::string(c.fields) + " 7";
    ACIS::LawDef law(nullptr);
    ACIS::AUXStreamInTextKV in(reinterpret_cast<const uint8_t*>(text.data()), text.size(), 700);
    law.readFields(in);
    EXPECT_EQ(law.expression, "X");
    EXPECT_EQ(law.data.size(), c.data);
    EXPECT_EQ(in.readInt32(), 7);
    std::string out;
    ACIS::AUXStreamOutTextKV writer(out, 700, 1e-10);
    law.writeFields(writer);
    EXPECT_EQ(recordTokens(out), c.written ? c.written : c.fields);
  }
}

TEST(AcisLaw, NumbersAndVectorsAsExpressions) {
  ACIS::LawDef law(nullptr);
  EXPECT_TRUE(law.isNull());
  const double v[3] = {1.5, -2, 0.25};
  law.setVector(v);
  EXPECT_EQ(law.expression, "VEC(1.5,-2,0.25)");
  law.setNumber(0.1 + 0.2);
  EXPECT_EQ(law.expression, "0.3");
  // Six significant digits, in whatever exponent form the runtime prints.
  law.setNumber(1.234567e-20);
  EXPECT_EQ(ACIS::parseDouble(law.expression), 1.23457e-20) << law.expression;
  law.setExpression("NULL_LAW");
  EXPECT_FALSE(law.isNull());
  law.setExpression("MTRAIL(1)");
  EXPECT_TRUE(law.collectMatching());
  law.setExpression("");
  EXPECT_TRUE(law.isNull());
  EXPECT_FALSE(law.collectMatching());
}

}  // namespace acislawtest
namespace acislawtest {

// An object whose allocation fails, as every allocation does once memory has run out.
struct NoRoomForIt {
  static void* operator new(size_t) { throw std::bad_alloc(); }
  static void operator delete(void* block) noexcept { ::operator delete(block); }
  int32_t value = 0;
};

TEST(AcisLaw, ACreatorThatCannotAllocateItsObjectThrowsCode1) {
  // The law data and deformation creators (and those of the blend values) make their objects
  // through this one function.
  try {
    (void)ACIS::createObject<NoRoomForIt>();
    FAIL() << "made without memory";
  } catch (const ABException& e) {
    EXPECT_EQ(e.code(), 1);
  }
  // What can be allocated is made as asked.
  const std::unique_ptr<std::string> made = ACIS::createObject<std::string>(3, 'x');
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(*made, "xxx");
  for (const char* name : {"TRANS", "EDGE", "SURF"}) {
    const std::unique_ptr<ACIS::Law_Data> data = ACIS::createLawData(name);
    ASSERT_NE(data, nullptr) << name;
    EXPECT_STREQ(data->typeName(700), name);
  }
}

}  // namespace acislawtest
namespace acislawtest {

// Each kind of deformation reads and writes its own fields; the kinds older versions do not
// know refuse them with code 6.
TEST(AcisLaw, DeformationsByKindAndVersion) {
  const std::string cone = kTransform + " " + kCone;
  struct Case {
    const char* what;
    std::string text;  // the key, then the fields
    bool newOnly;
  } cases[] = {
      {"flatten_cyl", "1 " + cone, true},
      {"flatten_cone", "2 " + cone, true},
      {"plane_to_cyl", "3 " + cone + " 0.5", false},
      {"plane_to_con", "4 " + cone + " 0.25", false},
      {"twist_def", "7 1 2 3 4 5 6 0.5 0.75 " + kTransform, true},
      {"affine_def", "8 1 0 0 0 1 0 0 0 1 0 0 0 1 2 3", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    File document;
    const std::string text = c.text + " 9";
    ACIS::AUXStreamInTextKV in(reinterpret_cast<const uint8_t*>(text.data()), text.size(), 21800);
    const std::unique_ptr<ACIS::Deformation> deformation = ACIS::readDeformation(&document, in);
    ASSERT_NE(deformation, nullptr);
    EXPECT_EQ(deformation->key(), std::stoi(c.text));
    EXPECT_EQ(in.readInt32(), 9);
    const std::string fields = c.text.substr(c.text.find(' ') + 1);
    for (const int32_t version : {21200, 21100, 700}) {
      SCOPED_TRACE(version);
      std::string out;
      ACIS::AUXStreamOutTextKV writer(out, version, 1e-10);
      if (c.newOnly && version < 21200) {
        try {
          deformation->writeFields(writer);
          ADD_FAILURE() << "written";
        } catch (const ABException& e) {
          EXPECT_EQ(e.code(), 6);
        }
        continue;
      }
      deformation->writeFields(writer);
      EXPECT_EQ(recordTokens(out), fields);
    }
  }
}

// Unknown law data names and deformation keys are reported to a strict sink.
TEST(AcisLaw, UnknownLawDataAndDeformationKeysAreReported) {
  struct Case {
    const char* what;
    int32_t version;
    std::string subtype;
    const char* message;
  } cases[] = {
      {"a law data name in lower case", 700,
       "lawintcur " + kCore700 + " @1 X 1 @5 trans " + kTransform + " 0", "Unknown entity trans"},
      {"deformation key 5", 21800, "defm_int_cur " + kCore21800 + " " + kStraight + " 5 1 2 0 0",
       "Unknown entity 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string bytes = document(c.version, curve(c.version, c.subtype));
    File file;
    file.clock = acistestfiles::fixedTime;
    ACIS::ABAuditInfo sink;
    sink.strict = true;
    ASSERT_TRUE(file.readFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                   nullptr, 1, &sink, false));
    EXPECT_EQ(sink.messages, std::vector<std::string>{c.message});
  }
}

// A deformed surface's hints: a value and a parameter pair per entry.
TEST(AcisLaw, SurfaceHintsAreAValueAndAPairEach) {
  const std::string text = "2 1 2 3 4 5 6 9";
  ACIS::hint_sur_data hints;
  ACIS::AUXStreamInTextKV in(reinterpret_cast<const uint8_t*>(text.data()), text.size(), 21800);
  hints.readFields(in);
  ASSERT_EQ(hints.values.size(), 2u);
  EXPECT_EQ(hints.values[1], 4.0);
  EXPECT_EQ(hints.pairs[0][0], 2.0);
  EXPECT_EQ(hints.pairs[1][1], 6.0);
  EXPECT_EQ(in.readInt32(), 9);
  std::string out;
  ACIS::AUXStreamOutTextKV writer(out, 21800, 1e-10);
  hints.writeFields(writer);
  EXPECT_EQ(recordTokens(out), "2 1 2 3 4 5 6");
  ACIS::hint_cur_data curveHints;
  const std::string pairs = "2 1 2 3 4 9";
  ACIS::AUXStreamInTextKV pairsIn(reinterpret_cast<const uint8_t*>(pairs.data()), pairs.size(),
                                  21800);
  curveHints.readFields(pairsIn);
  ASSERT_EQ(curveHints.first.size(), 2u);
  EXPECT_EQ(curveHints.first[1], 3.0);
  EXPECT_EQ(curveHints.second[0], 2.0);
}

}  // namespace acislawtest
