// Whole drawings written to DXF files and read back: the drawing properties (the "$TITLE"
// family and the custom pairs of the HEADER section, checked here and by the independent reader)
// and the current annotation scale that a drawing keeps by name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "KvDbAsciiDxfFilerImpl.h"
#include "KvDbBinaryDxfFilerImpl.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDatabaseSummaryInfo.h"
#include "KvDbDictionary.h"
#include "KvDbDictionaryVar.h"
#include "KvDbDwgVersion.h"
#include "KvDbDxfFilerClasses.h"
#include "KvDbDxfLoader.h"
#include "KvDbDxfWriter.h"
#include "KvDbDxfFileTestSupport.h"
#include "KvDbEntitiesModuleImpl.h"
#include "KvDbObjectContext.h"
#include "KvDbObjectsModule.h"
#include "KvGiClasses.h"
#include "KvIndependentReader.h"
#include "KvMemoryStream.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvTestPaths.h"
#include "KvTestSupport.h"

namespace kvdbdrawingheaderdxftest {

namespace {

// The eight texts, in the order of the tables below, and the custom pairs, as UTF-16.
using Texts = std::vector<std::u16string>;
const std::vector<const char*> kTextVariables = {"$TITLE",          "$SUBJECT",      "$AUTHOR",
                                                 "$KEYWORDS",       "$COMMENTS",     "$LASTSAVEDBY",
                                                 "$REVISIONNUMBER", "$HYPERLINKBASE"};

std::u16string u16(const KvString& s) { return std::u16string(s.view()); }

Texts textsOf(const KvDbDatabaseSummaryInfo& i) {
  return {u16(i.title()),    u16(i.subject()),     u16(i.author()),         u16(i.keywords()),
          u16(i.comments()), u16(i.lastSavedBy()), u16(i.revisionNumber()), u16(i.hyperlinkBase())};
}

using Pairs = std::vector<std::pair<std::u16string, std::u16string>>;
Pairs pairsOf(const KvDbDatabaseSummaryInfo& i) {
  Pairs pairs;
  for (int32_t n = 0; n < i.customInfoCount(); ++n) {
    KvString name, value;
    i.customInfoAt(n, name, value);
    pairs.emplace_back(u16(name), u16(value));
  }
  return pairs;
}

class DrawingPropertiesDxf : public KvDbDxfFileTest {
 protected:
  // A new drawing whose properties have every text, an empty one, and custom pairs with a
  // repeated name, an empty value and an empty name.
  KvSmartPtr<KvDbDatabase> drawingWithProperties() {
    KvSmartPtr<KvDbDatabase> db = emptyDatabase();
    db->createDefaultObjects(0);
    const KvDbDatabaseSummaryInfoPtr info = kvdbSummaryInfoOf(db.get());
    info->setTitle(u"Site plan");
    info->setSubject(u"");
    info->setAuthor(u"J. M\u00fcller");
    info->setKeywords(u"plan; site");
    info->setComments(u"First issue");
    info->setLastSavedBy(u"drafter");
    info->setRevisionNumber(u"C");
    info->setHyperlinkBase(u"https://example.invalid/plans/");
    info->addCustomInfo(u"Client", u"ACME");
    info->addCustomInfo(u"Sheet", u"");
    info->addCustomInfo(u"", u"lost");
    info->addCustomInfo(u"Client", u"Second");
    kvdbPutSummaryInfo(info.get());
    // The hyperlink base is a header variable as well; the writer takes it from there.
    db->assignHYPERLINKBASE(u"https://example.invalid/plans/");
    return db;
  }

  // The HEADER variables of an ASCII file in order with their first value, trimmed.
  static std::vector<std::pair<std::string, std::string>> headerVariables(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> vars;
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(at, end - at);
      while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.pop_back();
      line.erase(0, line.find_first_not_of(' '));
      lines.push_back(line);
      at = end + 1;
    }
    for (size_t i = 0; i + 3 < lines.size(); i += 2) {
      if (lines[i] == "0" && lines[i + 1] == "ENDSEC") break;
      if (lines[i] == "9") vars.emplace_back(lines[i + 1], lines[i + 3]);
    }
    return vars;
  }

};

const Texts kWritten = {u"Site plan",
                        u"",
                        u"J. M\u00fcller",
                        u"plan; site",
                        u"First issue",
                        u"drafter",
                        u"C",
                        u"https://example.invalid/plans/"};
// The pair without a name cannot be written under one.
const Pairs kWrittenPairs = {{u"Client", u"ACME"}, {u"Sheet", u""}, {u"Client", u"Second"}};

TEST_F(DrawingPropertiesDxf, PropertiesComeBackFieldByFieldInEveryVersionThatHoldsThem) {
  const KvSmartPtr<KvDbDatabase> source = drawingWithProperties();
  for (const KvDb::DwgVersion version :
       {KvDb::kDwgAC1018, KvDb::kDwgAC1021, KvDb::kDwgAC1024, KvDb::kDwgAC1027, KvDb::kDwgAC1032}) {
    for (const bool binary : {false, true}) {
      SCOPED_TRACE(std::to_string(int(version)) + (binary ? " binary" : " ascii"));
      const KvSmartPtr<KvDbDatabase> back = load(save(source.get(), version, binary), binary);
      EXPECT_TRUE(host.warnings.empty()) << host.warnings.front();
      host.warnings.clear();
      const KvDbDatabaseSummaryInfoPtr info = kvdbSummaryInfoOf(back.get());
      EXPECT_EQ(textsOf(*info), kWritten);
      EXPECT_EQ(pairsOf(*info), kWrittenPairs);
      EXPECT_EQ(u16(back->fetchHYPERLINKBASE()), kWritten.back());
    }
  }
}

TEST_F(DrawingPropertiesDxf, EmptyTextsAndOlderVersionsWriteNoPropertyVariables) {
  const KvSmartPtr<KvDbDatabase> source = drawingWithProperties();
  struct Case {
    KvDb::DwgVersion version;
    std::vector<std::pair<std::string, std::string>> expected;
  };
  const std::vector<std::pair<std::string, std::string>> all = {
      {"$TITLE", "Site plan"},          {"$AUTHOR", "J. M\xc3\xbcller"},
      {"$KEYWORDS", "plan; site"},      {"$COMMENTS", "First issue"},
      {"$LASTSAVEDBY", "drafter"},      {"$REVISIONNUMBER", "C"},
      {"$CUSTOMPROPERTYTAG", "Client"}, {"$CUSTOMPROPERTY", "ACME"},
      {"$CUSTOMPROPERTYTAG", "Sheet"},  {"$CUSTOMPROPERTY", ""},
      {"$CUSTOMPROPERTYTAG", "Client"}, {"$CUSTOMPROPERTY", "Second"}};
  std::vector<std::pair<std::string, std::string>> all2004 = all;
  all2004[1].second = "J. M\xfcller";
  for (const Case& c : {Case{KvDb::kDwgAC1009, {}}, Case{KvDb::kDwgAC1015, {}},
                        Case{KvDb::kDwgAC1018, all2004}, Case{KvDb::kDwgAC1032, all}}) {
    SCOPED_TRACE(int(c.version));
    std::vector<std::pair<std::string, std::string>> seen;
    for (const auto& var : headerVariables(save(source.get(), c.version, false))) {
      const std::string& name = var.first;
      // "$HYPERLINKBASE" is a header variable written whatever it holds.
      const bool property =
          name != "$HYPERLINKBASE" &&
          std::find(kTextVariables.begin(), kTextVariables.end(), name) != kTextVariables.end();
      if (property || name.rfind("$CUSTOMPROPERTY", 0) == 0) seen.push_back(var);
    }
    EXPECT_EQ(seen, c.expected);
  }
}

TEST_F(DrawingPropertiesDxf, ReadingStartsFromThePropertiesTheDatabaseHad) {
  // A file that names only some properties leaves the others as the drawing had them, and its
  // custom pairs follow the ones already there.
  const KvSmartPtr<KvDbDatabase> source = drawingWithProperties();
  std::string file = save(source.get(), KvDb::kDwgAC1027, false);
  KvSmartPtr<KvDbDatabase> db = emptyDatabase();
  {
    const KvDbDatabaseSummaryInfoPtr info = kvdbSummaryInfoOf(db.get());
    info->setSubject(u"kept");
    info->addCustomInfo(u"Before", u"1");
    kvdbPutSummaryInfo(info.get());
  }
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
  stream->writeBytes(file.data(), uint32_t(file.size()));
  stream->moveTo(0, KvStreamBuf::kBegin);
  const KvSmartPtr<KvDbDxfLoader> loader = KvDbDxfLoader::createInstance();
  const KvSmartPtr<KvDbDxfFiler> filer = newFiler(false);
  loader->setStream(stream.get());
  loader->setFiler(filer.get());
  loader->attachDatabase(db.get(), nullptr);
  loader->loadDrawing();
  const KvDbDatabaseSummaryInfoPtr info = kvdbSummaryInfoOf(db.get());
  EXPECT_EQ(u16(info->subject()), u"kept");
  EXPECT_EQ(u16(info->title()), u"Site plan");
  Pairs expected = {{u"Before", u"1"}};
  expected.insert(expected.end(), kWrittenPairs.begin(), kWrittenPairs.end());
  EXPECT_EQ(pairsOf(*info), expected);
}

std::string probeScript() { return kvDxfProbePath(); }

std::optional<std::string> run(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string output;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    output.append(buffer, n);
  if (pclose(pipe) != 0) return std::nullopt;
  return output;
}

TEST_F(DrawingPropertiesDxf, IndependentReaderSeesTheProperties) {
  if (!kvHaveIndependentReader()) GTEST_SKIP() << "python3-ezdxf is not installed";
  const KvSmartPtr<KvDbDatabase> source = drawingWithProperties();
  for (const KvDb::DwgVersion version : {KvDb::kDwgAC1018, KvDb::kDwgAC1032}) {
    SCOPED_TRACE(int(version));
    const std::string path =
        ::testing::TempDir() + "kv_properties_" + std::to_string(int(version)) + ".dxf";
    {
      std::ofstream out(path, std::ios::binary);
      out << save(source.get(), version, false);
    }
    // One line per property present, then one per custom pair, as the probe reports them.
    const std::string command =
        "/usr/bin/python3 " + probeScript() + " " + path +
        " | PYTHONIOENCODING=utf-8 /usr/bin/python3 -c 'import json, sys\n"
        "r = json.load(sys.stdin)[0]\n"
        "print(len(r[\"errors\"]) + len(r[\"fixes\"]))\n"
        "for k in sorted(r[\"properties\"]): print(k, \"=\", r[\"properties\"][k])\n"
        "for t, v in r[\"custom_properties\"]: print(t, \"=\", v)'";
    const std::optional<std::string> output = run(command);
    std::remove(path.c_str());
    ASSERT_TRUE(output) << command;
    EXPECT_EQ(*output,
              "0\n"
              "$AUTHOR = J. M\xc3\xbcller\n"
              "$COMMENTS = First issue\n"
              "$HYPERLINKBASE = https://example.invalid/plans/\n"
              "$KEYWORDS = plan; site\n"
              "$LASTSAVEDBY = drafter\n"
              "$REVISIONNUMBER = C\n"
              "$TITLE = Site plan\n"
              "Client = ACME\n"
              "Sheet = \n"
              "Client = Second\n");
  }
}

// Keeps name as the drawing's "CANNOSCALE" in its variable dictionary, made when missing.
void keepScaleName(KvDbDatabase* db, const KvChar* name) {
  const KvDbDictionaryPtr named =
      KvDbDictionary::cast(db->namedObjectsDictionaryId().openOrThrow(KvDb::openForWriting).get());
  const KvString key(u"AcDbVariableDictionary");
  KvDbDictionaryPtr variables;
  if (named->idFor(key).isNull()) {
    variables = KvDbDictionary::createInstance();
    named->store(key, variables.get());
  } else {
    variables = KvDbDictionary::cast(named->idFor(key).openOrThrow(KvDb::openForWriting).get());
  }
  const KvSmartPtr<KvDbDictionaryVar> variable =
      KvDbDictionaryVar::cast(KvDbDictionaryVar::pseudoConstructor().get());
  variable->setValueText(name);
  variables->store(KvString(u"CANNOSCALE"), variable.get());
}

TEST_F(DrawingPropertiesDxf, CurrentAnnotationScaleIsResolvedByItsKeptNameAfterLoading) {
  const struct {
    const KvChar* kept;  // null: no entry
    const char* expected;
  } cases[] = {{u"1:4", "1:4"}, {u"1:100", "1:100"}, {nullptr, "1:1"}, {u"7:3", "1:1"}};
  for (const auto& c : cases) {
    for (const KvDb::DwgVersion version : {KvDb::kDwgAC1018, KvDb::kDwgAC1032}) {
      SCOPED_TRACE(std::to_string(int(version)) + " " + c.expected);
      KvSmartPtr<KvDbDatabase> source = emptyDatabase();
      source->createDefaultObjects(1);
      if (c.kept) keepScaleName(source.get(), c.kept);
      const KvSmartPtr<KvDbDatabase> back = load(save(source.get(), version, false), false);
      const KvDbObjectContextPtr scale = back->currentAnnotationScale();
      ASSERT_NE(scale.get(), nullptr);
      EXPECT_EQ(scale->fetchName().toAnsi(), std::string(c.expected));
    }
  }
}

}  // namespace

}  // namespace kvdbdrawingheaderdxftest
