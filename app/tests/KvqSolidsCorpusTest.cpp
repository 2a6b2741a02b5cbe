// The real 2004-and-later drawings of the development corpus that hold regions, 3D solids or
// bodies (never copied into the project): every such entity loads with its solid-model data,
// whether the record or the data-storage section of the file holds them, and the drawing
// converts to a DXF file that the independent reader reads and audits clean. Every corpus
// drawing with solid-model entities also saves as a Release 12 DXF that audits clean, each of
// them replaced by its explosion, none left out. Skipped where the corpus is absent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "KvAppTestSupport.h"
#include "KvBaseFileBuf.h"
#include "KvDb3dSolid.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbBody.h"
#include "KvDbDatabase.h"
#include "KvDbModelerGeometry.h"
#include "KvDbRegion.h"
#include "KvDbSymbolTable.h"
#include "KvDummyModelerGeometry.h"
#include "KvError.h"
#include "KvGeExtents3d.h"
#include "KvRxClass.h"
#include "KvHostPath.h"
#include "KvIndependentReader.h"
#include "KvqCorpusSupport.h"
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

// Every region, 3D solid and body of every block; data count when their header names SAT text
// or SAB binary.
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

// The regions, 3D solids and bodies of every block of the drawing that hold a body, by layer
// name, and those without one (data of a header alone, as some programs write) by DXF name.
struct SolidsOfDrawing {
  std::map<std::string, int> byLayer;
  std::map<std::string, int> emptyByKind;
};

SolidsOfDrawing solidsOfDrawing(KvDbDatabase* database) {
  SolidsOfDrawing solids;
  forEachSolidEntity(database, [&](const KvDbEntity& entity) {
    KvGeExtents3d extents;
    if (entity.geometricExtents(extents) == eOk) {
      // Release 12 names its layers in capitals.
      std::string layer = entity.fetchLayerName().toAnsi();
      std::transform(layer.begin(), layer.end(), layer.begin(),
                     [](unsigned char c) { return char(std::toupper(c)); });
      ++solids.byLayer[layer];
      return;
    }
    const KvRxClass* c = entity.dynamicClass();
    ++solids.emptyByKind[c == KvDbRegion::staticClass()
                             ? "REGION"
                             : (c == KvDb3dSolid::staticClass() ? "3DSOLID" : "BODY")];
  });
  return solids;
}

// The entities of a DXF file of ours, in its ENTITIES and BLOCKS sections, by layer; and the
// solid-model entities among them.
struct Release12Contents {
  std::map<std::string, int> byLayer;
  int solids = 0;
};

Release12Contents release12Contents(const std::string& path) {
  Release12Contents contents;
  forEachDxfRecord(path, [&](const std::string& section, const std::string&,
                             const std::string& type, const DxfGroups& groups) {
    if (section != "ENTITIES" && section != "BLOCKS") return;
    if (type == "SECTION" || type == "ENDSEC" || type == "BLOCK" || type == "ENDBLK" ||
        type == "VERTEX" || type == "SEQEND" || type == "ATTRIB")
      return;
    if (type == "3DSOLID" || type == "REGION" || type == "BODY") ++contents.solids;
    for (const auto& [code, value] : groups)
      if (code == "8") ++contents.byLayer[value];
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

}  // namespace

TEST(KvqSolidsCorpus, EverySolidOfA2004OrLaterDrawingLoadsWithItsDataAndConverts) {
  const std::string folder = corpusFolder();
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no development corpus at " << folder;
  const std::vector<std::string> names = corpusDrawings(folder, isRelease2004OrLater);
  ASSERT_FALSE(names.empty());
  const bool probe = kvHaveIndependentReader();
  KvTempFolder temp;
  KvqServices engine;
  engine.initializeKit();
  int drawings = 0, converted = 0;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    SolidCount count;
    {
      const KvSmartPtr<KvDbDatabase> database =
          engine.loadDrawingFile(kvHostText((folder + "/" + name).c_str()), false, false,
                                 KvBaseFileBuf::kDenyNone, KvString());
      count = countSolids(database.get());
    }
    if (count.entities == 0) continue;
    ++drawings;
    EXPECT_EQ(count.withData, count.entities);
    std::cout << "[ corpus   ] " << name << ": " << count.entities
              << " regions, solids and bodies, " << count.withData << " with their data\n";
    if (convertCorpusDrawing(engine, temp, folder, name, "acad2018", probe)) ++converted;
  }
  EXPECT_EQ(converted, drawings);
  std::cout << "[ corpus   ] " << converted << " of " << drawings
            << " drawings with solid-model entities convert\n";
}

// Every corpus drawing (DWG and DXF) holding regions, 3D solids or bodies with a body, converted
// by the program to a Release 12 DXF file: the independent reader audits it clean, no
// solid-model entity is left in it, the program leaves out none but those without a body (which
// have nothing to explode), and every layer that held solids holds at least as many entities
// (their explosions) as it held solids. Drawings whose solids all lack a body are not converted:
// the largest of them alone would take the independent reader longer than the whole test may.
TEST(KvqSolidsCorpus, EveryDrawingWithSolidsSavesAsARelease12DxfWithEverySolidExploded) {
  KvqServices engine;
  engine.initializeKit();
  std::vector<std::pair<std::string, SolidsOfDrawing>> drawings;
  const bool present =
      forEachReadableCorpusDrawing(engine, [&](const std::string& path, KvDbDatabase* database) {
        SolidsOfDrawing solids = solidsOfDrawing(database);
        if (!solids.byLayer.empty()) drawings.emplace_back(path, std::move(solids));
      });
  if (!present) GTEST_SKIP() << "no development corpus beside the project";
  ASSERT_FALSE(drawings.empty()) << "the corpus holds drawings with 3D solids";
  const bool probe = kvHaveIndependentReader();
  KvTempFolder temp;
  std::vector<std::string> outputs;
  for (const auto& [path, solids] : drawings) {
    const std::string name = std::filesystem::path(path).filename().string();
    SCOPED_TRACE(name);
    const std::string output = temp.path(name + "-r12.dxf");
    const ProgramRun run =
        runConverterHere({"/InFile", path, "/OutFile", output, "/OutVer", "acad12"});
    ASSERT_EQ(run.status, kExitConverted) << run.out << run.err;
    for (const char* kind : {"3DSOLID", "REGION", "BODY"}) {
      const auto empty = solids.emptyByKind.find(kind);
      EXPECT_LE(leftOutCount(run.out + run.err, kind),
                empty == solids.emptyByKind.end() ? 0 : empty->second)
          << kind << ": " << run.out << run.err;
    }
    const Release12Contents contents = release12Contents(output);
    EXPECT_EQ(contents.solids, 0);
    int exploded = 0;
    for (const auto& [layer, count] : solids.byLayer) {
      exploded += count;
      const auto held = contents.byLayer.find(layer);
      EXPECT_GE(held == contents.byLayer.end() ? 0 : held->second, count) << "layer " << layer;
    }
    std::cout << "[ corpus   ] " << name << ": " << exploded
              << " solid-model entities exploded into a Release 12 DXF\n";
    outputs.push_back(output);
  }
  if (!probe) return;
  const ProgramRun checked = checkWithIndependentReader(outputs);
  EXPECT_EQ(checked.status, 0) << checked.err << checked.out.substr(0, 2000);
}

}  // namespace kvqsolidscorpustest
