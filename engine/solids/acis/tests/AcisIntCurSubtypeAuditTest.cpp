// The law curve and the curve offset on a surface are made from what they hold, not from an
// approximation: their audits report a law curve without law or with a null law among its data,
// and an offset curve without its base curve or its surface.
#include <gtest/gtest.h>

#include <string>

#include "AcisFile.h"
#include "AcisTestFiles.h"

namespace acisintcursubtypeaudittest {

// A law is its text, then (unless null) the count and entries of its data; the law curve holds
// one law, then a count and that many laws as its law data.
// The int_cur core at 700 with a cubic over [0, 1] as its approximation and the given first
// surface.
std::string auditCore(const std::string& surface) {
  return "full nubs 3 open 2 0 3 1 3 0 0 0 1 0 0 2 0 0 3 0 0 0 " + surface +
         " null_surface nullbs nullbs I I 0 0 0";
}

std::string auditDocument(const std::string& subtype) {
  return "700 0 1 0 \r\n@1 a @1 b @1 c \r\n1 1e-07 1e-10 \r\n"
         "intcurve-curve $-1 -1 $-1 forward { " +
         subtype + " } I I #\r\nEnd-of-ACIS-data \r\n";
}

const std::string kAuditPlane = "plane 0 0 0 0 0 1 1 0 0 forward_v I I I I";

TEST(AcisIntCurSubtypeAudit, LawAndOffsetCurvesReportWhatTheyAreMadeFromWhenItIsMissing) {
  struct Case {
    const char* what;
    std::string subtype;
    const char* message;  // null: nothing reported
  };
  const Case cases[] = {
      {"law curve without law or data",
       "lawintcur " + auditCore("null_surface") + " @8 null_law 0",
       "Law_int_cur: The curve has no law data"},
      {"law curve with a null law among its data",
       "lawintcur " + auditCore("null_surface") + " @1 X 0 2 @1 X 0 @8 null_law",
       "Law_int_cur: Definition of law is null"},
      {"law curve with its law", "lawintcur " + auditCore("null_surface") + " @1 X 0 0", nullptr},
      {"law curve with its law and data", "lawintcur " + auditCore("null_surface") + " @1 X 0 1 @1 X 0",
       nullptr},
      {"offset curve without base curve",
       "offsurfintcur " + auditCore(kAuditPlane) + " I I I I null_curve I I 0 0 1",
       "Off_surf_int_cur: The curve has no base curve"},
      {"offset curve without surface",
       "offsurfintcur " + auditCore("null_surface") + " I I I I straight 0 0 0 1 0 0 I I I I 0 0 1",
       "Off_surf_int_cur: The curve has no base surface"},
      {"offset curve with both",
       "offsurfintcur " + auditCore(kAuditPlane) + " I I I I straight 0 0 0 1 0 0 I I I I 0 0 1",
       nullptr},
  };
  for (const Case& c : cases)
    for (const bool fixErrors : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (fixErrors ? ", repairs asked" : ""));
      ACIS::File file;
      const std::string bytes = auditDocument(c.subtype);
      ASSERT_TRUE(acistestfiles::read(file, bytes));
      ASSERT_TRUE(file.subtypesUnderstood());
      ACIS::ABAuditInfo sink;
      sink.fixErrors = fixErrors;
      file.auditAndFix(sink);
      EXPECT_GE(sink.checked, 1);
      if (!c.message) {
        EXPECT_EQ(sink.errors, 0) << (sink.messages.empty() ? "" : sink.messages[0]);
        EXPECT_FALSE(sink.errorFlag);
        continue;
      }
      ASSERT_EQ(sink.messages.size(), 1u);
      EXPECT_EQ(sink.messages[0], c.message);
      EXPECT_EQ(sink.errors, 1);
      EXPECT_EQ(sink.errorFlag, fixErrors);
    }
}

}  // namespace acisintcursubtypeaudittest
