// The boolean of two modeller geometries: the kinds each side may have and the modeller mode
// each pairing runs in (read from the boolean's traced notes), the operation codes as the
// modeller receives them, the volumes and areas of known solids and sheets once the result is
// converted back, the curves and points handed out where a boolean of surfaces leaves only
// those, and the mapping of the modeller's codes to results.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KvBrBrep.h"
#include "KvDbCoreModule.h"
#include "KvDbEntitiesModuleImpl.h"
#include "KvDbEntity.h"
#include "KvDbLine.h"
#include "KvDbObjectsModule.h"
#include "KvDbPoint.h"
#include "KvFakeSystemServices.h"
#include "KvGeCurve3d.h"
#include "KvGeMatrix3d.h"
#include "KvGiClasses.h"
#include "KvGiModule.h"
#include "KvMdBodyMeasures.h"
#include "KvMdBoolean.h"
#include "KvMdOptionRecords.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvModelerBooleanEntities.h"
#include "KvModelerGeometry.h"
#include "KvModelerGeometryModule.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvTimelineTracer.h"
#include "MdSolidOps.h"

namespace mdsolidopsbooleantest {
namespace {

using K = MdSolidOps::BooleanKind;

const KvRxStaticModuleRecord kBooleanModules[] = {
    {kvdbCoreModuleName, kvdbCoreModuleEntry},
    {kKvGiModuleName, kvgiModuleEntry},
    {kvdbObjectsModuleName, kvdbObjectsModuleEntry},
    {kvdbEntitiesModuleName, kvdbEntitiesModuleEntry},
    {kvModelerGeometryModuleName, kvModelerGeometryModuleEntry},
    {nullptr, nullptr},
};

std::unique_ptr<KvMdBody> sbMoved(std::unique_ptr<KvMdBody> body, double x, double y, double z) {
  body->transformBy(KvGeMatrix3d::translationMatrix(KvGeVector3d(x, y, z)));
  return body;
}

std::unique_ptr<KvMdBody> sbCube(double lo, double size) {
  return sbMoved(kvmdtest::makeBox(size, size, size), lo, lo, lo);
}

// One open rectangular sheet between two opposite corners that differ in two coordinates.
std::unique_ptr<KvMdBody> sbRectangle(const KvGePoint3d& lo, const KvGePoint3d& hi,
                                      const KvGeVector3d& normal) {
  return kvmdtest::makePlanarBody({{kvmdtest::axisRectangle(lo, hi, normal)}});
}

const KvGeVector3d kUp(0, 0, 1);
const KvGeVector3d kAlongX(1, 0, 0);

// What the sink was handed, in order.
struct RecordingSink : MdSolidOps::BooleanEntitySink {
  struct Curve {
    KvGePoint3d start, end;
    KvGeTolerance tolerance;
  };
  std::vector<Curve> curves;
  std::vector<KvGePoint3d> points;
  KvResult answer = eOk;

  KvResult appendCurve(const KvGeCurve3d& curve, const KvGeTolerance& tolerance) override {
    Curve seen{{}, {}, tolerance};
    EXPECT_TRUE(curve.startPointIfBounded(seen.start)) << "the curve comes bounded";
    EXPECT_TRUE(curve.endPointIfBounded(seen.end)) << "the curve comes bounded";
    curves.push_back(seen);
    return answer;
  }
  KvResult appendPoint(const KvGePoint3d& point) override {
    points.push_back(point);
    return answer;
  }
};

// The notes "mode=..., oper=..." of every boolean run while the scope was open.
class ModeNotes {
 public:
  ModeNotes() : previous_(TimelineTracer::setCurrentThreadBuffer(&buffer_)) {}
  ~ModeNotes() { TimelineTracer::setCurrentThreadBuffer(previous_); }
  std::vector<std::string> seen() const {
    std::vector<std::string> notes;
    for (const auto& record : buffer_.records())
      if (record.tag == TimelineTracer::Buffer::kNoteTag && record.text.rfind("mode=", 0) == 0)
        notes.push_back(record.text);
    return notes;
  }
  bool nonRegularized() const {
    for (const auto& record : buffer_.records())
      if (record.tag == TimelineTracer::Buffer::kNoteTag && record.text == "non-regularized")
        return true;
    return false;
  }

 private:
  TimelineTracer::Buffer buffer_;
  TimelineTracer::Buffer* previous_;
};

class MdSolidOpsBoolean : public testing::Test {
 protected:
  static void SetUpTestSuite() { kvgiInstallClassRegistration(); }
  void SetUp() override {
    kvrxSetStaticModuleTable(kBooleanModules);
    ASSERT_TRUE(kvrxStartRuntime(&services_));
    for (const KvChar* name : {kKvGiModuleName, kvdbObjectsModuleName, kvdbEntitiesModuleName,
                               kvModelerGeometryModuleName}) {
      kept_.push_back(kvrxLoadModuleByName(KvString(name)));
      ASSERT_NE(kept_.back().get(), nullptr);
    }
  }
  void TearDown() override {
    kept_.clear();
    kvrxDynamicLinker()->closeUnusedModules();
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }

  static KvModelerGeometryPtr geometryOf(std::unique_ptr<KvMdBody> body, bool solid) {
    MdSolidOps::MdToAcisParams params;
    params.body = body.get();
    params.solid = solid;
    KvModelerGeometryPtr made;
    EXPECT_EQ(MdSolidOps::convertMdBodyToAcis(params, made), eOk);
    EXPECT_FALSE(made.isNull());
    return made;
  }
  static KvResult bodyOf(const KvModelerGeometry& geometry, bool solid,
                         std::unique_ptr<KvMdBody>& body) {
    KvBrBrep brep;
    geometry.attachBrep(brep);
    MdSolidOps::AcisToMdParams params;
    params.brep = &brep;
    params.solid = solid;
    KvMdBody* made = nullptr;
    const KvResult code = MdSolidOps::convertAcisToMdBody(params, made);
    body.reset(made);
    return code;
  }

 private:
  std::vector<KvSmartPtr<KvRxModule>> kept_;
  KvFakeSystemServices services_;
};

// [0, 2]^3 with [1, 3]^3. The caller's 0 unites, 2 subtracts and every other code intersects,
// which the modeller receives as 0, 1 and 2; the trace shows what it received.
TEST_F(MdSolidOpsBoolean, KnownSolidsComeBackWithTheirVolumesAndAreas) {
  const struct {
    int32_t operation;
    const char* note;
    double volume, area;
    // Points and the class each has in the result (0 inside, 1 outside).
    std::vector<std::pair<KvGePoint3d, int32_t>> points;
  } cases[] = {
      {0,
       "mode=0, oper=0",
       15,
       42,
       {{{0.5, 0.5, 0.5}, 0}, {{2.5, 2.5, 2.5}, 0}, {{0.5, 2.5, 0.5}, 1}}},
      {1,
       "mode=0, oper=2",
       1,
       6,
       {{{1.5, 1.5, 1.5}, 0}, {{0.5, 0.5, 0.5}, 1}, {{2.5, 2.5, 2.5}, 1}}},
      {2,
       "mode=0, oper=1",
       7,
       24,
       {{{0.5, 0.5, 0.5}, 0}, {{1.5, 1.5, 1.5}, 1}, {{2.5, 2.5, 2.5}, 1}}},
      {7, "mode=0, oper=2", 1, 6, {{{1.5, 1.5, 1.5}, 0}, {{0.5, 0.5, 0.5}, 1}}},
      {-1, "mode=0, oper=2", 1, 6, {{{1.5, 1.5, 1.5}, 0}, {{2.5, 2.5, 2.5}, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "operation " << c.operation);
    const KvModelerGeometryPtr a = geometryOf(sbCube(0, 2), true);
    const KvModelerGeometryPtr b = geometryOf(sbCube(1, 2), true);
    KvModelerGeometryPtr result;
    std::vector<std::string> notes;
    {
      const ModeNotes trace;
      ASSERT_EQ(MdSolidOps::boolean(nullptr, c.operation, a.get(), b.get(), K::kBooleanSolid,
                                    K::kBooleanSolid, result),
                eOk);
      notes = trace.seen();
      EXPECT_FALSE(trace.nonRegularized());
    }
    EXPECT_EQ(notes, std::vector<std::string>{c.note});
    ASSERT_FALSE(result.isNull());
    EXPECT_EQ(result->getBodyKind(), 2);
    std::unique_ptr<KvMdBody> back;
    ASSERT_EQ(bodyOf(*result, true, back), eOk);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(kvmdIsBodyValid(back.get(), KvMdValidatorOptions()));
    EXPECT_NEAR(kvmdtest::bodyVolume(*back), c.volume, 1e-9 * c.volume);
    EXPECT_NEAR(kvmdtest::bodyArea(*back), c.area, 1e-9 * c.area);
    for (const auto& [point, expected] : c.points)
      EXPECT_EQ(back->classifyPoint(point, KvGeTolerance{1e-10, 1e-10}), expected)
          << point.x << " " << point.y << " " << point.z;
    // The operands are only read.
    std::unique_ptr<KvMdBody> operand;
    ASSERT_EQ(bodyOf(*a, true, operand), eOk);
    EXPECT_NEAR(kvmdtest::bodyVolume(*operand), 8, 1e-9);
  }
}

}  // namespace
}  // namespace mdsolidopsbooleantest
