#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "AcisFile.h"
#include "AcisTestFiles.h"

namespace acisrefinementrecordstest {

using ACIS::File;
using acistestfiles::read;
using acistestfiles::write;

// The tokens of the records after the body, whatever the writer's line layout.
std::string recordTokens(const std::string& text) {
  const size_t body = text.find("body");
  std::istringstream in(text.substr(text.find('#', body) + 1));
  std::string token, all;
  while (in >> token)
    if (token.rfind("End-of-", 0) != 0) all += (all.empty() ? "" : " ") + token;
  return all;
}

std::string document(int32_t version, const std::string& records) {
  std::string header = std::to_string(version) + " 0 1 0 \r\n";
  if (version >= 200)
    header += (version >= 700 ? "@1 a @1 b @1 c \r\n" : "1 a 1 b 1 c \r\n") +
              std::string("1 1e-07 1e-10 \r\n");
  return header +
         (version >= 700 ? "body $-1 -1 $-1 $-1 $-1 $-1 #\r\n" : "body $-1 $-1 $-1 $-1 #\r\n") +
         records + "\r\nEnd-of-ACIS-data \r\n";
}

// Every setting at 7.0 with its keyword, in the order they are written; the "c" keywords a
// record was read with go after postcheck.
std::string allSettings(const std::string& tri, const std::string& ntol,
                        const std::string& cKeywords = "") {
  return "@5 grid  1 @3 tri " + tri + " @4 surf 0 @3 adj 0 @4 grad 0 @9 postcheck 0 " +
         cKeywords + "@4 stol 0 "
         "@4 ntol " + ntol + " @4 dsil 0 @8 flatness 0.5 @7 pixarea 0 @4 hmax 0 @6 gridar 0 "
         "@5 mgrid 512 @5 ugrid 0 @5 vgrid 0 @10 end_fields";
}

TEST(AcisRefinementRecords, FormsFollowTheVersion) {
  const std::string kNtol = ACIS::formatDouble17(3.05551815032959);
  struct Case {
    const char* what;
    int32_t version;
    std::string record;
    int32_t target;
    std::string expected;
  } cases[] = {
      {"eye_refinement of 7.0 at 1.06 is the old refinement", 700,
       "eye_refinement $-1 -1 " + allSettings("3", kNtol) + " #", 106,
       "refinement $-1 0 0 0.5 0 0 " + kNtol + " 0 4 0 #"},
      {"refinement of 1.06 at 7.0 has every keyword", 106,
       "refinement $-1 7 8 0.5 0 0 2 0 4 9 #", 700,
       "eye_refinement $-1 -1 " + allSettings("3", "2") + " #"},
      // Its integers of the old form only are the defaults: a pass through version 7.0, where the
      // record is an eye refinement, has no place for others.
      {"a refinement record of 7.0 is read in the old form", 700,
       "refinement $-1 -1 0 0 0.5 0.25 0 2 0 4 0 #", 106,
       "refinement $-1 0 0 0.5 0.25 0 2 0 4 0 #"},
      {"keywords in another order and in capitals", 700,
       "eye_refinement $-1 -1 @4 NTOL 2 @3 Tri 4 @8 Flatness 0.5 @6 cadj_x 5 @10 end_fields #",
       21800, "eye_refinement $-1 -1 " + allSettings("4", "2", "@6 cadj_x 5 ") + " #"},
      // Every setting its own value: each keyword finds its own field by its letters.
      {"every keyword into its own field", 700,
       "eye_refinement $-1 -1 @5 VGRID 11 @4 hmax 0.75 @6 GRIDAR 0.875 @4 grad 7 @5 grid  2 "
       "@7 pixarea 0.625 @9 Postcheck 8 @4 surf 5 @4 stol 0.125 @3 adj 6 @4 dsil 0.375 "
       "@4 ntol 0.25 @5 mgrid 9 @5 ugrid 10 @3 tri 4 @8 flatness 0.5 @10 end_fields #",
       700,
       "eye_refinement $-1 -1 @5 grid  2 @3 tri 4 @4 surf 5 @3 adj 6 @4 grad 7 @9 postcheck 8 "
       "@4 stol 0.125 @4 ntol 0.25 @4 dsil 0.375 @8 flatness 0.5 @7 pixarea 0.625 @4 hmax 0.75 "
       "@6 gridar 0.875 @5 mgrid 9 @5 ugrid 10 @5 vgrid 11 @10 end_fields #"},
      {"both c keywords keep their values and spelling", 21500,
       "eye_refinement $-1 -1 @4 conv 7 @8 flatness 0.5 @4 CALC 1 @10 end_fields #", 700,
       "eye_refinement $-1 -1 " + allSettings("3", kNtol, "@4 CALC 1 @4 conv 7 ") + " #"},
      {"a hooked split annotation has no output words", 700,
       "split_annotation-annotation $-1 -1 hooked $-1 $-1 $-1 #", 21800,
       "split_annotation-annotation $-1 -1 hooked $-1 $-1 $-1 #"},
      {"an unhooked one has three", 700,
       "split_annotation-annotation $-1 -1 unhooked $-1 $-1 $-1 output_ee not_output_ee "
       "output_ee #",
       600, "split_annotation-annotation $-1 $-1 $-1 $-1 #"},
      {"an annotation of 6.0 reads as hooked", 600, "annotation $-1 #", 700,
       "annotation $-1 -1 hooked #"},
      {"a vertex template", 700, "vertex_template $-1 -1 3 4 5 6 #", 400,
       "vertex_template $-1 3 4 5 6 #"},
      {"a vertex template counting below one holds no integers and keeps its count", 700,
       "vertex_template $-1 -1 -2 #", 21800, "vertex_template $-1 -1 -2 #"},
      {"a vertex template counting none", 700, "vertex_template $-1 -1 0 #", 400,
       "vertex_template $-1 0 #"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    File file;
    const std::string input = document(c.version, c.record);
    ASSERT_TRUE(read(file, input));
    EXPECT_EQ(file.recordAt(file.recordCount() - 1)->recordClass(), ACIS::RecordClass::Other);
    EXPECT_EQ(recordTokens(write(file, c.target)), recordTokens(document(c.target, c.expected)));
    // Through the other encoding and back, the same records.
    File binary;
    ASSERT_TRUE(read(binary, write(file, ACIS::kWordBinary)));
    EXPECT_EQ(recordTokens(write(binary, c.target)), recordTokens(document(c.target, c.expected)));
  }
}

// The refinements alone among these records answer the skip hint.
TEST(AcisRefinementRecords, OnlyRefinementsAnswerTheSkipHint) {
  const struct {
    const char* record;
    bool hint;
  } cases[] = {
      {"eye_refinement $-1 -1 @10 end_fields #", true},
      {"refinement $-1 -1 0 0 0.5 0.25 0 2 0 4 0 #", true},
      {"vertex_template $-1 -1 1 4 #", false},
      {"annotation $-1 -1 hooked #", false},
      {"split_annotation-annotation $-1 -1 hooked $-1 $-1 $-1 #", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    File file;
    ASSERT_TRUE(read(file, document(700, c.record)));
    EXPECT_EQ(file.recordAt(file.recordCount() - 1)->skipHint(), c.hint);
  }
}

TEST(AcisRefinementRecords, DamagedRecordsFailTheRead) {
  const char* records[] = {
      "eye_refinement $-1 -1 @3 xyz 1 @10 end_fields #",  // no setting begins with x
      "eye_refinement $-1 -1 @2 tr 1 @10 end_fields #",   // shorter than three characters
      "vertex_template $-1 -1 99999999 1 #",              // more integers than bytes
  };
  for (const char* record : records) {
    SCOPED_TRACE(record);
    File file;
    EXPECT_FALSE(read(file, document(700, std::string(record) + "\r\n")));
    EXPECT_EQ(file.recordCount(), 0);
  }
}

}  // namespace acisrefinementrecordstest
