// The real drawings of the 2007 format in the development corpus (never copied into the project):
// each converts to a DXF 2018 file that the independent reader reads and audits clean; saved as
// a 2004, 2007 and 2018 DWG file it reads back clean; our 2007 files lay out their sections
// as the corpus files do; and damaged copies (cut short,
// bytes flipped beyond what the codes repair) fail with a clean error that names the file.
// Skipped where the corpus is absent.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "KvAppTestSupport.h"
#include "KvDbDatabase.h"
#include "KvDwgR21FileController.h"
#include "KvDwgR21PagedStream.h"
#include "KvFlatMemStream.h"
#include "KvIndependentReader.h"
#include "KvTestPaths.h"
#include "KvqCorpusSupport.h"

namespace kvqdwgr21corpustest {

namespace {

bool isOf2007(const std::string& name) { return name.rfind("AC1021_", 0) == 0; }

using Bytes = std::vector<uint8_t>;

struct LoadResult {
  KvResult code = eOk;
  std::string text;
};

LoadResult loadWithEngine(KvqServices& engine, const std::string& path) {
  LoadResult r;
  try {
    engine.loadDrawingFile(kvHostText(path.c_str()), false, false, KvBaseFileBuf::kDenyNone,
                           KvString());
  } catch (const KvError& e) {
    r.code = e.resultCode();
    r.text = e.fullText().toAnsi();
  }
  return r;
}

// The 2007 drawings of the corpus; the test is skipped without them.
class KvqDwgR21Corpus : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = corpusFolder();
    if (!std::filesystem::is_directory(folder))
      GTEST_SKIP() << "no development corpus at " << folder;
    names = corpusDrawings(folder, isOf2007);
    if (names.empty()) GTEST_SKIP() << "no 2007 drawings in " << folder;
  }
  std::string folder;
  std::vector<std::string> names;
};

}  // namespace

TEST_F(KvqDwgR21Corpus, EachDrawingConvertsToDxfThatReadsClean) {
  const bool probe = kvHaveIndependentReader();
  KvqServices engine;
  engine.initializeKit();
  const std::map<std::string, std::map<std::string, int>> independent = independentCounts(folder);
  int converted = 0;
  for (const std::string& name : names) {
    const bool ok = convertCorpusDrawing(engine, folder, name, "acad2018", probe);
    EXPECT_TRUE(ok) << name;
    if (ok) ++converted;
    if (ok)
      expectNoEntityMissing(independent, name,
                            sharedCorpusConversion(folder + "/" + name, "acad2018").output);
  }
  std::cout << "[ corpus   ] AC1021: " << converted << " of " << names.size() << " convert\n";
}

// One drawing keeps the records of a deleted block that no owner holds any more: they are no
// part of the drawing, and leaving them out is said, by class.
TEST_F(KvqDwgR21Corpus, RecordsNoOwnerHoldsAreLeftOutWithAWord) {
  const std::string input = folder + "/AC1021_GraduationProject-A3-JD.dwg";
  if (!std::filesystem::exists(input)) GTEST_SKIP() << "no " << input;
  KvTempFolder temp;
  const ProgramRun run =
      runProgram(temp, {"/InFile", input, "/OutFile", temp.path("out.dxf"), "/Hide"});
  ASSERT_EQ(run.status, kExitConverted) << run.err;
  EXPECT_NE(run.err.find("qm: " + input +
                         ": warning: 26 records of the file belong to no owner and are left out: "
                         "10 LINE, 6 POINT, 4 SOLID, 2 BLOCK, 2 ENDBLK, 2 MTEXT\n"),
            std::string::npos)
      << run.err;
}

TEST_F(KvqDwgR21Corpus, EachDrawingSavedAs2004To2018DwgReadsBack) {
  const bool probe = kvHaveIndependentReader();
  KvTempFolder temp;
  for (const std::string& name : names) {
    for (const char* version : {"acad2004", "acad2007", "acad2018"}) {
      SCOPED_TRACE(name + " as " + version);
      // The DWG file of the matrix and the other corpus suites.
      const CorpusConversion& conversion = cachedConversion(folder + "/" + name, version, "dwg");
      const ProgramRun& run = conversion.run;
      ASSERT_EQ(run.status, kExitConverted) << run.out << run.err;
      const std::string& saved = conversion.output;
      // The DWG file goes through the program again; what it holds must read clean.
      const std::string back = temp.path(name + "." + version + ".dwg.dxf");
      const ProgramRun again =
          runConverterHere({"/InFile", saved, "/OutFile", back, "/OutVer", "acad2018"});
      ASSERT_EQ(again.status, kExitConverted) << again.out << again.err;
      EXPECT_EQ((again.out + again.err).find("recovered"), std::string::npos) << again.err;
      if (probe) {
        const ProgramRun checked = checkWithIndependentReader({back});
        EXPECT_EQ(checked.status, 0) << checked.err << checked.out.substr(0, 2000);
      }
    }
    std::cout << "[ corpus   ] " << name
              << " to 2004, 2007 and 2018 DWG: converts and reads back\n";
  }
}

namespace {

Bytes bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

// Every section of our 2007 file that a corpus file has too carries the same hash code, coding
// and encryption value, and, unless its content sizes it, the same page size (the corpus files'
// writers differ on the application information's: 0x200 or 0x300).
TEST_F(KvqDwgR21Corpus, OurSectionsAreLaidOutAsInTheCorpusFiles) {
  KvTempFolder temp;
  const std::string saved = temp.path("ours.dwg");
  const ProgramRun run = runProgram(
      temp, {"/InFile", folder + "/" + names[0], "/OutFile", saved, "/OutVer", "acad2007"});
  ASSERT_EQ(run.status, kExitConverted) << run.out << run.err;
  Bytes ours = bytesOf(saved);
  auto oursStream = KvFlatMemStream::createNew(ours.data(), ours.size(), 0);
  KvDwgR21FileController written;
  written.openContainer(oursStream.get());
  size_t compared = 0;
  for (const std::string& name : names) {
    Bytes theirs = bytesOf(folder + "/" + name);
    auto stream = KvFlatMemStream::createNew(theirs.data(), theirs.size(), 0);
    KvDwgR21FileController real;
    real.openContainer(stream.get());
    for (const auto& s : written.sections()) {
      const KvDwgR21FileSection* r = real.findSection(s->name().c_str());
      if (!r) continue;
      SCOPED_TRACE(name + " " + s->name());
      EXPECT_EQ(s->hash(), r->hash());
      EXPECT_EQ(s->encoding(), r->encoding());
      EXPECT_EQ(s->encrypted(), r->encrypted());
      const bool sizedByContent = s->name() == "AcDb:SummaryInfo" || s->name() == "AcDb:Preview" ||
                                  s->name() == "AcDb:VBAProject" ||
                                  s->name() == "AcDb:FileDepList" || s->name() == "AcDb:AppInfo";
      if (!sizedByContent) {
        EXPECT_EQ(s->pageSize(), r->pageSize());
      }
      ++compared;
    }
  }
  EXPECT_GE(compared, 11 * names.size());
}

namespace {

// Where the pages of a section begin in the file, by the container's own reading.
uint64_t firstPageOf(const Bytes& file, const char* section) {
  Bytes copy = file;
  auto stream = KvFlatMemStream::createNew(copy.data(), copy.size(), 0);
  KvDwgR21FileController c;
  c.openContainer(stream.get());
  const KvDwgR21FileSection* s = c.findSection(section);
  if (!s || s->pages().empty()) return 0;
  return c.pageFileOffset(s->pages().front().pageId);
}

void flip(Bytes& b, uint64_t at, uint64_t step, int count) {
  for (int k = 0; k < count; ++k)
    if (at + k * step < b.size()) b[size_t(at + k * step)] ^= 0x5A;
}

struct Damage {
  const char* what;
  std::function<void(Bytes&)> apply;
  KvResult expected;
};

}  // namespace

// One damaged copy per case of the smallest 2007 drawing: the load fails with the expected code
// and a message naming the copy, never with a crash or a partly read drawing.
TEST_F(KvqDwgR21Corpus, DamagedDrawingsFailCleanlyNamingTheFile) {
  std::string smallest = names.front();
  for (const std::string& n : names)
    if (std::filesystem::file_size(folder + "/" + n) <
        std::filesystem::file_size(folder + "/" + smallest))
      smallest = n;
  const Bytes original = readWholeFile(folder + "/" + smallest);
  const uint64_t headerPage = firstPageOf(original, "AcDb:Header");
  const uint64_t handlesPage = firstPageOf(original, "AcDb:Handles");
  ASSERT_GT(headerPage, 0u);
  ASSERT_GT(handlesPage, 0u);
  // The header block's three code words are interleaved: bytes 0x80 + 3k belong to word 0, and
  // nine of them are one more than the strong code repairs. Data pages of these files are
  // interleaved words of the light code: three bytes of one word (every n-th byte) are too many.
  const std::vector<Damage> cases = {
      {"cut inside the header block", [](Bytes& b) { b.resize(0x300); }, eDwgNeedsRecovery},
      {"cut after the header block", [](Bytes& b) { b.resize(0x480 + 0x100); }, eDwgNeedsRecovery},
      {"cut to half", [](Bytes& b) { b.resize(b.size() / 2); }, eDwgNeedsRecovery},
      {"nine bytes of one header word", [](Bytes& b) { flip(b, 0x80, 3, 9); }, eDwgCRCError},
      {"whole header block", [](Bytes& b) { flip(b, 0x80, 1, 765); }, eDwgCRCError},
      {"three bytes of a header-variables page word", [&](Bytes& b) { flip(b, headerPage, 3, 3); },
       eDwgCRCError},
      {"three bytes of an object-map page word", [&](Bytes& b) { flip(b, handlesPage, 2, 3); },
       eDwgCRCError},
  };
  KvTempFolder temp;
  KvqServices engine;
  engine.initializeKit();
  int n = 0;
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.what);
    Bytes damaged = original;
    d.apply(damaged);
    const std::string name = "damaged" + std::to_string(n++) + ".dwg";
    writeWholeFile(temp.path(name), damaged);
    const LoadResult r = loadWithEngine(engine, temp.path(name));
    EXPECT_EQ(r.code, d.expected) << r.text;
    EXPECT_NE(r.text.find(name), std::string::npos) << r.text;
  }
}

}  // namespace kvqdwgr21corpustest
