// What the tests over the development corpus of real drawings share: where it lies, why the
// normal load refuses a drawing, and the first line of a message.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "KvAppTestSupport.h"
#include "KvBaseFileBuf.h"
#include "KvError.h"
#include "KvHostPath.h"
#include "KvTestPaths.h"
#include "KvqCommandLine.h"
#include "KvqProgramRun.h"
#include "KvqServices.h"

inline std::string corpusFolder() {
  // The probe lies in testing/ of the project; the corpus beside the project.
  const std::filesystem::path root =
      std::filesystem::path(kvDxfProbePath()).parent_path().parent_path();
  return (root / ".." / "shared" / "corpus-dev" / "dwg").string();
}

// The names of the drawings in the folder that the test takes, sorted.
template <class Takes>
std::vector<std::string> corpusDrawings(const std::string& folder, Takes&& takes) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (takes(name)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Why the normal load refuses a drawing (the program goes on to the recovery, whose own answer
// would hide it).
inline std::string loadError(KvqServices& engine, const std::string& path) {
  try {
    engine.loadDrawingFile(kvHostText(path.c_str()), false, false, KvBaseFileBuf::kDenyNone,
                           KvString());
  } catch (const KvError& e) {
    return e.fullText().toAnsi();
  }
  return "loads";
}

inline std::string firstLine(const std::string& text) {
  const size_t end = text.find('\n');
  return end == std::string::npos ? text : text.substr(0, end);
}

// Converts one corpus drawing with the program to a DXF of the version and checks it with the
// independent reader when there is one; a failure must name the drawing. Prints one line per
// drawing and answers whether it converted.
inline bool convertCorpusDrawing(KvqServices& engine, const KvTempFolder& temp,
                                 const std::string& folder, const std::string& name,
                                 const char* outVersion, bool probe) {
  SCOPED_TRACE(name);
  const std::string input = folder + "/" + name;
  const std::string output = temp.path(name + ".dxf");
  const ProgramRun run =
      runProgram(temp, {"/InFile", input, "/OutFile", output, "/OutVer", outVersion});
  if (run.status != kExitConverted) {
    // A failure names the drawing and says why.
    const std::string said = run.out + run.err;
    EXPECT_NE(said.find(name), std::string::npos) << said;
    EXPECT_FALSE(std::filesystem::exists(output));
    std::cout << "[ corpus   ] " << name
              << ": fails: " << firstLine(run.err.empty() ? run.out : run.err)
              << "\n             loading alone: " << loadError(engine, input) << "\n";
    return false;
  }
  if (!probe) {
    std::cout << "[ corpus   ] " << name << ": converts (no independent reader to check)\n";
    return true;
  }
  const ProgramRun checked = checkWithIndependentReader(temp, {output});
  EXPECT_EQ(checked.status, 0) << checked.err << checked.out.substr(0, 2000);
  std::cout << "[ corpus   ] " << name << ": converts, "
            << (checked.status == 0 ? "reads and audits clean" : "FAILS the independent reader")
            << "\n";
  return true;
}
