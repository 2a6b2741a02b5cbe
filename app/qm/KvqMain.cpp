// The converter program: converts the drawings its command line names. Started without arguments
// on a desktop, it becomes the window program qm-dialog from its own folder, when that is there.

#include <unistd.h>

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

int main(int argc, char** argv) {
  // Before any conversion and any engine thread, so that a run asked to stop leaves no partial
  // output. Starting the window program in this process's place gives it the system's defaults.
  kvqStopOnInterrupts();
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
  return runConverter(programName(argc > 0 ? argv[0] : nullptr), arguments, std::cout, std::cerr,
                      kvqProgramModules, [argv] { return execDialogProgram(argv); });
}
