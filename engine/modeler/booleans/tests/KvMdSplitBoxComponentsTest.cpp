#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "KvMdBodyMeasures.h"
#include "KvMdBooleanBodyModifier.h"
#include "KvMdBooleanImpl.h"
#include "KvMdSplitRunTestSupport.h"
#include "KvMdTopology.h"

namespace kvmdsplitboxcomponentstest {
namespace {

constexpr double kPi = std::numbers::pi;

struct Operands {
  const char* name;
  std::unique_ptr<KvMdBody> (*make)(int32_t which);
};

std::unique_ptr<KvMdBody> overlapping(int32_t which) {
  return which == 0 ? kvmdsplitrun::boxAt(0, 0, 0, 2, 2, 2) : kvmdsplitrun::boxAt(1, 1, 1, 2, 2, 2);
}
std::unique_ptr<KvMdBody> nested(int32_t which) {
  return which == 0 ? kvmdsplitrun::boxAt(0, 0, 0, 3, 3, 3) : kvmdsplitrun::boxAt(1, 1, 1, 1, 1, 1);
}
std::unique_ptr<KvMdBody> drilled(int32_t which) {
  return which == 0 ? kvmdsplitrun::boxAt(0, 0, 0, 2, 2, 2)
                    : kvmdsplitrun::cylinderAt(1, 1, -1, 0.5, 4);
}
std::unique_ptr<KvMdBody> stacked(int32_t which) {
  return which == 0 ? kvmdsplitrun::boxAt(0, 0, 0, 2, 2, 2) : kvmdsplitrun::boxAt(0, 0, 2, 2, 2, 1);
}

// The graph of the two bodies, both split along it and their coincident faces paired, then the
// component stages of a boolean of two solids up to the transition data.
struct ComponentRun {
  KvMdBooleanImpl boolean{KvMdBooleanSettings()};
  kvmdsplitrun::SplitRun run;

  ComponentRun(const Operands& operands, int32_t operation)
      : run(operands.make(0), operands.make(1)) {
    run.subdivideAndRestore();
    for (KvMdBooleanBodyModifier& m : run.modifiers)
      m.m_boolean = &boolean;
    for (KvMdBooleanBodyModifier& m : run.modifiers)
      m.findShellComponents();
    for (KvMdBooleanBodyModifier& m : run.modifiers)
      m.filterShellComponents(operation);
    for (KvMdBooleanBodyModifier& m : run.modifiers)
      m.prepareTransitionCoedges();
    for (KvMdBooleanBodyModifier& m : run.modifiers)
      m.prepareTransitionData();
  }
};

TEST(KvMdSplitBoxComponents, TheFacesKeptFromRealSplitsBoundEachResult) {
  struct ResultCase {
    Operands operands;
    int32_t operation;
    double volume;
    double area;
  };
  const std::vector<ResultCase> cases = {
      {{"[0,2]^3 and [1,3]^3", overlapping}, 0, 15, 42},
      {{"[0,2]^3 and [1,3]^3", overlapping}, 2, 1, 6},
      {{"[0,2]^3 and [1,3]^3", overlapping}, 1, 7, 24},
      {{"[0,3]^3 and [1,2]^3", nested}, 1, 26, 60},
      {{"box and cylinder", drilled}, 1, 8 - 0.5 * kPi, 24 + 1.5 * kPi},
      {{"box and cylinder", drilled}, 0, 8 + 0.5 * kPi, 24 + 2 * kPi},
      {{"box and cylinder", drilled}, 2, 0.5 * kPi, 2.5 * kPi},
      {{"boxes face to face", stacked}, 2, 0, 0},
  };
  for (const ResultCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.operands.name << " operation " << c.operation);
    ComponentRun component(c.operands, c.operation);
    ASSERT_EQ(component.run.codes[0], 0);
    ASSERT_EQ(component.run.codes[1], 0);
    // After the transition data each body holds only its kept faces.
    double flux = 0.0, area = 0.0;
    for (int b = 0; b < 2; ++b)
      for (const KvMdFace* face : component.run.bodies[b]->collectFaces()) {
        EXPECT_TRUE(component.run.modifiers[b].m_keptFaces.valueOr(face));
        const kvmdtest::FaceMeasure measure = kvmdtest::measureFace(*face);
        flux += measure.fluxOfPosition;
        area += measure.area;
      }
    EXPECT_NEAR(flux / 3.0, c.volume, 1e-9 * (1 + c.volume));
    EXPECT_NEAR(area, c.area, 1e-9 * (1 + c.area));
  }
}

TEST(KvMdSplitBoxComponents, FaceToFaceBoxesPairTheirTouchingFacesAsOpposed) {
  ComponentRun component({"boxes face to face", stacked}, 0);
  for (int b = 0; b < 2; ++b) {
    SCOPED_TRACE(b);
    int overlaps = 0;
    for (const KvMdFaceComponent& record : component.run.modifiers[b].m_shellComponents)
      if (record.partner) {
        ++overlaps;
        // Opposed faces: kept by neither body in a union.
        EXPECT_FALSE(record.state);
        EXPECT_FALSE(component.run.modifiers[b].m_keptFaces.valueOr(record.faces[0]));
      }
    EXPECT_EQ(overlaps, 1);
  }
}

// Storage indices of what the stages decided.
std::vector<int32_t> decided(ComponentRun& component) {
  std::vector<int32_t> out;
  for (const KvMdBooleanBodyModifier& m : component.run.modifiers) {
    for (const KvMdFaceComponent& record : m.m_shellComponents) {
      out.push_back(record.state);
      for (const KvMdFace* face : record.faces)
        out.push_back(face->index);
    }
    for (const KvMdEdge* edge : m.m_edges)
      out.push_back(edge->index);
    for (const KvMdEdge* edge : m.m_transitionEdges)
      out.push_back(edge->index);
    for (const auto& entry : m.m_keptVertices)
      out.push_back(entry.value ? entry.key->index : -1);
  }
  return out;
}

TEST(KvMdSplitBoxComponents, RepeatedRealRunsDecideAlike) {
  std::vector<std::unique_ptr<char[]>> spacers;
  for (int32_t operation = 0; operation < 3; ++operation) {
    SCOPED_TRACE(operation);
    ComponentRun first({"[0,2]^3 and [1,3]^3", overlapping}, operation);
    for (int k = 0; k < 64; ++k)
      spacers.push_back(std::make_unique<char[]>(32 + 40 * k));
    ComponentRun second({"[0,2]^3 and [1,3]^3", overlapping}, operation);
    EXPECT_EQ(decided(first), decided(second));
  }
}

}  // namespace
}  // namespace kvmdsplitboxcomponentstest
