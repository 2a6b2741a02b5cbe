// The booleans on a fixed reference pair and on two large grids, in milliseconds per pair.
//
// The reference pair is one iteration of two booleans: two spheres of radius 10 whose centres lie
// 12 apart united (two balls less their lens, 2 (4/3) pi 1000 - pi 52 64 / 12), and a 40-unit cube
// less a cylinder of radius 5 running through it (64000 - 25 pi 40). The grid union joins two
// grids of 167 unit boxes (1,002 faces each), every box of the second overlapping one box of the
// first by half a unit on every axis. Each row first runs its booleans once outside the timing and
// stops with an error when a result's volume is off, so a fast wrong answer never shows as a
// figure. Building the inputs and freeing the results are left out of the timing. Each boolean of
// the reference pair also has a row of its own, so one failing check leaves the other's figure.
// The last row classifies points against the sphere union's result.
//
// The results are not tessellated here: no tessellator reads a modeller body, and the way round
// (converting the result to solid-model data and rendering that) needs the graphics pipeline,
// which lies above this library.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <numbers>
#include <string>
#include <utility>

#include "KvFakeSystemServices.h"
#include "KvGeMatrix3d.h"
#include "KvGeTolerance.h"
#include "KvGeVector3d.h"
#include "KvMdBodyMeasures.h"
#include "KvMdBoolean.h"
#include "KvMdCheckingServices.h"
#include "KvMdOptionRecords.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvMdTopologyFactory.h"
#include "KvRxRuntime.h"

namespace {

constexpr int32_t kUnite = 0;
constexpr int32_t kSubtract = 1;
constexpr double kRelativeVolumeError = 1e-6;

// The runtime stays up for the whole program: benchmarks run one after the other in one process.
void startRuntimeOnce() {
  static KvFakeSystemServices services;
  static const bool started = [] {
    const bool ok = kvrxStartRuntime(&services);
    if (ok) kvmdInstallCheckingServices();
    return ok;
  }();
  if (!started) std::abort();
}

std::unique_ptr<KvMdBody> movedBody(std::unique_ptr<KvMdBody> body, const KvGeVector3d& by) {
  body->transformBy(KvGeMatrix3d::translationMatrix(by));
  return body;
}

// Unit boxes two units apart along each axis, filled row by row, so that no two boxes of one grid
// touch.
std::unique_ptr<KvMdBody> gridOfBoxes(int32_t boxes, double offset) {
  constexpr int32_t kPerAxis = 6;
  KvMdTopologyFactory factory;
  KvArray<KvMdComplex*> complexes;
  for (int32_t n = 0; n < boxes; ++n) {
    const int32_t i = n % kPerAxis, j = (n / kPerAxis) % kPerAxis, k = n / (kPerAxis * kPerAxis);
    complexes.pushBack(factory.createComplexFromShell(kvmdtest::makeBoxShell(
        factory, KvGePoint3d(2.0 * i + offset, 2.0 * j + offset, 2.0 * k + offset), 1, 1, 1)));
  }
  return std::unique_ptr<KvMdBody>(factory.createBody(complexes));
}

struct BooleanOutcome {
  KvMdBoolean::ErrorCode code = KvMdBoolean::kUnknownError;
  std::unique_ptr<KvMdBody> result;
};

BooleanOutcome runBoolean(int32_t operation, std::unique_ptr<KvMdBody> a,
                          std::unique_ptr<KvMdBody> b) {
  KvMdBooleanSettings settings;
  settings.setOperation(operation);
  KvMdBoolean boolean(settings);
  boolean.setInputBody(0, a.release(), true);
  boolean.setInputBody(1, b.release(), true);
  BooleanOutcome outcome;
  outcome.code = boolean.run();
  outcome.result.reset(boolean.takeResultBody());
  return outcome;
}

// One boolean of a row: its inputs, and the volume its result must have.
struct BooleanCase {
  const char* what;
  int32_t operation;
  std::unique_ptr<KvMdBody> (*first)();
  std::unique_ptr<KvMdBody> (*second)();
  double volume;
};

// Empty when the boolean succeeded with the expected volume; otherwise what went wrong.
std::string checkCase(const BooleanCase& c) {
  const BooleanOutcome outcome = runBoolean(c.operation, c.first(), c.second());
  if (outcome.code != KvMdBoolean::kSuccess)
    return std::string(c.what) + ": code " + std::to_string(int32_t(outcome.code)) + " (" +
           KvMdBoolean::errorText(outcome.code).toAnsi() + ")";
  if (!outcome.result) return std::string(c.what) + ": no result body";
  const double volume = kvmdtest::bodyVolume(*outcome.result);
  if (!(std::fabs(volume - c.volume) <= kRelativeVolumeError * c.volume))
    return std::string(c.what) + ": volume " + std::to_string(volume) + ", expected " +
           std::to_string(c.volume) + "; area " +
           std::to_string(kvmdtest::bodyArea(*outcome.result)) + ", " +
           std::to_string(outcome.result->collectFaces().length()) + " faces";
  return {};
}

// Times the cases as one pair per iteration. The first failure stops the row with its message.
template <size_t N>
void timeCases(benchmark::State& state, const BooleanCase (&cases)[N]) {
  startRuntimeOnce();
  for (const BooleanCase& c : cases) {
    const std::string failure = checkCase(c);
    if (!failure.empty()) {
      state.SkipWithError(failure.c_str());
      return;
    }
  }
  for (auto _ : state) {
    for (const BooleanCase& c : cases) {
      state.PauseTiming();
      std::unique_ptr<KvMdBody> a = c.first(), b = c.second();
      state.ResumeTiming();
      BooleanOutcome outcome = runBoolean(c.operation, std::move(a), std::move(b));
      state.PauseTiming();
      const bool failed = outcome.code != KvMdBoolean::kSuccess || !outcome.result;
      const std::string failure =
          std::string(c.what) + ": code " + std::to_string(int32_t(outcome.code));
      outcome.result.reset();
      state.ResumeTiming();
      if (failed) {
        state.SkipWithError(failure.c_str());
        return;
      }
    }
  }
}

std::unique_ptr<KvMdBody> firstSphere() { return kvmdtest::makeSphere(10.0); }
std::unique_ptr<KvMdBody> secondSphere() {
  return kvmdtest::makeSphere(10.0, KvGePoint3d(12.0, 0.0, 0.0));
}
std::unique_ptr<KvMdBody> cube40() { return kvmdtest::makeBox(40.0, 40.0, 40.0); }
// Longer than the cube on both sides, so the cut runs through it.
std::unique_ptr<KvMdBody> rodThroughCube() {
  return movedBody(kvmdtest::makeCylinder(5.0, 60.0), KvGeVector3d(20.0, 20.0, -10.0));
}

constexpr int32_t kGridBoxes = 167;
std::unique_ptr<KvMdBody> firstGrid() { return gridOfBoxes(kGridBoxes, 0.0); }
std::unique_ptr<KvMdBody> secondGrid() { return gridOfBoxes(kGridBoxes, 0.5); }

const BooleanCase& sphereUnion() {
  const double pi = std::numbers::pi;
  static const BooleanCase c{"spheres, union", kUnite, firstSphere, secondSphere,
                             2.0 * (4.0 / 3.0) * pi * 1000.0 - pi * 52.0 * 64.0 / 12.0};
  return c;
}

const BooleanCase& cubeMinusCylinder() {
  const double pi = std::numbers::pi;
  static const BooleanCase c{"cube minus cylinder", kSubtract, cube40, rodThroughCube,
                             64000.0 - 25.0 * pi * 40.0};
  return c;
}

void BM_ReferencePair(benchmark::State& state) {
  const BooleanCase cases[] = {sphereUnion(), cubeMinusCylinder()};
  timeCases(state, cases);
}

// Each boolean of the reference pair on its own, so that one failing check does not hide the
// other's figure.
void BM_ReferenceBoolean(benchmark::State& state, const BooleanCase& (*which)()) {
  const BooleanCase cases[] = {which()};
  timeCases(state, cases);
}

void BM_UnionOfBoxGrids(benchmark::State& state) {
  // Each overlapping pair of unit boxes shares a cube of half a unit.
  const BooleanCase cases[] = {
      {"box grids, union", kUnite, firstGrid, secondGrid, kGridBoxes * (2.0 - 0.125)},
  };
  state.counters["faces"] = double(firstGrid()->collectFaces().length());
  timeCases(state, cases);
}

// Points classified against the sphere union's result, two spheres each cut where the other
// began: one point per iteration, taken in turn from a table that is checked first. The notch
// point lies outside both spheres beside the circle where they meet.
void BM_ClassifyPointAgainstCutSpheres(benchmark::State& state) {
  startRuntimeOnce();
  const BooleanOutcome outcome = runBoolean(kUnite, firstSphere(), secondSphere());
  if (outcome.code != KvMdBoolean::kSuccess || !outcome.result) {
    state.SkipWithError("spheres, union: no result");
    return;
  }
  struct Probe {
    KvGePoint3d point;
    int32_t expected;
  };
  const Probe probes[] = {{{6, 0, 0}, kMdInside},    {{-5, 0, 0}, kMdInside},
                          {{0, 0, 9.9}, kMdInside},  {{23, 0, 0}, kMdOutside},
                          {{6, 8.5, 0}, kMdOutside}, {{-10.5, 0, 0}, kMdOutside}};
  const KvGeTolerance tol = kvgeDefaultTolerance;
  for (const Probe& p : probes) {
    const int32_t got = outcome.result->classifyPoint(p.point, tol);
    if (got != p.expected) {
      const std::string failure = "spheres, union: (" + std::to_string(p.point.x) + ", " +
                                  std::to_string(p.point.y) + ", " + std::to_string(p.point.z) +
                                  ") classified " + std::to_string(got) + ", expected " +
                                  std::to_string(p.expected);
      state.SkipWithError(failure.c_str());
      return;
    }
  }
  size_t next = 0;
  for (auto _ : state) {
    const Probe& p = probes[next];
    next = (next + 1) % std::size(probes);
    benchmark::DoNotOptimize(outcome.result->classifyPoint(p.point, tol));
  }
}

BENCHMARK(BM_ReferencePair)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReferenceBoolean, spheres_union, sphereUnion)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReferenceBoolean, cube_minus_cylinder, cubeMinusCylinder)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnionOfBoxGrids)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClassifyPointAgainstCutSpheres)->Unit(benchmark::kMillisecond);

}  // namespace
