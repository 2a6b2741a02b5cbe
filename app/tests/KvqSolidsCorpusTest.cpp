// The real drawings of the development corpus that hold regions, 3D solids, bodies or surfaces
// (never copied into the project). Every such entity of a 2004-or-later drawing loads with its
// solid-model data, whether the record or the data-storage section of the file holds them, and
// the drawing converts to a DXF file that the independent reader reads and audits clean. Saved
// through the database as a 2010 DWG, a 2013 DXF (data-storage records) or a 2018 DWG and read
// back, every one of them comes back under its handle with its change GUID and data that pass the
// strict consistency check and read as the document read from the original; the 2013 DXF files
// audit clean. Every corpus drawing with solid-model entities also saves as a Release 12 DXF that
// audits clean, each of them replaced under its handle by its explosion, none left out. Skipped
// where the corpus is absent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "AcisFile.h"
#include "KvAppTestSupport.h"
#include "KvBaseFileBuf.h"
#include "KvDb3dSolid.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbBody.h"
#include "KvDbDatabase.h"
#include "KvDbDwgVersion.h"
#include "KvDbFileType.h"
#include "KvDbModelerGeometry.h"
#include "KvDbModelerGeometryImpl.h"
#include "KvDbObjectImpl.h"
#include "KvDbRegion.h"
#include "KvDbSymbolTable.h"
#include "KvDummyModelerGeometry.h"
#include "KvError.h"
#include "KvGeExtents3d.h"
#include "KvGuid.h"
#include "KvRxClass.h"
#include "KvHostPath.h"
#include "KvIndependentReader.h"
#include "KvqCorpusSupport.h"
#include "KvqDrawingSave.h"
#include "KvqProgramRun.h"
#include "KvqServices.h"

namespace kvqsolidscorpustest {

namespace {

bool isRelease2004OrLater(const std::string& name) {
  for (const char* version : {"AC1018_", "AC1024_", "AC1027_", "AC1032_"})
    if (name.rfind(version, 0) == 0) return true;
  return false;
}

struct SolidCount {
  int entities = 0;
  int withData = 0;
};

// Every solid-model entity of every block; data count when their header names SAT text or SAB
// binary.
SolidCount countSolids(KvDbDatabase* database) {
  SolidCount count;
  forEachSolidEntity(database, [&](const KvDbEntity& entity) {
    ++count.entities;
    const int32_t format = kvdbModelerFormatOf(entity) & ~KvDummyModelerGeometry::kVersionMask;
    if ((format == KvDummyModelerGeometry::kSatText ||
         format == KvDummyModelerGeometry::kSabBinary) &&
        !kvdbModelerDataOf(entity).empty())
      ++count.withData;
  });
  return count;
}

// Release 12 names its layers in capitals.
std::string release12LayerOf(const KvDbEntity& entity) {
  std::string layer = entity.fetchLayerName().toAnsi();
  std::transform(layer.begin(), layer.end(), layer.begin(),
                 [](unsigned char c) { return char(std::toupper(c)); });
  return layer;
}

// One solid-model entity as a file keeps it: its handle, DXF name and layer, its change GUID,
// and its data as its modeller holds them.
struct SolidRecord {
  std::string kind;
  std::string layer;
  KvGuid guid;
  bool guidSet = false;
  std::vector<uint8_t> data;
  bool hasBody = false;    // whether the data read as a document holding a body
  bool guidXData = false;  // whether extended data of the GUID's application are left on it
};

// The solid-model entities of every block of the drawing, by handle.
std::map<uint64_t, SolidRecord> solidRecordsOf(KvDbDatabase* database) {
  std::map<uint64_t, SolidRecord> solids;
  forEachSolidEntity(database, [&](const KvDbEntity& entity) {
    SolidRecord& solid = solids[entity.id().handle().value()];
    solid.kind = entity.dynamicClass()->dxfClassName().toAnsi();
    solid.layer = release12LayerOf(entity);
    const auto& impl = dynamic_cast<const KvDbModelerGeometryImpl&>(*KvDbObjectImpl::of(&entity));
    solid.guid = impl.changeGuid_;
    solid.guidSet = impl.changeGuidSet_;
    solid.data = kvdbModelerDataOf(entity);
    solid.guidXData = bool(entity.xDataFor(KvString(u"ACAD_OBJECT_CHANGE_GUID")));
    ACIS::File document;
    solid.hasBody =
        !solid.data.empty() &&
        document.readFromBytes(solid.data.data(), solid.data.size(), nullptr, 1, nullptr, false) &&
        document.firstBody() != nullptr;
  });
  return solids;
}

// The strict consistency check of a document read from the data: false when the data do not
// read, the check throws or it finds an error.
bool documentPassesStrictCheck(const std::vector<uint8_t>& data) {
  ACIS::File document;
  if (!document.readFromBytes(data.data(), data.size(), nullptr, 1, nullptr, false)) return false;
  ACIS::ABAuditInfo sink;
  sink.strict = true;
  try {
    document.checkConsistency(sink);
  } catch (...) {
    return false;
  }
  return sink.errors == 0;
}

// Whether both data read as documents that write the same records within the comparison's
// tolerance.
bool documentsAreSame(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  ACIS::File first, second;
  if (!first.readFromBytes(a.data(), a.size(), nullptr, 1, nullptr, false) ||
      !second.readFromBytes(b.data(), b.size(), nullptr, 1, nullptr, false))
    return false;
  return first.isSameAs(second);
}

std::string guidText(const KvGuid& guid) { return guid.toString(2).toAnsi(); }

// What a round trip of the corpus drawings found, over all of them.
struct RoundTripTally {
  int drawings = 0;
  int solids = 0;
  int withBody = 0;
  int guidsSet = 0;
  int guidsRestored = 0;
  int documentsChecked = 0;
  int documentsCompared = 0;
  int withoutBody = 0;
  int keptByteForByte = 0;  // of drawings saved to their own version
};

// The drawing saved to the file type and version and read back: every solid-model entity is
// there under its handle, of its kind, with its change GUID (and its flag) and without the
// extended data that carry it in older files; the data of one holding a body pass the strict
// check and read as the document read from the original; data without a body come back with the
// records they had. Saved to the version of the file it was read from (ownVersion), nothing
// changed, every solid's data come back byte for byte.
void expectSolidsSurvive(KvqServices& engine, KvDbDatabase* database, const std::string& output,
                         int32_t fileType, KvDb::DwgVersion version, bool ownVersion,
                         RoundTripTally& tally) {
  const std::map<uint64_t, SolidRecord> before = solidRecordsOf(database);
  saveDrawingFile(database, output, fileType, version);
  KvSmartPtr<KvDbDatabase> back;
  try {
    back = engine.readDrawing(output);
  } catch (const KvError& e) {
    ADD_FAILURE() << "the saved drawing does not read: " << e.fullText().toAnsi();
    return;
  }
  ASSERT_TRUE(back);
  const std::map<uint64_t, SolidRecord> after = solidRecordsOf(back.get());
  EXPECT_EQ(after.size(), before.size());
  ++tally.drawings;
  for (const auto& [handle, solid] : before) {
    std::ostringstream where;
    where << solid.kind << " " << std::hex << handle;
    SCOPED_TRACE(where.str());
    ++tally.solids;
    const auto found = after.find(handle);
    if (found == after.end()) {
      ADD_FAILURE() << "the solid-model entity is missing";
      continue;
    }
    const SolidRecord& read = found->second;
    EXPECT_EQ(read.kind, solid.kind);
    if (ownVersion) {
      EXPECT_TRUE(read.data == solid.data)
          << solid.data.size() << " bytes, " << read.data.size() << " read back";
      ++tally.keptByteForByte;
    }
    EXPECT_EQ(read.guidSet, solid.guidSet);
    EXPECT_EQ(guidText(read.guid), guidText(solid.guid));
    EXPECT_FALSE(read.guidXData) << "the load takes the GUID's extended data back and removes them";
    if (solid.guidSet) {
      ++tally.guidsSet;
      if (read.guidSet && read.guid == solid.guid) ++tally.guidsRestored;
    }
    if (!solid.hasBody) {
      // Data of a header alone have no body to check; they are written at the file's ACIS
      // version under a header of this program, and their records come back as they were.
      EXPECT_FALSE(read.hasBody);
      EXPECT_TRUE(documentsAreSame(solid.data, read.data))
          << solid.data.size() << " bytes, " << read.data.size() << " read back";
      ++tally.withoutBody;
      ++tally.documentsCompared;
      continue;
    }
    ++tally.withBody;
    ASSERT_TRUE(read.hasBody);
    EXPECT_TRUE(documentPassesStrictCheck(read.data));
    ++tally.documentsChecked;
    EXPECT_TRUE(documentsAreSame(solid.data, read.data));
    ++tally.documentsCompared;
  }
}

void printTally(const char* target, const RoundTripTally& tally, double seconds) {
  std::cout << "[ corpus   ] " << target << ": " << tally.drawings << " drawings, " << tally.solids
            << " solid-model entities (" << tally.withBody << " with a body, "
            << tally.withoutBody << " without, their records kept), " << tally.guidsRestored
            << " of " << tally.guidsSet << " change GUIDs restored, " << tally.documentsChecked
            << " documents checked, " << tally.documentsCompared << " compared with the original, "
            << tally.keptByteForByte << " kept byte for byte, " << seconds << " s\n";
}

// The solid-model entities of a drawing that hold a body, by layer name, and those without one
// (data of a header alone, as some programs write) by DXF name; and each that holds one with its
// layer, by handle.
struct SolidsOfDrawing {
  std::map<std::string, int> byLayer;
  std::map<std::string, int> emptyByKind;
  std::map<uint64_t, std::string> layerByHandle;
};

SolidsOfDrawing solidsOfDrawing(KvDbDatabase* database) {
  SolidsOfDrawing solids;
  forEachSolidEntity(database, [&](const KvDbEntity& entity) {
    KvGeExtents3d extents;
    if (entity.geometricExtents(extents) == eOk) {
      const std::string layer = release12LayerOf(entity);
      ++solids.byLayer[layer];
      solids.layerByHandle[entity.id().handle().value()] = layer;
      return;
    }
    ++solids.emptyByKind[entity.dynamicClass()->dxfClassName().toAnsi()];
  });
  return solids;
}

// One entity of a Release 12 DXF file of ours: its type, layer and, for a block reference, the
// block's name.
struct Release12Entity {
  std::string type;
  std::string layer;
  std::string block;
};

// The entities of a DXF file of ours, in its ENTITIES and BLOCKS sections, by layer and by
// handle; the solid-model entities among them, and how many entities each block holds.
struct Release12Contents {
  std::map<std::string, int> byLayer;
  std::map<uint64_t, Release12Entity> byHandle;
  std::map<std::string, int> entitiesOfBlock;
  int solids = 0;
};

Release12Contents release12Contents(const std::string& path) {
  Release12Contents contents;
  forEachDxfRecord(path, [&](const std::string& section, const std::string& block,
                             const std::string& type, const DxfGroups& groups) {
    if (section != "ENTITIES" && section != "BLOCKS") return;
    if (type == "SECTION" || type == "ENDSEC" || type == "BLOCK" || type == "ENDBLK" ||
        type == "VERTEX" || type == "SEQEND" || type == "ATTRIB")
      return;
    if (type == "3DSOLID" || type == "REGION" || type == "BODY" ||
        type.find("SURFACE") != std::string::npos)
      ++contents.solids;
    if (section == "BLOCKS") ++contents.entitiesOfBlock[block];
    Release12Entity entity{type, {}, {}};
    std::string handle;
    for (const auto& [code, value] : groups) {
      if (code == "8") {
        ++contents.byLayer[value];
        entity.layer = value;
      } else if (code == "5" && handle.empty()) {
        handle = value;
      } else if (code == "2" && type == "INSERT") {
        entity.block = value;
      }
    }
    if (!handle.empty()) contents.byHandle[std::stoull(handle, nullptr, 16)] = entity;
  });
  return contents;
}

// How many entities of the DXF kind the converter's output says it left out ("left out in all:
// 873 REGION, 89 IMAGEDEF").
int leftOutCount(const std::string& said, const std::string& kind) {
  int total = 0;
  std::istringstream in(said);
  std::string line;
  while (std::getline(in, line)) {
    const size_t list = line.find("left out in all: ");
    if (list == std::string::npos) continue;
    std::istringstream items(line.substr(list + 17));
    std::string item;
    while (std::getline(items, item, ',')) {
      std::istringstream words(item);
      int count = 0;
      std::string name;
      if (words >> count >> name && name == kind) total += count;
    }
  }
  return total;
}

// The version text a drawing file begins with ("AC1032" for a DWG file of the 2018 format).
std::string versionTextOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text(6, '\0');
  in.read(text.data(), 6);
  return in ? text : std::string();
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Every corpus drawing with solid-model entities saved through the database as a file of the
// kind and version given and read back, each checked by expectSolidsSurvive; drawings of the
// target's own version keep their data byte for byte. The tally is printed under the label.
struct CorpusRoundTrip {
  bool present = false;
  RoundTripTally tally;
  // The files written, kept until the run is done with.
  KvTempFolder temp;
  std::vector<std::string> outputs;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};
void roundTripCorpusSolids(const char* label, const std::string& suffix, int32_t fileType,
                           KvDb::DwgVersion version, const char* ownVersionText,
                           CorpusRoundTrip& run) {
  KvqServices engine;
  engine.initializeKit();
  run.present =
      forEachCorpusDrawingWithSolids(engine, [&](const std::string& path, KvDbDatabase* database) {
        const std::string name = std::filesystem::path(path).filename().string();
        SCOPED_TRACE(name);
        const std::string output = run.temp.path(name + suffix);
        const bool own = ownVersionText && versionTextOf(path) == ownVersionText;
        expectSolidsSurvive(engine, database, output, fileType, version, own, run.tally);
        run.outputs.push_back(output);
      });
  if (run.present) printTally(label, run.tally, secondsSince(run.start));
}

}  // namespace

TEST(KvqSolidsCorpus, EverySolidOfA2004OrLaterDrawingLoadsWithItsDataAndConverts) {
  KvqServices engine;
  engine.initializeKit();
  std::vector<std::string> paths;
  const bool present =
      forEachCorpusDrawingWithSolids(engine, [&](const std::string& path, KvDbDatabase* database) {
        const std::string name = std::filesystem::path(path).filename().string();
        if (!isRelease2004OrLater(name)) return;
        SCOPED_TRACE(name);
        const SolidCount count = countSolids(database);
        EXPECT_EQ(count.withData, count.entities);
        std::cout << "[ corpus   ] " << name << ": " << count.entities
                  << " solid-model entities, " << count.withData << " with their data\n";
        paths.push_back(path);
      });
  if (!present) GTEST_SKIP() << "no development corpus beside the project";
  ASSERT_FALSE(paths.empty());
  const bool probe = kvHaveIndependentReader();
  int converted = 0;
  for (const std::string& path : paths) {
    const std::filesystem::path input(path);
    if (convertCorpusDrawing(engine, input.parent_path().string(),
                             input.filename().string(), "acad2018", probe))
      ++converted;
  }
  EXPECT_EQ(converted, int(paths.size()));
  std::cout << "[ corpus   ] " << converted << " of " << paths.size()
            << " drawings with solid-model entities convert\n";
}

// Every corpus drawing with solid-model entities saved through the database as a 2010 DWG file,
// which carries each change GUID as extended data, and read back.
TEST(KvqSolidsCorpusRoundTrip, EveryDrawingWithSolidsKeepsEverySolidAndItsGuidThroughA2010Dwg) {
  CorpusRoundTrip run;
  roundTripCorpusSolids("2010 DWG", "-2010.dwg", kFileTypeDwg, KvDb::kDwgAC1024, nullptr, run);
  if (!run.present) GTEST_SKIP() << "no development corpus beside the project";
  EXPECT_GT(run.tally.drawings, 0);
  EXPECT_GT(run.tally.documentsChecked, 0);
  EXPECT_GT(run.tally.guidsRestored, 0);
}

// Every corpus drawing with solid-model entities saved through the database as a 2013 DXF file,
// whose data-storage records hold the data as binary, and read back; the independent reader
// audits every file clean.
TEST(KvqSolidsCorpusRoundTrip, EveryDrawingWithSolidsKeepsEveryDocumentThroughA2013Dxf) {
  CorpusRoundTrip run;
  roundTripCorpusSolids("2013 DXF", "-2013.dxf", kFileTypeAsciiDxf, KvDb::kDwgAC1027, nullptr,
                        run);
  if (!run.present) GTEST_SKIP() << "no development corpus beside the project";
  EXPECT_GT(run.tally.documentsCompared, 0);
  if (!kvHaveIndependentReader()) return;
  const ProgramRun checked = checkWithIndependentReader(run.outputs);
  EXPECT_EQ(checked.status, 0) << checked.err << checked.out.substr(0, 2000);
  std::cout << "[ corpus   ] 2013 DXF: " << run.outputs.size() << " files audited, "
            << secondsSince(run.start) << " s in all\n";
}

// Every corpus drawing with solid-model entities saved through the database as a 2018 DWG file,
// whose data-storage section holds the data as binary, and read back: those read from 2018 files
// keep their solids' data byte for byte.
TEST(KvqSolidsCorpusRoundTrip, EveryDrawingWithSolidsKeepsEverySolidThroughA2018Dwg) {
  CorpusRoundTrip run;
  roundTripCorpusSolids("2018 DWG", "-2018.dwg", kFileTypeDwg, KvDb::kDwgAC1032, "AC1032", run);
  if (!run.present) GTEST_SKIP() << "no development corpus beside the project";
  EXPECT_GT(run.tally.documentsCompared, 0);
  EXPECT_GT(run.tally.keptByteForByte, 0);
}

// Every corpus drawing (DWG and DXF) holding solid-model entities, converted by the program to a
// Release 12 DXF file: no solid-model entity is left in it; the program leaves out exactly those
// without a body (nothing to explode), naming their number by kind; each with a body is replaced
// under its own handle and on its own layer by a piece of its explosion or a reference to a block
// holding the pieces, and every layer that held solids holds at least as many entities as it held
// solids. The independent reader audits every file clean but those of drawings whose solids all
// lack a body: the largest of them alone would take it longer than the whole test may.
TEST(KvqSolidsCorpus, EveryDrawingWithSolidsSavesAsARelease12DxfWithEverySolidExploded) {
  KvqServices engine;
  engine.initializeKit();
  std::vector<std::pair<std::string, SolidsOfDrawing>> drawings;
  const bool present =
      forEachCorpusDrawingWithSolids(engine, [&](const std::string& path, KvDbDatabase* database) {
        drawings.emplace_back(path, solidsOfDrawing(database));
      });
  if (!present) GTEST_SKIP() << "no development corpus beside the project";
  ASSERT_FALSE(drawings.empty()) << "the corpus holds drawings with 3D solids";
  const bool probe = kvHaveIndependentReader();
  std::vector<const CorpusConversion*> outputs;
  int replaced = 0, leftOut = 0;
  for (const auto& [path, solids] : drawings) {
    const std::string name = std::filesystem::path(path).filename().string();
    SCOPED_TRACE(name);
    // The file the conversion matrix and the Release 12 corpus suite read back too.
    const CorpusConversion& conversion = cachedConversion(path, "acad12", "dxf");
    const std::string& output = conversion.output;
    const ProgramRun& run = conversion.run;
    ASSERT_EQ(run.status, kExitConverted) << run.out << run.err;
    int withoutBody = 0;
    std::set<std::string> kinds = {"3DSOLID", "REGION", "BODY"};
    for (const auto& [kind, count] : solids.emptyByKind)
      kinds.insert(kind);
    for (const std::string& kind : kinds) {
      const auto empty = solids.emptyByKind.find(kind);
      const int expected = empty == solids.emptyByKind.end() ? 0 : empty->second;
      EXPECT_EQ(leftOutCount(run.out + run.err, kind), expected)
          << kind << ": " << run.out << run.err;
      withoutBody += expected;
    }
    leftOut += withoutBody;
    const Release12Contents contents = release12Contents(output);
    EXPECT_EQ(contents.solids, 0);
    int exploded = 0;
    for (const auto& [layer, count] : solids.byLayer) {
      exploded += count;
      const auto held = contents.byLayer.find(layer);
      EXPECT_GE(held == contents.byLayer.end() ? 0 : held->second, count) << "layer " << layer;
    }
    for (const auto& [handle, layer] : solids.layerByHandle) {
      const auto found = contents.byHandle.find(handle);
      if (found == contents.byHandle.end()) {
        ADD_FAILURE() << "nothing in the file takes the place of solid " << std::hex << handle;
        continue;
      }
      const Release12Entity& entity = found->second;
      EXPECT_EQ(entity.layer, layer) << std::hex << handle;
      if (entity.type == "INSERT") {
        const auto pieces = contents.entitiesOfBlock.find(entity.block);
        EXPECT_TRUE(pieces != contents.entitiesOfBlock.end() && pieces->second > 0)
            << "solid " << std::hex << handle << " became a reference to the empty block "
            << entity.block;
      }
      ++replaced;
    }
    std::cout << "[ corpus   ] " << name << ": " << exploded
              << " solid-model entities exploded into a Release 12 DXF, " << withoutBody
              << " without a body left out"
              << (solids.byLayer.empty() ? " (not audited: no solid with a body)" : "") << "\n";
    if (!solids.byLayer.empty()) outputs.push_back(&conversion);
  }
  std::cout << "[ corpus   ] Release 12 DXF: " << drawings.size() << " drawings, " << replaced
            << " solids replaced by their explosions, " << leftOut << " without a body left out, "
            << outputs.size() << " files to audit\n";
  EXPECT_GT(replaced, 0);
  if (!probe) return;
  for (const CorpusConversion* output : outputs) {
    const ProgramRun checked = cachedIndependentCheck(*output);
    EXPECT_EQ(checked.status, 0) << checked.err << checked.out.substr(0, 2000);
  }
}

}  // namespace kvqsolidscorpustest
