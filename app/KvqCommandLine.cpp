#include "KvqCommandLine.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <ostream>

#include "KvHostPath.h"
#include "KvSourceDateEpoch.h"
#include "KvqFolderWalk.h"
#include "KvqOutputVersions.h"
#include "KvqServices.h"

namespace {

enum class Option {
  kInputFile,
  kInputFolder,
  kOutputFile,
  kOutputFolder,
  kConversionType,
  kOutputVersion,
  kBinaryDxf,
  kIncludeSubfolders,
  kHelp,
  kHide,
};

struct Keyword {
  const char* text;
  Option option;
  bool takesValue;
};

// In the order in which they are tried.
constexpr Keyword kKeywords[] = {
    {"/infile", Option::kInputFile, true},
    {"/infolder", Option::kInputFolder, true},
    {"/outfile", Option::kOutputFile, true},
    {"/outfolder", Option::kOutputFolder, true},
    {"/converttype", Option::kConversionType, true},
    {"/outver", Option::kOutputVersion, true},
    {"/bindxf", Option::kBinaryDxf, false},
    {"/incsubfolder", Option::kIncludeSubfolders, false},
    {"/?", Option::kHelp, false},
    {"/hide", Option::kHide, false},
};

struct ConversionType {
  const char* name;
  const char* inputExtension1;
  const char* inputExtension2;
  const char* outputExtension;
};

// An extension no walked file ends in stands for a missing second input extension.
constexpr ConversionType kConversionTypes[] = {
    {"dwg2dxf", ".dwg", ".666", "dxf"}, {"dxf2dwg", ".dxf", ".666", "dwg"},
    {"all2dxf", ".dwg", ".dxf", "dxf"}, {"all2dwg", ".dwg", ".dxf", "dwg"},
    {"version", ".dwg", ".dxf", "all"},
};

// The messages of a run (a file's reasons and warnings, the run's own warnings) begin so, whatever
// the program file is called, so that one search finds all of them.
constexpr const char* kMessagePrefix = "qm: ";

std::string lowerCase(std::string text) {
  for (char& c : text)
    c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string trimmed(const std::string& text) {
  const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  auto first = std::find_if_not(text.begin(), text.end(), space);
  auto last = std::find_if_not(text.rbegin(), text.rend(), space).base();
  return first < last ? std::string(first, last) : std::string();
}

bool startsWithIgnoringCase(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && lowerCase(text.substr(0, prefix.size())) == prefix;
}

void setOption(CommandLineOptions& options, Option option, const std::string& value) {
  switch (option) {
    case Option::kInputFile:
      options.inputFile = value;
      break;
    case Option::kInputFolder:
      options.inputFolder = value;
      break;
    case Option::kOutputFile:
      options.outputFile = value;
      break;
    case Option::kOutputFolder:
      options.outputFolder = value;
      break;
    case Option::kConversionType:
      options.conversionType = lowerCase(value);
      break;
    case Option::kOutputVersion:
      options.outputVersionName = value;
      options.outputVersionGiven = true;
      break;
    case Option::kBinaryDxf:
      options.binaryDxf = true;
      break;
    case Option::kIncludeSubfolders:
      options.includeSubfolders = true;
      break;
    case Option::kHelp:
      options.helpRequested = true;
      break;
    case Option::kHide:
      options.hideConsole = true;
      break;
  }
}

const ConversionType* findConversionType(const std::string& name) {
  for (const ConversionType& type : kConversionTypes)
    if (name == type.name) return &type;
  return nullptr;
}

// The file type an output name asks for: DXF by its extension, binary when asked.
int32_t outputFileType(const std::string& outputPath, bool binaryDxf) {
  const bool dxf =
      outputPath.size() >= 4 && lowerCase(outputPath.substr(outputPath.size() - 4)) == ".dxf";
  if (!dxf) return kFileTypeDwg;
  return binaryDxf ? kFileTypeBinaryDxf : kFileTypeAsciiDxf;
}

}  // namespace

std::string oneLine(const std::string& text) {
  std::string line;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string part = trimmed(text.substr(start, end - start));
    // A line that ends in a colon introduces the next ("AcDbLine(3A):" and what is wrong with
    // it), which follows as on one line.
    if (!part.empty()) line += (line.empty() ? "" : line.back() == ':' ? " " : "; ") + part;
    start = end + 1;
  }
  return line;
}

std::string fileMessageLine(const std::string& input, const std::string& text) {
  return kMessagePrefix + kvHostShown(input) + ": " + oneLine(text);
}

namespace {

// The text of a system error number, as the host shows it.
std::string systemErrorText(int error) {
  std::string text;
  kvHostBytes(kvHostErrorText(error), text);
  return text;
}

}  // namespace

// A missing folder would only make the write fail with "No such file or directory", which hides
// why it is missing: the reason names the folder, and the parent that failed when it was one.
std::string makeOutputFolder(const std::string& folder) {
  if (folder.empty()) return std::string();
  FolderFailure failure;
  if (createFolderPath(folder, &failure) || failure.error == 0) return std::string();
  return "Can't make the output folder \"" + kvHostShown(folder) + "\": " +
         (failure.folder == folder ? std::string() : "\"" + kvHostShown(failure.folder) + "\": ") +
         systemErrorText(failure.error);
}

std::vector<std::string> conversionReport(const KvqServices& services) {
  std::vector<std::string> lines;
  if (!services.recoveryText().empty()) lines.push_back(services.recoveryText());
  for (const std::string& warning : services.warnings())
    lines.push_back("warning: " + warning);
  if (services.warningCount() > services.warnings().size())
    lines.push_back("warning: and " +
                    std::to_string(services.warningCount() - services.warnings().size()) + " more");
  if (!services.leftOutText().empty()) lines.push_back(services.leftOutText());
  if (!services.auditText().empty()) lines.push_back(services.auditText());
  if (!services.unfixedText().empty()) lines.push_back(services.unfixedText());
  return lines;
}

namespace {

// The log of a batch: standard output, or nowhere with /Hide. A console program runs in the
// user's own terminal, so it opens no console window, writes no note on how to hide one and
// waits no countdown before ending.
class BatchLog {
 public:
  BatchLog(std::ostream& out, std::ostream& err, bool quiet)
      : out_(out), err_(err), quiet_(quiet) {}
  void write(const std::string& text) {
    if (!quiet_) out_ << text << std::flush;
  }
  // Quiet silences the progress log only: why a file failed, and what its conversion warned of,
  // is never hidden. Each message is one line, so that a search of the log by file finds all of
  // it: the engine's texts may hold line feeds (an error with the object it concerns, a chain of
  // errors).
  void reason(const std::string& input, const std::string& text) {
    err_ << fileMessageLine(input, text) << "\n";
  }
  // What concerns the whole run rather than one file.
  void warning(const std::string& text) {
    err_ << kMessagePrefix << "warning: " << oneLine(text) << "\n";
  }

 private:
  std::ostream& out_;
  std::ostream& err_;
  bool quiet_;
};

// The folder of an output path; empty for one in the current folder or in the root.
std::string folderOf(const std::string& outputPath) {
  const size_t slash = outputPath.rfind('/');
  return slash == std::string::npos || slash == 0 ? std::string() : outputPath.substr(0, slash);
}

// Converts one file with its log lines; false when it failed. failedLine: the log's word for a
// failure.
bool convertFile(KvqServices& services, BatchLog& log, const std::string& input,
                 const std::string& output, bool binaryDxf, int versionIndex,
                 const char* failedLine) {
  log.write("Converting " + kvHostShown(input) + " ... ");
  std::string reason = makeOutputFolder(folderOf(output));
  if (reason.empty()) {
    if (services.convertOneFile(input, output, outputFileType(output, binaryDxf), versionIndex) ==
        0) {
      log.write("Completed.\n");
      for (const std::string& line : conversionReport(services))
        log.reason(input, line);
      return true;
    }
    reason = services.lastErrorText();
  }
  log.write(failedLine);
  log.reason(input, reason);
  return false;
}

// The input extensions of the conversion as a user names them: ".dxf", ".dwg or .dxf".
std::string inputTypesOf(const ConversionType& conversion) {
  const std::string second = conversion.inputExtension2;
  return std::string(conversion.inputExtension1) + (second == ".666" ? "" : " or " + second);
}

// Converts the files of the input folder; the number of failures. A folder that cannot be read
// fails, named with the system's reason, before anything is made: a batch that found nothing
// because its folder is missing or closed to the user must not look like one that converted all.
int convertFolder(KvqServices& services, BatchLog& log, const CommandLineOptions& options,
                  int versionIndex) {
  const ConversionType* conversion = findConversionType(options.conversionType);
  log.write("\nVerifying input and output...");
  if (const int error = folderReadError(options.inputFolder)) {
    log.write(" Failed.\n");
    log.reason(options.inputFolder, "Can't read the input folder: " + systemErrorText(error));
    return 1;
  }
  // Made before the walk, which must know it so as not to walk it; when it cannot be made,
  // each file says why.
  createFolderPath(options.outputFolder);
  std::vector<std::string> inputs;
  std::vector<std::string> outputs;
  std::vector<FolderFailure> unread;
  const int count =
      collectFolderPairs(options.inputFolder, options.outputFolder, conversion->inputExtension1,
                         conversion->inputExtension2, conversion->outputExtension,
                         options.includeSubfolders, inputs, outputs, 0, &unread);
  log.write(" " + std::to_string(count) + " files\n\n");
  int failures = 0;
  for (const FolderFailure& folder : unread) {
    std::string name = folder.folder;
    if (name.size() > 1 && name.back() == '/') name.pop_back();
    log.reason(name, "Can't read the folder: " + systemErrorText(folder.error));
    ++failures;
  }
  if (count == 0 && unread.empty())
    log.warning("no " + inputTypesOf(*conversion) + " file in " + kvHostShown(options.inputFolder) +
                (options.includeSubfolders ? " or its subfolders" : ""));
  for (size_t i = 0; i < inputs.size(); ++i)
    if (!convertFile(services, log, inputs[i], outputs[i], options.binaryDxf, versionIndex,
                     "Failed.\n"))
      ++failures;
  return failures;
}

}  // namespace

CommandLineOptions parseCommandLine(const std::vector<std::string>& arguments) {
  CommandLineOptions options;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    const Keyword* exact = nullptr;
    for (const Keyword& keyword : kKeywords)
      if (lowerCase(argument) == keyword.text) {
        exact = &keyword;
        break;
      }
    if (exact) {
      std::string value;
      if (exact->takesValue && i + 1 < arguments.size()) value = trimmed(arguments[++i]);
      setOption(options, exact->option, value);
      continue;
    }
    bool glued = false;
    for (const Keyword& keyword : kKeywords) {
      const size_t length = std::char_traits<char>::length(keyword.text);
      if (startsWithIgnoringCase(argument, keyword.text) && argument[length] != '/') {
        setOption(options, keyword.option, trimmed(argument.substr(length)));
        glued = true;
        break;
      }
    }
    if (!glued) options.ignoredWords.push_back(argument);
  }
  return options;
}

int outputVersionIndex(const std::string& name) {
  const int index = knownOutputVersionIndex(name);
  return index < 0 ? kvqDefaultOutputVersionIndex : index;
}

int knownOutputVersionIndex(const std::string& name) {
  // In any letter case, as options and conversion types are: /OutVer ACAD2018 writing acad2000
  // with no word would be a plainly wrong result.
  const std::string lower = lowerCase(name);
  for (int i = 0; i < int(std::size(kvqOutputVersions)); ++i)
    if (lower == kvqOutputVersions[i].optionName) return i;
  return -1;
}

// The program as it was started, and paths of this system, stand where the Windows text has
// qm.exe and drive letters: a user copies the examples as they stand.
std::string commandLineUsage(const std::string& program) {
  return "Command Line Usage:\n\n"
         "* Convert a single file:\n" +
         program +
         " /InFile source-file-name /OutFile destination-file-name [/OutVer output-version] "
         "[/Hide]\n\n"
         "Parameters:\n"
         "  /InFile\tInput file name, e.g. /data/dwg/Building.dwg\n"
         "  /OutFile\tOutput file name, e.g. /data/dxf/Building.dxf\n"
         "  /OutVer\tSet the output DWG/DXF file version, available values:\n\t\tacad2018, "
         "acad2013, acad2010, acad2007, acad2004, acad2000, acad14, acad13, acad12, acad10, acad9, "
         "\n\t\tacad26, and acad25. Default is acad2000.\n"
         "  /BinDXF\tOutput binary DXF.\n"
         "  /Hide\t\tHide the result window.\n\n"
         "  Example: Convert sample.dwg to sample.dxf\n  " +
         program +
         " /InFile /data/sample.dwg /OutFile /data/sample.dxf /OutVer acad2004\n\n\n"
         "* Convert a folder:\n" +
         program +
         " /InFolder source-folder /OutFolder destination-folder /ConvertType conversion-type "
         "[/IncSubFolder] [/OutVer output-version] [/Hide]\n\n"
         "  /InFolder\tInput folder name, e.g. /data/dwg\n"
         "  /OutFolder\tOutput folder name, e.g. /data/dxf\n"
         "  /IncSubFolder\tInclude subdirectories.\n"
         "  /ConvertType\tConversion type, available values:\n"
         "\t\tDWG2DXF\tConvert DWG to DXF.\n"
         "\t\tDXF2DWG\tConvert DXF to DWG.\n"
         "\t\tALL2DXF\t\tConvert DWG and DXF to DXF.\n"
         "\t\tALL2DWG\t\tConvert DWG and DXF to DWG.\n"
         "\t\tVERSION\t\tFile version conversion.\n"
         "  /OutVer\tOutput file version, available values:\n\t\tacad2018, acad2013, acad2010, "
         "acad2007, acad2004, acad2000, acad14, acad13, acad12, acad10, acad9, \n\t\tacad26, and "
         "acad25. Default is acad2000.\n"
         "  /BinDXF\tOutput binary DXF.\n"
         "  /Hide\t\tHide the result window.\n\n"
         "  Example: Convert all dwg files to dxf files\n  " +
         program +
         " /InFolder /data/drawings /OutFolder /data/dxf /ConvertType DWG2DXF /IncSubFolder";
}

std::string programName(const char* argv0) {
  const std::string path = argv0 != nullptr ? argv0 : "";
  const std::string name = path.substr(path.rfind('/') + 1);
  return name.empty() ? "qm" : name;
}

int validateCommandLine(const CommandLineOptions& options) {
  const bool inFile = !options.inputFile.empty();
  const bool inFolder = !options.inputFolder.empty();
  const bool outFile = !options.outputFile.empty();
  const bool outFolder = !options.outputFolder.empty();
  if (!inFile && !inFolder) return 1;
  if (inFile && inFolder) return 2;
  if (outFile && outFolder) return 3;
  if (inFile && !outFile) return 4;
  if (inFolder && !outFolder) return 5;
  if (inFolder && !findConversionType(options.conversionType)) return 6;
  return 0;
}

const std::string& validationMessage(int rule) {
  static const std::string messages[] = {
      std::string(),
      "Please specify the input file or folder.\n\n",
      "You can only specify one of the input parameter: /InFile or /InFolder.\n\n",
      "You can only specify one of the output parameter: /OutFile or /OutFolder.\n\n",
      "Please specify the output file:  /OutFile your-output-file-name\n\n",
      "Please specify the output folder:  /OutFolder your-output-folder\n\n",
      "Please specify the conversion type:  /ConvertType DWG2DXF, DXF2DWG, ALL2DXF, ALL2DWG, or "
      "VERSION\n\n",
  };
  return rule >= 1 && rule <= 6 ? messages[rule] : messages[0];
}

int runCommandLine(const std::string& program, const std::vector<std::string>& arguments,
                   std::ostream& out, std::ostream& err, const KvRxStaticModuleRecord* modules) {
  if (arguments.empty()) {
    err << commandLineUsage(program) << "\n";
    return kExitUsage;
  }
  const CommandLineOptions options = parseCommandLine(arguments);
  // A console program has no message box to show: the help goes to standard output and a
  // validation message with the usage to standard error, with their texts unchanged.
  if (options.helpRequested) {
    out << commandLineUsage(program) << "\n";
    return kExitConverted;
  }
  if (const int rule = validateCommandLine(options)) {
    err << validationMessage(rule) << commandLineUsage(program) << "\n";
    return kExitUsage;
  }

  // A run meant to be reproducible that is not says so; it converts all the same.
  int64_t fixedSeconds = 0;
  const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
  if (epoch && *epoch && !kvrxSourceDateEpoch(fixedSeconds))
    err << kMessagePrefix << "SOURCE_DATE_EPOCH \"" << epoch
        << "\" is not a count of seconds up to the end of 9999: the clock is not fixed\n";

  BatchLog log(out, err, options.hideConsole);
  // Words that change nothing still say so, so that a mistyped option or version is seen.
  for (const std::string& word : options.ignoredWords)
    log.warning("unknown option \"" + kvHostShown(word) + "\" ignored");
  const std::string defaultVersion = kvqOutputVersions[kvqDefaultOutputVersionIndex].optionName;
  if (options.outputVersionGiven && options.outputVersionName.empty())
    log.warning("/OutVer without a version: " + defaultVersion + " written");
  else if (options.outputVersionGiven && knownOutputVersionIndex(options.outputVersionName) < 0)
    log.warning("unknown version \"" + kvHostShown(options.outputVersionName) +
                "\": " + defaultVersion + " written");

  int failures = 0;
  {
    KvqServices services(modules);
    services.initializeKit();
    const int versionIndex = outputVersionIndex(options.outputVersionName);
    if (!options.inputFile.empty()) {
      if (!convertFile(services, log, options.inputFile, options.outputFile, options.binaryDxf,
                       versionIndex, "Invalid file or file not found.\n"))
        ++failures;
    } else {
      failures = convertFolder(services, log, options, versionIndex);
    }
    log.write("\n\nDone!\n");
  }
  return failures == 0 ? kExitConverted : kExitFailedFile;
}
