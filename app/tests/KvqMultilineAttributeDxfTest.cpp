// Multiline attributes and attribute definitions made by the engine in a 2018 DXF file,
// converted by the program into every DXF version and into DWG, and read back: 2018 files keep the multiline text; older files hold one single-line entity per line
// (tags NAME_001, NAME_002...), which converting back to 2018 joins again. The independent
// reader must see the same texts and its audit must find nothing.

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "KvAppTestSupport.h"
#include "KvDbAttribute.h"
#include "KvDbAttributeDefinition.h"
#include "KvDbBlockReference.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbEngineTest.h"
#include "KvDbFileType.h"
#include "KvDbSymbolTable.h"
#include "KvTestPaths.h"
#include "KvqCommandLine.h"
#include "KvqCorpusSupport.h"
#include "KvqProgramRun.h"

namespace kvqmultilineattributedxftest {

namespace {

// argv: the probe, then lines "file|form" (form "multi" or "split"). Prints one line per
// difference; exit 1 on any.
const char* const kCompare = R"PY(
import importlib.util, sys, ezdxf
spec = importlib.util.spec_from_file_location("kv_dxf_probe", sys.argv[1])
probe = importlib.util.module_from_spec(spec)
spec.loader.exec_module(probe)

MULTI = {("ATTRIB", "NOTE"): "First line\\PSecond {\\Lline} 50%",
         ("ATTDEF", "ADDRESS"): "Street 1\\PTown"}
SPLIT = {("ATTRIB", "NOTE_001"): "First line", ("ATTRIB", "NOTE_002"): "Second %%Uline%%u 50%",
         ("ATTDEF", "ADDRESS_001"): "Street 1", ("ATTDEF", "ADDRESS_002"): "Town"}
SINGLE = {("ATTRIB", "NAME"): "plain", ("ATTDEF", "NAME"): "single"}

def attributes(path):
    doc = ezdxf.readfile(path)
    found = {}
    for space in [doc.modelspace()] + [b for b in doc.blocks if not b.name.startswith("*")]:
        for e in space:
            items = list(e.attribs) if e.dxftype() == "INSERT" else [e]
            for x in items:
                if x.dxftype() not in ("ATTRIB", "ATTDEF"):
                    continue
                key = (x.dxftype(), x.dxf.tag)
                if key in found:
                    found[key + ("again",)] = 1
                if x.has_embedded_mtext_entity:
                    found[key] = ("multi", x.virtual_mtext_entity().text)
                else:
                    found[key] = ("single", x.dxf.text)
    return found

problems = []
for line in open(sys.argv[2]).read().splitlines():
    path, form = line.split("|")
    out = probe.probe(path)
    for e in probe.findings(out):
        problems.append("%s: audit: %s" % (path, e))
    want = {k: ("single", v) for k, v in SINGLE.items()}
    if form == "multi":
        want.update({k: ("multi", v) for k, v in MULTI.items()})
    else:
        want.update({k: ("single", v) for k, v in SPLIT.items()})
    got = attributes(path)
    if got != want:
        problems.append("%s (%s)\n  want %r\n  got  %r" % (path, form, sorted(want.items()),
                                                           sorted(got.items())))
for p in problems:
    print("problem: " + p)
sys.exit(1 if problems else 0)
)PY";

// The line breaks in the texts of the multiline ATTDEFs in model space and the paper-space
// layouts of a DXF file of ours: the lines joined into them.
int joinedLineBreaks(const std::string& path) {
  int breaks = 0;
  forEachDxfRecord(path, [&](const std::string& section, const std::string& block,
                             const std::string& type, const DxfGroups& groups) {
    if (type != "ATTDEF" || !inModelOrPaperSpace(section, block)) return;
    const std::string* text = nullptr;
    bool multiline = false;
    for (const auto& [code, value] : groups) {
      if (code == "1" && !text) text = &value;
      if (code == "101" && value == "Embedded Object") multiline = true;
    }
    if (!multiline || !text) return;
    for (size_t at = text->find("\\P"); at != std::string::npos; at = text->find("\\P", at + 2))
      ++breaks;
  });
  return breaks;
}

// A block CARD of a multiline definition ADDRESS and a plain one NAME, inserted once with a
// multiline attribute NOTE (its text with a formatting code and a percent sign) and a plain one
// NAME.
class KvqMultilineAttributeDxf : public KvDbDrawingEngineTest<> {
 protected:
  void makeFixture() {
    const KvSmartPtr<KvDbBlockTableRecord> card = KvDbBlockTableRecord::createInstance();
    card->putName(KvString(u"CARD"));
    openAs<KvDbSymbolTable>(database->blockTableId())->addRecord(card.get());
    const auto definition = [&](const char16_t* tag, const KvGePoint3d& at, double height,
                                const char16_t* text, bool multiline) {
      const KvSmartPtr<KvDbAttributeDefinition> made = KvDbAttributeDefinition::createInstance();
      made->putTag(KvString(tag));
      made->putHeight(height);
      made->putPosition(at);
      if (multiline) made->convertIntoMTextAttributeDefinition(true);
      made->putTextString(KvString(text));
      card->addEntity(made.get());
    };
    definition(u"ADDRESS", {0, 0, 0}, 1.0, u"Street 1\\PTown", true);
    definition(u"NAME", {0, -5, 0}, 0.5, u"single", false);
    const KvSmartPtr<KvDbBlockReference> insert = KvDbBlockReference::createInstance();
    insert->putBlockRecordId(card->id());
    insert->putPosition(KvGePoint3d(10, 20, 0));
    openAs<KvDbBlockTableRecord>(database->modelSpaceBlockId())->addEntity(insert.get());
    const auto attribute = [&](const char16_t* tag, const KvGePoint3d& at, double height,
                               const char16_t* text, bool multiline) {
      const KvDbAttributePtr made = KvDbAttribute::createInstance();
      made->putTag(KvString(tag));
      made->putHeight(height);
      made->putPosition(at);
      insert->appendAttribute(made.get());
      if (multiline) made->convertIntoMTextAttribute(true);
      made->putTextString(KvString(text));
    };
    attribute(u"NOTE", {10, 25, 0}, 2.0, u"First line\\PSecond {\\Lline} 50%", true);
    attribute(u"NAME", {10, 15, 0}, 2.5, u"plain", false);
  }
};

}  // namespace

// A real 2013 drawing of the development corpus (skipped where absent) holds its multiline
// attribute definitions as that format must: one single-line ATTDEF per line, the later lines
// (tags NAME_002, NAME_003) named by the first line's "ACAD_MLATT" record. Another DWG reader
// counts each line as an ATTDEF of its own. Reading joins the lines into their definition, so
// the 2018 output holds each definition once with every line in its text, and saved as 2013
// again it holds the lines apart, as many as the other reader counts.
TEST_F(KvqMultilineAttributeDxf, CorpusDefinitionsHeldAsLinesComeBackJoinedWithEveryLine) {
  const std::string name = "AC1027_VV-D-1-CUCINA-VV-D-1-CUCINAMOBILI.dwg";
  const std::string input = corpusFolder() + "/" + name;
  if (!std::filesystem::exists(input)) GTEST_SKIP() << "no " << input;
  const int theirs = independentCounts(corpusFolder())[name]["ATTDEF"];
  ASSERT_GT(theirs, 0) << "no ATTDEF count of " << name;
  // Each of the eight layouts has two multiline definitions in its title, of three lines and of
  // two: three later lines a layout (the title block holds three more, in no space).
  constexpr int kLaterLines = 24;
  const CorpusConversion& joined = sharedCorpusConversion(input, "acad2018");
  ASSERT_EQ(joined.run.status, kExitConverted) << joined.run.err;
  EXPECT_EQ(spaceCounts(joined.output)["ATTDEF"], theirs - kLaterLines);
  EXPECT_EQ(splitAttributeDefinitionLines(joined.output), 0);
  EXPECT_EQ(joinedLineBreaks(joined.output), kLaterLines);
  const CorpusConversion& apart = sharedCorpusConversion(input, "acad2013");
  ASSERT_EQ(apart.run.status, kExitConverted) << apart.run.err;
  EXPECT_EQ(spaceCounts(apart.output)["ATTDEF"], theirs);
  EXPECT_EQ(splitAttributeDefinitionLines(apart.output), kLaterLines);
  EXPECT_EQ(joinedLineBreaks(apart.output), 0);
}

TEST_F(KvqMultilineAttributeDxf, MultilineAttributesSurviveEveryVersionAndComeBackWhole) {
  if (!kvHaveIndependentReader())
    GTEST_SKIP() << "python3-ezdxf is not installed: no independent DXF reader";
  makeFixture();
  KvTempFolder temp;
  const std::string source = temp.path("src.dxf");
  ASSERT_TRUE(saveDrawingFile(database.get(), source, kFileTypeAsciiDxf, KvDb::kDwgAC1032));
  std::string manifest;
  const auto convert = [&](const std::string& in, const std::string& out, const char* version,
                           bool binary) {
    std::vector<std::string> args = {"/InFile", in, "/OutFile", out, "/OutVer", version};
    if (binary) args.push_back("/BinDXF");
    const ProgramRun run = runProgram(temp, args);
    EXPECT_EQ(run.status, kExitConverted) << in << " -> " << version << "\n" << run.out << run.err;
    EXPECT_FALSE(neededRecovery(run.err)) << in << " -> " << version << ":\n" << run.err;
  };
  for (const char* target : {"acad12", "acad14", "acad2000", "acad2004", "acad2007", "acad2010",
                             "acad2013", "acad2018"}) {
    for (const bool binary : {false, true}) {
      if (binary && std::string(target) != "acad12" && std::string(target) != "acad2018") continue;
      const std::string name = std::string(target) + (binary ? "_bin" : "");
      const std::string output = temp.path("out/" + name + ".dxf");
      convert(source, output, target, binary);
      const bool holdsMultiline = std::string(target) == "acad2018";
      manifest += output + (holdsMultiline ? "|multi\n" : "|split\n");
      // The round-trip records join the lines again; Release 12 files cannot carry them (no
      // extension dictionaries), so their lines stay apart, but none is lost.
      if (holdsMultiline) continue;
      const std::string back = temp.path("back/" + name + ".dxf");
      convert(output, back, "acad2018", false);
      const bool joins = std::string(target) != "acad12";
      manifest += back + (joins ? "|multi\n" : "|split\n");
    }
  }
  // Through the DWG versions that the program writes.
  for (const char* target : {"acad14", "acad2000", "acad2004"}) {
    const std::string dwg = temp.path(std::string("dwg/") + target + ".dwg");
    convert(source, dwg, target, false);
    const std::string back = temp.path(std::string("dwg/") + target + "_back.dxf");
    convert(dwg, back, "acad2018", false);
    manifest += back + "|multi\n";
  }
  writeText(temp.path("manifest.txt"), manifest);
  writeText(temp.path("compare.py"), kCompare);
  const ProgramRun compared = runPythonScript(temp, {temp.path("compare.py"), kvDxfProbePath(), temp.path("manifest.txt")});
  std::cout << compared.out;
  EXPECT_EQ(compared.status, 0) << compared.out << compared.err;
}

}  // namespace kvqmultilineattributedxftest
