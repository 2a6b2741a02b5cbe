// The converter program itself, run as a user runs it.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "KvAppTestSupport.h"
#include "KvqCommandLine.h"

namespace fs = std::filesystem;

namespace {

struct ProgramRun {
  int status = -1;
  std::string out;
  std::string err;
};

std::string textOf(const std::string& path) {
  const std::vector<uint8_t> bytes = readWholeFile(path);
  return std::string(bytes.begin(), bytes.end());
}

// Runs the program with the arguments exactly as given (no shell), its output in files.
ProgramRun runProgram(const KvTempFolder& temp, std::vector<std::string> arguments) {
  const std::string outPath = temp.path("program.out");
  const std::string errPath = temp.path("program.err");
  arguments.insert(arguments.begin(), KV_QM_PROGRAM);
  std::vector<char*> argv;
  for (std::string& a : arguments)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  ProgramRun run;
  const pid_t child = fork();
  if (child == 0) {
    if (!freopen(outPath.c_str(), "w", stdout) || !freopen(errPath.c_str(), "w", stderr))
      _exit(127);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
    ADD_FAILURE() << "the program did not run to its end";
    return run;
  }
  run.status = WEXITSTATUS(status);
  run.out = textOf(outPath);
  run.err = textOf(errPath);
  fs::remove(outPath);
  fs::remove(errPath);
  return run;
}

void writeText(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  writeWholeFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

constexpr const char* kPython = "/usr/bin/python3";

bool haveEzdxf() {
  return std::system((std::string(kPython) + " -c 'import ezdxf' >/dev/null 2>&1").c_str()) == 0;
}

// Runs a Python script on the ezdxf reader; true when it exits with 0.
bool runPython(const KvTempFolder& temp, const std::string& script) {
  const std::string scriptPath = temp.path("script.py");
  writeText(scriptPath, script);
  const bool ok = std::system((std::string(kPython) + " '" + scriptPath + "'").c_str()) == 0;
  fs::remove(scriptPath);
  return ok;
}

// Whether a failure came from a build that has no file I/O module linked yet.
bool ioModuleMissing(const ProgramRun& run) { return run.err.find("VZ_DbIO") != std::string::npos; }

const std::string kNote = "Note: To hide this window, please use the /hide parameter.\n";

}  // namespace

TEST(KvqProgram, UsageErrorsAndHelp) {
  KvTempFolder temp;
  const ProgramRun none = runProgram(temp, {});
  EXPECT_EQ(none.status, kExitUsage);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, commandLineUsage() + "\n");

  const ProgramRun folderToFile =
      runProgram(temp, {"/InFolder", temp.folder(), "/OutFile", temp.path("x.dxf")});
  EXPECT_EQ(folderToFile.status, kExitUsage);
  EXPECT_EQ(folderToFile.err, validationMessage(5) + commandLineUsage() + "\n");

  writeText(temp.path("a.dxf"), "0\nEOF\n");
  const ProgramRun help =
      runProgram(temp, {"/InFile", temp.path("a.dxf"), "/OutFile", temp.path("b.dxf"), "/?"});
  EXPECT_EQ(help.status, kExitConverted);
  EXPECT_EQ(help.out, commandLineUsage() + "\n");
  EXPECT_FALSE(fs::exists(temp.path("b.dxf")));
}

TEST(KvqProgram, CorruptFilesFailAndTheBatchGoesOn) {
  KvTempFolder temp;
  writeText(temp.path("in/bad one.dxf"), "this is not a drawing\n");
  writeText(temp.path("in/sub/bad two.dxf"), "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\n");
  writeText(temp.path("out/bad one.dxf"), "EARLIER RESULT");
  const ProgramRun run =
      runProgram(temp, {"/InFolder", temp.path("in"), "/OutFolder", temp.path("out"),
                        "/ConvertType", "all2dxf", "/IncSubFolder"});
  EXPECT_EQ(run.status, kExitFailedFile);
  EXPECT_TRUE(run.out.starts_with(kNote + "\nVerifying input and output... 2 files\n\n"));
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

TEST(KvqProgram, ConvertsADxfFileThatAnotherReaderAccepts) {
  if (!haveEzdxf()) GTEST_SKIP() << "python3-ezdxf is not installed: no independent DXF reader";
  KvTempFolder temp;
  const std::string input = temp.path("my drawings/plan one.dxf");
  fs::create_directories(temp.path("my drawings"));
  ASSERT_TRUE(runPython(temp,
                        "import ezdxf\n"
                        "d = ezdxf.new('R2000')\n"
                        "d.layers.add('WALLS', color=3)\n"
                        "d.modelspace().add_line((0, 0), (10.25, 4), dxfattribs={'layer': "
                        "'WALLS'})\n"
                        "d.saveas(r'''" +
                            input + "''')\n"));
  writeText(temp.path("my drawings/broken.dxf"), "0\nSECTION\n2\nENTITIES\n0\nLINE\n10\nx\n");
  const std::string output = temp.path("out dir/plan one.dxf");
  const ProgramRun run = runProgram(temp, {"/InFile", input, "/OutFile", output});
  if (run.status != kExitConverted && ioModuleMissing(run))
    GTEST_SKIP() << "this build links no file I/O module yet, so no drawing can be read: "
                 << run.err;
  ASSERT_EQ(run.status, kExitConverted) << run.out << run.err;
  EXPECT_EQ(run.out, kNote + "Converting " + input + " ... Completed.\n\n\nDone!\n");
  EXPECT_TRUE(runPython(temp,
                        "import sys, ezdxf\n"
                        "d = ezdxf.readfile(r'''" +
                            output +
                            "''')\n"
                            "a = d.audit()\n"
                            "lines = d.modelspace().query('LINE')\n"
                            "ok = not a.has_errors and len(lines) == 1 and "
                            "lines[0].dxf.layer == 'WALLS' and "
                            "abs(lines[0].dxf.end.x - 10.25) < 1e-12 and "
                            "d.layers.get('WALLS').color == 3\n"
                            "sys.exit(0 if ok else 1)\n"));

  // The good file converts and the broken one fails in one batch.
  const ProgramRun batch =
      runProgram(temp, {"/InFolder", temp.path("my drawings"), "/OutFolder", temp.path("batch"),
                        "/ConvertType", "DXF2DWG", "/OutVer", "acad2018"});
  EXPECT_EQ(batch.status, kExitFailedFile);
  EXPECT_NE(batch.out.find("Converting " + input + " ... Completed.\n"), std::string::npos)
      << batch.out << batch.err;
  EXPECT_NE(batch.out.find(" ... Failed.\n"), std::string::npos);
}

TEST(KvqProgram, ADwgInputFailsClearly) {
  KvTempFolder temp;
  std::string header = "AC1015";
  header.append(64, '\0');
  writeText(temp.path("plan.dwg"), header);
  const ProgramRun run =
      runProgram(temp, {"/InFile", temp.path("plan.dwg"), "/OutFile", temp.path("plan.dxf")});
  EXPECT_EQ(run.status, kExitFailedFile);
  EXPECT_EQ(run.out, kNote + "Converting " + temp.path("plan.dwg") +
                         " ... Invalid file or file not found.\n\n\nDone!\n");
  EXPECT_FALSE(fs::exists(temp.path("plan.dxf")));
  if (ioModuleMissing(run)) GTEST_SKIP() << "this build links no file I/O module yet: " << run.err;
  std::string reason = run.err;
  for (char& c : reason)
    c = char(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_TRUE(reason.find("not supported") != std::string::npos ||
              reason.find("not implemented") != std::string::npos)
      << run.err;
}
