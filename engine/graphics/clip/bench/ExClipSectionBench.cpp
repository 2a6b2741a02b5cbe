// Section and cut of a closed shell: a latitude-longitude sphere of 100,000 triangles, each
// vertex naming the mesh edges it lies on, clipped by a sectioning plane between two rings; the
// figure covers the clip, the gathering of the cut edges and the joining of the loop.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "ExClipSpace.h"

namespace {

struct Sphere {
  std::vector<KvGePoint3d> points;
  std::vector<std::array<int, 3>> faces;
  std::vector<std::array<int, 3>> edgeIds;  // per face corner: the edge leaving it
};

Sphere makeSphere(int slices, int stacks) {
  Sphere s;
  for (int i = 0; i <= stacks; ++i) {
    const double phi = M_PI * i / stacks;
    for (int j = 0; j < slices; ++j) {
      const double th = 2 * M_PI * j / slices;
      s.points.emplace_back(std::sin(phi) * std::cos(th), std::sin(phi) * std::sin(th),
                            std::cos(phi));
    }
  }
  for (int i = 0; i < stacks; ++i)
    for (int j = 0; j < slices; ++j) {
      const int a = i * slices + j, b = i * slices + (j + 1) % slices;
      s.faces.push_back({a, a + slices, b});
      s.faces.push_back({b, a + slices, b + slices});
    }
  std::map<std::pair<int, int>, int> ids;
  for (const auto& f : s.faces) {
    std::array<int, 3> e{};
    for (int k = 0; k < 3; ++k) {
      const int a = f[k], b = f[(k + 1) % 3];
      const auto key = std::make_pair(std::min(a, b), std::max(a, b));
      e[k] = ids.emplace(key, static_cast<int>(ids.size())).first->second;
    }
    s.edgeIds.push_back(e);
  }
  return s;
}

// Argument 1 collects the section; 0 clips alone, for the share the section takes.
void sectionOfShell(benchmark::State& state) {
  const bool sectioning = state.range(0) != 0;
  const Sphere sphere = makeSphere(250, 200);
  ExClip::ClipSpace space;
  ExClip::ClipPlane* plane = space.createPlane();
  ExClip::ShapePlane record;
  record.normal = KvGeVector3d(0, 0, -1);
  record.offset = 0.0031;
  space.setPlane(plane, record);
  space.attachShape(plane);
  space.setSectioning(sectioning);
  space.setShapeSectioning(plane, sectioning);
  int loopPoints = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ExClip::ClipChainList list;
    for (size_t f = 0; f < sphere.faces.size(); ++f) {
      ExClip::ClipChain* chain = space.newChain();
      for (int k = 0; k < 3; ++k) {
        const KvGePoint3d& p = sphere.points[sphere.faces[f][k]];
        ExClip::ClipVertex* v = space.newVertex(p.x, p.y, p.z);
        ExClip::ClipVertexData* d = space.vertexDataPool().acquire();
        d->index[1] = sphere.edgeIds[f][(k + 2) % 3];
        d->index[2] = sphere.edgeIds[f][k];
        ExClip::assignRef(v->data, d);
        chain->appendVertex(v);
      }
      list.append(chain);
    }
    state.ResumeTiming();
    space.clipPolygons(list);
    ExClip::ClipChainList polygons;
    ExClip::ClipSectionChainList chains;
    space.collectSections(true, polygons, chains, true, true, true);
    loopPoints = polygons.first ? polygons.first->vertexCount() : 0;
    state.PauseTiming();
    polygons.clear();
    chains.clear();
    list.clear();
    plane->resetSections(true);
    state.ResumeTiming();
  }
  state.counters["triangles"] = static_cast<double>(sphere.faces.size());
  state.counters["loopPoints"] = loopPoints;
  space.reset(true);
}
BENCHMARK(sectionOfShell)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The same shell cut by a cutting plane: the clip with the cut output of every triangle the
// plane splits or removes (the removed parts stitched onto the kept ones).
void cutOfShell(benchmark::State& state) {
  const Sphere sphere = makeSphere(250, 200);
  ExClip::ClipSpace space;
  ExClip::ClipPlane* plane = space.createPlane();
  ExClip::ShapePlane record;
  record.normal = KvGeVector3d(0, 0, -1);
  record.offset = 0.0031;
  space.setPlane(plane, record);
  space.attachShape(plane);
  space.setShapeCutting(plane, true);
  space.setCutting(true);
  int cutRings = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ExClip::ClipChainList list, cut;
    for (size_t f = 0; f < sphere.faces.size(); ++f) {
      ExClip::ClipChain* chain = space.newChain();
      for (int k = 0; k < 3; ++k) {
        const KvGePoint3d& p = sphere.points[sphere.faces[f][k]];
        chain->appendVertex(space.newVertex(p.x, p.y, p.z));
      }
      list.append(chain);
    }
    state.ResumeTiming();
    space.clipPolygons(list, &cut);
    state.PauseTiming();
    cutRings = cut.size();
    cut.clear();
    list.clear();
    state.ResumeTiming();
  }
  state.counters["triangles"] = static_cast<double>(sphere.faces.size());
  state.counters["cutRings"] = cutRings;
  space.reset(true);
}
BENCHMARK(cutOfShell)->Unit(benchmark::kMillisecond);

}  // namespace
