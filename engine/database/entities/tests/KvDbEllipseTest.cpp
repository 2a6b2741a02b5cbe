#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDbEllipse.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbRecordingDraw.h"
#include "KvGeExtents3d.h"
#include "KvGeMatrix3d.h"
#include "KvGeScale3d.h"
#include "KvTestSupport.h"

namespace kvdbellipsetest {

namespace {

constexpr double kPi = std::numbers::pi;

class RecordingAudit : public KvDbAuditInfo {
 public:
  void printErrorText(const KvString&, const KvString& value, const KvString& validation,
                      const KvString& fix) override {
    errors.push_back(std::string(value.toAnsi()) + "|" + validation.toAnsi() + "|" + fix.toAnsi());
  }
  std::vector<std::string> errors;
};

class EllipseTest : public KvDbEntitiesTest {
 protected:
  static KvSmartPtr<KvDbEllipse> ellipse(double ratio, double start = 0, double end = 2 * kPi) {
    KvSmartPtr<KvDbEllipse> e = KvDbEllipse::createInstance();
    e->putEllipse(KvGePoint3d(1, 2, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(4, 0, 0), ratio, start,
                  end);
    return e;
  }
  // An ellipse record of ASCII DXF with the given ratio.
  static std::string record(const char* ratio) {
    return std::string(
               "  0\nELLIPSE\n100\nAcDbEntity\n  8\n0\n100\nAcDbEllipse\n 10\n1.0\n 20\n2.0\n"
               " 30\n0.0\n 11\n4.0\n 21\n0.0\n 31\n0.0\n 40\n") +
           ratio + "\n 41\n0.0\n 42\n6.283185307179586\n  0\nEOF\n";
  }
};

TEST_F(EllipseTest, PutEllipseChecksRatioAndAxes) {
  const struct {
    double ratio;
    KvGeVector3d normal, major;
    KvResult result;
  } kCases[] = {
      {1.00000000005, {0, 0, 1}, {4, 0, 0}, eOk},
      {1.0000001, {0, 0, 1}, {4, 0, 0}, eInvalidInput},
      {1e-7, {0, 0, 1}, {4, 0, 0}, eOk},
      {0.9e-7, {0, 0, 1}, {4, 0, 0}, eInvalidInput},
      {0.5, {0, 0, 1}, {4, 0, 0.1}, eInvalidInput},  // not perpendicular
      {0.5, {0, 0, 1}, {0, 0, 0}, eInvalidInput},
      {0.5, {0, 0, 0}, {4, 0, 0}, eInvalidInput},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.ratio);
    auto e = KvDbEllipse::createInstance();
    EXPECT_EQ(errorRaisedBy(
                  [&] { e->putEllipse(KvGePoint3d(0, 0, 0), c.normal, c.major, c.ratio, 0, 1); }),
              c.result);
  }
}

TEST_F(EllipseTest, AnglesAndParameters) {
  const auto full = ellipse(0.5, 1.0, 1.0 + 1e-13);
  double start = -1, end = -1;
  full->paramOfStart(start);
  full->paramOfEnd(end);
  EXPECT_EQ(start, 0.0);
  EXPECT_EQ(end, 2 * kPi);
  bool closed = false;
  full->curveIsClosed(closed);
  EXPECT_TRUE(closed);

  const auto arc = ellipse(0.5, std::atan2(0.5 * std::sin(kPi / 4), std::cos(kPi / 4)), kPi);
  arc->paramOfStart(start);
  EXPECT_NEAR(start, kPi / 4, 1e-12);
  EXPECT_NEAR(arc->fetchStartAngle(), 0.4636476, 1e-7);
  EXPECT_NEAR(arc->fetchEndAngle(), kPi, 1e-12);
  KvGePoint3d p;
  arc->pointFromParam(kPi / 2, p);
  EXPECT_TRUE(p.isEqualTo(KvGePoint3d(1, 4, 0)));
  double t = 0;
  EXPECT_EQ(arc->paramFromPoint(KvGePoint3d(1, 4, 0), t), eOk);
  EXPECT_NEAR(t, kPi / 2, 1e-12);
  EXPECT_EQ(arc->paramFromPoint(KvGePoint3d(1, 0, 0), t), eInvalidInput);

  // A circle of radius 4 (ratio 1) has a quarter arc of length 2 pi.
  const auto circle = ellipse(1.0);
  double dist = 0;
  EXPECT_EQ(circle->distFromParam(kPi / 2, dist), eOk);
  EXPECT_NEAR(dist, 2 * kPi, 1e-9);
  EXPECT_EQ(circle->paramFromDist(2 * kPi, t), eOk);
  EXPECT_NEAR(t, kPi / 2, 1e-9);
  EXPECT_EQ(circle->paramFromDist(9 * kPi, t), eInvalidInput);
  double area = 0;
  EXPECT_EQ(ellipse(0.5)->areaOf(area), eOk);
  EXPECT_NEAR(area, kPi * 4 * 2, 1e-12);
}

TEST_F(EllipseTest, TransformsAndRefusesCollapse) {
  auto e = ellipse(0.5);
  EXPECT_EQ(eInvalidInput,
            errorRaisedBy([&] { e->transformBy(KvGeMatrix3d::uniformScaleMatrix(0)); }));
  // Stretching the minor axis past the major one swaps their roles.
  ASSERT_EQ(e->transformBy(KvGeMatrix3d::scaleMatrix(KvGeScale3d(1, 3, 1))), eOk);
  EXPECT_NEAR(e->fetchMajorAxis().length(), 6.0, 1e-12);
  EXPECT_NEAR(e->fetchRadiusRatio(), 4.0 / 6.0, 1e-12);
  EXPECT_TRUE(e->fetchCenter().isEqualTo(KvGePoint3d(1, 6, 0)));
  EXPECT_TRUE(e->fetchNormal().equalsComponentwiseByDefault(KvGeVector3d(0, 0, 1)));
}

TEST_F(EllipseTest, DxfNegativeRatioTurnsTheNormalOver) {
  const auto e = KvDbEllipse::cast(loadDxf(database.get(), record("-0.5"), KvDb::kDwgAC1015).get());
  ASSERT_NE(e.get(), nullptr);
  EXPECT_NEAR(e->fetchRadiusRatio(), 0.5, 1e-12);
  EXPECT_TRUE(e->fetchNormal().equalsComponentwiseByDefault(KvGeVector3d(0, 0, -1)));
}

TEST_F(EllipseTest, ImpossibleRatioFailsAnOrdinaryLoadAndIsLeftToTheAudit) {
  const KvSmartPtr<KvDbDatabase> other = newDatabase();
  EXPECT_EQ(eInvalidInput,
            errorRaisedBy([&] { loadDxf(other.get(), record("2.0"), KvDb::kDwgAC1015); }));
  RecordingAudit audit;
  audit.setFixErrors(true);
  const KvSmartPtr<KvDbObject> loaded =
      loadDxf(database.get(), record("2.0"), KvDb::kDwgAC1015, false, &audit);
  const KvDbObjectId id = loaded->id();
  {
    const auto e = KvDbEllipse::cast(loaded.get());
    EXPECT_NEAR(e->fetchRadiusRatio(), 2.0, 1e-12);
  }
  // The DWG loader reports the ratio and erases the ellipse.
  const KvArray<uint8_t> bytes = writeDwg(id, KvDb::kDwgAC1015);
  host.warnings.clear();
  const KvDbObjectId back = readDwg(KvDbEllipse::staticClass(), bytes, KvDb::kDwgAC1015);
  EXPECT_EQ(host.warnings.size(), 1u);
  EXPECT_TRUE(back.objectErased());

  // The audit brings the minor radius back to the major one.
  id.openOrThrow(KvDb::openForWriting)->auditObject(audit);
  ASSERT_EQ(audit.errors.size(), 1u);
  EXPECT_EQ(audit.errors[0], "Ratio 2.000000|Not 1e-06..1|Set to 1");
  EXPECT_EQ(audit.numFixes(), 1);
  EXPECT_NEAR(KvDbEllipse::cast(id.openOrThrow().get())->fetchRadiusRatio(), 1.0, 1e-12);
}

TEST_F(EllipseTest, AuditRemovesDegenerateEllipses) {
  const struct {
    const char* groups;
    std::string report;
  } kCases[] = {
      {" 11\n0.0\n 21\n0.0\n 31\n0.0\n 40\n0.5\n 41\n0.0\n 42\n1.0\n",
       ""},  // a zero axis does not load at all: in recovery it is reported and skipped
      {" 11\n4.0\n 21\n0.0\n 31\n0.0\n 40\n0.5\n 41\n1.0\n 42\n1.0000001\n",
       "Start angle (1.000000) and end angle are equal (degenerate geometry)|Invalid|Removed"},
  };
  for (const auto& c : kCases) {
    const std::string text =
        std::string("  0\nELLIPSE\n100\nAcDbEntity\n  8\n0\n100\nAcDbEllipse\n") + c.groups +
        "  0\nEOF\n";
    RecordingAudit audit;
    audit.setFixErrors(true);
    if (c.report.empty()) {
      EXPECT_EQ(eBadDxfFile, errorRaisedBy([&] {
                  loadDxf(database.get(), text, KvDb::kDwgAC1015, false, &audit);
                }));
      EXPECT_EQ(audit.numErrors(), 1);
      continue;
    }
    const KvDbObjectId id = loadDxf(database.get(), text, KvDb::kDwgAC1015, false, &audit)->id();
    id.openOrThrow(KvDb::openForWriting)->auditObject(audit);
    ASSERT_EQ(audit.errors.size(), 1u);
    EXPECT_EQ(audit.errors[0], c.report);
    EXPECT_TRUE(id.objectErased());
  }
}

// The box of many points sampled on the arc: the exact box holds it and exceeds it by no more
// than the sampling can miss.
TEST_F(EllipseTest, ExtentsHoldEveryPointOfTheArcAndNoMore) {
  struct Case {
    const char* what;
    KvGePoint3d center;
    KvGeVector3d normal;
    KvGeVector3d major;
    double ratio;
    double start;
    double end;
  };
  const double s = 1 / std::sqrt(2.0);
  const Case cases[] = {
      {"full", {1, 2, 0}, {0, 0, 1}, {4, 0, 0}, 0.5, 0, 2 * kPi},
      {"partial", {1, 2, 0}, {0, 0, 1}, {4, 0, 0}, 0.5, 0.3, 2.0},
      {"partial across the start", {0, 0, 0}, {0, 0, 1}, {3, 0, 0}, 0.25, 5.5, 5.5 + 1.5},
      {"rotated", {-3, 5, 1}, {0, 0, 1}, {2, 3, 0}, 0.3, 0, 2 * kPi},
      {"rotated partial", {-3, 5, 1}, {0, 0, 1}, {2, 3, 0}, 0.3, 1.0, 4.0},
      {"tilted normal", {0, 0, 0}, {s, 0, s}, {0, 5, 0}, 0.6, 0, 2 * kPi},
      {"tilted partial", {7, -1, 2}, {1, 2, 2}, {2, -1, 0}, 0.9, 2.5, 6.0},
      {"reversed normal", {0, 0, 0}, {0, 0, -1}, {1, 1, 0}, 0.2, 0.1, 0.4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const KvSmartPtr<KvDbEllipse> e = KvDbEllipse::createInstance();
    e->putEllipse(c.center, c.normal, c.major, c.ratio, c.start, c.end);
    KvGeExtents3d box;
    ASSERT_EQ(e->geometricExtents(box), eOk);
    double first = 0, last = 0;
    ASSERT_EQ(e->paramOfStart(first), eOk);
    ASSERT_EQ(e->paramOfEnd(last), eOk);
    KvGeExtents3d sampled;
    constexpr int kSamples = 20000;
    for (int i = 0; i <= kSamples; ++i) {
      KvGePoint3d p;
      ASSERT_EQ(e->pointFromParam(first + (last - first) * i / kSamples, p), eOk);
      sampled.include(p);
    }
    const double slack = 1e-6 * c.major.length();
    for (int k = 0; k < 3; ++k) {
      EXPECT_LE(box.minPoint[k], sampled.minPoint[k] + 1e-12) << k;
      EXPECT_GE(box.maxPoint[k], sampled.maxPoint[k] - 1e-12) << k;
      EXPECT_NEAR(box.minPoint[k], sampled.minPoint[k], slack) << k;
      EXPECT_NEAR(box.maxPoint[k], sampled.maxPoint[k], slack) << k;
    }
    // The extents pass declares the same box; other passes draw through points of the arc.
    KvRecordingWorldDraw extentsPass(7);
    EXPECT_TRUE(e->onDrawWorld(&extentsPass));
    ASSERT_EQ(extentsPass.primitives().size(), 1u);
    EXPECT_EQ(extentsPass.primitives()[0].kind, "extents");
    EXPECT_EQ(extentsPass.primitives()[0].points[0], box.minPoint);
    EXPECT_EQ(extentsPass.primitives()[0].points[1], box.maxPoint);
    KvRecordingWorldDraw display(0);
    EXPECT_TRUE(e->onDrawWorld(&display));
    ASSERT_EQ(display.primitives().size(), 1u);
    const KvRecordedPrimitive& drawn = display.primitives()[0];
    EXPECT_EQ(drawn.kind, "ellipse");
    ASSERT_EQ(drawn.points.size(), 2u);
    EXPECT_NEAR(drawn.radius, c.major.length(), 1e-12);
    KvGePoint3d from, to;
    e->pointOfStart(from);
    e->pointOfEnd(to);
    EXPECT_TRUE(drawn.points.front().isEqualTo(from));
    EXPECT_TRUE(drawn.points.back().isEqualTo(to));
    for (const KvGePoint3d& p : drawn.points) {
      double t = 0;
      EXPECT_EQ(e->paramFromPoint(p, t), eOk);
    }
  }
}

}  // namespace

}  // namespace kvdbellipsetest
