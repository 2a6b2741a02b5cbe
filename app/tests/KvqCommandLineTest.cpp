#include "KvqCommandLine.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "KvAppTestSupport.h"
#include "KvScopedEnvironment.h"
#include "KvqOutputVersions.h"
#include "KvqServices.h"
#include "KvqTestModules.h"

namespace kvqcommandlinetest {

namespace fs = std::filesystem;

namespace {

using Arguments = std::vector<std::string>;

struct RunResult {
  int status;
  std::string out;
  std::string err;
};

RunResult run(const Arguments& arguments, const std::string& program = "qm") {
  std::ostringstream out, err;
  const int status = runCommandLine(program, arguments, out, err, kvqFakeModules);
  KvqModuleRecord::get().keptInput = nullptr;
  return {status, out.str(), err.str()};
}

void writeText(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  writeWholeFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

const std::string kDone = "\n\nDone!\n";

}  // namespace

TEST(KvqCommandLine, ParsesOptions) {
  const struct {
    Arguments arguments;
    CommandLineOptions expected;
  } cases[] = {
      {{"/InFile", "/data/my drawings/a.dwg", "/OutFile", "/tmp/out dir/a.dxf"},
       {"/data/my drawings/a.dwg", "", "/tmp/out dir/a.dxf", "", "", "", false, false, false,
        false}},
      {{"/infile", "x", "/OUTFILE", "y", "/bindxf", "/HIDE"},
       {"x", "", "y", "", "", "", true, false, false, true}},
      {{"/InFolder", "/in", "/OutFolder", "/out", "/ConvertType", "ALL2DXF", "/IncSubFolder"},
       {"", "/in", "", "/out", "all2dxf", "", false, true, false, false}},
      // The glued form, unless the rest begins with a separator.
      {{"/OutVeracad2018", "/InFileD.dwg", "/HideNow"},
       {"D.dwg", "", "", "", "", "acad2018", false, false, false, true}},
      {{"/InFile/data/a.dwg"}, {}},
      // A value is the next argument whole, even one that begins like a keyword.
      {{"/InFile", "/outversion/a.dwg", "/OutFile", "/hide/b.dxf"},
       {"/outversion/a.dwg", "", "/hide/b.dxf", "", "", "", false, false, false, false}},
      {{"/InFile", "a", "/InFile", "  b  "}, {"b", "", "", "", "", "", false, false, false, false}},
      {{"word", "/?", "other", "/OutFile"}, {"", "", "", "", "", "", false, false, true, false}},
  };
  for (const auto& c : cases) {
    const CommandLineOptions o = parseCommandLine(c.arguments);
    const std::string where = c.arguments.front();
    EXPECT_EQ(o.inputFile, c.expected.inputFile) << where;
    EXPECT_EQ(o.inputFolder, c.expected.inputFolder) << where;
    EXPECT_EQ(o.outputFile, c.expected.outputFile) << where;
    EXPECT_EQ(o.outputFolder, c.expected.outputFolder) << where;
    EXPECT_EQ(o.conversionType, c.expected.conversionType) << where;
    EXPECT_EQ(o.outputVersionName, c.expected.outputVersionName) << where;
    EXPECT_EQ(o.binaryDxf, c.expected.binaryDxf) << where;
    EXPECT_EQ(o.includeSubfolders, c.expected.includeSubfolders) << where;
    EXPECT_EQ(o.helpRequested, c.expected.helpRequested) << where;
    EXPECT_EQ(o.hideConsole, c.expected.hideConsole) << where;
  }
}

TEST(KvqCommandLine, KeepsTheWordsItIgnores) {
  EXPECT_EQ(parseCommandLine({"word", "/InFile", "a", "/DryRun", "/InFile/data/a.dwg", "/OutVerX"})
                .ignoredWords,
            (std::vector<std::string>{"word", "/DryRun", "/InFile/data/a.dwg"}));
}

TEST(KvqCommandLine, EngineMessagesArePrintedOneLineEach) {
  const struct {
    const char* text;
    const char* line;
  } cases[] = {
      {"Invalid layer\n(4762)", "Invalid layer; (4762)"},
      {"Invalid ResBuf\r\nAcDbLine(3A)\n", "Invalid ResBuf; AcDbLine(3A)"},
      {"first\n\n Previous error: second", "first; Previous error: second"},
      // A line ending in a colon introduces the next.
      {"AcDbBlockReference(3F7):\nScale has zero component",
       "AcDbBlockReference(3F7): Scale has zero component"},
      {"Invalid layer:\n\n(4762)\nfirst", "Invalid layer: (4762); first"},
      {"one line", "one line"},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(oneLine(c.text), c.line) << c.text;

  KvTempFolder temp;
  const std::string input = temp.path("plan.dwg");
  writeText(input, "GOOD WARN:Invalid layer\n(4762)\n");
  const RunResult r = run({"/InFile", input, "/OutFile", temp.path("plan.dxf"), "/Hide"});
  EXPECT_EQ(r.status, kExitConverted);
  EXPECT_EQ(r.err, "qm: " + input + ": warning: Invalid layer; (4762)\n");
}

// Ignored words and unknown versions never change the run; they only say so. Version names
// match in any letter case, as options do; an /OutVer without a value (empty, or the last
// argument) writes the default as an unknown name does, and says so. The warnings begin with
// "qm: " as every file's line does, whatever the program file is called.
TEST(KvqCommandLine, IgnoredWordsAndUnknownVersionsAreNamed) {
  KvTempFolder temp;
  writeText(temp.path("in/a.dwg"), "GOOD a");
  const std::string noVersion = "qm: warning: /OutVer without a version: acad2000 written\n";
  const struct {
    Arguments extra;
    std::string err;
    int32_t version;
  } cases[] = {
      {{}, "", int32_t(KvDb::kDwgAC1015)},
      {{"/DryRun"}, "qm: warning: unknown option \"/DryRun\" ignored\n", int32_t(KvDb::kDwgAC1015)},
      {{"/OutVer", "acad2019"},
       "qm: warning: unknown version \"acad2019\": acad2000 written\n",
       int32_t(KvDb::kDwgAC1015)},
      {{"/OutVer", "ACAD2004"}, "", int32_t(KvDb::kDwgAC1018)},
      {{"/OutVer", "ACAD2018"}, "", int32_t(KvDb::kDwgAC1032)},
      {{"/OutVer", "Acad2018"}, "", int32_t(KvDb::kDwgAC1032)},
      {{"/OUTVERAcad12"}, "", int32_t(KvDb::kDwgAC1009)},
      {{"/OutVer", ""}, noVersion, int32_t(KvDb::kDwgAC1015)},
      {{"/OutVer", "  "}, noVersion, int32_t(KvDb::kDwgAC1015)},
      {{"/OutVer"}, noVersion, int32_t(KvDb::kDwgAC1015)},
      {{"/OutVer", "acad2000"}, "", int32_t(KvDb::kDwgAC1015)},
      {{"/OutVer", "acad2004", "stray"},
       "qm: warning: unknown option \"stray\" ignored\n",
       int32_t(KvDb::kDwgAC1018)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    Arguments arguments = {"/InFolder", temp.path("in"), "/OutFolder", temp.path("out"),
                           "/ConvertType", "DWG2DXF", "/Hide"};
    arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
    KvqModuleRecord::reset();
    const RunResult r = run(arguments, "quillmark");
    EXPECT_EQ(r.status, kExitConverted);
    EXPECT_EQ(r.err, c.err);
    ASSERT_EQ(KvqModuleRecord::get().writes.size(), 1u);
    EXPECT_EQ(KvqModuleRecord::get().writes[0].version, c.version);
    EXPECT_EQ(readWholeFile(temp.path("out/a.dxf")).size(), std::string("OUT GOOD a").size());
  }
}

TEST(KvqCommandLine, VersionNamesGiveTheirIndex) {
  const struct {
    const char* name;
    int index;
  } cases[] = {
      {"acad25", 0},    {"acad26", 1},    {"acad9", 2},     {"acad10", 3},   {"acad12", 4},
      {"acad13", 5},    {"acad14", 6},    {"acad2000", 7},  {"acad2004", 8}, {"acad2007", 9},
      {"acad2010", 10}, {"acad2013", 11}, {"acad2018", 12}, {"ACAD2004", 8}, {"AcAd25", 0},
      {"", -1},         {"acad2019", -1}, {" acad9", -1},   {"acad", -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(knownOutputVersionIndex(c.name), c.index) << c.name;
    EXPECT_EQ(outputVersionIndex(c.name), c.index < 0 ? 7 : c.index) << c.name;
  }
}

TEST(KvqCommandLine, ValidationMessagesWithTheUsageText) {
  const struct {
    Arguments arguments;
    int rule;
    const char* message;
  } cases[] = {
      {{"unknown", "words"}, 1, "Please specify the input file or folder.\n\n"},
      {{"/InFile", "a", "/InFolder", "b", "/OutFile", "c"},
       2,
       "You can only specify one of the input parameter: /InFile or /InFolder.\n\n"},
      {{"/InFile", "a", "/OutFile", "c", "/OutFolder", "d"},
       3,
       "You can only specify one of the output parameter: /OutFile or /OutFolder.\n\n"},
      {{"/InFile", "a"}, 4, "Please specify the output file:  /OutFile your-output-file-name\n\n"},
      {{"/InFolder", "a", "/OutFile", "c"},
       5,
       "Please specify the output folder:  /OutFolder your-output-folder\n\n"},
      {{"/InFolder", "a", "/OutFolder", "b"},
       6,
       "Please specify the conversion type:  /ConvertType DWG2DXF, DXF2DWG, ALL2DXF, ALL2DWG, or "
       "VERSION\n\n"},
      {{"/InFolder", "a", "/OutFolder", "b", "/ConvertType", "dwg2pdf"},
       6,
       "Please specify the conversion type:  /ConvertType DWG2DXF, DXF2DWG, ALL2DXF, ALL2DWG, or "
       "VERSION\n\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(validateCommandLine(parseCommandLine(c.arguments)), c.rule) << c.message;
    const RunResult r = run(c.arguments);
    EXPECT_EQ(r.status, kExitUsage);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.message + commandLineUsage("qm") + "\n");
  }
  // The conversion type matters only for folders.
  EXPECT_EQ(validateCommandLine(
                parseCommandLine({"/InFile", "a", "/OutFile", "b", "/ConvertType", "nonsense"})),
            0);
  EXPECT_EQ(validateCommandLine(
                parseCommandLine({"/InFolder", "a", "/OutFolder", "b", "/ConvertType", "Version"})),
            0);
}

TEST(KvqCommandLine, UsageTextNamesTheProgramAndEveryOptionWithPosixPaths) {
  for (const std::string program : {"qm", "quillmark"}) {
    const std::string usage = commandLineUsage(program);
    EXPECT_TRUE(usage.starts_with("Command Line Usage:\n\n* Convert a single file:\n" + program +
                                  " /InFile source-file-name /OutFile destination-file-name"))
        << usage;
    // The two forms and their two examples name the program as it was started.
    for (const std::string& start : {"\n" + program + " /InFile", "\n" + program + " /InFolder",
                                     "\n  " + program + " /InFile /data/sample.dwg",
                                     "\n  " + program + " /InFolder /data/drawings"})
      EXPECT_NE(usage.find(start), std::string::npos) << start;
    // Nothing of another platform: no program file suffix, no drive letters, no backslashes.
    EXPECT_EQ(usage.find(".exe"), std::string::npos);
    EXPECT_EQ(usage.find('\\'), std::string::npos);
    EXPECT_EQ(usage.find(":/"), std::string::npos);
  }
  const std::string usage = commandLineUsage("qm");
  for (const char* line : {
           "  /InFile\tInput file name, e.g. /data/dwg/Building.dwg\n",
           "  /OutFile\tOutput file name, e.g. /data/dxf/Building.dxf\n",
           "  /OutVer\tSet the output DWG/DXF file version, available values:\n",
           "  /OutVer\tOutput file version, available values:\n",
           "  /BinDXF\tOutput binary DXF.\n",
           "  /Hide\t\tHide the result window.\n",
           "  /InFolder\tInput folder name, e.g. /data/dwg\n",
           "  /OutFolder\tOutput folder name, e.g. /data/dxf\n",
           "  /IncSubFolder\tInclude subdirectories.\n",
           "  /ConvertType\tConversion type, available values:\n",
           "\t\tDWG2DXF\tConvert DWG to DXF.\n",
           "\t\tDXF2DWG\tConvert DXF to DWG.\n",
           "\t\tALL2DXF\t\tConvert DWG and DXF to DXF.\n",
           "\t\tALL2DWG\t\tConvert DWG and DXF to DWG.\n",
           "\t\tVERSION\t\tFile version conversion.\n",
       })
    EXPECT_NE(usage.find(line), std::string::npos) << line;
  // Both version lists name every version the option takes, once each.
  std::vector<std::string> lists;
  for (size_t at = usage.find("available values:\n\t\tacad"); at != std::string::npos;
       at = usage.find("available values:\n\t\tacad", at + 1))
    lists.push_back(usage.substr(at, usage.find(" Default is acad2000.\n", at) - at));
  ASSERT_EQ(lists.size(), 2u);
  for (const std::string& list : lists)
    for (const auto& version : kvqOutputVersions) {
      const std::string name = version.optionName;
      size_t count = 0;
      for (size_t at = list.find(name); at != std::string::npos; at = list.find(name, at + 1))
        if (!std::isdigit(static_cast<unsigned char>(list[at + name.size()]))) ++count;
      EXPECT_EQ(count, 1u) << name << " in " << list;
    }
}

TEST(KvqCommandLine, ProgramNameIsTheLastPartOfItsPath) {
  const struct {
    const char* argv0;
    const char* name;
  } cases[] = {
      {"/usr/local/bin/qm", "qm"}, {"./qm", "qm"}, {"qm", "qm"},
      {"/opt/q/quill", "quill"},   {"", "qm"},     {nullptr, "qm"},
      {"/usr/bin/", "qm"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(programName(c.argv0), c.name) << (c.argv0 ? c.argv0 : "(none)");
}

TEST(KvqCommandLine, HelpAndNoArguments) {
  KvTempFolder temp;
  writeText(temp.path("a.dxf"), "GOOD");
  KvqModuleRecord::reset();
  const RunResult help = run({"/InFile", temp.path("a.dxf"), "/OutFile", temp.path("b.dxf"), "/?"});
  EXPECT_EQ(help.status, kExitConverted);
  EXPECT_EQ(help.out, commandLineUsage("qm") + "\n");
  EXPECT_EQ(help.err, "");
  EXPECT_FALSE(fs::exists(temp.path("b.dxf")));
  EXPECT_TRUE(KvqModuleRecord::get().reads.empty());

  const RunResult none = run({});
  EXPECT_EQ(none.status, kExitUsage);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, commandLineUsage("qm") + "\n");
}

TEST(KvqCommandLine, ConvertsOneFileIntoAMissingFolder) {
  KvTempFolder temp;
  const std::string input = temp.path("my drawings/a plan.dwg");
  const std::string output = temp.path("new folder/deeper/a plan.DXF");
  writeText(input, "GOOD");
  KvqModuleRecord::reset();
  const RunResult r = run({"/infile", input, "/OUTFILE", output, "/bindxf"});
  EXPECT_EQ(r.status, kExitConverted) << r.err;
  EXPECT_EQ(r.out, "Converting " + input + " ... Completed.\n" + kDone);
  ASSERT_EQ(KvqModuleRecord::get().writes.size(), 1u);
  EXPECT_EQ(KvqModuleRecord::get().writes[0].fileType, kFileTypeBinaryDxf);
  EXPECT_EQ(KvqModuleRecord::get().writes[0].version, int32_t(KvDb::kDwgAC1015));
  EXPECT_EQ(sizeOnDisk(output), int64_t(std::string("OUT GOOD").size()));
}

TEST(KvqCommandLine, ASourceDateEpochThatFixesNoClockIsNamedAndTheFileConverts) {
  KvTempFolder temp;
  const std::string input = temp.path("a.dwg");
  writeText(input, "GOOD");
  const std::string warning =
      "qm: SOURCE_DATE_EPOCH \"12ab\" is not a count of seconds up to the end of 9999: the clock "
      "is not fixed\n";
  const struct {
    const char* value;
    std::string err;
  } cases[] = {{"12ab", warning}, {"1767225600", ""}, {"", ""}, {nullptr, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "unset");
    const KvScopedEnvironment epoch("SOURCE_DATE_EPOCH", c.value);
    const RunResult r = run({"/InFile", input, "/OutFile", temp.path("a.dxf"), "/Hide"});
    EXPECT_EQ(r.status, kExitConverted);
    EXPECT_EQ(r.err, c.err);
  }
}

TEST(KvqCommandLine, AFailedFileIsLoggedAndGivesExitStatusOne) {
  KvTempFolder temp;
  const RunResult missing =
      run({"/InFile", temp.path("none.dwg"), "/OutFile", temp.path("o.dwg"), "/OutVer", "acad14"});
  EXPECT_EQ(missing.status, kExitFailedFile);
  EXPECT_EQ(missing.out, "Converting " + temp.path("none.dwg") +
                             " ... Invalid file or file not found.\n" + kDone);
  EXPECT_NE(missing.err.find(temp.path("none.dwg")), std::string::npos);

  const RunResult hidden =
      run({"/InFile", temp.path("none.dwg"), "/OutFile", temp.path("o.dwg"), "/Hide"});
  // /Hide silences the progress log, never why a file failed.
  EXPECT_EQ(hidden.status, kExitFailedFile);
  EXPECT_EQ(hidden.out, "");
  EXPECT_EQ(hidden.err, missing.err);

  // A drawing that converts only by recovery says so, hidden or not.
  writeText(temp.path("damaged.dwg"), "DAMAGED drawing");
  const RunResult recovered =
      run({"/InFile", temp.path("damaged.dwg"), "/OutFile", temp.path("o.dwg"), "/Hide"});
  EXPECT_EQ(recovered.status, kExitConverted);
  EXPECT_EQ(recovered.out, "");
  EXPECT_TRUE(recovered.err.starts_with("qm: " + temp.path("damaged.dwg") + ": ")) << recovered.err;
}

TEST(KvqCommandLine, ConvertsAFolderKeepingEachFilesTypeForVersion) {
  KvTempFolder temp;
  writeText(temp.path("in/a.dxf"), "GOOD a");
  writeText(temp.path("in/sub/b.DWG"), "GOOD b");
  writeText(temp.path("in/sub/c.dwg"), "BROKEN c");
  writeText(temp.path("in/notes.txt"), "GOOD but not a drawing");
  KvqModuleRecord::reset();
  const RunResult r =
      run({"/InFolder", temp.path("in"), "/OutFolder", temp.path("out"), "/ConvertType", "VERSION",
           "/IncSubFolder", "/BinDXF", "/OutVer", "acad2013"});
  EXPECT_EQ(r.status, kExitFailedFile);
  EXPECT_TRUE(r.out.starts_with("\nVerifying input and output... 3 files\n\n")) << r.out;
  EXPECT_TRUE(r.out.ends_with(kDone));
  for (const std::string& line : {"Converting " + temp.path("in/a.dxf") + " ... Completed.\n",
                                  "Converting " + temp.path("in/sub/b.DWG") + " ... Completed.\n",
                                  "Converting " + temp.path("in/sub/c.dwg") + " ... Failed.\n"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line;
  EXPECT_NE(r.err.find(temp.path("in/sub/c.dwg")), std::string::npos);
  EXPECT_EQ(readWholeFile(temp.path("out/a.dxf")).size(), std::string("OUT GOOD a").size());
  EXPECT_TRUE(fs::exists(temp.path("out/sub/b.DWG")));
  EXPECT_FALSE(fs::exists(temp.path("out/sub/c.dwg")));

  std::vector<int32_t> types;
  for (const auto& w : KvqModuleRecord::get().writes) {
    types.push_back(w.fileType);
    EXPECT_EQ(w.version, int32_t(KvDb::kDwgAC1027));
  }
  std::sort(types.begin(), types.end());
  EXPECT_EQ(types, (std::vector<int32_t>{kFileTypeDwg, kFileTypeBinaryDxf}));
}

TEST(KvqCommandLine, ConvertsAFolderIntoItself) {
  KvTempFolder temp;
  writeText(temp.path("in/a.dxf"), "GOOD a");
  writeText(temp.path("in/b.dwg"), "GOOD b");
  KvqModuleRecord::reset();
  const RunResult r =
      run({"/InFolder", temp.path("in"), "/OutFolder", temp.path("in"), "/ConvertType", "version"});
  EXPECT_EQ(r.status, kExitConverted) << r.err;
  EXPECT_EQ(readWholeFile(temp.path("in/a.dxf")).size(), std::string("OUT GOOD a").size());
  EXPECT_EQ(readWholeFile(temp.path("in/b.dwg")).size(), std::string("OUT GOOD b").size());
  size_t entries = 0;
  for (const auto& e : fs::directory_iterator(temp.path("in"))) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 2u);
}

// A folder with no file of the conversion's input type converts nothing successfully, and says
// that it found none: of the type asked for, in the folder or, with /IncSubFolder, below it.
TEST(KvqCommandLine, AFolderWithoutInputsSaysSo) {
  KvTempFolder temp;
  fs::create_directories(temp.path("empty"));
  writeText(temp.path("dwg only/a.dwg"), "GOOD a");
  writeText(temp.path("dwg only/deeper/b.dxf"), "GOOD b");
  const struct {
    const char* folder;
    const char* type;
    bool subfolders;
    std::string warning;
  } cases[] = {
      {"empty", "dwg2dxf", false, "no .dwg file in " + temp.path("empty")},
      {"empty", "ALL2DWG", true,
       "no .dwg or .dxf file in " + temp.path("empty") + " or its subfolders"},
      {"dwg only", "DXF2DWG", false, "no .dxf file in " + temp.path("dwg only")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.warning);
    Arguments arguments = {"/InFolder", temp.path(c.folder), "/OutFolder", temp.path("out")};
    arguments.insert(arguments.end(), {"/ConvertType", c.type, "/Hide"});
    if (c.subfolders) arguments.push_back("/IncSubFolder");
    KvqModuleRecord::reset();
    const RunResult r = run(arguments);
    EXPECT_EQ(r.status, kExitConverted);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "qm: warning: " + c.warning + "\n");
    EXPECT_TRUE(KvqModuleRecord::get().reads.empty());
    EXPECT_TRUE(fs::is_directory(temp.path("out")));
  }
  // With files found there is no such word.
  const RunResult found = run({"/InFolder", temp.path("dwg only"), "/OutFolder", temp.path("out"),
                               "/ConvertType", "DXF2DWG", "/IncSubFolder"});
  EXPECT_EQ(found.status, kExitConverted);
  EXPECT_EQ(found.err, "");
  EXPECT_TRUE(found.out.starts_with("\nVerifying input and output... 1 files\n\n")) << found.out;
}

// An input folder that does not exist, is a file, or cannot be read fails the run with the
// system's reason, naming the folder, and makes no output folder; /Hide does not hide it.
TEST(KvqCommandLine, AnInputFolderThatCannotBeReadFails) {
  KvTempFolder temp;
  writeText(temp.path("a file"), "GOOD a");
  const struct {
    std::string folder;
    const char* reason;
  } cases[] = {
      {temp.path("nonexist"), "No such file or directory"},
      {temp.path("a file"), "Not a directory"},
      {temp.path("nonexist/deeper"), "No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    for (const bool hidden : {false, true}) {
      Arguments arguments = {"/InFolder", c.folder, "/OutFolder", temp.path("out")};
      arguments.insert(arguments.end(), {"/ConvertType", "DWG2DXF"});
      if (hidden) arguments.push_back("/Hide");
      const RunResult r = run(arguments);
      EXPECT_EQ(r.status, kExitFailedFile);
      EXPECT_EQ(r.out, hidden ? "" : "\nVerifying input and output... Failed.\n" + kDone);
      EXPECT_EQ(r.err, "qm: " + c.folder + ": Can't read the input folder: " + c.reason + "\n");
      EXPECT_FALSE(fs::exists(temp.path("out")));
    }
  }
}

}  // namespace kvqcommandlinetest
