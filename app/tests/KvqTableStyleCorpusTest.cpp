// The table styles of real drawings (and the cell style maps that older files carry them in)
// through our conversion: each style is read as a table style, not kept as an unknown object, and
// comes back from every target with each field it had, from files that need no recovery.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "KvAppTestSupport.h"
#include "KvAuditInfo.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbTableStyleFieldText.h"
#include "KvqCommandLine.h"
#include "KvqCorpusSupport.h"
#include "KvqServices.h"

namespace kvqtablestylecorpustest {

namespace {

// Style name → its fields; a dictionary entry that is no table style is listed under its key
// with the empty text, so a style kept as an unknown object shows as a difference.
std::map<std::string, std::string> tableStyles(KvDbDatabase* database) {
  std::map<std::string, std::string> styles;
  const KvDbObjectId id = database->tableStyleDictionaryId(false);
  if (id.isNull()) return styles;
  const KvSmartPtr<KvDbDictionary> dictionary = KvDbDictionary::cast(id.openOrThrow().get());
  for (auto it = dictionary->createIterator(); !it->atEnd(); it->advance())
    styles[kvdbTableStyleWideText(it->key())] = kvdbTableStyleFieldText(it->id());
  return styles;
}

// Drawings of versions that can hold table styles (2000 in its round-trip data).
bool mayHoldTableStyles(const std::string& name) {
  for (const char* prefix : {"AC1015", "AC1018", "AC1021", "AC1024", "AC1027", "AC1032"})
    if (name.rfind(prefix, 0) == 0) return true;
  return false;
}

}  // namespace

TEST(KvqTableStyleCorpus, EveryStyleComesBackFromEachTargetWithItsFields) {
  const std::string dwgFolder = corpusFolder();
  if (!std::filesystem::is_directory(dwgFolder))
    GTEST_SKIP() << "no development corpus at " << dwgFolder;
  const std::string dxfFolder = (std::filesystem::path(dwgFolder).parent_path() / "dxf").string();
  std::vector<std::string> inputs;
  for (const std::string& folder : {dwgFolder, dxfFolder})
    if (std::filesystem::is_directory(folder))
      for (const std::string& name : corpusDrawings(folder, mayHoldTableStyles))
        inputs.push_back(folder + "/" + name);
  KvqServices engine;
  engine.initializeKit();
  // The program's outputs, which the conversion matrix reads back too.
  const struct {
    const char* version;
    const char* extension;
    const char* name;
  } targets[] = {{"acad2000", "dwg", "2000.dwg"}, {"acad2004", "dwg", "2004.dwg"},
                 {"acad2007", "dwg", "2007.dwg"}, {"acad2010", "dwg", "2010.dwg"},
                 {"acad2004", "dxf", "2004.dxf"}, {"acad2018", "dxf", "2018.dxf"}};
  int withStyles = 0;
  for (const std::string& input : inputs) {
    SCOPED_TRACE(input);
    std::map<std::string, std::string> expected;
    try {
      const KvSmartPtr<KvDbDatabase> drawing = engine.readDrawing(input);
      if (!engine.recoveryText().empty()) continue;  // the corpus tests of its version say why
      // A conversion writes what its audit fixed; so does this reference.
      KvDbAuditInfo audit;
      audit.setFixErrors(true);
      drawing->runAudit(&audit);
      expected = tableStyles(drawing.get());
    } catch (const KvError&) {
      continue;
    }
    if (expected.empty()) continue;
    ++withStyles;
    for (const auto& [name, fields] : expected)
      EXPECT_NE(fields, "") << name << " is not read as a table style";
    for (const auto& target : targets) {
      SCOPED_TRACE(target.name);
      const CorpusConversion& conversion =
          cachedConversion(input, target.version, target.extension);
      ASSERT_EQ(conversion.run.status, kExitConverted) << conversion.run.err;
      const KvSmartPtr<KvDbDatabase> back = engine.readDrawing(conversion.output);
      EXPECT_EQ(engine.recoveryText(), "") << "our output needed recovery";
      EXPECT_EQ(tableStyles(back.get()), expected);
    }
  }
  std::cout << "[ corpus   ] " << withStyles << " of " << inputs.size()
            << " drawings hold table styles\n";
  EXPECT_GT(withStyles, 0) << "no drawing with a table style was read";
}

}  // namespace kvqtablestylecorpustest
