// Whole conversions of development drawings to a Release 12 DXF file, as `qm` runs them, with
// the operation recorder off: what the recording sites cost a user who never switches it on.
// The drawings record spline fit-data edits when it is on (a DWG and a DXF of splines). The
// corpus is looked for in KV_CORPUS_DEV, else in ../shared/corpus-dev from the working folder
// (the project's root); without it the benchmark is skipped.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "KvqRunConverter.h"
#include "KvqServices.h"

namespace {

std::filesystem::path replayOffCorpus() {
  const char* given = std::getenv("KV_CORPUS_DEV");
  if (given && *given) return given;
  return std::filesystem::path("..") / "shared" / "corpus-dev";
}

constexpr const char* kReplayOffDrawings[] = {
    "dwg/AC1015_AutoLISP-not.dwg",
    "dxf/AC1014_EP1000-front.dxf",
};

// Argument: the drawing (index into kReplayOffDrawings).
void BM_ConvertWithRecordingOff(benchmark::State& state) {
  const std::filesystem::path input = replayOffCorpus() / kReplayOffDrawings[state.range(0)];
  std::error_code error;
  if (!std::filesystem::is_regular_file(input, error)) {
    state.SkipWithError("no development corpus");
    return;
  }
  ::unsetenv("KV_REPLAY_ENABLED");
  const std::filesystem::path output =
      std::filesystem::temp_directory_path() /
      ("kv-replay-off-bench-" + std::to_string(state.range(0)) + ".dxf");
  const std::vector<std::string> arguments = {"/InFile",       input.string(), "/OutFile",
                                              output.string(), "/OutVer",      "acad12"};
  for (auto _ : state) {
    std::ostringstream out, err;
    const int status = runConverter("qm", arguments, out, err, kvqProgramModules,
                                    [] { return std::optional<int>(); });
    if (status != 0) {
      state.SkipWithError(("conversion failed: " + err.str()).c_str());
      break;
    }
  }
  const std::uintmax_t bytes = std::filesystem::file_size(input, error);
  state.SetLabel(input.filename().string());
  state.counters["file_MB"] = error ? 0.0 : double(bytes) / 1e6;
  std::filesystem::remove(output, error);
}
BENCHMARK(BM_ConvertWithRecordingOff)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("drawing")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace
