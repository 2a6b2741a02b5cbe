#ifndef KVQ_RUN_CONVERTER_H
#define KVQ_RUN_CONVERTER_H

// The converter's driver: the one road from a program's arguments to its exit code, shared by
// the command-line program and the window program.

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "KvRxDynamicLinker.h"

// The window a program can show when started without arguments: runs it and returns the exit
// code, or nothing when no window can be shown here (no display, no window program), in which
// case the driver prints the usage as the command line does.
using KvqDialogMode = std::function<std::optional<int>()>;

// Without arguments: the dialog mode when it runs, otherwise the usage on err and kExitUsage.
// With arguments: the command-line mode (runCommandLine). No exception leaves it: an unexpected
// one is named on err and gives kExitFailedFile.
int runConverter(const std::string& program, const std::vector<std::string>& arguments,
                 std::ostream& out, std::ostream& err, const KvRxStaticModuleRecord* modules,
                 const KvqDialogMode& dialogMode);

#endif  // KVQ_RUN_CONVERTER_H
