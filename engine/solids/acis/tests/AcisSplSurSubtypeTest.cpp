#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "AcisBspline.h"
#include "AcisStreams.h"
#include "AcisSubtype.h"
#include "AcisSubtypeCores.h"

namespace acissplsursubtypetest {

using ACIS::ABException;
using ACIS::BS3_Surface;

constexpr double kSplSurTwoPi = 6.283185307179586;

// A bilinear patch over [u0, u0 + 2 pi] x [0, 1].
BS3_Surface splSurPatch(double u0) {
  BS3_Surface s;
  s.name = "nubs";
  s.uDegree = s.vDegree = 1;
  s.uKnots = {u0, u0, u0 + kSplSurTwoPi, u0 + kSplSurTwoPi};
  s.vKnots = {0, 0, 1, 1};
  s.points = {0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0.5};
  return s;
}

// A member whose own B-spline form is a patch (or none).
class SplSurFake : public ACIS::SplSurSubtype {
 public:
  explicit SplSurFake(bool hasForm) : SplSurSubtype(nullptr), hasForm_(hasForm) {}
  std::string subtypeName(int32_t) const override { return "fake_spl_sur"; }
  void readFields(ACIS::AUXStreamIn&) override {}
  void writeFields(ACIS::AUXStreamOut& out) override { writeExactFallback(out); }
  bool makeNurbs(BS3_Surface& target) const override {
    if (!hasForm_) return false;
    target = splSurPatch(0.0);
    return true;
  }

 private:
  bool hasForm_;
};

std::string splSurFallbackText(SplSurFake& member, int32_t version) {
  std::string out;
  ACIS::AUXStreamOutTextKV writer(out, version, 1e-7);
  member.writeFields(writer);
  return out;
}

TEST(AcisSplSurSubtype, TheFallbackIsAnExactSurfaceOnTheMembersOwnForm) {
  for (const int32_t version : {400, 700, 21200, 21500}) {
    SCOPED_TRACE(version);
    SplSurFake member(true);
    const std::string text = splSurFallbackText(member, version);
    // The tokens read back as an "exactsur" of that version, holding the member's patch.
    std::unique_ptr<ACIS::SUBTYPE_OBJECT> exact = ACIS::createSubtype(nullptr, "exactsur");
    ASSERT_NE(exact, nullptr);
    ACIS::AUXStreamInTextKV in(reinterpret_cast<const uint8_t*>(text.data()), text.size(), version);
    exact->readFields(in);
    const BS3_Surface* read = exact->surfaceApproximation();
    ASSERT_NE(read, nullptr);
    const BS3_Surface patch = splSurPatch(0.0);
    EXPECT_EQ(read->uKnots, patch.uKnots);
    EXPECT_EQ(read->vKnots, patch.vKnots);
    EXPECT_EQ(read->points, patch.points);
    // Nothing of the fallback is left over.
    std::istringstream rest(text.substr(size_t(in.position())));
    std::string token;
    EXPECT_FALSE(rest >> token) << token;
  }
}

TEST(AcisSplSurSubtype, AMemberWithoutAFormHasNoFallback) {
  SplSurFake member(false);
  EXPECT_EQ(member.surfaceApproximation(), nullptr);
  EXPECT_FALSE(member.makeFullApproximation());
  try {
    splSurFallbackText(member, 700);
    FAIL() << "written";
  } catch (const ABException& e) {
    EXPECT_EQ(e.code(), 6);
  }
}

TEST(AcisSplSurSubtype, AtLevelSummaryTheFormIsLaidOnTheSummaryRanges) {
  struct Case {
    const char* what;
    std::vector<double> summaryU;
    double expectedStart;
  } cases[] = {
      {"one period on", {kSplSurTwoPi, 2 * kSplSurTwoPi}, kSplSurTwoPi},
      {"two periods back", {-2 * kSplSurTwoPi, -kSplSurTwoPi}, -2 * kSplSurTwoPi},
      {"the same range", {0, kSplSurTwoPi}, 0.0},
      {"another length", {kSplSurTwoPi, 3 * kSplSurTwoPi}, 0.0},
      {"shifted by less than a period", {1.0, 1.0 + kSplSurTwoPi}, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SplSurFake member(true);
    member.base.level = ACIS::Enum::kLevelSummary;
    member.base.summary.uKnots = c.summaryU;
    member.base.summary.vKnots = {0, 1};
    const BS3_Surface* made = member.surfaceApproximation();
    ASSERT_NE(made, nullptr);
    EXPECT_NEAR(made->uKnots.front(), c.expectedStart, 1e-12);
    EXPECT_NEAR(made->uKnots.back() - made->uKnots.front(), kSplSurTwoPi, 1e-12);
    EXPECT_EQ(made->vKnots, (std::vector<double>{0, 0, 1, 1}));
  }
}

// The base fields of a version-700 surface at the level given, read from text, then written as
// binary and read back from that: both base values.
std::vector<ACIS::SplSurBase> splSurBaseBothWays(const std::string& text) {
  std::vector<ACIS::SplSurBase> read(2);
  ACIS::AUXStreamInTextKV in(reinterpret_cast<const uint8_t*>(text.data()), text.size(), 700);
  read[0].read(in, nullptr);
  std::string binary;
  ACIS::AUXStreamOutBinaryKV out(binary, 700, 1e-10);
  read[0].write(out, nullptr);
  ACIS::AUXStreamInBinaryKV back(reinterpret_cast<const uint8_t*>(binary.data()), binary.size());
  back.setVersion(700);
  read[1].read(back, nullptr);
  return read;
}

TEST(AcisSplSurSubtype, TheSummaryRangesAreTheSummaryKnotsAtLevelSummaryOnly) {
  struct Case {
    const char* what;
    std::string fields;  // from the level word up to the discontinuities
    bool bounded;
    double u0, u1, v0, v1;
  };
  const std::string closures = " OPEN OPEN NON_SINGULAR NON_SINGULAR ";
  const Case cases[] = {
      {"summary", "summary 3 0 1 6.5 2 -1 1 1e-06" + closures, true, 0, 6.5, -1, 1},
      {"summary without u knots", "summary 0 2 -1 1 1e-06" + closures, true, -1, 1, -1, 1},
      {"summary without knots", "summary 0 0 1e-06" + closures, false, 0, 0, 0, 0},
      {"none", "none F 0 F 1 F 0 F 1" + closures, false, 0, 0, 0, 0},
      {"full", "full nubs 1 1 open open none none 2 2 0 1 1 1 0 1 1 1 0 0 0 1 0 0 0 1 0 1 1 0 0",
       false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const ACIS::SplSurBase& base : splSurBaseBothWays(c.fields + " 0 0 0 0 0 0")) {
      ACIS::Interval u, v;
      u.boundedBelow = v.boundedAbove = true;
      base.summaryRanges(u, v);
      for (const ACIS::Interval* range : {&u, &v}) {
        EXPECT_EQ(range->boundedBelow, c.bounded);
        EXPECT_EQ(range->boundedAbove, c.bounded);
      }
      if (!c.bounded) continue;
      EXPECT_EQ(u.lower, c.u0);
      EXPECT_EQ(u.upper, c.u1);
      EXPECT_EQ(v.lower, c.v0);
      EXPECT_EQ(v.upper, c.v1);
    }
  }
}

// The base fields by version: no level word before 5.00, where only a stored approximation can
// be written (code 6 otherwise); the fit tolerance from 1.03; the discontinuity lists from 3.00;
// each level with its own line breaks.
TEST(AcisSplSurSubtype, TheBaseFieldsFollowTheVersion) {
  const std::string patch = "nubs 1 1 open open none none 2 2 0 1 1 1 0 1 1 1 0 0 0 1 0 0 0 1 0 1 1 0";
  const std::string patchText =
      "nubs 1 1 open open none none 2 2 \r\n0 1 1 1 \r\n0 1 1 1 \r\n0 0 0 \r\n1 0 0 \r\n0 1 0 "
      "\r\n1 1 0 \r\n";
  const std::string lists = "0 \r\n0 \r\n0 \r\n0 \r\n0 \r\n0 \r\n";
  struct Case {
    const char* what;
    int32_t from;
    std::string fields;
    int32_t to;
    std::string written;  // empty: refused with code 6
  } cases[] = {
      {"full at 4.00", 400, patch + " 0.5 0 0 0 0 0 0", 700,
       "full " + patchText + "0.5 \r\n" + lists},
      {"full at 7.00 back to 4.00", 700, "full " + patch + " 0.5 0 0 0 0 0 0", 400,
       patchText + "0.5 \r\n" + lists},
      {"full at 2.50", 250, patch + " 0.5", 250, patchText + "0.5 \r\n"},
      {"full at 2.50 to 3.00", 250, patch + " 0.5", 300, patchText + "0.5 \r\n" + lists},
      {"full at 1.02", 102, patch + " ", 700, "full " + patchText + "0 \r\n" + lists},
      {"summary", 700, "summary 2 0 1 2 -1 1 0.5 CLOSED OPEN SINGULAR_LOW NON_SINGULAR 0 0 0 0 0 0",
       700,
       "summary 2 0 1 2 -1 1 \r\n0.5 CLOSED OPEN SINGULAR_LOW NON_SINGULAR \r\n" + lists},
      {"none", 700, "none F 0 F 1 F -1 F 1 PERIODIC OPEN NON_SINGULAR SINGULAR_BOTH 0 0 0 0 0 0", 700,
       "none F 0 F 1 F -1 F 1 \r\nPERIODIC OPEN \r\nNON_SINGULAR SINGULAR_BOTH \r\n" + lists},
      {"summary before 5.00", 700, "summary 2 0 1 2 -1 1 0.5 OPEN OPEN NON_SINGULAR NON_SINGULAR 0 0 0 0 0 0",
       400, ""},
      {"none before 5.00", 700, "none F 0 F 1 F -1 F 1 OPEN OPEN NON_SINGULAR NON_SINGULAR 0 0 0 0 0 0",
       400, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ACIS::SplSurBase base;
    ACIS::AUXStreamInTextKV in(reinterpret_cast<const uint8_t*>(c.fields.data()), c.fields.size(),
                               c.from);
    base.read(in, nullptr);
    std::string out;
    ACIS::AUXStreamOutTextKV writer(out, c.to, 1e-7);
    int code = 0;
    try {
      base.write(writer, nullptr);
    } catch (const ABException& e) {
      code = e.code();
    }
    if (c.written.empty()) {
      EXPECT_EQ(code, 6);
      continue;
    }
    EXPECT_EQ(code, 0);
    EXPECT_EQ(out, c.written);
  }
}

// The exact spline surface after its base: its flag from 21500, its two ranges from 2.01 and
// its extension word from 21200; what an older file lacks reads as "F" and "UNEXTENDED".
TEST(AcisSplSurSubtype, AnExactSurfaceHoldsItsFlagRangesAndExtensionByVersion) {
  const std::string base = "full nubs 1 1 open open none none 2 2 0 1 1 1 0 1 1 1 0 0 0 1 0 0 0 "
                           "1 0 1 1 0 0.5 0 0 0 0 0 0 ";
  struct Case {
    int32_t from;
    std::string read;
    int32_t to;
    std::string tail;  // after the base fields, tokens joined by single blanks
  } cases[] = {
      {21500, base + "T F 0 F 1 F 0 F 2 EXTENDED_G1 ", 21500, "T F 0 F 1 F 0 F 2 EXTENDED_G1"},
      {21500, base + "T F 0 F 1 F 0 F 2 EXTENDED_G1 ", 21200, "F 0 F 1 F 0 F 2 EXTENDED_G1"},
      {21500, base + "T F 0 F 1 F 0 F 2 VERSION_212_G2 ", 700, "F 0 F 1 F 0 F 2"},
      {700, base + "F 0 F 1 F 0 F 2 ", 21500, "F F 0 F 1 F 0 F 2 UNEXTENDED"},
      {21200, base + "F 0 F 1 F 0 F 2 VERSION_212_G2 ", 21500, "F F 0 F 1 F 0 F 2 VERSION_212_G2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
    std::unique_ptr<ACIS::SUBTYPE_OBJECT> exact = ACIS::createSubtype(nullptr, "exactsur");
    ASSERT_NE(exact, nullptr);
    ACIS::AUXStreamInTextKV in(reinterpret_cast<const uint8_t*>(c.read.data()), c.read.size(),
                               c.from);
    exact->readFields(in);
    std::string out;
    ACIS::AUXStreamOutTextKV writer(out, c.to, 1e-7);
    exact->writeFields(writer);
    std::istringstream tokens(out);
    std::string token, all;
    while (tokens >> token)
      all += (all.empty() ? "" : " ") + token;
    ASSERT_GE(all.size(), c.tail.size()) << all;
    EXPECT_EQ(all.substr(all.size() - c.tail.size()), c.tail) << all;
    // Nothing of the tail stands where the base's discontinuities end.
    EXPECT_NE(all.find("0 0 0 0 0 0 " + c.tail), std::string::npos) << all;
  }
}

}  // namespace acissplsursubtypetest
