// The solids of the development corpus (never copied into the project) between SAB and SAT:
// every solid's data go SAB -> SAT -> SAB -> SAT with the same text and records, the SAB again of
// the drawing's size but for the header strings, and the program
// saves each drawing to Release 14 and 2000 DWG and to 2000 and 2010 DXF with every solid as SAT
// text (which the independent reader finds line for line in the DXF files), and from there to
// 2018 DWG with every solid as SAB again. In Release 14 and 2000 the solids stand at ACIS 106 and
// 400, none kept at a later version, and pass the strict consistency check. Every solid of every
// corpus drawing that holds one is also written as SAT and SAB at the versions the document
// writes and read back under the strict check with its records in place. Skipped where the
// corpus is absent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "AcisEntity.h"
#include "AcisFile.h"
#include "AcisStreams.h"
#include "KvIBrEntity.h"
#include "KvAppTestSupport.h"
#include "KvBaseFileBuf.h"
#include "KvDb3dSolid.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbBody.h"
#include "KvDbDatabase.h"
#include "KvDbModelerGeometry.h"
#include "KvDbRegion.h"
#include "KvDbSymbolTable.h"
#include "KvHostPath.h"
#include "KvIndependentReader.h"
#include "KvModelerGeometry.h"
#include "KvqCorpusSupport.h"
#include "KvqServices.h"

namespace kvqsolidsconversioncorpustest {

namespace {

bool withSolids(const std::string& name) {
  // Every development drawing with regions, 3D solids or bodies in its blocks.
  for (const char* drawing : {"AC1024_AutoLISP-4-PARTS-LIST-JD-SIMPLE.dwg",
                              "AC1027_2014-cad-T2-triangle-plate-3D.dwg",
                              "AC1027_ufo-haha-wtf-6-part-view.dwg",
                              "AC1032_DishWasher-bearingortho.dwg",
                              "AC1032_JJH-DATA-california.dwg",
                              "AC1032_Mechanical-Keyboar-plate-2D.dwg",
                              "AC1032_autocad-lisp-1-pump-symbol.dwg"})
    if (name == drawing) return true;
  return false;
}

KvTimeStamp fixedClock() {
  KvTimeStamp t;
  t.setDate(5, 5, 2004);
  t.setTime(14, 46, 44, 0);
  return t;
}

struct Solid {
  int32_t word = -1;
  std::vector<uint8_t> data;
};

std::vector<Solid> solidsOf(KvqServices& engine, const std::string& path) {
  std::vector<Solid> solids;
  const KvSmartPtr<KvDbDatabase> database = engine.loadDrawingFile(
      kvHostText(path.c_str()), false, false, KvBaseFileBuf::kDenyNone, KvString());
  forEachSolidEntity(database.get(), [&](const KvDbEntity& entity) {
    solids.push_back({kvdbModelerFormatOf(entity), kvdbModelerDataOf(entity)});
  });
  return solids;
}

std::string written(ACIS::File& file, int32_t word) {
  file.clock = fixedClock;
  std::string out;
  file.writeToBytes(out, word, 1, nullptr);
  return out;
}

// The characters of the three header strings, which every write regenerates.
size_t headerTextSize(const ACIS::SatHeader& header) {
  return header.product.size() + header.versionText.size() + header.date.size();
}

// How many bytes more the document's transform records take as our binary writer puts them,
// their value in a text block (tag, 4-byte length, the text), than as the tagged tokens the
// drawings hold: four vectors of 25 bytes, a double of 9 and three logicals of 1.
int64_t transformTextGrowth(const ACIS::File& file) {
  static const ACIS::LogicalWords kWords[3] = {
      {"rotate", "no_rotate"}, {"reflect", "no_reflect"}, {"shear", "no_shear"}};
  constexpr int64_t kTokenBytes = 4 * 25 + 9 + 3;
  int64_t growth = 0;
  for (int32_t i = 0; i < file.recordCount(); ++i) {
    const auto* record = dynamic_cast<const ACIS::TableRecord*>(file.recordAt(i));
    if (!record || record->recordClass() != ACIS::RecordClass::Transform || !record->field(0).extra)
      continue;
    std::string text;
    ACIS::AUXStreamOutTextKV writer(text, file.version, file.header.firstTolerance);
    writer.writeTransform(record->field(0).extra->transform, kWords);
    growth += 5 + int64_t(text.size()) - kTokenBytes;
  }
  return growth;
}

// The SAT text of each solid, region and body the independent reader finds in a DXF file, and
// those our own reading gives, each as its lines without line ends and trailing blanks, in one
// order. The script then audits the file it read, as the reader's own check does (one read of
// the file for both), and prints each error after a line kAuditMark; the audit comes last, so
// that what it mends cannot change the lines taken.
constexpr const char* kAuditMark = "~~~~ audit";
constexpr const char* kSatLinesScript = R"PY(
import sys, ezdxf
doc = ezdxf.readfile(sys.argv[1])
for entity in doc.entitydb.values():
    if entity.dxftype() in ("3DSOLID", "REGION", "BODY"):
        for line in entity.acis_data:
            print(line.rstrip())
        print("~~~~ end of solid")
print("~~~~ audit")
auditor = doc.audit()
for error in auditor.errors:
    print("%s: %s" % (sys.argv[1], error.message))
for fix in auditor.fixes:
    print("%s: fix: %s" % (sys.argv[1], fix.message))
)PY";

std::vector<std::string> satTexts(const std::string& lines) {
  std::vector<std::string> texts(1);
  size_t at = 0;
  while (at < lines.size()) {
    size_t end = lines.find('\n', at);
    if (end == std::string::npos) end = lines.size();
    std::string line = lines.substr(at, end - at);
    at = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
      line.pop_back();
    if (line == "~~~~ end of solid") {
      texts.emplace_back();
      continue;
    }
    if (!line.empty()) texts.back() += line + "\n";
  }
  texts.pop_back();
  std::sort(texts.begin(), texts.end());
  return texts;
}

bool readInto(ACIS::File& file, const std::string& bytes) {
  return file.readFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), nullptr,
                            1, nullptr, false);
}

}  // namespace

// The document walked through its B-rep views as the access layer walks it: every face by id,
// its loops and their coedges, each coedge on an edge whose partner ring holds it, and every
// edge by id. Each walk is bounded by the record count, so a walk that does not come back fails.
void expectViewsWalk(const ACIS::File& file) {
  const int32_t bound = file.recordCount() + 1;
  size_t faces = 0;
  KvIBrFace* faceAt = nullptr;
  KvIBrFace* firstFace = file.brepFile()->stepFace(nullptr, faceAt);
  for (KvIBrFace* face = firstFace; face && faces <= size_t(bound);) {
    ++faces;
    KvIBrLoop* loopAt = nullptr;
    KvIBrLoop* firstLoop = face->stepLoop(nullptr, loopAt);
    int32_t loops = 0;
    for (KvIBrLoop* loop = firstLoop; loop && loops <= bound; ++loops) {
      EXPECT_EQ(loop->owningFace(), face);
      KvIBrCoedge* coedgeAt = nullptr;
      KvIBrCoedge* firstCoedge = loop->stepCoedge(nullptr, coedgeAt);
      int32_t coedges = 0;
      for (KvIBrCoedge* c = firstCoedge; c && coedges <= bound; ++coedges) {
        EXPECT_EQ(c->loop(), loop);
        KvIBrEdge* edge = c->edge();
        EXPECT_NE(edge, nullptr);
        if (edge) {
          EXPECT_EQ(loop->coedgeOfEdge(edge) != nullptr, true);
          bool inRing = false;
          KvIBrCoedge* ringAt = nullptr;
          KvIBrCoedge* ringFirst = edge->stepCoedge(nullptr, ringAt);
          int32_t ring = 0;
          for (KvIBrCoedge* r = ringFirst; r && ring <= bound; ++ring) {
            inRing = inRing || r == c;
            EXPECT_EQ(r->edge(), edge);
            r = edge->stepCoedge(ringFirst, ringAt);
            if (r == ringFirst) break;
          }
          EXPECT_LE(ring, bound) << "partner ring does not come round";
          EXPECT_TRUE(inRing);
        }
        c = loop->stepCoedge(firstCoedge, coedgeAt);
        if (c == firstCoedge) break;
      }
      EXPECT_LE(coedges, bound) << "loop does not come round";
      loop = face->stepLoop(firstLoop, loopAt);
      if (loop == firstLoop) break;
    }
    face = file.brepFile()->stepFace(firstFace, faceAt);
    if (face == firstFace) break;
  }
  EXPECT_EQ(faces, file.faceIds().size());
  size_t edges = 0;
  KvIBrEdge* edgeAt = nullptr;
  KvIBrEdge* firstEdge = file.brepFile()->stepEdge(nullptr, edgeAt);
  for (KvIBrEdge* e = firstEdge; e && edges <= size_t(bound);) {
    ++edges;
    int32_t kind = 0, id = 0;
    EXPECT_EQ(e->getSubentId(kind, id), eOk);
    EXPECT_EQ(id, int32_t(edges));
    e = file.brepFile()->stepEdge(firstEdge, edgeAt);
    if (e == firstEdge) break;
  }
  EXPECT_EQ(edges, file.edgeIds().size());
}

TEST(KvqSolidsConversionCorpus, EverySolidGoesFromSabToSatAndBackUnchanged) {
  const std::string folder = corpusFolder();
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no development corpus at " << folder;
  const std::vector<std::string> names = corpusDrawings(folder, withSolids);
  ASSERT_FALSE(names.empty());
  KvqServices engine;
  engine.initializeKit();
  std::vector<uint8_t> largestOfAll;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    int solids = 0, unknown = 0, understood = 0;
    size_t largest = 0;
    for (const Solid& solid : solidsOf(engine, folder + "/" + name)) {
      ASSERT_EQ(solid.word & ~KvModelerGeometry::kVersionMask, KvModelerGeometry::kSabBinary);
      ++solids;
      largest = std::max(largest, solid.data.size());
      if (solid.data.size() > largestOfAll.size()) largestOfAll = solid.data;
      const std::string sab(solid.data.begin(), solid.data.end());
      ACIS::File first;
      ACIS::ABAuditInfo sink;
      sink.strict = true;
      ASSERT_TRUE(first.readFromBytes(solid.data.data(), solid.data.size(), nullptr, 1, &sink,
                                      false));
      for (int32_t i = 0; i < first.recordCount(); ++i)
        // Unknown: no field table at all, or known only by the end of its name.
        if (first.recordAt(i)->recordClass() == ACIS::RecordClass::Unknown ||
            (first.recordAt(i)->unknownPart && !first.recordAt(i)->unknownPart->name.empty()))
          ++unknown;
      if (first.subtypesUnderstood()) ++understood;
      expectViewsWalk(first);
      const std::string sat = written(first, 0);
      ACIS::File second;
      ASSERT_TRUE(readInto(second, sat));
      ACIS::File third;
      const std::string sabAgain = written(second, ACIS::kWordBinary);
      ASSERT_TRUE(readInto(third, sabAgain));
      EXPECT_EQ(third.recordCount(), first.recordCount());
      EXPECT_EQ(written(third, 0), sat);
      // Through SAT the same bytes as written directly, and the drawing's own size but for the
      // header strings and the transform records' text blocks: every other field of every
      // record goes out in the form it came in.
      EXPECT_EQ(sabAgain, written(first, ACIS::kWordBinary));
      EXPECT_EQ(int64_t(sabAgain.size() - headerTextSize(third.header)) -
                    transformTextGrowth(third),
                int64_t(solid.data.size() - headerTextSize(first.header)));
    }
    EXPECT_EQ(unknown, 0) << "records of a kind not read field by field";
    EXPECT_EQ(understood, solids) << "solids with subtypes not read field by field";
    std::cout << "[ corpus   ] " << name << ": " << solids << " solids, largest " << largest
              << " bytes of SAB, " << unknown << " records of unknown type, " << understood
              << " with every subtype understood (convertible to another version)\n";
  }
  // The solid-model benchmark reads and writes the largest of them (KV_ACIS_BENCH_SAB).
  if (const char* out = std::getenv("KV_ACIS_LARGEST_SOLID")) {
    std::ofstream file(out, std::ios::binary);
    file.write(reinterpret_cast<const char*>(largestOfAll.data()), std::streamsize(largestOfAll.size()));
    EXPECT_TRUE(file.good()) << out;
  }
}

TEST(KvqSolidsConversionCorpus, OlderFilesHoldSatAndNewerOnesSabAgain) {
  const std::string folder = corpusFolder();
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no development corpus at " << folder;
  const std::vector<std::string> names = corpusDrawings(folder, withSolids);
  const bool probe = kvHaveIndependentReader();
  KvTempFolder temp;
  KvqServices engine;
  engine.initializeKit();
  // The ACIS version each release holds (0: not checked here).
  struct Target {
    const char* version;
    const char* extension;
    int32_t acis;
  } targets[] = {{"acad14", ".dwg", 106},
                 {"acad2000", ".dwg", 400},
                 {"acad2000", ".dxf", 400},
                 {"acad2010", ".dxf", 0}};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const size_t count = solidsOf(engine, folder + "/" + name).size();
    for (const Target& target : targets) {
      SCOPED_TRACE(std::string(target.version) + target.extension);
      // The program's output, which the conversion matrix reads back too.
      const CorpusConversion& conversion =
          cachedConversion(folder + "/" + name, target.version, target.extension + 1);
      const std::string& older = conversion.output;
      const ProgramRun& run = conversion.run;
      ASSERT_EQ(run.status, kExitConverted) << run.out << run.err;
      EXPECT_EQ((run.out + run.err).find("SAB data cannot"), std::string::npos) << run.err;
      // Every solid was taken down to the release's own version: none kept in a later one.
      EXPECT_EQ((run.out + run.err).find("kept as ACIS"), std::string::npos) << run.out << run.err;
      const std::vector<Solid> back = solidsOf(engine, older);
      EXPECT_EQ(back.size(), count);
      for (const Solid& solid : back) {
        EXPECT_EQ(solid.word & ~KvModelerGeometry::kVersionMask, KvModelerGeometry::kSatText);
        ASSERT_FALSE(solid.data.empty());
        // Read back at that version, the strict consistency check finds nothing wrong.
        ACIS::File file;
        ACIS::ABAuditInfo sink;
        sink.strict = true;
        try {
          EXPECT_TRUE(file.readFromBytes(solid.data.data(), solid.data.size(), nullptr, 1, &sink,
                                         false));
        } catch (const ACIS::ABException& e) {
          ADD_FAILURE() << "strict read failed " << e.code() << " " << e.message();
        }
        EXPECT_EQ(sink.errors, 0) << (sink.messages.empty() ? "" : sink.messages[0]);
        EXPECT_TRUE(file.subtypesUnderstood());
        if (target.acis != 0) EXPECT_EQ(file.version, target.acis);
      }
      if (probe && std::string(target.extension) == ".dxf") {
        // The independent reader reads and audits the file clean, and finds our SAT lines,
        // solid for solid.
        const std::string script = temp.path("sat-lines.py");
        writeText(script, kSatLinesScript);
        const ProgramRun lines = runPythonScript(temp, {script, older});
        ASSERT_EQ(lines.status, 0) << lines.err;
        const size_t mark = lines.out.rfind(std::string(kAuditMark) + "\n");
        ASSERT_NE(mark, std::string::npos) << lines.out.substr(0, 2000);
        const std::string findings = lines.out.substr(mark + std::strlen(kAuditMark) + 1);
        EXPECT_EQ(findings, "") << findings.substr(0, 2000);
        std::string ours;
        for (const Solid& solid : back)
          ours += std::string(solid.data.begin(), solid.data.end()) + "\n~~~~ end of solid\n";
        const std::vector<std::string> theirs = satTexts(lines.out.substr(0, mark));
        EXPECT_EQ(theirs.size(), count);
        EXPECT_TRUE(theirs == satTexts(ours)) << "the independent reader's SAT differs from ours";
      }
      const std::string newer = temp.path(name + "-" + target.version + target.extension +
                                          "-2018.dwg");
      const ProgramRun again =
          runConverterHere({"/InFile", older, "/OutFile", newer, "/OutVer", "acad2018"});
      ASSERT_EQ(again.status, kExitConverted) << again.out << again.err;
      const std::vector<Solid> modern = solidsOf(engine, newer);
      EXPECT_EQ(modern.size(), count);
      for (const Solid& solid : modern)
        EXPECT_EQ(solid.word & ~KvModelerGeometry::kVersionMask, KvModelerGeometry::kSabBinary);
    }
    std::cout << "[ corpus   ] " << name << ": " << count
              << " solids as SAT in R14 and 2000 DWG (ACIS 106 and 400, checked strictly), 2000 and"
              << " 2010 DXF, and as SAB from there"
              << " in 2018 DWG" << (probe ? "; the DXF audit clean, with our SAT lines" : "")
              << "\n";
  }
}

// SAT text with every run of blanks and line ends as one blank; binary data as they are.
std::string satTokens(const std::string& data) {
  if (data.rfind("ACIS BinaryFile", 0) == 0 || data.rfind("ASM BinaryFile", 0) == 0) return data;
  std::string tokens;
  for (const char c : data) {
    const bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\n';
    if (blank && (tokens.empty() || tokens.back() == ' ')) continue;
    tokens += blank ? ' ' : c;
  }
  return tokens;
}

// The classes of the document's records in order, the leading header record left out.
std::vector<ACIS::RecordClass> recordClasses(const ACIS::File& file) {
  std::vector<ACIS::RecordClass> classes;
  for (int32_t i = 0; i < file.recordCount(); ++i)
    if (file.recordAt(i)->recordClass() != ACIS::RecordClass::AsmHeader)
      classes.push_back(file.recordAt(i)->recordClass());
  return classes;
}

// One version of each span of versions that write the same fields: the lowest version the
// document accepts from each change of its record, subtype and header rules on.
constexpr int32_t kAcisWrittenVersions[] = {105,  106,   107,   200,   201,   202,   300,
                                            400,  500,   600,   700,   1100,  20800, 21200,
                                            21500, 21600, 21700, 21800, 22300};

// The versions the test writes: a few that cross the main changes (the releases the drawings
// hold and the approximations' level word), or every one of kAcisWrittenVersions with
// KV_ACIS_ALL_VERSIONS set.
std::vector<int32_t> testedAcisVersions() {
  if (std::getenv("KV_ACIS_ALL_VERSIONS"))
    return {std::begin(kAcisWrittenVersions), std::end(kAcisWrittenVersions)};
  return {106, 400, 500, 700, 21200, 21800};
}

TEST(KvqSolidsConversionCorpus, EverySolidIsWrittenAtEveryVersionAndReadBackTheSame) {
  const std::vector<int32_t> versions = testedAcisVersions();
  KvqServices engine;
  engine.initializeKit();
  size_t drawings = 0;
  const bool present = forEachCorpusDrawingWithSolids(engine, [&](const std::string& path,
                                                                  KvDbDatabase* database) {
    const std::string name = std::filesystem::path(path).filename().string();
    SCOPED_TRACE(name);
    ++drawings;
    std::vector<Solid> found;
    forEachSolidEntity(database, [&](const KvDbEntity& entity) {
      found.push_back({kvdbModelerFormatOf(entity), kvdbModelerDataOf(entity)});
    });
    size_t solids = 0, writes = 0;
    for (const Solid& solid : found) {
      ++solids;
      ACIS::File source;
      ASSERT_TRUE(source.readFromBytes(solid.data.data(), solid.data.size(), nullptr, 1, nullptr,
                                       false));
      for (const int32_t version : versions)
        for (const int32_t form : {ACIS::kWordText, ACIS::kWordBinary}) {
          SCOPED_TRACE(std::to_string(version) + (form == ACIS::kWordText ? " SAT" : " SAB"));
          std::string out;
          try {
            out = written(source, version | form);
          } catch (const ACIS::ABException& e) {
            // The save would keep such a solid at its own version.
            ADD_FAILURE() << "solid " << solids << " not written: " << e.code() << " "
                          << e.message();
            continue;
          }
          ++writes;
          ACIS::File back;
          ACIS::ABAuditInfo sink;
          sink.strict = true;
          try {
            ASSERT_TRUE(back.readFromBytes(reinterpret_cast<const uint8_t*>(out.data()),
                                           out.size(), nullptr, 1, &sink, false))
                << "solid " << solids;
          } catch (const ACIS::ABException& e) {
            ADD_FAILURE() << "solid " << solids << " fails the check: " << e.code() << " "
                          << e.message() << (sink.messages.empty() ? "" : sink.messages[0]);
            continue;
          }
          EXPECT_EQ(sink.errors, 0) << (sink.messages.empty() ? "" : sink.messages[0]);
          EXPECT_EQ(back.version, version);
          EXPECT_TRUE(back.subtypesUnderstood()) << "solid " << solids;
          // Read back and written again at that version, every record goes out as it came.
          // SAT text compares token for token: a subtype kept as read goes out on one line.
          const std::string again = satTokens(written(back, version | form));
          out = satTokens(out);
          if (again != out) {
            size_t at = 0;
            while (at < again.size() && at < out.size() && again[at] == out[at]) ++at;
            ADD_FAILURE() << "solid " << solids << " written again differs at " << at << ":\n"
                          << out.substr(at > 60 ? at - 60 : 0, 300) << "\n----\n"
                          << again.substr(at > 60 ? at - 60 : 0, 300);
          }
          // Every record of the source is read back, of its class and in its place; only the
          // leading header record, which versions before 20800 do not hold, is made again.
          EXPECT_EQ(recordClasses(back), recordClasses(source)) << "solid " << solids;
        }
    }
    std::cout << "[ corpus   ] " << name << ": " << solids << " solids, " << writes
              << " writes at " << versions.size() << " versions as SAT and SAB read back under"
              << " the strict check\n";
  });
  if (!present) GTEST_SKIP() << "no development corpus beside the project";
  EXPECT_GT(drawings, 0u);
}

}  // namespace kvqsolidsconversioncorpustest
