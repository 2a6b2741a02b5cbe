#include "KvqRunConverter.h"

#include <exception>
#include <ostream>

#include "KvqCommandLine.h"

int runConverter(const std::string& program, const std::vector<std::string>& arguments,
                 std::ostream& out, std::ostream& err, const KvRxStaticModuleRecord* modules,
                 const KvqDialogMode& dialogMode) {
  try {
    if (arguments.empty() && dialogMode) {
      if (const std::optional<int> status = dialogMode()) return *status;
    }
    return runCommandLine(program, arguments, out, err, modules);
  } catch (const std::exception& e) {
    err << program << ": " << e.what() << "\n";
  } catch (...) {
    err << program << ": unexpected failure\n";
  }
  return kExitFailedFile;
}
