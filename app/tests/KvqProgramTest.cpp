// The converter program itself, run as a user runs it.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "KvAppTestSupport.h"
#include "KvqCommandLine.h"
#include "KvqProgramRun.h"

namespace kvqprogramtest {

namespace fs = std::filesystem;

TEST(KvqProgram, UsageErrorsAndHelp) {
  KvTempFolder temp;
  const ProgramRun none = runProgram(temp, {});
  EXPECT_EQ(none.status, kExitUsage);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, commandLineUsage("qm") + "\n");

  const ProgramRun folderToFile =
      runProgram(temp, {"/InFolder", temp.folder(), "/OutFile", temp.path("x.dxf")});
  EXPECT_EQ(folderToFile.status, kExitUsage);
  EXPECT_EQ(folderToFile.err, validationMessage(5) + commandLineUsage("qm") + "\n");

  writeText(temp.path("a.dxf"), "0\nEOF\n");
  const ProgramRun help =
      runProgram(temp, {"/InFile", temp.path("a.dxf"), "/OutFile", temp.path("b.dxf"), "/?"});
  EXPECT_EQ(help.status, kExitConverted);
  EXPECT_EQ(help.out, commandLineUsage("qm") + "\n");
  EXPECT_FALSE(fs::exists(temp.path("b.dxf")));
}

TEST(KvqProgram, CorruptFilesFailAndTheBatchGoesOn) {
  KvTempFolder temp;
  writeText(temp.path("in/bad one.dxf"), "this is not a drawing\n");
  // A header cut short is recovered; one that names no version is not.
  writeText(temp.path("in/sub/bad two.dxf"),
            "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1099\n0\nENDSEC\n0\nEOF\n");
  writeText(temp.path("out/bad one.dxf"), "EARLIER RESULT");
  const ProgramRun run =
      runProgram(temp, {"/InFolder", temp.path("in"), "/OutFolder", temp.path("out"),
                        "/ConvertType", "all2dxf", "/IncSubFolder"});
  EXPECT_EQ(run.status, kExitFailedFile);
  EXPECT_TRUE(run.out.starts_with("\nVerifying input and output... 2 files\n\n"));
  EXPECT_NE(run.out.find("Converting " + temp.path("in/bad one.dxf") + " ... Failed.\n"),
            std::string::npos);
  EXPECT_NE(run.out.find("Converting " + temp.path("in/sub/bad two.dxf") + " ... Failed.\n"),
            std::string::npos);
  EXPECT_NE(run.err.find(temp.path("in/bad one.dxf")), std::string::npos);
  // A failed conversion leaves what was there.
  EXPECT_EQ(textOf(temp.path("out/bad one.dxf")), "EARLIER RESULT");
  EXPECT_FALSE(fs::exists(temp.path("out/sub/bad two.dxf")));
  EXPECT_TRUE(fs::is_directory(temp.path("out/sub")));
}

// A Release 12 drawing as another program writes it: a layer with its colour and linetype, and
// a line on it.
const std::string kRelease12Plan =
    "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n0\nENDSEC\n"
    "0\nSECTION\n2\nTABLES\n"
    "0\nTABLE\n2\nLTYPE\n70\n1\n0\nLTYPE\n2\nCONTINUOUS\n70\n0\n3\nSolid line\n72\n65\n73\n0\n"
    "40\n0.0\n0\nENDTAB\n"
    "0\nTABLE\n2\nLAYER\n70\n1\n0\nLAYER\n2\nWALLS\n70\n0\n62\n3\n6\nCONTINUOUS\n0\nENDTAB\n"
    "0\nENDSEC\n"
    "0\nSECTION\n2\nENTITIES\n"
    "0\nLINE\n8\nWALLS\n10\n0\n20\n0\n30\n0\n11\n10.25\n21\n4\n31\n0\n"
    "0\nENDSEC\n0\nEOF\n";

// The reason of a failed DXF names the line and the group code where the read stopped, with the
// section and the record; a recovery that stops at the same place is said to, not told twice.
TEST(KvqProgram, AFailedDxfNamesTheLineAndSaysWhereTheRecoveryStopped) {
  KvTempFolder temp;
  std::string plan = kRelease12Plan;
  const size_t at = plan.find("\n11\n10.25\n") + 1;
  plan.replace(at, 2, "l1");
  const std::string line =
      std::to_string(std::count(plan.begin(), plan.begin() + long(at), '\n') + 1);
  writeText(temp.path("plan.dxf"), plan);
  const ProgramRun run =
      runProgram(temp, {"/InFile", temp.path("plan.dxf"), "/OutFile", temp.path("out.dxf")});
  EXPECT_EQ(run.status, kExitFailedFile);
  EXPECT_NE(run.err.find("qm: " + temp.path("plan.dxf") + ": Invalid group code \"l1\" at line " +
                         line + " (in ENTITIES, LINE); recovery failed at the same place\n"),
            std::string::npos)
      << run.err;
  EXPECT_FALSE(fs::exists(temp.path("out.dxf")));
}

TEST(KvqProgram, ConvertsDxfToEveryDxfVersionAndEncodingThatAnotherReaderAccepts) {
  if (!kvHaveIndependentReader())
    GTEST_SKIP() << "python3-ezdxf is not installed: no independent DXF reader";
  KvTempFolder temp;
  const std::string input = temp.path("my drawings/plan one.dxf");
  writeText(input, kRelease12Plan);
  // The version each file is written in, and the version the independent reader says it holds
  // (it reads Release 13 and 14 files as 2000 ones).
  const std::tuple<const char*, const char*, const char*> versions[] = {
      {"acad12", "AC1009", "AC1009"},   {"acad13", "AC1012", "AC1015"},
      {"acad14", "AC1014", "AC1015"},   {"acad2000", "AC1015", "AC1015"},
      {"acad2004", "AC1018", "AC1018"}, {"acad2007", "AC1021", "AC1021"},
      {"acad2010", "AC1024", "AC1024"}, {"acad2013", "AC1027", "AC1027"},
      {"acad2018", "AC1032", "AC1032"},
  };
  std::string expected = "expected = {\n";
  for (const auto& [name, signature, readAs] : versions) {
    for (const bool binary : {false, true}) {
      const std::string output =
          temp.path(std::string("out dir/") + name + (binary ? " binary" : "") + ".dxf");
      std::vector<std::string> args = {"/InFile", input, "/OutFile", output, "/OutVer", name};
      if (binary) args.push_back("/BinDXF");
      const ProgramRun run = runProgram(temp, args);
      ASSERT_EQ(run.status, kExitConverted) << name << run.out << run.err;
      EXPECT_EQ(run.out, "Converting " + input + " ... Completed.\n\n\nDone!\n");
      if (!binary) {
        const std::string text = textOf(output);
        EXPECT_NE(text.find(std::string("$ACADVER\r\n  1\r\n") + signature + "\r\n"),
                  std::string::npos)
            << name;
      }
      expected += "  r\"\"\"" + output + "\"\"\": '" + std::string(readAs) + "',\n";
    }
  }
  expected += "}\n";
  // Every file loads in the independent reader, passes its audit, has the version asked for
  // and holds the layer and the line as they were.
  EXPECT_TRUE(
      runPython(temp, "import sys, ezdxf\n" + expected +
                          "bad = []\n"
                          "for path, version in expected.items():\n"
                          "    d = ezdxf.readfile(path)\n"
                          "    a = d.audit()\n"
                          "    lines = d.modelspace().query('LINE')\n"
                          "    ok = (d.dxfversion == version and not a.has_errors and\n"
                          "          not a.has_fixes and\n"
                          "          len(lines) == 1 and lines[0].dxf.layer == 'WALLS' and\n"
                          "          abs(lines[0].dxf.end.x - 10.25) < 1e-12 and\n"
                          "          d.layers.get('WALLS').color == 3)\n"
                          "    if not ok: bad.append(path)\n"
                          "print('not accepted:', bad, file=sys.stderr) if bad else None\n"
                          "sys.exit(1 if bad else 0)\n"));

  // A good file and a broken one in one batch: the good one converts, the other fails, and the
  // exit status says a file failed.
  writeText(temp.path("my drawings/broken.dxf"), "not a drawing at all\n");
  const ProgramRun batch =
      runProgram(temp, {"/InFolder", temp.path("my drawings"), "/OutFolder", temp.path("batch"),
                        "/ConvertType", "ALL2DXF", "/OutVer", "acad2018"});
  EXPECT_EQ(batch.status, kExitFailedFile);
  EXPECT_NE(batch.out.find("Converting " + input + " ... Completed.\n"), std::string::npos)
      << batch.out << batch.err;
  EXPECT_NE(batch.out.find("Converting " + temp.path("my drawings/broken.dxf") + " ... Failed.\n"),
            std::string::npos)
      << batch.out;
  EXPECT_TRUE(fs::exists(temp.path("batch/plan one.dxf")));
  EXPECT_FALSE(fs::exists(temp.path("batch/broken.dxf")));
}

// The program run by a user other than root, whom no permission check stops: a child that
// gives root up, then starts it with its output in files as runProgram keeps them. Started by
// such a user, it runs as runProgram runs it. status is -2 when root cannot be given up.
constexpr int kCannotGiveUpRoot = 120;
constexpr int kCannotReachTheProgram = 122;

// Runs program as the unprivileged user nobody; -2 for the status when root cannot be given up,
// -3 when nobody cannot reach the program.
ProgramRun runAsNobody(const KvTempFolder& temp, std::string program,
                       const std::vector<std::string>& arguments) {
  std::vector<std::string> words = {std::move(program)};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words)
    argv.push_back(word.data());
  argv.push_back(nullptr);
  const std::string outPath = temp.path("program.out");
  const std::string errPath = temp.path("program.err");
  std::cout.flush();
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0)
      _exit(kCannotGiveUpRoot + 1);
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
      _exit(kCannotGiveUpRoot);
    execv(argv[0], argv.data());
    _exit(errno == EACCES ? kCannotReachTheProgram : kCannotGiveUpRoot + 1);
  }
  ProgramRun run;
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
    ADD_FAILURE() << "the program did not run to its end";
    return run;
  }
  run.status = WEXITSTATUS(status);
  if (run.status == kCannotGiveUpRoot) run.status = -2;
  if (run.status == kCannotReachTheProgram) run.status = -3;
  run.out = textOf(outPath);
  run.err = textOf(errPath);
  fs::remove(outPath);
  fs::remove(errPath);
  return run;
}

// The program as an unprivileged user, for what only such a user meets (a folder it may not
// write). A clone below a folder others cannot enter (one made by mktemp -d) hides the program
// from that user: a copy in the test's own folder, which it opens to all, runs then.
ProgramRun runProgramWithoutRoot(const KvTempFolder& temp, const std::vector<std::string>& arguments) {
  if (geteuid() != 0) return runProgram(temp, arguments);
  ProgramRun run = runAsNobody(temp, kvQmProgramPath(), arguments);
  if (run.status != -3) return run;
  const std::string copy = temp.path("qm");
  std::error_code linked;
  fs::create_hard_link(kvQmProgramPath(), copy, linked);
  if (linked) fs::copy_file(kvQmProgramPath(), copy, fs::copy_options::overwrite_existing);
  run = runAsNobody(temp, copy, arguments);
  fs::remove(copy);
  return run;
}

// An output folder that cannot be made fails each file that goes there with the system's reason
// for the first folder it could not make, not with the write's "No such file or directory".
TEST(KvqProgram, AnOutputFolderThatCannotBeMadeSaysWhy) {
  KvTempFolder temp;
  ASSERT_EQ(chmod(temp.folder().c_str(), 0755), 0);
  const std::string input = temp.path("in/plan.dxf");
  writeText(input, kRelease12Plan);
  fs::create_directories(temp.path("locked"));
  ASSERT_EQ(chmod(temp.path("locked").c_str(), 0555), 0);
  const std::string out = temp.path("locked/out");
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    std::string reason;
  } cases[] = {
      {"one file, two folders deep",
       {"/InFile", input, "/OutFile", out + "/sub/plan.dxf"},
       "Can't make the output folder \"" + out + "/sub\": \"" + out + "\": Permission denied"},
      {"a folder",
       {"/InFolder", temp.path("in"), "/OutFolder", out, "/ConvertType", "ALL2DXF"},
       "Can't make the output folder \"" + out + "\": Permission denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramRun run = runProgramWithoutRoot(temp, c.arguments);
    if (run.status == -2) GTEST_SKIP() << "running as root without the right to give it up";
    if (run.status == -3)
      GTEST_SKIP() << "the unprivileged user cannot reach the program, nor a copy of it in "
                   << temp.folder();
    EXPECT_EQ(run.status, kExitFailedFile);
    EXPECT_EQ(run.err, "qm: " + input + ": " + c.reason + "\n");
    EXPECT_FALSE(fs::exists(out));
  }
}

// A folder that does not exist or that the user may not read is a failure named with the
// system's reason, never a batch of no files: the input folder fails the run before anything is
// made, a subfolder of the walk fails on its own line while the rest converts. A folder of no
// input file says so.
TEST(KvqProgram, FoldersThatCannotBeReadFailByName) {
  KvTempFolder temp;
  ASSERT_EQ(chmod(temp.folder().c_str(), 0755), 0);
  writeText(temp.path("in/plan.dxf"), kRelease12Plan);
  writeText(temp.path("in/locked/hidden.dxf"), kRelease12Plan);
  ASSERT_EQ(chmod(temp.path("in/locked").c_str(), 0), 0);
  writeText(temp.path("closed/plan.dxf"), kRelease12Plan);
  ASSERT_EQ(chmod(temp.path("closed").c_str(), 0), 0);
  struct Restore {
    const KvTempFolder& temp;
    ~Restore() {
      chmod(temp.path("in/locked").c_str(), 0755);
      chmod(temp.path("closed").c_str(), 0755);
    }
  } restore{temp};
  // The outputs go where any user may write.
  fs::create_directories(temp.path("w"));
  ASSERT_EQ(chmod(temp.path("w").c_str(), 0777), 0);
  const auto folderRun = [&](const std::string& in, const std::string& out, const char* type) {
    return runProgramWithoutRoot(temp, {"/InFolder", in, "/OutFolder", temp.path("w/" + out),
                                        "/ConvertType", type, "/IncSubFolder"});
  };
  const ProgramRun none = folderRun(temp.path("in"), "o2", "DWG2DXF");
  if (none.status == -2) GTEST_SKIP() << "running as root without the right to give it up";
  if (none.status == -3)
    GTEST_SKIP() << "the unprivileged user cannot reach the program, nor a copy of it in "
                 << temp.folder();
  // What cannot be read is named; no word of a folder without inputs, which it may not be.
  EXPECT_EQ(none.status, kExitFailedFile) << none.err;
  EXPECT_EQ(none.err,
            "qm: " + temp.path("in/locked") + ": Can't read the folder: Permission denied\n");

  const std::string nonexist = temp.path("nonexist");
  const ProgramRun missing = folderRun(nonexist, "o1", "DWG2DXF");
  EXPECT_EQ(missing.status, kExitFailedFile);
  EXPECT_EQ(missing.out, "\nVerifying input and output... Failed.\n\n\nDone!\n");
  EXPECT_EQ(missing.err,
            "qm: " + nonexist + ": Can't read the input folder: No such file or directory\n");
  EXPECT_FALSE(fs::exists(temp.path("w/o1")));

  const ProgramRun closed = folderRun(temp.path("closed"), "o3", "DXF2DWG");
  EXPECT_EQ(closed.status, kExitFailedFile);
  EXPECT_EQ(closed.err,
            "qm: " + temp.path("closed") + ": Can't read the input folder: Permission denied\n");
  EXPECT_FALSE(fs::exists(temp.path("w/o3")));

  const ProgramRun partly = folderRun(temp.path("in"), "o4", "DXF2DWG");
  EXPECT_EQ(partly.status, kExitFailedFile);
  EXPECT_EQ(partly.err,
            "qm: " + temp.path("in/locked") + ": Can't read the folder: Permission denied\n");
  EXPECT_NE(partly.out.find("Converting " + temp.path("in/plan.dxf") + " ... Completed.\n"),
            std::string::npos)
      << partly.out;
  EXPECT_GT(fs::file_size(temp.path("w/o4/plan.dwg")), 0u);
  EXPECT_FALSE(fs::exists(temp.path("w/o4/locked")));

  // Readable and holding no .dwg file: a warning, and success.
  ASSERT_EQ(chmod(temp.path("in/locked").c_str(), 0755), 0);
  const ProgramRun empty = folderRun(temp.path("in"), "o5", "DWG2DXF");
  EXPECT_EQ(empty.status, kExitConverted);
  EXPECT_EQ(empty.err, "qm: warning: no .dwg file in " + temp.path("in") + " or its subfolders\n");
}

// A Linux file name is bytes: names that are not UTF-8 are read and written as they are, in both
// modes, leave nothing else behind and are shown escaped.
TEST(KvqProgram, NamesThatAreNotUtf8AreReadAndWrittenAsTheyAre) {
  KvTempFolder temp;
  const std::string input = temp.path("in \xff\x80.dxf");
  writeText(input, kRelease12Plan);
  const std::string output = temp.path("out \xfe/x \xe9.dxf");
  const ProgramRun one = runProgram(temp, {"/InFile", input, "/OutFile", output, "/Hide"});
  EXPECT_EQ(one.status, kExitConverted) << one.err;
  EXPECT_EQ(one.err, "");
  EXPECT_GT(fs::file_size(output), 0u);

  const std::string folder = temp.path("drawings \xfd");
  writeText(folder + "/sub \xa0/plan \xff.dxf", kRelease12Plan);
  writeText(folder + "/broken \xff.dxf", "no drawing\n");
  const std::string outFolder = temp.path("dwg \xfc");
  const ProgramRun batch = runProgram(temp, {"/InFolder", folder, "/OutFolder", outFolder,
                                             "/ConvertType", "DXF2DWG", "/IncSubFolder"});
  EXPECT_EQ(batch.status, kExitFailedFile);
  EXPECT_GT(fs::file_size(outFolder + "/sub \xa0/plan \xff.dwg"), 0u);
  EXPECT_NE(batch.out.find("Converting " + temp.path("drawings \\xFD/sub \\xA0/plan \\xFF.dxf") +
                           " ... Completed.\n"),
            std::string::npos)
      << batch.out;
  EXPECT_TRUE(batch.err.starts_with("qm: " + temp.path("drawings \\xFD/broken \\xFF.dxf") + ": "))
      << batch.err;

  std::vector<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(temp.folder()))
    if (entry.is_regular_file()) left.push_back(entry.path().string());
  std::sort(left.begin(), left.end());
  std::vector<std::string> expected = {outFolder + "/sub \xa0/plan \xff.dwg",
                                       folder + "/broken \xff.dxf",
                                       folder + "/sub \xa0/plan \xff.dxf", input, output};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected);
}

// The README's conversion examples, run as written in a folder holding what they name.
TEST(KvqProgram, TheReadmeExamplesRunAsWritten) {
  KvTempFolder temp;
  const std::string readme = textOf((projectRoot() / "README.md").string());
  std::vector<std::vector<std::string>> examples;
  size_t at = 0;
  while ((at = readme.find("\n./scripts/convert.sh ", at)) != std::string::npos) {
    const std::string line = readme.substr(at + 1, readme.find('\n', at + 1) - at - 1);
    std::istringstream words(line);
    std::vector<std::string> arguments;
    for (std::string word; words >> word;)
      arguments.push_back(word);
    examples.push_back({arguments.begin() + 1, arguments.end()});
    at += line.size();
  }
  ASSERT_EQ(examples.size(), 2u) << "one file and one folder example";

  // The folder holds a DWG made from a DXF, and a DXF one folder deeper.
  writeText(temp.path("work/plan.dxf"), kRelease12Plan);
  const ProgramRun made =
      runProgram(temp, {"/InFile", "plan.dxf", "/OutFile", "drawing.dwg", "/OutVer", "acad2018"},
                 temp.path("work"));
  ASSERT_EQ(made.status, kExitConverted) << made.err;
  writeText(temp.path("work/drawings/more/b.dxf"), kRelease12Plan);
  std::filesystem::copy_file(temp.path("work/drawing.dwg"), temp.path("work/drawings/a.dwg"));

  for (const std::vector<std::string>& example : examples) {
    const ProgramRun run = runProgram(temp, example, temp.path("work"));
    EXPECT_EQ(run.status, kExitConverted) << example[1] << run.out << run.err;
    // No note of a window that Linux does not have; /Hide leaves standard output empty.
    EXPECT_EQ(run.out.find("window"), std::string::npos) << run.out;
    if (std::find(example.begin(), example.end(), "/Hide") != example.end()) {
      EXPECT_EQ(run.out, "");
    }
  }
  EXPECT_NE(textOf(temp.path("work/drawing.dxf")).find("AC1032"), std::string::npos);
  EXPECT_NE(textOf(temp.path("work/dxf/a.dxf")).find("WALLS"), std::string::npos);
  EXPECT_NE(textOf(temp.path("work/dxf/more/b.dxf")).find("WALLS"), std::string::npos);
}

// The README's batch command, with two programs at a time whatever the machine's cores: the
// outputs mirror the tree of the inputs, so two drawings of one name in two folders both stay,
// each whole and only its own.
TEST(KvqProgram, TheReadmeBatchMirrorsTheFolderTree) {
  KvTempFolder temp;
  const std::string readme = textOf((projectRoot() / "README.md").string());
  const size_t start = readme.find("\nqm=");
  ASSERT_NE(start, std::string::npos) << "the README shows a batch conversion";
  std::string script = readme.substr(start + 1, readme.find("\n```", start) - start);
  auto replace = [&](const std::string& from, const std::string& to) {
    const size_t at = script.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    script.replace(at, from.size(), to);
  };
  replace("$PWD/build/release/app/qm", kvQmProgramPath());
  replace("\"$(nproc)\"", "2");

  // Each drawing names its own layer, so an output shows which input it came from.
  const struct {
    const char* input;
    const char* layer;
    const char* output;
  } drawings[] = {{"drawings/a/plan.dwg", "WALLS", "a/plan.dxf"},
                  {"drawings/b/plan.dwg", "DOORS", "b/plan.dxf"},
                  {"drawings/more/deeper/c.dwg", "PIPES", "more/deeper/c.dxf"},
                  {"drawings/top.DWG", "ROOFS", "top.dxf"}};
  for (const auto& d : drawings) {
    std::string plan = kRelease12Plan;
    for (size_t at = 0; (at = plan.find("WALLS", at)) != std::string::npos; at += 5)
      plan.replace(at, 5, d.layer);
    writeText(temp.path("work/plan.dxf"), plan);
    const ProgramRun made = runProgram(
        temp, {"/InFile", "plan.dxf", "/OutFile", d.input, "/OutVer", "acad2018"}, temp.path("work"));
    ASSERT_EQ(made.status, kExitConverted) << made.err;
  }
  const ProgramRun run = runCommand(temp, {"/bin/sh", "-c", script}, temp.path("work"));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  std::vector<std::string> outputs;
  for (const auto& entry : fs::recursive_directory_iterator(temp.path("work/dxf")))
    if (entry.is_regular_file())
      outputs.push_back(entry.path().lexically_relative(temp.path("work/dxf")).string());
  std::sort(outputs.begin(), outputs.end());
  EXPECT_EQ(outputs,
            (std::vector<std::string>{"a/plan.dxf", "b/plan.dxf", "more/deeper/c.dxf", "top.dxf"}))
      << "one output for each drawing, and no temporary left";
  std::vector<std::string> paths;
  for (const auto& d : drawings) {
    const std::string path = temp.path("work/dxf/" + std::string(d.output));
    const std::string text = textOf(path);
    EXPECT_NE(text.find(d.layer), std::string::npos) << d.output;
    for (const auto& other : drawings)
      if (other.layer != d.layer)
        EXPECT_EQ(text.find(other.layer), std::string::npos) << d.output << " holds " << other.input;
    ASSERT_GE(text.size(), 5u) << d.output;
    EXPECT_EQ(text.substr(text.size() - 5), "EOF\r\n") << d.output;
    paths.push_back(path);
  }
  if (kvHaveIndependentReader()) {
    const ProgramRun check = checkWithIndependentReader(paths);
    EXPECT_EQ(check.status, 0) << check.out;
  }
}

// A DWG string counts its length in 16 bits: an MTEXT joined from DXF chunks beyond that is left
// out of a DWG save with a word, and the rest of the drawing is written.
TEST(KvqProgram, AnMTextTooLongForDwgIsLeftOutWithAWord) {
  KvTempFolder temp;
  std::string dxf =
      "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1032\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n"
      "0\nLINE\n100\nAcDbEntity\n8\n0\n100\nAcDbLine\n10\n0\n20\n0\n30\n0\n11\n1\n21\n1\n"
      "31\n0\n0\nMTEXT\n100\nAcDbEntity\n8\n0\n100\nAcDbMText\n10\n0\n20\n0\n30\n0\n"
      "40\n1\n";
  const std::string chunk(250, 'x');
  for (int i = 0; i < 280; ++i)  // 70,000 characters
    dxf += "3\n" + chunk + "\n";
  dxf += "1\n\n0\nENDSEC\n0\nEOF\n";
  writeText(temp.path("long.dxf"), dxf);
  for (const char* version : {"acad2018", "acad2000"}) {
    SCOPED_TRACE(version);
    const std::string output = temp.path(std::string("long_") + version + ".dwg");
    const ProgramRun run =
        runProgram(temp, {"/InFile", temp.path("long.dxf"), "/OutFile", output, "/OutVer", version});
    ASSERT_EQ(run.status, kExitConverted) << run.err;
    EXPECT_NE(run.err.find("left out: MTEXT"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("70000 characters"), std::string::npos) << run.err;
    const ProgramRun back =
        runProgram(temp, {"/InFile", output, "/OutFile", output + ".dxf", "/OutVer", "acad2018"});
    ASSERT_EQ(back.status, kExitConverted) << back.err;
    const std::string text = textOf(output + ".dxf");
    EXPECT_NE(text.find("\nLINE\r\n"), std::string::npos);
    EXPECT_EQ(text.find("\nMTEXT\r\n"), std::string::npos);
  }
  // DXF holds it whole.
  const ProgramRun kept = runProgram(
      temp, {"/InFile", temp.path("long.dxf"), "/OutFile", temp.path("kept.dxf"), "/OutVer", "acad2000"});
  ASSERT_EQ(kept.status, kExitConverted) << kept.err;
  EXPECT_EQ(kept.err, "");
  EXPECT_NE(textOf(temp.path("kept.dxf")).find("\nMTEXT\r\n"), std::string::npos);
}

// Reactive text that names a file: the converter reads no file a drawing names, so a save that
// needs the shown text (Release 13 gets the text in its place) shows the file error and says so
// once, however many texts name files; a save that keeps the reactive text says nothing.
TEST(KvqProgram, ReactiveTextNamingAFileIsToldOncePerSave) {
  KvTempFolder temp;
  writeText(temp.path("notes.txt"), "read me\n");
  std::string dxf;
  const auto g = [&dxf](int code, const std::string& value) {
    dxf += std::to_string(code) + "\n" + value + "\n";
  };
  g(0, "SECTION"), g(2, "HEADER"), g(9, "$ACADVER"), g(1, "AC1032"), g(0, "ENDSEC");
  g(0, "SECTION"), g(2, "CLASSES");
  g(0, "CLASS"), g(1, "RTEXT"), g(2, "RText"), g(3, "RText|AutoCAD Express Tool"), g(90, "0");
  g(280, "0"), g(281, "1"), g(0, "ENDSEC");
  g(0, "SECTION"), g(2, "ENTITIES");
  for (const char* handle : {"1F0", "1F1", "1F2"}) {
    g(0, "RTEXT"), g(5, handle), g(100, "AcDbEntity"), g(8, "0"), g(100, "RText");
    g(10, "1"), g(20, std::string(handle) == "1F0" ? "2" : "9"), g(30, "0"), g(50, "0");
    g(40, "2.5"), g(7, "Standard");
    // The last one is an expression, which needs no file.
    if (std::string(handle) == "1F2")
      g(70, "1"), g(1, "$(+,40,2)");
    else
      g(70, "0"), g(1, temp.path("notes.txt"));
  }
  g(0, "ENDSEC"), g(0, "EOF");
  writeText(temp.path("reactive.dxf"), dxf);
  const auto warningsOf = [](const std::string& err) {
    size_t n = 0;
    for (size_t at = err.find("warning: RTEXT"); at != std::string::npos;
         at = err.find("warning: RTEXT", at + 1))
      ++n;
    return n;
  };
  for (const char* output : {"r13.dxf", "r13.dwg"}) {
    SCOPED_TRACE(output);
    const ProgramRun run = runProgram(temp, {"/InFile", temp.path("reactive.dxf"), "/OutFile",
                                             temp.path(output), "/OutVer", "acad13"});
    ASSERT_EQ(run.status, kExitConverted) << run.err;
    EXPECT_EQ(warningsOf(run.err), 1u) << run.err;
    EXPECT_NE(run.err.find("the files reactive text names are not read"), std::string::npos)
        << run.err;
  }
  const std::string r13 = textOf(temp.path("r13.dxf"));
  EXPECT_NE(r13.find("RTEXT: file open error"), std::string::npos);
  EXPECT_EQ(r13.find("read me"), std::string::npos) << "the file was read";
  EXPECT_NE(r13.find("\n42\r\n"), std::string::npos) << "the expression shows its result";
  const ProgramRun kept = runProgram(temp, {"/InFile", temp.path("reactive.dxf"), "/OutFile",
                                            temp.path("kept.dxf"), "/OutVer", "acad2018"});
  ASSERT_EQ(kept.status, kExitConverted) << kept.err;
  EXPECT_EQ(warningsOf(kept.err), 0u) << kept.err;
  EXPECT_NE(textOf(temp.path("kept.dxf")).find("\nRTEXT\r\n"), std::string::npos);
}

// A Release 2000 drawing as another program writes it: a line, a construction line, a ray and a
// raster image, whose class the file's CLASSES section names when declared (some writers leave
// the entry out).
std::string unboundedLinesAndAnImage(bool declared) {
  std::string text;
  const auto g = [&text](int code, const std::string& value) {
    text += std::to_string(code) + "\n" + value + "\n";
  };
  g(0, "SECTION"), g(2, "HEADER"), g(9, "$ACADVER"), g(1, "AC1015"), g(0, "ENDSEC");
  g(0, "SECTION"), g(2, "CLASSES");
  if (declared) {
    g(0, "CLASS"), g(1, "IMAGE"), g(2, "AcDbRasterImage"), g(3, "ISM"), g(90, "127");
    g(280, "0"), g(281, "1");
  }
  g(0, "ENDSEC");
  g(0, "SECTION"), g(2, "ENTITIES");
  g(0, "LINE"), g(5, "100"), g(100, "AcDbEntity"), g(8, "0"), g(100, "AcDbLine");
  g(10, "0"), g(20, "0"), g(30, "0"), g(11, "1"), g(21, "1"), g(31, "0");
  g(0, "XLINE"), g(5, "102"), g(100, "AcDbEntity"), g(8, "0"), g(100, "AcDbXline");
  g(10, "1"), g(20, "2"), g(30, "0"), g(11, "0.6"), g(21, "0.8"), g(31, "0");
  g(0, "RAY"), g(5, "103"), g(100, "AcDbEntity"), g(8, "0"), g(100, "AcDbRay");
  g(10, "5"), g(20, "6"), g(30, "0"), g(11, "0"), g(21, "1"), g(31, "0");
  g(0, "IMAGE"), g(5, "101"), g(100, "AcDbEntity"), g(8, "0"), g(100, "AcDbRasterImage");
  g(90, "0"), g(10, "1"), g(20, "2"), g(30, "0"), g(11, "0.01"), g(21, "0"), g(31, "0");
  g(12, "0"), g(22, "0.01"), g(32, "0"), g(13, "100"), g(23, "50"), g(70, "7"), g(280, "0");
  g(281, "50"), g(282, "50"), g(283, "0"), g(71, "1"), g(91, "2");
  g(14, "-0.5"), g(24, "-0.5"), g(14, "99.5"), g(24, "49.5");
  g(0, "ENDSEC"), g(0, "EOF");
  return text;
}

void expectUnboundedLinesAndTheImageKept(bool declared) {
  KvTempFolder temp;
  const std::string input = temp.path("lines.dxf");
  writeText(input, unboundedLinesAndAnImage(declared));
  // Through DWG and DXF of 2018 the construction line and the ray come back as they were.
  for (const char* output : {"direct.dxf", "via.dwg"}) {
    const ProgramRun run =
        runProgram(temp, {"/InFile", input, "/OutFile", temp.path(output), "/OutVer", "acad2018"});
    ASSERT_EQ(run.status, kExitConverted) << run.err;
    EXPECT_FALSE(neededRecovery(run.err)) << run.err;
    // The engine knows images, so a file need not declare their class for them to be read.
    EXPECT_EQ(run.err.find("no entry in the CLASSES section"), std::string::npos) << run.err;
  }
  const ProgramRun back = runProgram(temp, {"/InFile", temp.path("via.dwg"), "/OutFile",
                                            temp.path("back.dxf"), "/OutVer", "acad2018"});
  ASSERT_EQ(back.status, kExitConverted) << back.err;
  EXPECT_EQ(back.err.find("warning"), std::string::npos) << back.err;
  // Release 12 has neither: each becomes a line of no length at its base point, and the image,
  // which Release 12 cannot hold, is named.
  const ProgramRun r12 = runProgram(
      temp, {"/InFile", input, "/OutFile", temp.path("r12.dxf"), "/OutVer", "acad12", "/Hide"});
  ASSERT_EQ(r12.status, kExitConverted) << r12.err;
  EXPECT_NE(r12.err.find("qm: " + input +
                         ": warning: left out: IMAGE 101: Release 12 files have no raster images"),
            std::string::npos)
      << r12.err;
  if (!kvHaveIndependentReader()) {
    std::cout << "python3-ezdxf is not installed: the outputs are not read by another reader\n";
    return;
  }
  EXPECT_EQ(checkWithIndependentReader(
                {temp.path("direct.dxf"), temp.path("back.dxf"), temp.path("r12.dxf")})
                .status,
            0);
  // The image names no image definition, so the other reader discards it on loading; our own
  // outputs keep it.
  for (const char* output : {"direct.dxf", "back.dxf"})
    EXPECT_NE(textOf(temp.path(output)).find("\nIMAGE\r\n  5\r\n101\r\n"), std::string::npos)
        << output;
  // The counts and points as the other reader finds them; FOLDER stands for the folder.
  std::string script = R"(import ezdxf
from collections import Counter
def near(point, expected):
    point = tuple(point)
    return len(point) == len(expected) and all(abs(float(a) - b) < 1e-9
                                               for a, b in zip(point, expected))
for name in ['direct.dxf', 'back.dxf']:
    d = ezdxf.readfile(r'FOLDER/' + name)
    kinds = Counter(e.dxftype() for e in d.modelspace())
    assert kinds['XLINE'] == 1 and kinds['RAY'] == 1, kinds
    assert kinds['LINE'] == 1 and sum(kinds.values()) == 3, kinds
    x = d.modelspace().query('XLINE')[0]
    assert near(x.dxf.start, (1, 2, 0)), x.dxf.start
    assert near(x.dxf.unit_vector, (0.6, 0.8, 0)), x.dxf.unit_vector
d = ezdxf.readfile(r'FOLDER/r12.dxf')
ends = sorted((tuple(l.dxf.start), tuple(l.dxf.end)) for l in d.modelspace().query('LINE'))
assert ends == [((0, 0, 0), (1, 1, 0)), ((1, 2, 0), (1, 2, 0)), ((5, 6, 0), (5, 6, 0))], ends
)";
  for (size_t at = 0; (at = script.find("FOLDER", at)) != std::string::npos;
       at += temp.folder().size())
    script.replace(at, 6, temp.folder());
  EXPECT_TRUE(runPython(temp, script));
}

TEST(KvqProgram, UnboundedLinesAndImagesAreKeptOrNamed) {
  for (const bool declared : {true, false}) {
    SCOPED_TRACE(declared ? "image class declared" : "image class not declared");
    expectUnboundedLinesAndTheImageKept(declared);
  }
}

// A drawing of Release 2000 that brings neither tables nor blocks (other programs write such
// files): what it lacks is made, so the DWG written reads back without a word and the DXF passes
// the other reader's audit.
TEST(KvqProgram, ADrawingWithoutTablesIsCompletedBeforeItIsWritten) {
  KvTempFolder temp;
  const std::string input = temp.path("bare.dxf");
  writeText(input,
            "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n"
            "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n");
  for (const char* output : {"bare.dwg", "bare out.dxf"}) {
    const ProgramRun run = runProgram(temp, {"/InFile", input, "/OutFile", temp.path(output)});
    ASSERT_EQ(run.status, kExitConverted) << run.err;
  }
  const ProgramRun back =
      runProgram(temp, {"/InFile", temp.path("bare.dwg"), "/OutFile", temp.path("back.dxf")});
  ASSERT_EQ(back.status, kExitConverted) << back.err;
  EXPECT_EQ(back.err, "");
  if (kvHaveIndependentReader()) {
    const ProgramRun check =
        checkWithIndependentReader({temp.path("bare out.dxf"), temp.path("back.dxf")});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
  }
}

TEST(KvqProgram, ADwgInputFailsClearly) {
  KvTempFolder temp;
  std::string header = "AC1018";
  header.append(64, '\0');
  writeText(temp.path("plan.dwg"), header);
  const ProgramRun run =
      runProgram(temp, {"/InFile", temp.path("plan.dwg"), "/OutFile", temp.path("plan.dxf")});
  EXPECT_EQ(run.status, kExitFailedFile);
  EXPECT_EQ(run.out, "Converting " + temp.path("plan.dwg") +
                         " ... Invalid file or file not found.\n\n\nDone!\n");
  EXPECT_FALSE(fs::exists(temp.path("plan.dxf")));
  std::string reason = run.err;
  for (char& c : reason)
    c = char(std::tolower(static_cast<unsigned char>(c)));
  // A 2004 header with nothing behind it is a damaged file, and recovering it fails too.
  EXPECT_NE(reason.find("needs recovery"), std::string::npos) << run.err;
  EXPECT_NE(reason.find("; recovery failed: "), std::string::npos) << run.err;
}

size_t occurrences(std::string text, const std::string& word) {
  for (char& c : text)
    c = char(std::tolower(static_cast<unsigned char>(c)));
  size_t n = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
    ++n;
  return n;
}

// A paged DWG file cut short: its reason says once that it needs recovery and where, once that
// the recovery failed and why, and names the file once, at the start of its one line; a file
// cut less far is recovered with the read's reason said as briefly.
TEST(KvqProgram, ACutDwgSaysOnceThatItNeedsRecovery) {
  KvTempFolder temp;
  writeText(temp.path("plan.dxf"), kRelease12Plan);
  for (const char* version : {"acad2004", "acad2018"}) {
    SCOPED_TRACE(version);
    const std::string whole = temp.path(std::string("whole ") + version + ".dwg");
    const ProgramRun made = runProgram(
        temp, {"/InFile", temp.path("plan.dxf"), "/OutFile", whole, "/OutVer", version, "/Hide"});
    ASSERT_EQ(made.status, kExitConverted) << made.err;
    const std::string bytes = textOf(whole);
    const std::string cut = temp.path(std::string("cut ") + version + ".dwg");
    writeText(cut, bytes.substr(0, bytes.size() / 2));
    const ProgramRun failed =
        runProgram(temp, {"/InFile", cut, "/OutFile", temp.path("cut.dxf"), "/Hide"});
    EXPECT_EQ(failed.status, kExitFailedFile);
    EXPECT_EQ(std::count(failed.err.begin(), failed.err.end(), '\n'), 1) << failed.err;
    EXPECT_TRUE(failed.err.starts_with("qm: " + cut + ": .dwg file needs recovery in the "))
        << failed.err;
    EXPECT_EQ(occurrences(failed.err, "needs recovery"), 1u) << failed.err;
    EXPECT_EQ(occurrences(failed.err, "recovery failed"), 1u) << failed.err;
    EXPECT_EQ(occurrences(failed.err, "cut acad"), 1u) << failed.err;

    const std::string lessCut = temp.path(std::string("less cut ") + version + ".dwg");
    writeText(lessCut, bytes.substr(0, bytes.size() * 3 / 4));
    const ProgramRun recovered =
        runProgram(temp, {"/InFile", lessCut, "/OutFile", temp.path("less.dxf"), "/Hide"});
    EXPECT_EQ(recovered.status, kExitConverted) << recovered.err;
    const std::string first = recovered.err.substr(0, recovered.err.find('\n') + 1);
    EXPECT_TRUE(
        first.starts_with("qm: " + lessCut + ": recovered after: .dwg file needs recovery in the "))
        << recovered.err;
    EXPECT_EQ(occurrences(first, "needs recovery"), 1u) << first;
    EXPECT_EQ(occurrences(first, "less cut"), 1u) << first;
  }
}

// A drawing whose lines all claim one handle: the reading gives each repeated one a handle of
// its own and warns of it, and the converter passes each warning on, the first twenty of them.
TEST(KvqProgram, TheEngineWarningsOfAConversionAreReported) {
  const struct {
    int lines;
    size_t warnings;
    bool more;
  } cases[] = {{1, 0, false}, {3, 2, false}, {26, 20, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    KvTempFolder temp;
    std::string dxf =
        "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n"
        "0\nSECTION\n2\nENTITIES\n";
    for (int i = 0; i < c.lines; ++i)
      dxf += "0\nLINE\n5\n2F\n100\nAcDbEntity\n8\n0\n100\nAcDbLine\n10\n" + std::to_string(i) +
             "\n20\n0\n30\n0\n11\n1\n21\n1\n31\n0\n";
    dxf += "0\nENDSEC\n0\nEOF\n";
    writeText(temp.path("lines.dxf"), dxf);
    const ProgramRun run =
        runProgram(temp, {"/InFile", temp.path("lines.dxf"), "/OutFile", temp.path("out.dxf")});
    EXPECT_EQ(run.status, kExitConverted) << run.err;
    const std::string prefix = "qm: " + temp.path("lines.dxf") + ": warning: ";
    size_t warnings = 0;
    for (size_t at = run.err.find(prefix); at != std::string::npos;
         at = run.err.find(prefix, at + 1))
      ++warnings;
    EXPECT_EQ(warnings, c.warnings + (c.more ? 1 : 0)) << run.err;
    EXPECT_EQ(run.err.find(prefix + "and " + std::to_string(c.lines - 1 - 20) + " more\n") !=
                  std::string::npos,
              c.more)
        << run.err;
    // Every line is kept.
    const std::string out = textOf(temp.path("out.dxf"));
    size_t kept = 0;
    for (size_t at = out.find("\nAcDbLine\r\n"); at != std::string::npos;
         at = out.find("\nAcDbLine\r\n", at + 1))
      ++kept;
    EXPECT_EQ(kept, size_t(c.lines));
  }
}

// Objects a save leaves out are counted by class after the warnings, the ones cut from the list
// included: Release 12 has no wipeouts and no raster images.
TEST(KvqProgram, WhatIsLeftOutIsCountedByClassPastTheWarningsShown) {
  KvTempFolder temp;
  auto image = [](const char* type, const char* subclass, int at) {
    return std::string("0\n") + type + "\n100\nAcDbEntity\n8\n0\n100\n" + subclass +
           "\n90\n0\n10\n" + std::to_string(at) +
           "\n20\n0\n30\n0\n11\n1\n21\n0\n31\n0\n12\n0\n22\n1\n32\n0\n13\n1\n23\n1\n"
           "70\n7\n71\n1\n91\n2\n14\n-0.5\n24\n-0.5\n14\n0.5\n24\n0.5\n";
  };
  std::string dxf = "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n"
                    "0\nSECTION\n2\nENTITIES\n0\nLINE\n100\nAcDbEntity\n8\n0\n100\nAcDbLine\n"
                    "10\n0\n20\n0\n30\n0\n11\n1\n21\n1\n31\n0\n";
  for (int i = 0; i < 22; ++i) dxf += image("WIPEOUT", "AcDbWipeout", i);
  for (int i = 0; i < 3; ++i) dxf += image("IMAGE", "AcDbRasterImage", i);
  dxf += "0\nENDSEC\n0\nEOF\n";
  const std::string input = temp.path("covered.dxf");
  writeText(input, dxf);
  for (const char* output : {"covered12.dxf", "covered12.dwg"}) {
    SCOPED_TRACE(output);
    const ProgramRun run = runProgram(
        temp, {"/InFile", input, "/OutFile", temp.path(output), "/OutVer", "acad12", "/Hide"});
    ASSERT_EQ(run.status, kExitConverted) << run.err;
    const std::string prefix = "qm: " + input + ": ";
    EXPECT_NE(run.err.find(prefix + "warning: and 5 more\n" + prefix +
                           "left out in all: 22 WIPEOUT, 3 IMAGE\n"),
              std::string::npos)
        << run.err;
  }
  // Nothing left out, no total.
  const ProgramRun kept = runProgram(
      temp, {"/InFile", input, "/OutFile", temp.path("kept.dxf"), "/OutVer", "acad2018", "/Hide"});
  ASSERT_EQ(kept.status, kExitConverted) << kept.err;
  EXPECT_EQ(kept.err.find("left out"), std::string::npos) << kept.err;
}

// A record at the top of the handle range would leave no handle for the objects a conversion
// adds: it gets a handle of its own, with a word, and keeps what refers to it by name.
TEST(KvqProgram, AHandleAtTheTopOfTheRangeIsGivenANewOne) {
  KvTempFolder temp;
  const std::string input = temp.path("top.dxf");
  writeText(input,
            "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n0\nLAYER\n5\nFFFFFFFFFFFFFFFF\n2\nA\n"
            "70\n0\n62\n1\n6\nCONTINUOUS\n0\nENDTAB\n0\nENDSEC\n"
            "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\nA\n10\n0\n20\n0\n30\n0\n11\n1\n21\n1\n31\n0\n"
            "0\nENDSEC\n0\nEOF\n");
  for (const char* output : {"top.out.dxf", "top.out.dwg"}) {
    SCOPED_TRACE(output);
    const ProgramRun run = runProgram(
        temp, {"/InFile", input, "/OutFile", temp.path(output), "/OutVer", "acad2018", "/Hide"});
    ASSERT_EQ(run.status, kExitConverted) << run.err;
    EXPECT_NE(run.err.find("qm: " + input +
                           ": warning: Duplicate or invalid handle "
                           "FFFFFFFFFFFFFFFF: LAYER, Set to "),
              std::string::npos)
        << run.err;
    const ProgramRun back = runProgram(temp, {"/InFile", temp.path(output), "/OutFile",
                                              temp.path("back.dxf"), "/OutVer", "acad2018"});
    ASSERT_EQ(back.status, kExitConverted) << back.err;
    const std::string text = textOf(temp.path("back.dxf"));
    EXPECT_EQ(text.find("FFFFFFFFFFFFFFFF"), std::string::npos);
    EXPECT_NE(text.find("\nAcDbLayerTableRecord\r\n  2\r\nA\r\n"), std::string::npos);
    EXPECT_NE(text.find("\nLINE\r\n"), std::string::npos);
  }
}

// The audit's repairs are told, by class: here a block that inserts itself, whose inner
// reference the audit erases (the drawing could not be drawn with it).
TEST(KvqProgram, TheAuditsRepairsAreToldByClass) {
  KvTempFolder temp;
  const std::string input = temp.path("self.dxf");
  const std::string insert = "0\nINSERT\n8\n0\n2\nSELF\n10\n0\n20\n0\n30\n0\n";
  writeText(input, "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n8\n0\n2\nSELF\n70\n0\n10\n0\n20\n0\n30\n0\n" +
                       insert + "0\nLINE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n1\n21\n1\n31\n0\n" +
                       "0\nENDBLK\n8\n0\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n" + insert +
                       "0\nENDSEC\n0\nEOF\n");
  const ProgramRun run =
      runProgram(temp, {"/InFile", input, "/OutFile", temp.path("out.dxf"), "/Hide"});
  ASSERT_EQ(run.status, kExitConverted) << run.err;
  EXPECT_NE(run.err.find("qm: " + input + ": audit: 1 errors found, 1 fixed; erased: 1 INSERT\n"),
            std::string::npos)
      << run.err;

  // A drawing the audit leaves as it was gets no audit line.
  const ProgramRun clean = runProgram(
      temp, {"/InFile", temp.path("out.dxf"), "/OutFile", temp.path("again.dxf"), "/Hide"});
  ASSERT_EQ(clean.status, kExitConverted) << clean.err;
  EXPECT_EQ(clean.err.find("audit:"), std::string::npos) << clean.err;
}

// A leading "*" belongs to anonymous blocks: a layer named so (one design program writes
// "*IDW_BlockReferenceLayer") loses its asterisk, clear of the names taken, and keeps its
// entities; the independent reader then accepts the file.
TEST(KvqProgram, LayerNamesOtherReadersRefuseAreMadeValid) {
  KvTempFolder temp;
  const std::string input = temp.path("stars.dxf");
  auto layer = [](const std::string& name) {
    return "0\nLAYER\n2\n" + name + "\n70\n0\n62\n1\n6\nCONTINUOUS\n";
  };
  auto line = [](const std::string& layerName) {
    return "0\nLINE\n8\n" + layerName + "\n10\n0\n20\n0\n30\n0\n11\n1\n21\n1\n31\n0\n";
  };
  writeText(input, "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n70\n3\n" +
                       layer("*IDW_BlockReferenceLayer") + layer("*A") + layer("A") +
                       "0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n" +
                       line("*IDW_BlockReferenceLayer") + line("*A") + line("A") +
                       "0\nENDSEC\n0\nEOF\n");
  const std::string output = temp.path("stars.out.dxf");
  const ProgramRun run =
      runProgram(temp, {"/InFile", input, "/OutFile", output, "/OutVer", "acad2018", "/Hide"});
  ASSERT_EQ(run.status, kExitConverted) << run.err;
  EXPECT_NE(run.err.find("audit: 2 errors found, 2 fixed"), std::string::npos) << run.err;
  if (!kvHaveIndependentReader())
    GTEST_SKIP() << "python3-ezdxf is not installed: no independent DXF reader";
  EXPECT_TRUE(runPython(temp,
                        "import sys, ezdxf\n"
                        "d = ezdxf.readfile(r\"\"\"" +
                            output +
                            "\"\"\")\n"
                            "a = d.audit()\n"
                            "layers = sorted(l.dxf.layer for l in d.modelspace().query('LINE'))\n"
                            "ok = not a.has_errors and not a.has_fixes and layers == ['A', 'A_1', "
                            "'IDW_BlockReferenceLayer']\n"
                            "print(layers, [str(e.message) for e in a.errors + a.fixes], "
                            "file=sys.stderr)\n"
                            "sys.exit(0 if ok else 1)\n"));
}

}  // namespace kvqprogramtest
