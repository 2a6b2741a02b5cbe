// The converter's window program: without arguments it shows the window, with arguments it
// converts as qm does.

#include <iostream>
#include <string>
#include <vector>

#include "KvqCommandLine.h"
#include "KvqDialogMode.h"
#include "KvqRunConverter.h"
#include "KvqServices.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
  return runConverter(programName(argc > 0 ? argv[0] : nullptr), arguments, std::cout, std::cerr,
                      kvqProgramModules, [&] { return runDialogMode(argc, argv); });
}
