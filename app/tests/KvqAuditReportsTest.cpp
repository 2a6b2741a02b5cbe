// The errors an audit reports, kept by the class of the object each names and its reason, and
// the summary the converter gives of those an audit left unfixed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvqAuditReports.h"

namespace kvqauditreportstest {

namespace {

struct Report {
  const char* name;
  const char* value;
};

std::string summaryOf(const std::vector<Report>& reports) {
  KvqAuditGroups groups;
  for (const Report& r : reports)
    groups.add(r.name, r.value);
  return groups.summary();
}

}  // namespace

TEST(KvqAuditReports, EachErrorIsNamedByTheClassOfItsObjectAndItsReason) {
  const struct {
    Report report;
    const char* summary;
  } kCases[] = {
      {{"AcDbHatch(66EB)", "X offset - 1e+100"}, "1 AcDbHatch (X offset - 1e+100)"},
      {{"AcDbHatch 66EB", "Gradient Hatch with solid flag false"},
       "1 AcDbHatch (Gradient Hatch with solid flag false)"},
      {{".dwg file", "Object AcDbHatchViewContextData(66A5) has invalid data"},
       "1 AcDbHatchViewContextData (Object AcDbHatchViewContextData has invalid data)"},
      {{".dwg file", "CRC does not match in Object 2A"},
       "1 .dwg file (CRC does not match in Object 2A)"},
      {{"AcDbBlockReference(2F)", "Block (1C) erased"}, "1 AcDbBlockReference (Block erased)"},
      {{"Header", "(ABC) is not a handle here (ZZ)"}, "1 Header (is not a handle here (ZZ))"},
      {{"", "Unnamed"}, "1 ? (Unnamed)"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.report.name + std::string(" | ") + c.report.value);
    EXPECT_EQ(summaryOf({c.report}), c.summary);
  }
}

TEST(KvqAuditReports, OneFaultOfManyObjectsIsOneGroupAndTheListIsBounded) {
  EXPECT_EQ(summaryOf({{"AcDbLine(1A)", "Bad"},
                       {".dwg file", "Object AcDbCircle(2B) has invalid data"},
                       {"AcDbLine(1B)", "Bad"},
                       {"AcDbLine(1C)", "Worse"},
                       {".dwg file", "Object AcDbCircle(2C) has invalid data"},
                       {"AcDbLine(1D)", "Bad"}}),
            "3 AcDbLine (Bad), 2 AcDbCircle (Object AcDbCircle has invalid data), "
            "1 AcDbLine (Worse)");

  KvqAuditGroups many;
  for (int i = 0; i < int(KvqAuditGroups::kNamedGroups) + 3; ++i)
    many.add("AcDbLine(1A)", "Fault " + std::to_string(i));
  many.add("AcDbLine(1B)", "Fault 1");
  EXPECT_EQ(many.count(), int64_t(KvqAuditGroups::kNamedGroups) + 4);
  const std::string text = many.summary();
  EXPECT_EQ(text.rfind("2 AcDbLine (Fault 1), 1 AcDbLine (Fault 0), 1 AcDbLine (Fault 2)", 0), 0u)
      << text;
  EXPECT_NE(text.find("1 AcDbLine (Fault 7), and 3 more"), std::string::npos) << text;
  EXPECT_EQ(text.find("Fault 8"), std::string::npos) << text;
}

// A recovery reports its read's errors before the line that opens its audit, and its audit after
// it; of the read's, those it repaired are left out. Lines told once objects were audited move
// nothing.
TEST(KvqAuditReports, ARecoverysReadErrorsAreKeptApartFromItsAudits) {
  KvqAuditReports reports;
  reports.printInfo(KvString(u"Recover .dwg file."));
  reports.printErrorText(KvString(u".dwg file"),
                         KvString(u"Object AcDbHatchScaleContextData(66A3) has invalid data"),
                         KvString(), KvString(u"Recover"));
  reports.addErrorsFound(1);
  // A repair of the read, counted after its report.
  reports.printErrorText(KvString(u"AcDbBlockTableRecord"),
                         KvString(u"Last entity (62) does not match to last reference (65)"),
                         KvString(u"Invalid"), KvString(u"Repaired"));
  reports.addErrorsFound(1);
  reports.addErrorsFixed(1);
  reports.printInfo(KvString(u"Auditing the recovered drawing"));
  reports.printErrorText(KvString(u"Header"), KvString(u"Dimension scale"), KvString(u"Invalid"),
                         KvString(u"1"));
  reports.incrementAudited();
  reports.printErrorText(KvString(u"AcDbHatch(66EB)"), KvString(u"X offset - 1e+100"),
                         KvString(u"Invalid"), KvString(u"Set to 0"));
  reports.printInfo(KvString(u"1 objects audited"));
  EXPECT_EQ(reports.readReports().summary(),
            "1 AcDbHatchScaleContextData (Object AcDbHatchScaleContextData has invalid data)");
  EXPECT_EQ(reports.auditReports().summary(),
            "1 Header (Dimension scale), 1 AcDbHatch (X offset - 1e+100)");

  KvqAuditGroups all = reports.readReports();
  all.addAll(reports.auditReports());
  EXPECT_EQ(all.count(), 3);
  EXPECT_EQ(all.summary(),
            "1 AcDbHatchScaleContextData (Object AcDbHatchScaleContextData has invalid data), "
            "1 Header (Dimension scale), 1 AcDbHatch (X offset - 1e+100)");
}

}  // namespace kvqauditreportstest
