// The converter program: converts the drawings its command line names. Started without arguments
// on a desktop, it becomes the window program qm-dialog from its own folder, when that is there.

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "KvqCommandLine.h"
#include "KvqDisplay.h"
#include "KvqInterrupts.h"
#include "KvqRunConverter.h"
#include "KvqServices.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Replaces this process with the window program; returns only when that cannot be done.
std::optional<int> execDialogProgram(char** argv) {
  if (!kvqDisplayReachable()) return std::nullopt;
  const std::string folder = kvqProgramFolder();
  if (folder.empty()) return std::nullopt;
  const std::string program = folder + "/qm-dialog";
  if (access(program.c_str(), X_OK) != 0) return std::nullopt;
  std::cout.flush();
  execv(program.c_str(), argv);
  return std::nullopt;
}

}  // namespace

#ifdef KV_PROFILE_GENERATE
extern "C" int __llvm_profile_write_file(void);
#endif

int main(int argc, char** argv) {
  // Before any conversion and any engine thread, so that a run asked to stop leaves no partial
  // output. Starting the window program in this process's place gives it the system's defaults.
  kvqStopOnInterrupts();
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
  // Every output is complete and in its place when the conversions return: the process ends
  // there, without stopping the engine or running the destructors of its statics. A sanitized
  // build stops everything, so that the leak check sees what the engine still holds.
  if constexpr (!kSanitized) kvqLeaveEngineToTheExit();
  kvqReturnLargeBlocksToTheSystem();
  const int status =
      runConverter(programName(argc > 0 ? argv[0] : nullptr), arguments, std::cout, std::cerr,
                   kvqProgramModules, [argv] { return execDialogProgram(argv); });
  if constexpr (kSanitized) return status;
  std::cout.flush();
  std::cerr.flush();
  if (std::fflush(nullptr) != 0 || !std::cout.good()) return status;
#ifdef KV_PROFILE_GENERATE
  // The profile's counts are written by an exit handler, which _exit skips.
  __llvm_profile_write_file();
#endif
  _exit(status);
}
