// The one-line messages of the converter program, run as a user runs it, lead with what went
// wrong and name what it concerns: the file that cannot be read or written, the object whose
// data was refused.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "KvAppTestSupport.h"
#include "KvqCommandLine.h"
#include "KvqProgramRun.h"

namespace kvqconversionmessagestest {

namespace {

namespace fs = std::filesystem;

// A Release 12 drawing of a line, whose handle names it in messages, and the entities given.
std::string drawingWithLine(const std::string& lineGroups, const std::string& more = {}) {
  return "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n0\nENDSEC\n"
         "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nAPPID\n70\n1\n0\nAPPID\n2\nQM_APP\n70\n0\n"
         "0\nENDTAB\n0\nENDSEC\n"
         "0\nSECTION\n2\nENTITIES\n0\nLINE\n5\n2F\n8\n0\n10\n0\n20\n0\n30\n0\n11\n1\n21\n1\n31\n0\n" +
         lineGroups + more + "0\nENDSEC\n0\nEOF\n";
}

}  // namespace

// A file that is not there, or cannot be opened as a file, is no damaged drawing: no recovery is
// tried, and none is named.
TEST(KvqConversionMessages, AnInputThatCannotBeOpenedIsNotRecovered) {
  KvTempFolder temp;
  fs::create_directories(temp.path("folder.dwg"));
  const struct {
    const char* name;
    const char* reason;
  } inputs[] = {{"missing.dwg", "File not found"},
                {"folder.dwg", "Can't open file: Is a directory"}};
  // The line names the file once, in front: the file error's own text does not repeat it.
  for (const auto& input : inputs) {
    SCOPED_TRACE(input.name);
    const std::string path = temp.path(input.name);
    const std::string reason = input.reason;
    const ProgramRun run =
        runProgram(temp, {"/InFile", path, "/OutFile", temp.path("out.dxf"), "/OutVer", "acad2018"});
    EXPECT_EQ(run.status, kExitFailedFile);
    EXPECT_EQ(run.err, "qm: " + path + ": " + reason + "\n");
    EXPECT_FALSE(fs::exists(temp.path("out.dxf")));
  }
}

// An output that can take no more bytes (here a file size limit, as a full disk would) fails the
// save wherever it is: the message leads with the file error and the output's name, and names no
// object of the drawing, which had no part in it. Nothing is left behind.
TEST(KvqConversionMessages, AnOutputThatCannotBeWrittenIsToldByItsFileFirst) {
  KvTempFolder temp;
  std::string lines;
  for (int i = 0; i < 2000; ++i)
    lines += "0\nLINE\n8\n0\n10\n" + std::to_string(i) + "\n20\n0\n30\n0\n11\n1\n21\n1\n31\n0\n";
  const std::string input = temp.path("plan.dxf");
  writeText(input, drawingWithLine("", lines));
  const std::string output = temp.path("out/plan.dxf");
  fs::create_directories(temp.path("out"));
  // The DXF file of 2018 is some 330 kB, its lines from the 13th kB on: a limit of 100 kB stops
  // the save inside a line. The shell's limit is in blocks of 512 bytes; past it a write fails
  // ("File too large"), the signal being ignored.
  const ProgramRun run =
      runCommand(temp, {"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 200; exec \"$0\" \"$@\"",
                        kvQmProgramPath(), "/InFile", input, "/OutFile", output, "/OutVer",
                        "acad2018"});
  EXPECT_EQ(run.status, kExitFailedFile);
  const std::string lead = "qm: " + input + ": File write error: \"" + output + "\". ";
  ASSERT_EQ(run.err.rfind(lead, 0), 0u) << run.err;
  EXPECT_NE(run.err.find(" while writing the DXF output\n"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find('<'), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("Previous error"), std::string::npos) << run.err;
  EXPECT_TRUE(fs::is_empty(temp.path("out")));
}

// Extended data past the size a file may hold is left out of the line it came with, and the
// warning names the line by class and handle.
TEST(KvqConversionMessages, ExtendedDataTooLargeIsToldWithItsObject) {
  KvTempFolder temp;
  std::string data = "1001\nQM_APP\n";
  for (int i = 0; i < 200; ++i)
    data += "1000\n" + std::string(200, 'x') + "\n";
  const std::string input = temp.path("large.dxf");
  writeText(input, drawingWithLine(data));
  const std::string output = temp.path("large.out.dxf");
  const ProgramRun run =
      runProgram(temp, {"/InFile", input, "/OutFile", output, "/OutVer", "acad2018"});
  ASSERT_EQ(run.status, kExitConverted) << run.err;
  EXPECT_EQ(run.err, "qm: " + input + ": warning: Xdata size exceeded: <AcDbLine> (2F)\n");
  const std::string text = textOf(output);
  EXPECT_NE(text.find("\r\nLINE\r\n"), std::string::npos);
  EXPECT_EQ(text.find("xxxxxxxx"), std::string::npos);
}

}  // namespace kvqconversionmessagestest
