// Reading and writing a large solid-model document in both encodings: a body of 500 boxes
// (42,000 records), as SAT text and as SAB binary; and a document of 2,000 procedural curves
// (1,000 exact B-spline subtypes of 40 points, each used twice) read in both encodings and
// converted between them and between versions; and the largest solid of the development
// drawings, read and written in both encodings. Bytes per second are of the encoded records read
// or written.
//
// The development solid is the SAB file named by KV_ACIS_BENCH_SAB, which the corpus test of the
// solids' conversion writes when KV_ACIS_LARGEST_SOLID names it (the drawings stay beside the
// project, never in it); without it those benchmarks are skipped.
//
// Taking a body down to ACIS 400 whose every face lies on a deformed spline surface (which no
// version below 21200 holds): 167 boxes, 1,002 faces, each surface replaced by its B-spline form
// and the edges of each face re-checked on it; faces per second, against the same body written
// at its own version. The same for a body whose faces lie on rolling-ball blends (of a radius no
// version below 20800 holds, so replaced the same way) and flat sweeps (written in their own 4.0
// form) in turn.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "AcisFile.h"
#include "KvAcisFixtures.h"

namespace {

KvTimeStamp fixedClock() { return KvTimeStamp(); }

const std::string& encoded(bool binary) {
  static const std::string sat = kvacisfixtures::boxesSat(500);
  static const std::string sab = [] {
    ACIS::File file;
    file.clock = fixedClock;
    file.readFromBytes(reinterpret_cast<const uint8_t*>(sat.data()), sat.size(), nullptr, 1,
                       nullptr, false);
    std::string out;
    file.writeToBytes(out, ACIS::kWordBinary, 1, nullptr);
    return out;
  }();
  return binary ? sab : sat;
}

void readDocument(benchmark::State& state) {
  const std::string& bytes = encoded(state.range(0) != 0);
  for (auto _ : state) {
    ACIS::File file;
    const bool ok = file.readFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()),
                                       bytes.size(), nullptr, 1, nullptr, false);
    benchmark::DoNotOptimize(ok);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void writeDocument(benchmark::State& state) {
  const bool binary = state.range(0) != 0;
  const std::string& bytes = encoded(binary);
  ACIS::File file;
  file.clock = fixedClock;
  file.readFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), nullptr, 1,
                     nullptr, false);
  for (auto _ : state) {
    std::string out;
    file.writeToBytes(out, binary ? ACIS::kWordBinary : 0, 1, nullptr);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

const std::string& curves(bool binary) {
  static const std::string sat = kvacisfixtures::curvesSat(2000);
  static const std::string sab = [] {
    ACIS::File file;
    file.clock = fixedClock;
    file.readFromBytes(reinterpret_cast<const uint8_t*>(sat.data()), sat.size(), nullptr, 1,
                       nullptr, false);
    std::string out;
    file.writeToBytes(out, ACIS::kWordBinary | 21800, 1, nullptr);
    return out;
  }();
  return binary ? sab : sat;
}

void readProcedural(benchmark::State& state) {
  const std::string& bytes = curves(state.range(0) != 0);
  for (auto _ : state) {
    ACIS::File file;
    const bool ok = file.readFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()),
                                       bytes.size(), nullptr, 1, nullptr, false);
    benchmark::DoNotOptimize(ok);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

// Arg 0: SAB of 21800 read and written as SAT of 400 (what a Release 2000 file takes); arg 1:
// SAT of 700 read and written as SAB of the same version (what a 2004 file takes).
void convertProcedural(benchmark::State& state) {
  const bool fromSab = state.range(0) == 0;
  const std::string& bytes = curves(fromSab);
  for (auto _ : state) {
    ACIS::File file;
    file.clock = fixedClock;
    file.readFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), nullptr, 1,
                       nullptr, false);
    std::string out;
    file.writeToBytes(out, fromSab ? 400 : ACIS::kWordBinary, 1, nullptr);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

struct DevelopmentSolid {
  std::string sab, sat;
  int32_t records = 0;
};

const DevelopmentSolid& developmentSolid() {
  static const DevelopmentSolid solid = [] {
    DevelopmentSolid s;
    const char* path = std::getenv("KV_ACIS_BENCH_SAB");
    if (!path) return s;
    std::ifstream in(path, std::ios::binary);
    s.sab.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    ACIS::File file;
    file.clock = fixedClock;
    if (!file.readFromBytes(reinterpret_cast<const uint8_t*>(s.sab.data()), s.sab.size(), nullptr,
                            1, nullptr, false))
      return DevelopmentSolid();
    s.records = file.recordCount();
    file.writeToBytes(s.sat, 0, 1, nullptr);
    return s;
  }();
  return solid;
}

// Arg 0: its SAT text, arg 1: its SAB data as the drawing holds them.
const std::string* developmentBytes(benchmark::State& state) {
  const DevelopmentSolid& solid = developmentSolid();
  if (solid.sab.empty()) {
    state.SkipWithError("no development solid (KV_ACIS_BENCH_SAB)");
    return nullptr;
  }
  state.counters["records"] = double(solid.records);
  return state.range(0) != 0 ? &solid.sab : &solid.sat;
}

void readDevelopmentSolid(benchmark::State& state) {
  const std::string* bytes = developmentBytes(state);
  if (!bytes) return;
  for (auto _ : state) {
    ACIS::File file;
    const bool ok = file.readFromBytes(reinterpret_cast<const uint8_t*>(bytes->data()),
                                       bytes->size(), nullptr, 1, nullptr, false);
    benchmark::DoNotOptimize(ok);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes->size()));
}

void writeDevelopmentSolid(benchmark::State& state) {
  const std::string* bytes = developmentBytes(state);
  if (!bytes) return;
  const bool binary = state.range(0) != 0;
  ACIS::File file;
  file.clock = fixedClock;
  file.readFromBytes(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size(), nullptr, 1,
                     nullptr, false);
  for (auto _ : state) {
    std::string out;
    file.writeToBytes(out, binary ? ACIS::kWordBinary : 0, 1, nullptr);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes->size()));
}

constexpr int kProceduralBoxes = 167;
constexpr int kProceduralFaces = 6 * kProceduralBoxes;

// What the faces of the boxes lie on: deformed surfaces, or rolling-ball blends and flat sweeps
// in turn.
enum class FaceSurfaces { kDeformed, kBlendsAndSweeps };

std::string deformedSurface(const std::string& patch) {
  const std::string transform = "1 0 0 0 1 0 0 0 1 0 0 0 1 no_rotate no_reflect no_shear";
  return "defm_spl_sur 21200 null_surface 7 0 0 0 0 0 1 0.5 0.25 " + transform +
         " 1 0.5 0.25 0.75 full " + patch;
}

// A rolling-ball blend between two planes whose radius runs at an offset from an edge, which no
// version below 20800 holds: the face is taken down to its B-spline form.
std::string blendSurface(const std::string& patch) {
  const auto support = [](const std::string& plane) {
    return "@21 blend_support_surface " + plane + " null_curve nullbs 0 0 0 nullbs 0 nullbs ";
  };
  return "rb_blend_spl_sur 20900 " + support("plane 0 0 0 0 0 1 1 0 0 forward_v I I I I") +
         support("plane 0 0 0 1 0 0 0 1 0 forward_v I I I I") +
         "straight 0 0 0 0 1 0 I I 1 -1 single_radius edge_offset uncalibrated 0 0 0.5 circular "
         "F 0 F 1 F 0 F 2 7 0.5 0.25 8 full " +
         patch + " 1 2 3";
}

// A flat sweep of a line along a line, which 4.0 holds in its own form.
std::string sweepSurface(const std::string& patch) {
  return "sweep_spl_sur 20900 normal straight 0 0 0 1 0 0 F 0 F 1 straight 0 0 0 1 0 0 F 0 F 1 "
         "angled 0 0 1 0 1 0 0 0 0 1 0 0 0 1 0 0 0 1 0 2 0 1 @8 null_law @3 X*2 0 @8 null_law "
         "full " +
         patch;
}

// The fixture's boxes at 21200 with every plane record made a procedural surface whose
// approximation is the bilinear patch over the face's own unit square.
std::string proceduralBoxes(FaceSurfaces kind) {
  ACIS::File plain;
  plain.clock = fixedClock;
  const std::string sat = kvacisfixtures::boxesSat(kProceduralBoxes);
  if (!plain.readFromBytes(reinterpret_cast<const uint8_t*>(sat.data()), sat.size(), nullptr, 1,
                           nullptr, false))
    return std::string();
  std::string at21200;
  plain.writeToBytes(at21200, 21200, 1, nullptr);
  std::istringstream in(at21200);
  std::string out;
  int planes = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("plane-surface ", 0) == 0) {
      std::istringstream fields(line.substr(std::string("plane-surface $-1 -1 $-1 ").size()));
      double root[3], normal[3];
      fields >> root[0] >> root[1] >> root[2] >> normal[0] >> normal[1] >> normal[2];
      // The box's corner: x from the box's place, y and z from 0.
      const double low[3] = {2 * std::floor(root[0] / 2 + 1e-9), 0, 0};
      int fixed = 0;
      while (fixed < 2 && std::fabs(normal[fixed]) < 0.5) ++fixed;
      const int a = (fixed + 1) % 3, b = (fixed + 2) % 3;
      std::ostringstream patch;
      patch << "nubs 1 1 open open none none 2 2 0 1 1 1 0 1 1 1";
      for (const int j : {0, 1})
        for (const int i : {0, 1}) {
          double p[3];
          p[fixed] = root[fixed];
          p[a] = low[a] + i;
          p[b] = low[b] + j;
          patch << " " << p[0] << " " << p[1] << " " << p[2];
        }
      patch << " 0 0 0 0 0 0 0";
      const std::string surface = kind == FaceSurfaces::kDeformed ? deformedSurface(patch.str())
                                  : planes % 2 == 0             ? blendSurface(patch.str())
                                                                : sweepSurface(patch.str());
      ++planes;
      line = "spline-surface $-1 -1 $-1 forward { " + surface + " } I I I I #\r";
    }
    out += line + "\n";
  }
  return out;
}

const std::string& proceduralText(FaceSurfaces kind) {
  static const std::string deformed = proceduralBoxes(FaceSurfaces::kDeformed);
  static const std::string blendsAndSweeps = proceduralBoxes(FaceSurfaces::kBlendsAndSweeps);
  return kind == FaceSurfaces::kDeformed ? deformed : blendsAndSweeps;
}

// Arg 0: written at 21200 as it is; arg 1: taken down to 400. The new words are those the 21200
// form holds and 400 does not; the old ones those of surfaces 400 must not hold either (they are
// B-splines there).
void convertProceduralFaces(benchmark::State& state, FaceSurfaces kind,
                            std::initializer_list<const char*> newWords,
                            std::initializer_list<const char*> oldWords) {
  const std::string& text = proceduralText(kind);
  ACIS::File file;
  file.clock = fixedClock;
  if (text.empty() || !file.readFromBytes(reinterpret_cast<const uint8_t*>(text.data()),
                                          text.size(), nullptr, 1, nullptr, false) ||
      !file.subtypesUnderstood()) {
    state.SkipWithError("the procedural boxes were not read");
    return;
  }
  const int32_t target = state.range(0) != 0 ? 400 : 21200;
  {
    std::string out;
    file.writeToBytes(out, target, 1, nullptr);
    bool converted = true;
    for (const char* word : newWords)
      converted = converted && (out.find(word) == std::string::npos) == (target == 400);
    for (const char* word : oldWords)
      converted = converted && out.find(word) == std::string::npos;
    if (!converted) {
      state.SkipWithError("the procedural faces were not converted");
      return;
    }
  }
  for (auto _ : state) {
    std::string out;
    file.writeToBytes(out, target, 1, nullptr);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["records"] = double(file.recordCount());
  state.SetItemsProcessed(int64_t(state.iterations()) * kProceduralFaces);
}

void convertDeformedFaces(benchmark::State& state) {
  convertProceduralFaces(state, FaceSurfaces::kDeformed, {"defm_spl_sur"}, {});
}

// Half the faces on blends taken down to B-splines, half on sweeps written in their 4.0 form.
void convertBlendAndSweepFaces(benchmark::State& state) {
  convertProceduralFaces(state, FaceSurfaces::kBlendsAndSweeps,
                         {"rb_blend_spl_sur", "sweep_spl_sur"}, {"rbblnsur"});
}

}  // namespace

BENCHMARK(convertDeformedFaces)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(convertBlendAndSweepFaces)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(readDevelopmentSolid)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(writeDevelopmentSolid)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(readProcedural)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(convertProcedural)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(readDocument)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(writeDocument)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
