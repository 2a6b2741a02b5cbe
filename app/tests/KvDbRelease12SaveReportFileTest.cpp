// Release 12 DWG and DXF saves say what they lose: reactive text becomes the text it shows and
// one with nothing to show is counted once, not said to be kept; the paper-space layouts beyond
// the one Release 12 holds are named with their entities by class; table record names the old
// character set rewrites are named per table with their count and first few old and new names,
// while the letters of the drawing's code page stay; empty multiline texts are counted, and no
// warning says they are kept; linetypes are named with the dashes and the text and shape
// elements that Release 12 cannot hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "KvDbBlockReference.h"
#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbCircle.h"
#include "KvDbDictionary.h"
#include "KvDbEngineTest.h"
#include "KvDbFileType.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLayout.h"
#include "KvDbLine.h"
#include "KvDbLinetypeTableRecord.h"
#include "KvDbLinetypeTableRecordImpl.h"
#include "KvDbMText.h"
#include "KvDbRText.h"
#include "KvDbRawHeader.h"
#include "KvDbSymbolTable.h"
#include "KvDbText.h"
#include "KvDbViewport.h"
#include "KvDbXrecord.h"
#include "KvGiLinetypeElement.h"
#include "KvResBuf.h"
#include "KvqCorpusSupport.h"

namespace kvdbrelease12savereportfiletest {

namespace {

struct Target {
  int32_t fileType;
  const char* release;
};

constexpr Target kTargets[] = {{kFileTypeDwg, "Release 12 DWG"},
                               {kFileTypeAsciiDxf, "Release 12 DXF"}};

// Rows of the code page table stored as DWGCODEPAGE.
constexpr int32_t kAnsi1251 = 29;
constexpr int32_t kAnsi1252 = 30;

class Release12SaveReport : public KvDbDrawingEngineTest<KvWarningRecordingHost> {
 protected:
  void SetUp() override {
    KvDbDrawingEngineTest<KvWarningRecordingHost>::SetUp();
    ASSERT_NE(kvrxLoadModuleOrEntry(KvString(kvdbRTextModuleName), kvdbRTextModuleEntry), nullptr);
  }

  KvSmartPtr<KvDbBlockTableRecord> block(KvDbObjectId id) {
    return KvSmartPtr<KvDbBlockTableRecord>::fromObject(id.openOrThrow(KvDb::openForWriting).get());
  }

  KvDbObjectId addBlock(const KvChar* name) {
    const KvDbBlockTableRecordPtr record = KvDbBlockTableRecord::createInstance();
    record->putName(KvString(name));
    return KvDbBlockTable::query(database->blockTableId().openOrThrow(KvDb::openForWriting).get())
        ->addRecord(record.get());
  }

  void addReactiveText(KvDbObjectId space, const KvChar* expression) {
    const KvSmartPtr<RText> r = RText::createInstance();
    r->applyDatabaseDefaults(database.get());
    r->putPosition(KvGePoint3d(4.0, 5.0, 0.0));
    r->putHeight(1.25);
    r->putFlags(RTextFlags::expression);
    r->putContents(KvString(expression));
    block(space)->addEntity(r.get());
  }

  void addLayer(const KvChar* name) {
    const auto layer = KvDbLayerTableRecord::createInstance();
    layer->putName(KvString(name));
    KvSmartPtr<KvDbSymbolTable>::fromObject(
        database->layerTableId().openOrThrow(KvDb::openForWriting).get())
        ->addRecord(layer.get());
    const auto line = KvDbLine::createInstance();
    line->applyDatabaseDefaults(database.get());
    ASSERT_EQ(line->setLayerByName(KvString(name)), eOk);
    line->putEndPoint(KvGePoint3d(1, 1, 0));
    block(database->modelSpaceBlockId())->addEntity(line.get());
  }

  // The drawing saved for the target and read back; the save's warnings are in host.warnings.
  KvSmartPtr<KvDbDatabase> saveAndRead(const Target& target) {
    host.warnings.clear();
    const KvSmartPtr<KvMemoryStream> stream =
        saveDrawing(database.get(), target.fileType, KvDb::kDwgAC1009);
    if (!stream) return KvSmartPtr<KvDbDatabase>();
    const std::vector<std::string> said = host.warnings;
    KvSmartPtr<KvDbDatabase> loaded = loadDrawing(stream.get());
    host.warnings = said;
    return loaded;
  }

  size_t saidCount(const std::string& text) const {
    return size_t(std::count(host.warnings.begin(), host.warnings.end(), text));
  }
  bool saidSomethingWith(const std::string& part) const {
    return std::any_of(host.warnings.begin(), host.warnings.end(),
                       [&](const std::string& w) { return w.find(part) != std::string::npos; });
  }
  // The warning that names the objects Release 12 has no place for, as it stands now.
  std::string objectsLine(const Target& target) const {
    const std::string head = std::string(target.release) + " holds no objects: ";
    for (const std::string& w : host.warnings)
      if (w.rfind(head, 0) == 0) return w;
    return std::string();
  }
  std::string allSaid() const {
    std::string text;
    for (const std::string& w : host.warnings)
      text += w + "\n";
    return text;
  }
};

// The strings of the single-line texts of a block, in its order.
std::vector<std::string> textsOf(KvDbObjectId blockId) {
  std::vector<std::string> found;
  const auto record = KvSmartPtr<KvDbBlockTableRecord>::fromObject(blockId.openOrThrow().get());
  for (KvDbObjectId id = record->nextEntityId(KvDbObjectId()); !id.isNull();
       id = record->nextEntityId(id)) {
    if (id.objectErased()) continue;
    if (const auto text = KvSmartPtr<KvDbText>::queryFrom(id.openOrThrow().get()))
      found.push_back(std::string(text->fetchTextString().toAnsi()));
  }
  return found;
}

// The names of a table's records, in its order.
std::vector<KvString> namesOf(KvDbObjectId tableId) {
  std::vector<KvString> names;
  const auto table = KvSmartPtr<KvDbSymbolTable>::fromObject(tableId.openOrThrow().get());
  for (auto it = table->newIterator(); !it->done(); it->step())
    names.push_back(it->openRecord()->fetchName());
  return names;
}

std::string ansi(const KvString& text) { return std::string(text.toAnsi()); }

}  // namespace

// Reactive text in model space, paper space and a block comes back as the text it shows; one
// whose expression shows nothing has no Release 12 form and is counted once by its record name,
// with no warning that it is kept.
TEST_F(Release12SaveReport, ReactiveTextBecomesTheTextItShowsAndAnEmptyOneIsCounted) {
  const KvDbObjectId inner = addBlock(u"SHOWN");
  addReactiveText(database->modelSpaceBlockId(), u"$(+,40,2)");
  addReactiveText(database->paperSpaceBlockId(), u"$(+,40,3)");
  addReactiveText(inner, u"$(+,40,4)");
  addReactiveText(database->modelSpaceBlockId(), u"");
  const auto reference = KvDbBlockReference::createInstance();
  reference->putBlockRecordId(inner);
  block(database->modelSpaceBlockId())->addEntity(reference.get());
  for (const Target& target : kTargets) {
    SCOPED_TRACE(target.release);
    const KvSmartPtr<KvDbDatabase> loaded = saveAndRead(target);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(saidCount(std::string(target.release) + " has no RTEXT: 1 left out"), 1u)
        << allSaid();
    EXPECT_FALSE(saidSomethingWith("kept as it is")) << allSaid();
    EXPECT_TRUE(modelSpaceEntitiesOf<RText>(loaded.get()).empty());
    EXPECT_EQ(textsOf(loaded->modelSpaceBlockId()), std::vector<std::string>{"42"});
    EXPECT_EQ(textsOf(loaded->paperSpaceBlockId()), std::vector<std::string>{"43"});
    const KvDbObjectId shown =
        KvSmartPtr<KvDbSymbolTable>::fromObject(loaded->blockTableId().openOrThrow().get())
            ->fetchRecordId(KvString(u"SHOWN"));
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(textsOf(shown), std::vector<std::string>{"44"});
  }
  // The save's replacements are taken back.
  EXPECT_EQ(modelSpaceEntitiesOf<RText>(database.get()).size(), 2u);
}

// Release 12 has one paper space, the current layout's: a second layout with a viewport and a
// line is named with its entities by class, an empty one is not, and the current one's entities
// are written.
TEST_F(Release12SaveReport, OtherPaperLayoutsAreNamedWithTheirEntitiesByClass) {
  const KvDbObjectId plan = database->addLayout(KvString(u"Plan"));
  // Making a layout current gives it its overall viewport.
  for (const KvChar* name : {u"Plan", u"Layout1"})
    database->activateLayoutByName(KvString(name));
  const KvDbObjectId planBlock = openAs<KvDbLayout>(plan, KvDb::openForReading)->spaceBlockId();
  const KvDbViewportPtr floating = KvDbViewport::createInstance();
  floating->putCenterPoint(KvGePoint3d(5, 4, 0));
  floating->putWidth(6);
  floating->putHeight(3);
  block(planBlock)->addEntity(floating.get());
  const auto line = KvDbLine::createInstance();
  line->applyDatabaseDefaults(database.get());
  line->putEndPoint(KvGePoint3d(1, 1, 0));
  block(planBlock)->addEntity(line.get());
  const auto circle = KvDbCircle::createInstance();
  circle->applyDatabaseDefaults(database.get());
  circle->putRadius(2);
  block(database->paperSpaceBlockId())->addEntity(circle.get());

  for (const Target& target : kTargets) {
    SCOPED_TRACE(target.release);
    const KvSmartPtr<KvDbDatabase> loaded = saveAndRead(target);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(saidCount(std::string(target.release) +
                        " has one paper space: 1 other layout left out (\"Plan\") with 3 "
                        "entities: 2 VIEWPORT, 1 LINE"),
              1u)
        << allSaid();
    const auto paper = KvSmartPtr<KvDbBlockTableRecord>::fromObject(
        loaded->paperSpaceBlockId().openOrThrow().get());
    int circles = 0, lines = 0;
    for (KvDbObjectId id = paper->nextEntityId(KvDbObjectId()); !id.isNull();
         id = paper->nextEntityId(id)) {
      const KvDbObjectPtr entity = id.openOrThrow();
      circles += KvSmartPtr<KvDbCircle>::queryFrom(entity.get()) ? 1 : 0;
      lines += KvSmartPtr<KvDbLine>::queryFrom(entity.get()) ? 1 : 0;
    }
    EXPECT_EQ(circles, 1);
    EXPECT_EQ(lines, 0);
  }
}

// Record names the old character set rewrites are named once per table with their count and the
// first three old and new names; a change of case alone is no rename; letters of the drawing's
// code page stay, others become "_".
TEST_F(Release12SaveReport, RewrittenNamesAreNamedAndTheCodePageLettersStay) {
  const struct {
    int32_t codePage;
    std::vector<KvString> layers;  // as read back, after "0"
    std::string renamed;           // after "renamed for <release>: "
  } cases[] = {
      {kAnsi1251,
       {KvString(u"СТЕНА"), KvString(u"T_R"), KvString(u"A_LAYER_NAMED_AT_MORE_THAN"),
        KvString(u"MIXED"), KvString(u"WALL_1")},
       ansi(KvString(u"3 layer names, e.g. \"Tür\" to \"T_R\", \"A layer named at more than "
                     u"twenty-six characters\" to \"A_LAYER_NAMED_AT_MORE_THAN\", \"Wall 1\" to "
                     u"\"WALL_1\""))},
      {kAnsi1252,
       {KvString(u"_____"), KvString(u"TÜR"), KvString(u"A_LAYER_NAMED_AT_MORE_THAN"),
        KvString(u"MIXED"), KvString(u"WALL_1")},
       ansi(KvString(u"3 layer names, e.g. \"Стена\" to \"_____\", \"A layer named at more "
                     u"than twenty-six characters\" to \"A_LAYER_NAMED_AT_MORE_THAN\", \"Wall "
                     u"1\" to \"WALL_1\""))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codePage);
    database = newDatabase();
    database->createDefaultObjects(0);
    kvdbRawHeader(database.get()).vars.DWGCODEPAGE = c.codePage;
    for (const KvChar* name :
         {u"Стена", u"Tür", u"A layer named at more than twenty-six characters", u"Mixed",
          u"Wall 1"})
      addLayer(name);
    addBlock(u"Door (left)");
    for (const Target& target : kTargets) {
      SCOPED_TRACE(target.release);
      const KvSmartPtr<KvDbDatabase> loaded = saveAndRead(target);
      ASSERT_TRUE(loaded);
      std::vector<KvString> expected{KvString(u"0")};
      expected.insert(expected.end(), c.layers.begin(), c.layers.end());
      std::vector<KvString> layers = namesOf(loaded->layerTableId());
      // A Release 12 DXF file names the layer of its points of definition.
      layers.erase(std::remove(layers.begin(), layers.end(), KvString(u"DEFPOINTS")), layers.end());
      EXPECT_EQ(layers, expected);
      const std::string release = std::string("renamed for ") + target.release + ": ";
      EXPECT_EQ(saidCount(release + c.renamed), 1u) << allSaid();
      EXPECT_EQ(saidCount(release + "1 block name, e.g. \"Door (left)\" to \"DOOR__LEFT_\""), 1u)
          << allSaid();
    }
  }
}

// More renames than the line shows end it with an ellipsis.
TEST_F(Release12SaveReport, ARenameLineShowsThreeExamples) {
  for (const KvChar* name : {u"a b", u"c d", u"e f", u"g h"})
    addLayer(name);
  const KvSmartPtr<KvDbDatabase> loaded = saveAndRead(kTargets[0]);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(saidCount("renamed for Release 12 DWG: 4 layer names, e.g. \"a b\" to \"A_B\", \"c d\" "
                      "to \"C_D\", \"e f\" to \"E_F\", ..."),
            1u)
      << allSaid();
}

// Multiline texts with nothing to show have no Release 12 form: they are counted once, and no
// warning says they are kept; the one with text comes back as text.
TEST_F(Release12SaveReport, EmptyMultilineTextsAreCountedAndNotSaidToBeKept) {
  for (const KvChar* contents : {u"", u"{}", u"\\P", u"shown"}) {
    const auto m = KvDbMText::createInstance();
    m->applyDatabaseDefaults(database.get());
    m->putContents(KvString(contents));
    block(database->modelSpaceBlockId())->addEntity(m.get());
  }
  for (const Target& target : kTargets) {
    SCOPED_TRACE(target.release);
    const KvSmartPtr<KvDbDatabase> loaded = saveAndRead(target);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(
        saidCount(std::string(target.release) + " has no MTEXT: 3 left out (no text to show)"), 1u)
        << allSaid();
    EXPECT_FALSE(saidSomethingWith("kept as it is")) << allSaid();
    EXPECT_EQ(host.warnings.size(), 1u) << allSaid();
    EXPECT_EQ(textsOf(loaded->modelSpaceBlockId()), std::vector<std::string>{"shown"});
  }
}

// A Release 12 linetype is at most 12 lengths: each linetype that loses dashes past the twelfth,
// or the text and shape of its elements (kept as plain dashes of their lengths), is named once
// with what it lost, and reads back with the lengths that were kept; one that fits is not named.
TEST_F(Release12SaveReport, LinetypesAreNamedWithTheDashesAndElementsTheyLose) {
  using Dash = KvGiLinetypeElement;
  const KvDbObjectId standard =
      KvSmartPtr<KvDbSymbolTable>::fromObject(database->textStyleTableId().openOrThrow().get())
          ->fetchRecordId(KvString(u"Standard"));
  ASSERT_FALSE(standard.isNull());
  auto dash = [](double length) {
    Dash d;
    d.length = length;
    return d;
  };
  auto styled = [&](double length, uint16_t flag) {
    Dash d = dash(length);
    d.flags = flag;
    d.styleId = standard.stub();
    if (flag == Dash::kText) d.text = KvString(u"GAS");
    if (flag == Dash::kShape) d.shapeNumber = 132;
    d.shapeScale = 0.1;
    return d;
  };
  const struct {
    const KvChar* name;
    int plain;                    // plain dashes after the styled ones
    std::vector<uint16_t> ahead;  // the flags of the elements that open the pattern
    const char* said;             // empty: nothing is said
    int readBack;
  } cases[] = {
      {u"FIFTEEN", 15, {}, "Linetype FIFTEEN: Release 12 keeps the first 12 of its 15 dashes", 12},
      {u"GASLINE",
       2,
       {Dash::kText, Dash::kShape},
       "Linetype GASLINE: Release 12 draws its text \"GAS\", shape 132 as plain dashes",
       4},
      {u"BOTH",
       13,
       {Dash::kText},
       "Linetype BOTH: Release 12 keeps the first 12 of its 14 dashes and draws its text \"GAS\" "
       "as a plain dash",
       12},
      {u"TWELVE", 12, {}, "", 12},
  };
  for (const auto& c : cases) {
    const KvDbLinetypeTableRecordPtr r = KvDbLinetypeTableRecord::createInstance();
    r->putName(KvString(c.name));
    for (const uint16_t flag : c.ahead)
      r->linetypeImpl()->elements().pushBack(styled(0.5, flag));
    for (int i = 0; i < c.plain; ++i)
      r->linetypeImpl()->elements().pushBack(dash(i % 2 ? -0.25 : 0.75));
    r->linetypeImpl()->setPatternLength(0.0);
    KvSmartPtr<KvDbSymbolTable>::fromObject(
        database->linetypeTableId().openOrThrow(KvDb::openForWriting).get())
        ->addRecord(r.get());
  }
  for (const Target& target : kTargets) {
    SCOPED_TRACE(target.release);
    const KvSmartPtr<KvDbDatabase> loaded = saveAndRead(target);
    ASSERT_TRUE(loaded);
    const auto linetypes =
        KvSmartPtr<KvDbSymbolTable>::fromObject(loaded->linetypeTableId().openOrThrow().get());
    for (const auto& c : cases) {
      SCOPED_TRACE(ansi(KvString(c.name)));
      if (*c.said) EXPECT_EQ(saidCount(c.said), 1u) << allSaid();
      EXPECT_FALSE(saidSomethingWith("Linetype " + ansi(KvString(c.name)) + ":") && !*c.said)
          << allSaid();
      const auto back = KvDbLinetypeTableRecord::query(
          linetypes->fetchRecordId(KvString(c.name)).openOrThrow().get());
      ASSERT_TRUE(back);
      EXPECT_EQ(back->dashCount(), c.readBack);
      for (int32_t i = 0; i < back->dashCount(); ++i)
        EXPECT_EQ(back->fetchTextAt(i), KvString());
    }
  }
}

// Release 12 files hold entities and table records only: the other objects are named in one
// warning with their count by class. A new drawing's styles, scales and settings are not: every
// reader makes them anew.
TEST_F(Release12SaveReport, ObjectsAreNamedByClassWithTheirCount) {
  for (const Target& target : kTargets) {
    SCOPED_TRACE(target.release);
    ASSERT_TRUE(saveAndRead(target));
    EXPECT_EQ(objectsLine(target), "") << allSaid();
  }
  for (const KvChar* key : {u"FIRST", u"SECOND"}) {
    const KvSmartPtr<KvDbXrecord> record = KvDbXrecord::createInstance();
    KvDbDictionary::castByBuiltinClass(
        database->namedObjectsDictionaryId().openOrThrow(KvDb::openForWriting).get())
        ->store(KvString(key), record.get());
    ASSERT_EQ(record->storeResBufChain(KvResBuf::createWithString(1, u"data").get(),
                                       database.get()),
              eOk);
  }
  for (const Target& target : kTargets) {
    SCOPED_TRACE(target.release);
    ASSERT_TRUE(saveAndRead(target));
    EXPECT_EQ(saidCount(std::string(target.release) + " holds no objects: 2 left out: 2 XRECORD"),
              1u)
        << allSaid();
  }
}

// A Release 12 DWG record holds 31 bytes of its name: 21 characters of a double-byte code page
// are cut to the 15 that fit, and the second of two names alike is made unique within the field;
// both are named as renames. Release 12 DXF has no such field and keeps them whole.
TEST_F(Release12SaveReport, DoubleByteNamesAreCutToTheDwgFieldAndStayUnique) {
  constexpr int32_t kAnsi936 = 39;
  kvdbRawHeader(database.get()).vars.DWGCODEPAGE = kAnsi936;
  const KvString first(u"图层图层图层图层图层图层图层图层图层图层一");
  const KvString second(u"图层图层图层图层图层图层图层图层图层图层二");
  addLayer(first.c_str());
  addLayer(second.c_str());
  const KvString cut = first.firstChars(15);
  const struct {
    Target target;
    std::vector<KvString> layers;
    size_t renameLines;
  } cases[] = {
      {kTargets[0], {KvString(u"0"), cut, cut + KvString(u"0")}, 1},
      {kTargets[1], {KvString(u"0"), first, second}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target.release);
    const KvSmartPtr<KvDbDatabase> loaded = saveAndRead(c.target);
    ASSERT_TRUE(loaded);
    std::vector<KvString> layers = namesOf(loaded->layerTableId());
    layers.erase(std::remove(layers.begin(), layers.end(), KvString(u"DEFPOINTS")), layers.end());
    EXPECT_EQ(layers, c.layers);
    const std::string renamed =
        ansi(KvString(u"renamed for Release 12 DWG: 2 layer names, e.g. \"") + first +
             KvString(u"\" to \"") + cut + KvString(u"\", \"") + second + KvString(u"\" to \"") +
             cut + KvString(u"0\""));
    EXPECT_EQ(saidCount(renamed), c.renameLines) << allSaid();
    EXPECT_EQ(saidSomethingWith("renamed"), c.renameLines > 0) << allSaid();
  }
}

// The drawing of the development corpus with a second layout: its viewports are named.
TEST(Release12SaveReportCorpus, TheSecondLayoutOfARealDrawingIsNamed) {
  const std::string input = corpusFolder() + "/AC1021_single-line-diagra-layout2.dwg";
  if (!std::filesystem::exists(input)) GTEST_SKIP() << "no development corpus drawing " << input;
  KvTempFolder temp;
  for (const char* output : {"layout2.dwg", "layout2.dxf"}) {
    SCOPED_TRACE(output);
    const ProgramRun run =
        runProgram(temp, {"/InFile", input, "/OutFile", temp.path(output), "/OutVer", "acad12"});
    ASSERT_EQ(run.status, kExitConverted) << run.err;
    size_t named = 0;
    for (size_t start = 0; start < run.err.size();) {
      size_t end = run.err.find('\n', start);
      if (end == std::string::npos) end = run.err.size();
      const std::string line = run.err.substr(start, end - start);
      if (line.find("has one paper space") != std::string::npos &&
          line.find("left out") != std::string::npos && line.find(" VIEWPORT") != std::string::npos)
        ++named;
      start = end + 1;
    }
    EXPECT_EQ(named, 1u) << run.err;
  }
}

}  // namespace kvdbrelease12savereportfiletest
