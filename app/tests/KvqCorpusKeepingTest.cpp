// Every drawing of the development corpus, DWG and DXF (never copied into the project), converted
// by qm to DWG 2018 and to DXF 2018: each output, read back, holds the model-space entities of
// the input as read, class by class, and audits clean; where it holds fewer of a class, qm named
// that class on standard error (a warning or its audit line). Skipped where the corpus is absent.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "KvAppTestSupport.h"
#include "KvCollectingAudit.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbEngineTest.h"
#include "KvError.h"
#include "KvHostPath.h"
#include "KvRxClass.h"
#include "KvTestPaths.h"
#include "KvqCorpusSupport.h"
#include "KvqProgramRun.h"
#include "KvqServices.h"

namespace kvqcorpuskeepingtest {

namespace {

using Counts = std::map<std::string, int>;

// The model-space entities of a drawing by DXF class name (proxies as ACAD_PROXY_ENTITY).
Counts modelSpaceCounts(KvDbDatabase* database) {
  Counts counts;
  forEachModelSpaceEntity(database, [&](KvDbObjectId id) {
    std::string name;
    kvHostBytes(id.openOrThrow()->dynamicClass()->dxfClassName(), name);
    ++counts[name];
  });
  return counts;
}

// Whether the text names the class as a word of its own ("HATCH" but not in "MHATCH").
bool namesClass(const std::string& text, const std::string& name) {
  auto isNameCharacter = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  };
  for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
    const size_t end = at + name.size();
    if ((at == 0 || !isNameCharacter(text[at - 1])) &&
        (end == text.size() || !isNameCharacter(text[end])))
      return true;
  }
  return false;
}

// Whether a line of what qm said names the class with a loss: left out, erased by the audit, or
// a version that has no such thing.
bool namesLoss(const std::string& said, const std::string& name) {
  size_t start = 0;
  while (start < said.size()) {
    size_t end = said.find('\n', start);
    if (end == std::string::npos) end = said.size();
    const std::string line = said.substr(start, end - start);
    if (namesClass(line, name) &&
        (line.find("left out") != std::string::npos || line.find("erased") != std::string::npos ||
         line.find(" has no ") != std::string::npos))
      return true;
    start = end + 1;
  }
  return false;
}

std::string describe(const Counts& counts) {
  std::string text;
  for (const auto& [name, count] : counts)
    text += (text.empty() ? "" : ", ") + std::to_string(count) + " " + name;
  return text;
}

// Converts every drawing of the folder with qm to both targets and holds each output against the
// input as read. Prints one line per drawing.
void expectEveryEntityKeptOrNamed(const std::string& folder) {
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no development corpus at " << folder;
  const std::vector<std::string> names =
      corpusDrawings(folder, [](const std::string& name) { return name.size() > 4; });
  ASSERT_FALSE(names.empty());
  KvqServices engine;
  engine.initializeKit();
  const struct {
    const char* version;
    const char* extension;
  } targets[] = {{"acad2018", "dwg"}, {"acad2018", "dxf"}};
  int kept = 0;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string input = folder + "/" + name;
    Counts asRead;
    try {
      asRead = modelSpaceCounts(engine.readDrawing(input).get());
    } catch (const KvError& e) {
      // Neither read nor recovered: the conversion test of its version says so by name.
      std::cout << "[ corpus   ] " << name
                << ": does not read: " << firstLine(e.fullText().toAnsi()) << "\n";
      continue;
    }
    bool same = true;
    for (const auto& target : targets) {
      SCOPED_TRACE(target.extension);
      // The file the conversion matrix reads back too.
      const CorpusConversion& conversion = cachedConversion(input, target.version, target.extension);
      const std::string& output = conversion.output;
      const ProgramRun& run = conversion.run;
      ASSERT_EQ(run.status, kExitConverted) << run.err;
      Counts written;
      try {
        const KvSmartPtr<KvDbDatabase> back = engine.readDrawing(output);
        written = modelSpaceCounts(back.get());
        // What the conversion's audit fixed was written fixed: our output audits clean.
        KvCollectingAudit audit;
        back->runAudit(&audit);
        EXPECT_EQ(audit.findings, std::vector<std::string>()) << "our output does not audit clean";
      } catch (const KvError& e) {
        ADD_FAILURE() << "our output does not read back: " << e.fullText().toAnsi();
        same = false;
        continue;
      }
      EXPECT_EQ(engine.recoveryText(), "") << "our output needed recovery";
      Counts missing, added;
      for (const auto& [cls, count] : asRead) {
        const int held = written.count(cls) ? written.at(cls) : 0;
        if (held < count) missing[cls] = count - held;
      }
      for (const auto& [cls, count] : written) {
        const int had = asRead.count(cls) ? asRead.at(cls) : 0;
        if (count > had) added[cls] = count - had;
      }
      for (const auto& [cls, count] : missing)
        EXPECT_TRUE(namesLoss(run.err, cls))
            << count << " " << cls << " not kept and not named; qm said:\n"
            << run.err;
      EXPECT_TRUE(added.empty()) << "entities the input does not have: " << describe(added);
      same = same && missing.empty() && added.empty();
    }
    if (same) ++kept;
    std::cout << "[ corpus   ] " << name << ": " << describe(asRead)
              << (same ? "; kept in both" : "; NOT ALL KEPT") << "\n";
  }
  std::cout << "[ corpus   ] " << kept << " of " << names.size()
            << " drawings keep every model-space entity in DWG and DXF 2018\n";
}

}  // namespace

TEST(KvqCorpusDwgKeeping, EveryModelSpaceEntityIsKeptOrNamed) {
  expectEveryEntityKeptOrNamed(corpusFolder());
}

TEST(KvqCorpusDxfKeeping, EveryModelSpaceEntityIsKeptOrNamed) {
  expectEveryEntityKeptOrNamed(
      (std::filesystem::path(corpusFolder()).parent_path() / "dxf").string());
}

}  // namespace kvqcorpuskeepingtest
