// A spline surface that stores no approximation goes by its ranges alone: an unbounded or
// reversed range is told to the reader's sink and refused by a strict one, refused by a strict
// writer, and counted by the audit; a surface with an approximation or valid ranges passes.
#include <gtest/gtest.h>

#include <string>

#include "AcisFile.h"
#include "AcisSubtypeCores.h"
#include "AcisTestFiles.h"

namespace acissplsurrangestest {

using ACIS::File;

// A surface of revolution of a straight profile about the z axis at level "none", with the
// two ranges given.
std::string rangesDocument(const std::string& uRange, const std::string& vRange) {
  return "700 0 1 0 \r\n@1 a @1 b @1 c \r\n1 1e-07 1e-10 \r\n"
         "spline-surface $-1 -1 $-1 forward { rotsur straight 1 0 0 0 0 1 I I 0 0 0 0 0 1 none " +
         uRange + " " + vRange +
         " OPEN PERIODIC NON_SINGULAR NON_SINGULAR 0 0 0 0 0 0 } I I I I #\r\n"
         "End-of-ACIS-data \r\n";
}

bool readWithSink(File& file, const std::string& bytes, ACIS::ABAuditInfo* sink) {
  file.clock = acistestfiles::fixedTime;
  return file.readFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), nullptr,
                            1, sink, false);
}

struct RangesCase {
  const char* what;
  const char* uRange;
  const char* vRange;
  bool valid;
};

const RangesCase kRangesCases[] = {
    {"both bounded", "F 0 F 1", "F 0 F 6.2831853071795862", true},
    {"a point range", "F 1 F 1", "F 0 F 1", true},
    {"v unbounded", "F 0 F 1", "I I", false},
    {"u open above", "F 0 I", "F 0 F 1", false},
    {"u open below", "I F 1", "F 0 F 1", false},
    {"v reversed", "F 0 F 1", "F 2 F 1", false},
};

TEST(AcisSplSurRanges, AReaderTellsOfAnInvalidRangeAndAStrictOneRefusesIt) {
  for (const RangesCase& c : kRangesCases) {
    SCOPED_TRACE(c.what);
    const std::string bytes = rangesDocument(c.uRange, c.vRange);
    {
      File file;
      ACIS::ABAuditInfo sink;
      ASSERT_TRUE(readWithSink(file, bytes, &sink));
      EXPECT_GE(file.recordCount(), 1);
      ASSERT_EQ(sink.messages.size(), c.valid ? 0u : 1u)
          << (sink.messages.empty() ? "" : sink.messages.front());
      if (!c.valid)
        EXPECT_EQ(sink.messages[0], "Spl_sur: Spl_sur - invalid interval : Object discarded");
      // The reader tells; the audit counts.
      EXPECT_EQ(sink.errors, 0);
    }
    File strictFile;
    ACIS::ABAuditInfo strict;
    strict.strict = true;
    if (c.valid) {
      EXPECT_TRUE(readWithSink(strictFile, bytes, &strict));
      EXPECT_TRUE(strict.messages.empty());
      continue;
    }
    try {
      readWithSink(strictFile, bytes, &strict);
      ADD_FAILURE() << "a strict sink took the invalid range "
                    << (strict.messages.empty() ? "" : strict.messages.front());
    } catch (const ACIS::ABException& e) {
      EXPECT_EQ(e.code(), 11);
    }
    EXPECT_EQ(strictFile.recordCount(), 0);
    ASSERT_EQ(strict.messages.size(), 1u);
  }
}

TEST(AcisSplSurRanges, AStrictWriterRefusesAnInvalidRangeWithoutAReport) {
  for (const RangesCase& c : kRangesCases) {
    SCOPED_TRACE(c.what);
    File file;
    ASSERT_TRUE(readWithSink(file, rangesDocument(c.uRange, c.vRange), nullptr));
    // Another version: the surface is written from its fields, not its tokens.
    for (const int32_t target : {600, 21800}) {
      SCOPED_TRACE(target);
      ACIS::ABAuditInfo strict;
      strict.strict = true;
      std::string out;
      if (c.valid) {
        EXPECT_NO_THROW(file.writeToBytes(out, target | ACIS::kWordText, 1, &strict));
        EXPECT_NE(out.find(target >= 21200 ? "rot_spl_sur" : "rotsur"), std::string::npos) << out;
      } else {
        try {
          file.writeToBytes(out, target | ACIS::kWordText, 1, &strict);
          ADD_FAILURE() << "a strict sink let the invalid range out";
        } catch (const ACIS::ABException& e) {
          EXPECT_EQ(e.code(), 11);
        }
      }
      EXPECT_TRUE(strict.messages.empty());
      // Without a strict sink the surface goes out as it is.
      ACIS::ABAuditInfo lenient;
      std::string kept;
      EXPECT_NO_THROW(file.writeToBytes(kept, target | ACIS::kWordText, 1, &lenient));
      File back;
      EXPECT_TRUE(readWithSink(back, kept, nullptr));
      EXPECT_EQ(back.recordCount(), file.recordCount());
    }
  }
}

TEST(AcisSplSurRanges, TheAuditCountsAnInvalidRangeOfASurfaceWithoutApproximation) {
  for (const RangesCase& c : kRangesCases)
    for (const bool fixErrors : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (fixErrors ? ", repairs asked" : ""));
      File file;
      ASSERT_TRUE(readWithSink(file, rangesDocument(c.uRange, c.vRange), nullptr));
      const int32_t records = file.recordCount();
      ACIS::ABAuditInfo sink;
      sink.fixErrors = fixErrors;
      file.auditAndFix(sink);
      EXPECT_GE(sink.checked, 1);
      if (c.valid) {
        EXPECT_EQ(sink.errors, 0);
        EXPECT_FALSE(sink.errorFlag);
        continue;
      }
      EXPECT_EQ(sink.errors, 1);
      ASSERT_EQ(sink.messages.size(), 1u);
      // The surface is the document's first subtype.
      EXPECT_EQ(sink.messages[0], "Spl_sur: Line 0. Invalid interval");
      EXPECT_EQ(sink.errorFlag, fixErrors);
      // The audit takes nothing away.
      EXPECT_EQ(file.recordCount(), records);
    }
}

TEST(AcisSplSurRanges, AnApproximationOrASummaryStandsInForTheRanges) {
  ACIS::SplSurBase base;
  base.uRange.boundedBelow = true;
  ACIS::ABAuditInfo sink;
  for (const int32_t level : {ACIS::Enum::kLevelFull, ACIS::Enum::kLevelSummary}) {
    base.level = level;
    base.audit(sink, 4);
  }
  EXPECT_EQ(sink.errors, 0);
  EXPECT_EQ(sink.checked, 2);
  for (const int32_t level : {2, 3, 4}) {  // "none", "historical", "optimal"
    base.level = level;
    base.audit(sink, 4);
  }
  EXPECT_EQ(sink.errors, 3);
  ASSERT_EQ(sink.messages.size(), 3u);
  EXPECT_EQ(sink.messages[2], "Spl_sur: Line 4. Invalid interval");
}

TEST(AcisSplSurRanges, NoApproximationSetsTheLevelAndTheFourWords) {
  ACIS::SplSurBase base;
  base.level = ACIS::Enum::kLevelFull;
  base.setNoApproximation(2, 1, 3, 1);
  EXPECT_EQ(base.level, ACIS::Enum::kLevelNone);
  EXPECT_EQ(base.uClosure, 2);
  EXPECT_EQ(base.vClosure, 1);
  EXPECT_EQ(base.uSingularity, 3);
  EXPECT_EQ(base.vSingularity, 1);
}

}  // namespace acissplsurrangestest
