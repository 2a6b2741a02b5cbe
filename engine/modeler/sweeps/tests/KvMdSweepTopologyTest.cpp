#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvGeCircArc3d.h"
#include "KvGeLine3d.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvMdBodyMeasures.h"
#include "KvMdCheckingServices.h"
#include "KvMdOptionRecords.h"
#include "KvMdSweepImpl.h"
#include "KvMdTopology.h"
#include "KvMdTopologyValidationError.h"
#include "KvRxRuntime.h"

namespace kvmdsweeptopologytest {

namespace {

constexpr double kTopPi = std::numbers::pi;
const KvGeTolerance kTopTol{1e-10, 1e-10};

// Answers "KV_DEVELOPER_MODE" with the value set, so a test can see the message of a failure.
class TopDeveloperModeServices : public KvFakeSystemServices {
 public:
  KvString developerMode;
  KvResult getEnvVar(const KvString& name, KvString& value) override {
    if (!(name == u"KV_DEVELOPER_MODE") || developerMode.isEmpty()) return eKeyNotFound;
    value = developerMode;
    return eOk;
  }
};

// The sweep with its topology state in view.
class TopologySweep : public KvMdSweepImpl {
 public:
  using KvMdSweepImpl::jointTolerance;
  using KvMdSweepImpl::KvMdSweepImpl;
  using KvMdSweepImpl::m_closedSweep;
  using KvMdSweepImpl::m_endCapFaces;
  using KvMdSweepImpl::m_originContour;
  using KvMdSweepImpl::m_Sections;
  using KvMdSweepImpl::m_startCapFaces;
  using KvMdSweepImpl::m_sweepShells;
  using KvMdSweepImpl::prepareContours;
};

using Curves = std::vector<std::shared_ptr<KvGeCurve3d>>;

KvArray<KvGeCurve3d*> rawList(const Curves& curves) {
  KvArray<KvGeCurve3d*> list;
  for (const auto& c : curves)
    list.pushBack(c.get());
  return list;
}

Curves polyline(const std::vector<KvGePoint3d>& points, bool close) {
  Curves curves;
  const size_t n = points.size();
  for (size_t i = 0; i + 1 < n + (close ? 1 : 0); ++i)
    curves.push_back(std::make_shared<KvGeLineSeg3d>(points[i], points[(i + 1) % n]));
  return curves;
}

// An axis-aligned square of side s about (cx, cy) in the XY plane, counter-clockwise about +z.
Curves square(double cx, double cy, double s) {
  const double h = s / 2.0;
  return polyline(
      {{cx - h, cy - h, 0}, {cx + h, cy - h, 0}, {cx + h, cy + h, 0}, {cx - h, cy + h, 0}}, true);
}

Curves circle(double r) {
  return {std::make_shared<KvGeCircArc3d>(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), r)};
}

// Contours in the XY plane, placed by the origin, swept along a path.
struct SweepCase {
  std::vector<Curves> contours;
  Curves path;
  KvMdSweepSettings settings;
  KvArray<KvArray<KvGeCurve3d*>> lists;

  SweepCase(std::vector<Curves> c, Curves p) : contours(std::move(c)), path(std::move(p)) {
    for (const Curves& contour : contours)
      lists.pushBack(rawList(contour));
    settings.setOriginContour(KvGePoint3d(0, 0, 0));
  }
  std::unique_ptr<TopologySweep> make(bool createSolid = true) {
    settings.setCreateSolid(createSolid);
    const KvMdSweepBaseImpl::KvMdSweepBaseData data(
        KvGePlane(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1)), lists, KvGeVector3d(), createSolid,
        kTopTol);
    return std::make_unique<TopologySweep>(data, rawList(path), settings);
  }
};

bool relativelyNear(double got, double want, double relative) {
  return std::fabs(got - want) <= relative * std::max(1.0, std::fabs(want));
}

std::string findings(KvMdBody& body, const KvMdValidatorOptions& options) {
  KvArray<KvMdTopologyValidationError> errors;
  if (body.validate(options, &errors)) return "";
  std::string text;
  for (const KvMdTopologyValidationError& error : errors)
    text += std::string(error.codeText().toAnsi()) + "\n";
  return text.empty() ? "invalid without a record" : text;
}

class KvMdSweepTopologyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kvrxStartRuntime(&services));
    kvmdInstallCheckingServices();
  }
  void TearDown() override { kvrxStopRuntime(); }

  TopDeveloperModeServices services;
};

}  // namespace

TEST_F(KvMdSweepTopologyTest, KnownSweepsHaveTheirVolumeAreaAndShells) {
  const double r = 0.5;
  const double L = 3.0;
  struct Case {
    const char* name;
    std::function<SweepCase()> make;
    double volume, area;
    int32_t complexes, faces, caps;
    bool closed;
  };
  const std::vector<Case> cases = {
      {"circle along a line",
       [&] {
         return SweepCase({circle(r)}, polyline({{0, 0, 0}, {0, 0, L}}, false));
       },
       kTopPi * r * r * L, 2 * kTopPi * r * (r + L), 1, 3, 2, false},
      {"circle along two lines at a right angle",
       [&] {
         return SweepCase({circle(r)}, polyline({{0, 0, 0}, {0, 0, L}, {L, 0, L}}, false));
       },
       2 * kTopPi * r * r * L, 2 * kTopPi * r * (r + 2 * L), 1, 4, 2, false},
      {"unit square along a closed square path",
       [&] {
         return SweepCase({square(0, 0, 1)},
                          polyline({{0, 0, 0}, {0, 0, 4}, {4, 0, 4}, {4, 0, 0}}, true));
       },
       16.0, 64.0, 1, 16, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SweepCase input = c.make();
    const auto sweep = input.make();
    KvMdBody* made = nullptr;
    ASSERT_EQ(sweep->run(made), eOk);
    const std::unique_ptr<KvMdBody> body(made);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(sweep->m_closedSweep, c.closed);
    EXPECT_EQ(body->complexes.length(), c.complexes);
    EXPECT_EQ(body->collectShells().length(), 1);
    EXPECT_EQ(body->collectFaces().length(), c.faces);
    int32_t capFaces = 0;
    for (const KvMdFace* face : sweep->m_startCapFaces)
      capFaces += face ? 1 : 0;
    for (const KvMdFace* face : sweep->m_endCapFaces)
      capFaces += face ? 1 : 0;
    EXPECT_EQ(capFaces, c.caps);
    EXPECT_EQ(findings(*body, KvMdValidatorOptions().setSolidBody()), "");
    EXPECT_PRED3(relativelyNear, kvmdtest::bodyVolume(*body), c.volume, 1e-9);
    EXPECT_PRED3(relativelyNear, kvmdtest::bodyArea(*body), c.area, 1e-9);
  }
}

}  // namespace kvmdsweeptopologytest
