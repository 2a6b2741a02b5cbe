// libFuzzer target for the command-line options: arbitrary arguments (split at zero bytes) must
// parse without reading past their ends, and the parse must be stable: the options rebuilt as
// arguments parse to the same options and validate to the same rule.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "KvqCommandLine.h"

namespace kvqcommandlinefuzz {

bool sameOptions(const CommandLineOptions& a, const CommandLineOptions& b) {
  return a.inputFile == b.inputFile && a.inputFolder == b.inputFolder &&
         a.outputFile == b.outputFile && a.outputFolder == b.outputFolder &&
         a.conversionType == b.conversionType && a.outputVersionName == b.outputVersionName &&
         a.binaryDxf == b.binaryDxf && a.includeSubfolders == b.includeSubfolders &&
         a.helpRequested == b.helpRequested && a.hideConsole == b.hideConsole;
}

// The arguments that ask for exactly these options.
std::vector<std::string> argumentsOf(const CommandLineOptions& o) {
  std::vector<std::string> arguments;
  const auto value = [&](const char* keyword, const std::string& text) {
    if (text.empty()) return;
    arguments.push_back(keyword);
    arguments.push_back(text);
  };
  value("/InFile", o.inputFile);
  value("/InFolder", o.inputFolder);
  value("/OutFile", o.outputFile);
  value("/OutFolder", o.outputFolder);
  value("/ConvertType", o.conversionType);
  value("/OutVer", o.outputVersionName);
  if (o.binaryDxf) arguments.push_back("/BinDXF");
  if (o.includeSubfolders) arguments.push_back("/IncSubFolder");
  if (o.helpRequested) arguments.push_back("/?");
  if (o.hideConsole) arguments.push_back("/Hide");
  return arguments;
}


extern "C" const char* kvFuzzAlphabet() {
  return "/InFileFolderOutConvertTypeVerBinDXFIncSubHide?acd20184 \t\0";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> arguments(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      arguments.emplace_back();
    } else {
      arguments.back() += char(data[i]);
    }
  }
  const CommandLineOptions options = parseCommandLine(arguments);
  const int rule = validateCommandLine(options);
  if (rule < 0 || rule > 6) std::abort();
  const int index = outputVersionIndex(options.outputVersionName);
  if (index < 0 || index > 12) std::abort();
  const CommandLineOptions again = parseCommandLine(argumentsOf(options));
  if (!sameOptions(options, again) || validateCommandLine(again) != rule) std::abort();
  return 0;
}

}  // namespace kvqcommandlinefuzz
