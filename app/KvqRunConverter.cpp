#include "KvqRunConverter.h"

#include <exception>
#include <ostream>

#include "KvSizeClassPool.h"
#include "KvqCommandLine.h"

int runConverter(const std::string& program, const std::vector<std::string>& arguments,
                 std::ostream& out, std::ostream& err, const KvRxStaticModuleRecord* modules,
                 const KvqDialogMode& dialogMode) {
  try {
    if (arguments.empty() && dialogMode) {
      if (const std::optional<int> status = dialogMode()) return *status;
    }
    // A conversion makes and frees hundreds of thousands of small blocks on this one thread:
    // through a cache of its own each costs no lock of its size class.
    const KvPoolThreadCacheScope cache(kvrxClassPool());
    return runCommandLine(program, arguments, out, err, modules);
  } catch (const std::exception& e) {
    err << program << ": " << e.what() << "\n";
  } catch (...) {
    err << program << ": unexpected failure\n";
  }
  return kExitFailedFile;
}
