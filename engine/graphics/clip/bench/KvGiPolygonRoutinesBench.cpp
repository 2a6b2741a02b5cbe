// Throughput of the flat polygon routines and the prism intersector: triangulation of a concave
// comb and of a random star, and a tessellated surface of many triangles cut by a boundary.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "KvGiCollisionDetector.h"
#include "KvGiConveyorGeometry.h"
#include "KvGiFaceData.h"
#include "KvGiOrthoPrismIntersectorImpl.h"
#include "KvGiPolygonRoutines.h"

namespace {

// A comb of n teeth: every tooth a concave notch, a reflex corner for the tessellator to cut from.
std::vector<KvGePoint2d> comb(int teeth) {
  std::vector<KvGePoint2d> p;
  p.push_back({0, 0});
  p.push_back({2.0 * teeth, 0});
  for (int t = teeth - 1; t >= 0; --t) {
    p.push_back({2.0 * t + 1, 5});
    p.push_back({2.0 * t + 1, 1});
    p.push_back({2.0 * t, 1});
    p.push_back({2.0 * t, 5});
  }
  return p;
}

void triangulateComb(benchmark::State& state) {
  const std::vector<KvGePoint2d> outline = comb(int(state.range(0)));
  KvArray<int32_t> faces;
  KvArray<KvGePoint3d> vertices;
  int32_t triangles = 0;
  for (auto _ : state) {
    triangles = kvgiTriangulatePolygon2d(outline.data(), int32_t(outline.size()), faces, vertices,
                                         KvGeMatrix3d());
    benchmark::DoNotOptimize(triangles);
  }
  state.counters["vertices"] = double(outline.size());
  state.counters["triangles"] = triangles;
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(outline.size()));
}
BENCHMARK(triangulateComb)->Arg(16)->Arg(128)->Arg(512);

// A star-shaped polygon with random radii: concave everywhere, never crossing itself.
void triangulateStar(benchmark::State& state) {
  const int n = int(state.range(0));
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> radius(0.3, 1.0);
  std::vector<KvGePoint2d> outline;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * M_PI * i / n, r = radius(rng);
    outline.push_back({r * std::cos(a), r * std::sin(a)});
  }
  KvArray<int32_t> faces;
  KvArray<KvGePoint3d> vertices;
  for (auto _ : state)
    benchmark::DoNotOptimize(kvgiTriangulatePolygon2d(outline.data(), n, faces, vertices,
                                                      KvGeMatrix3d()));
  state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(triangulateStar)->Arg(100)->Arg(1000);

class CountingSink : public KvGiEmptyGeometry {
 public:
  void shellProc(int32_t vertexCount, const KvGePoint3d*, int32_t faceListSize, const int32_t*,
                 const KvGiEdgeData*, const KvGiFaceData*, const KvGiVertexData*) override {
    vertices += vertexCount;
    entries += faceListSize;
  }
  int64_t vertices = 0, entries = 0;
};

// A wavy grid surface of 2 n^2 triangles with vertex normals, cut by a square boundary that
// crosses it.
void prismClipOfAShell(benchmark::State& state) {
  const int n = int(state.range(0));
  std::vector<KvGePoint3d> vertices;
  std::vector<KvGeVector3d> normals;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) {
      vertices.emplace_back(i, j, std::sin(i * 0.3) * std::cos(j * 0.2));
      normals.emplace_back(0, 0, 1);
    }
  std::vector<int32_t> faces;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const int32_t a = j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
      faces.insert(faces.end(), {3, a, b, d, 3, a, d, c});
    }
  KvGiVertexData vertexData;
  vertexData.normals = normals.data();
  CountingSink sink;
  KvSmartPtr<KvGiOrthoPrismIntersectorImpl> node =
      KvRxObjectImpl<KvGiOrthoPrismIntersectorImpl>::createObject();
  node->outputSide().attachDestination(sink);
  node->setBoundary(KvArray<KvGePoint2d>{{n * 0.25 + 0.1, n * 0.25 + 0.1}, {n * 0.75, n * 0.8}});
  for (auto _ : state)
    node->shellProc(int32_t(vertices.size()), vertices.data(), int32_t(faces.size()), faces.data(),
                    nullptr, nullptr, &vertexData);
  state.counters["triangles"] = 2.0 * n * n;
  state.SetItemsProcessed(int64_t(state.iterations()) * 2 * n * n);
}
BENCHMARK(prismClipOfAShell)->Arg(50)->Arg(224);

}  // namespace

namespace {

// Two wavy surfaces of 2 n^2 triangles each, one lying across the other; the second is tested
// against the first.
void collisionOfTwoMeshes(benchmark::State& state) {
  const int n = int(state.range(0));
  const auto surface = [n](double lift, double tilt) {
    KvGiIntersectionsCalculator::TriangleSet set;
    const auto at = [&](int i, int j) {
      return KvGePoint3d(i * 10.0 / n, j * 10.0 / n,
                         lift + tilt * i * 10.0 / n + 0.2 * std::sin(i * 0.7) * std::cos(j * 0.5));
    };
    int32_t index = 0;
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        KvGiTriangleForIntersectTest a, b;
        a.index = index++;
        a.setPoints(at(i, j), at(i + 1, j), at(i + 1, j + 1));
        b.index = index++;
        b.setPoints(at(i, j), at(i + 1, j + 1), at(i, j + 1));
        set.push_back(a);
        set.push_back(b);
      }
    return set;
  };
  KvGiIntersectionsCalculator::TriangleSet flat = surface(0, 0), sloped = surface(-2, 0.4);
  int64_t hits = 0;
  for (auto _ : state) {
    KvGiCollisionDetector detector;
    detector.options = KvGiCollisionDetector::kRecordValue;
    detector.initialize(KvGeExtents3d(KvGePoint3d(-1, -1, -5), KvGePoint3d(11, 11, 5)), 2);
    detector.addObject(&flat);
    detector.fileObject(0);
    detector.addObject(&sloped);
    detector.addCandidate(0);
    detector.testObject(1);
    std::vector<int64_t> found;
    detector.collectHits(found);
    hits += int64_t(found.size());
  }
  state.counters["triangles per mesh"] = 2.0 * n * n;
  benchmark::DoNotOptimize(hits);
}
BENCHMARK(collisionOfTwoMeshes)->Arg(50)->Arg(158)->Unit(benchmark::kMillisecond);

}  // namespace
