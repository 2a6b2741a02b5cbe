// The start of the converter program: one qm process converting an empty drawing, as a folder of
// small drawings converted one qm per file pays it for every file. Wall time is the benchmark's
// time; the counters are the child's CPU time and its peak resident memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "KvQmRun.h"

namespace {

namespace fs = std::filesystem;

// A folder of the benchmark's own, with the empty drawing as qm writes it in DXF 2018.
struct EmptyDrawing {
  fs::path folder;
  fs::path drawing;
  bool made = false;

  EmptyDrawing() {
    char name[] = "/tmp/kv-qm-start-XXXXXX";
    if (mkdtemp(name) == nullptr) return;
    folder = name;
    const fs::path minimal = folder / "minimal.dxf";
    if (std::FILE* file = std::fopen(minimal.c_str(), "wb")) {
      std::fputs("0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n", file);
      std::fclose(file);
    }
    drawing = folder / "empty.dxf";
    rusage usage{};
    made = runQm({"/InFile", minimal, "/OutFile", drawing, "/OutVer", "acad2018", "/Hide"},
                 &usage) == 0 &&
           fs::is_regular_file(drawing);
  }
  ~EmptyDrawing() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
};

void BM_QmStartEmptyDrawing(benchmark::State& state) {
  static const EmptyDrawing empty;
  if (!empty.made) {
    state.SkipWithError("the empty drawing could not be made");
    return;
  }
  const std::string output = (empty.folder / "out.dxf").string();
  double cpuSeconds = 0;
  long peakKiB = 0;
  for (auto _ : state) {
    rusage usage{};
    if (runQm({"/InFile", empty.drawing, "/OutFile", output, "/OutVer", "acad2018", "/Hide"},
              &usage) != 0) {
      state.SkipWithError("qm failed on the empty drawing");
      return;
    }
    cpuSeconds += double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                  double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    peakKiB = std::max(peakKiB, long(usage.ru_maxrss));
  }
  state.counters["cpu_ms"] = benchmark::Counter(cpuSeconds * 1e3 / double(state.iterations()));
  state.counters["peak_MB"] = benchmark::Counter(double(peakKiB) / 1024.0);
}
BENCHMARK(BM_QmStartEmptyDrawing)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

}  // namespace
