#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDbEllipse.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvGeMatrix3d.h"
#include "KvGeScale3d.h"
#include "KvTestSupport.h"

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

}  // namespace
