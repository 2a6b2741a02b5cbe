// The converter program: converts the drawings its command line names.

#include <iostream>
#include <string>
#include <vector>

#include "KvqCommandLine.h"
#include "KvqServices.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
  try {
    return runCommandLine(programName(argc > 0 ? argv[0] : nullptr), arguments, std::cout,
                          std::cerr, kvqProgramModules);
  } catch (const std::exception& e) {
    std::cerr << "qm: " << e.what() << "\n";
  } catch (...) {
    std::cerr << "qm: unexpected failure\n";
  }
  return kExitFailedFile;
}
