// The transform record: its rotate and shear words follow from its matrix when it is read, and a
// binary file holds its value as a text block.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "AcisFile.h"
#include "AcisTestFiles.h"

namespace acistransformrecordtest {

using ACIS::File;
using ACIS::TableRecord;
using ACIS::TransformData;

std::string document(const std::string& transform) {
  return "700 0 1 0 \r\n@1 a @1 b @1 c \r\n1 1e-07 1e-10 \r\n"
         "body $-1 -1 $-1 $-1 $-1 $1 #\r\n"
         "transform $-1 -1 " +
         transform + " #\r\nEnd-of-ACIS-data \r\n";
}

const TransformData& transformOf(const File& file) {
  for (int32_t i = 0; i < file.recordCount(); ++i) {
    const auto* record = dynamic_cast<const TableRecord*>(file.recordAt(i));
    if (record && record->recordClass() == ACIS::RecordClass::Transform && record->field(0).extra)
      return record->field(0).extra->transform;
  }
  throw std::runtime_error("no transform record");
}

TEST(AcisTransformRecord, RotateAndShearFollowTheMatrixWhateverTheFileSays) {
  struct Case {
    const char* what;
    const char* tokens;
    bool rotate, reflect, shear;
  };
  const Case cases[] = {
      {"identity said to rotate and shear", "1 0 0 0 1 0 0 0 1 5 6 7 1 rotate no_reflect shear",
       false, false, false},
      {"a quarter turn said not to rotate", "0 1 0 -1 0 0 0 0 1 0 0 0 1 no_rotate no_reflect "
       "no_shear", true, false, false},
      {"a sheared matrix said not to shear", "1 0 0 0.5 1 0 0 0 1 0 0 0 1 no_rotate no_reflect "
       "no_shear", false, false, true},
      // Shear on top of a quarter turn: the orthonormalised axes still turn.
      {"a sheared quarter turn", "0 1 0 -1 0.5 0 0 0 1 0 0 0 1 no_rotate no_reflect no_shear",
       true, false, true},
      // Reflect stays as the file gives it.
      {"a mirror", "-1 0 0 0 1 0 0 0 1 0 0 0 1 no_rotate reflect no_shear", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    File file;
    ASSERT_TRUE(acistestfiles::read(file, document(c.tokens)));
    const TransformData& t = transformOf(file);
    EXPECT_EQ(t.rotate, c.rotate);
    EXPECT_EQ(t.reflect, c.reflect);
    EXPECT_EQ(t.shear, c.shear);
    // The matrix and the scale stay as read.
    EXPECT_EQ(t.scale, 1.0);
    EXPECT_EQ(t.axes[0][0], c.tokens[0] == '-' ? -1.0 : c.tokens[0] - '0');
  }
}

TEST(AcisTransformRecord, ABinaryFileHoldsTheValueAsATextBlock) {
  File file;
  ASSERT_TRUE(acistestfiles::read(
      file, document("0 1 0 -1 0 0 0 0 1 1.5 -2 3 2 rotate no_reflect no_shear")));
  for (const int32_t version : {700, 21800}) {
    SCOPED_TRACE(version);
    const std::string sab = acistestfiles::write(file, ACIS::kWordBinary | version);
    // Tag 13, the name; tag 12 and the attribute link, tag 4 and the history number; then the
    // value as text.
    const std::string name = std::string("\x0d\x09", 2) + "transform";
    const size_t at = sab.find(name);
    ASSERT_NE(at, std::string::npos);
    const size_t value = at + name.size() + 5 + 5;
    ASSERT_LT(value + 5, sab.size());
    EXPECT_EQ(uint8_t(sab[value]), 18);
    EXPECT_NE(sab.find("0 1 0 -1 0 0 0 0 1 1.5 -2 3 2 rotate no_reflect no_shear", value),
              std::string::npos);
    File back;
    ASSERT_TRUE(acistestfiles::read(back, sab));
    const TransformData& t = transformOf(back);
    EXPECT_EQ(t.axes[1][0], -1.0);
    EXPECT_EQ(t.axes[3][0], 1.5);
    EXPECT_EQ(t.axes[3][1], -2.0);
    EXPECT_EQ(t.scale, 2.0);
    EXPECT_TRUE(t.rotate);
    EXPECT_FALSE(t.shear);
  }
}

}  // namespace acistransformrecordtest
