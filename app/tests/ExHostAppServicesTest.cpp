#include "ExHostAppServices.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "KvCapturedStdout.h"
#include "KvDbHostAppServices.h"
#include "KvPwdCache.h"

namespace exhostappservicestest {

namespace exhostappservicestest {

namespace {

// The host as a converter would make it: its owner decides its lifetime.
class TestHost : public ExHostAppServices {
 public:
  void addReference() const override {}
  void release() const override {}
};

// What one meter operation prints.
std::string printedBy(const std::function<void()>& operation) {
  KvCapturedStdout out;
  operation();
  return out.text();
}

// The steps (1-based) after which meterProgress printed, with what it printed.
std::vector<std::pair<int, std::string>> reportsOver(ExHostAppServices& meter, int steps) {
  std::vector<std::pair<int, std::string>> reports;
  for (int step = 1; step <= steps; ++step) {
    std::string text = printedBy([&] { meter.meterProgress(); });
    if (!text.empty()) reports.emplace_back(step, text);
  }
  return reports;
}

}  // namespace

TEST(ExHostAppServices, IsItsOwnProgressMeter) {
  TestHost host;
  KvDbBaseHostAppServices& services = host;
  EXPECT_EQ(services.progressMeter(), static_cast<KvDbHostAppProgressMeter*>(&host));
}

TEST(ExHostAppServices, MeterTexts) {
  const struct {
    const char16_t* prefix;
    std::function<void(ExHostAppServices&)> operation;
    const char* printed;
  } cases[] = {
      {u"", [](ExHostAppServices& m) { m.start(KvString(u"Loading .dwg file...")); },
       "------- Started Loading .dwg file...\n"},
      {u"", [](ExHostAppServices& m) { m.start(KvString()); }, "------- Started \n"},
      {u"", [](ExHostAppServices& m) { m.stop(); }, "------- Stopped\n"},
      {u"", [](ExHostAppServices& m) { m.setLimit(1000); }, "Meter Limit: 1000\n"},
      {u"", [](ExHostAppServices& m) { m.setLimit(-3); }, "Meter Limit: -3\n"},
      {u"[plan.dwg] ", [](ExHostAppServices& m) { m.start(KvString(u"Auditing...")); },
       "[plan.dwg] ------- Started Auditing...\n"},
      {u"[plan.dwg] ", [](ExHostAppServices& m) { m.stop(); }, "[plan.dwg] ------- Stopped\n"},
      {u"[plan.dwg] ", [](ExHostAppServices& m) { m.setLimit(7); }, "[plan.dwg] Meter Limit: 7\n"},
      {u"> ",
       [](ExHostAppServices& m) {
         m.setLimit(4);
         m.meterProgress();
       },
       "> Meter Limit: 4\n> Progress: 25.00%\n"},
  };
  for (const auto& c : cases) {
    TestHost host;
    host.setMeterPrefix(KvString(c.prefix));
    EXPECT_EQ(printedBy([&] { c.operation(host); }), c.printed);
  }
}

TEST(ExHostAppServices, WithLimit1000TheFirstReportsComeAtSteps7And14) {
  TestHost host;
  printedBy([&] { host.setLimit(1000); });
  const auto reports = reportsOver(host, 20);
  ASSERT_GE(reports.size(), 2u);
  EXPECT_EQ(reports[0], std::make_pair(7, std::string("Progress: 0.70%\n")));
  EXPECT_EQ(reports[1], std::make_pair(14, std::string("Progress: 1.40%\n")));
}

TEST(ExHostAppServices, WithLimit100EveryStepReports) {
  TestHost host;
  printedBy([&] { host.setLimit(100); });
  const auto reports = reportsOver(host, 100);
  ASSERT_EQ(reports.size(), 100u);
  for (int k = 1; k <= 100; ++k) {
    char expected[40];
    snprintf(expected, sizeof expected, "Progress: %d.00%%\n", k);
    EXPECT_EQ(reports[size_t(k - 1)], std::make_pair(k, std::string(expected)));
  }
}

// The meter tests the percentage only once it may have grown enough: over whole passes, past the
// limit too, it must print at exactly the steps the plain rule picks when it tests every step.
TEST(ExHostAppServices, ReportsComeAtTheStepsThePlainRulePicksForEveryLimit) {
  const int32_t limits[] = {1, 3, 7, 100, 143, 999, 1000, 1001, 4321, 9999, 20000, -3};
  for (const int32_t limit : limits) {
    SCOPED_TRACE(limit);
    const int32_t steps = (limit > 0 ? limit : 50) + 25;
    std::string expected = "Meter Limit: " + std::to_string(limit) + "\n";
    int32_t last = 0;
    for (int32_t count = 1; count <= steps; ++count) {
      const double percent = double(count) / double(limit) * 100.0;
      if (percent - double(last) / double(limit) * 100.0 > 0.7) {
        char line[40];
        snprintf(line, sizeof line, "Progress: %2.2lf%%\n", percent);
        expected += line;
        last = count;
      }
    }
    TestHost host;
    const std::string printed = printedBy([&] {
      host.setLimit(limit);
      for (int32_t count = 1; count <= steps; ++count)
        host.meterProgress();
    });
    EXPECT_EQ(printed, expected);
  }
}

TEST(ExHostAppServices, ALimitOfZeroReportsNoProgress) {
  TestHost host;
  EXPECT_TRUE(reportsOver(host, 10).empty()) << "a new meter has limit 0";
  printedBy([&] { host.setLimit(0); });
  EXPECT_TRUE(reportsOver(host, 10).empty());
}

TEST(ExHostAppServices, SetLimitStartsTheCountAgain) {
  TestHost host;
  printedBy([&] { host.setLimit(100); });
  reportsOver(host, 50);
  printedBy([&] { host.setLimit(1000); });
  const auto reports = reportsOver(host, 7);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], std::make_pair(7, std::string("Progress: 0.70%\n")));
}

TEST(ExHostAppServices, AQuietMeterPrintsNothingButKeepsCounting) {
  TestHost host;
  host.setMeterQuiet(true);
  EXPECT_TRUE(host.isMeterQuiet());
  EXPECT_EQ(printedBy([&] {
              host.start(KvString(u"Saving"));
              host.setLimit(1000);
            }),
            "");
  // The report due at step 7 is kept silently; the next one is due at step 14.
  EXPECT_TRUE(reportsOver(host, 10).empty());
  host.setMeterQuiet(false);
  const auto reports = reportsOver(host, 4);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], std::make_pair(4, std::string("Progress: 1.40%\n")));
  host.setMeterQuiet(true);
  EXPECT_EQ(printedBy([&] { host.stop(); }), "");
}

TEST(ExHostAppServices, SubstituteFontName) {
  const struct {
    const char16_t* name;
    int32_t kind;
    const char* expected;
  } cases[] = {
      {u"GDT.SHX", 1, ""},
      {u"gdt", 1, ""},
      {u"Gdt.Shx", 1, ""},
      {u"GDT.SHX", 2, "simplex.shx"},
      {u"gdt", 0, "simplex.shx"},
      {u"gdtx.shx", 1, "simplex.shx"},
      {u"romans.shx", 1, "simplex.shx"},
      {u"romans.shx", 2, "simplex.shx"},
      {u"arial.ttf", 3, ""},
      {u"romans.shx", 4, ""},
      {u"", 1, "simplex.shx"},
  };
  TestHost host;
  for (const auto& c : cases)
    EXPECT_EQ(std::string(host.substituteFontName(KvString(c.name), c.kind).toAnsi()), c.expected)
        << std::string(KvString(c.name).toAnsi()) << " kind " << c.kind;
  host.assignFONTALT(KvString(u"txt.shx"));
  EXPECT_EQ(std::string(host.substituteFontName(KvString(u"missing.shx"), 2).toAnsi()), "txt.shx");
}

TEST(ExHostAppServices, PasswordCacheIsCreatedOnceAndHeldUntilTheHostGoes) {
  KvSmartPtr<KvPwdCache> kept;
  {
    TestHost host;
    KvSmartPtr<KvPwdCache> first = host.passwordCache();
    ASSERT_TRUE(first);
    EXPECT_EQ(host.passwordCache(), first);
    // The host's reference, the one of first, and the new one of the call.
    EXPECT_EQ(host.passwordCache()->referenceCount(), 3);
    first->add(KvString(u"one"));
    kept = first;
  }
  EXPECT_EQ(kept->referenceCount(), 1);
  KvSmartPtr<KvPwdIterator> it = kept->newIterator();
  KvString password;
  it->get(password);
  EXPECT_EQ(std::string(password.toAnsi()), "one");
}

}  // namespace exhostappservicestest

}  // namespace exhostappservicestest
