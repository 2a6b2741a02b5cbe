// What the tests over the development corpus of real drawings share: where it lies, why the
// normal load refuses a drawing, and the first line of a message.
#ifndef KVQ_CORPUS_SUPPORT_H
#define KVQ_CORPUS_SUPPORT_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "KvAppTestSupport.h"
#include "KvCorpusCurves.h"
#include "KvDb3dSolid.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbBody.h"
#include "KvDbDatabase.h"
#include "KvDbRegion.h"
#include "KvDbSurface.h"
#include "KvDbSymbolTable.h"
#include "KvDbViewport.h"
#include "KvBaseFileBuf.h"
#include "KvError.h"
#include "KvGeCurve3d.h"
#include "KvHostPath.h"
#include "KvTestPaths.h"
#include "KvqCommandLine.h"
#include "KvqConversionCache.h"
#include "KvqProgramRun.h"
#include "KvqServices.h"

inline std::string corpusFolder() {
  return (projectRoot() / ".." / "shared" / "corpus-dev" / "dwg").string();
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

// Every drawing of the development corpus's dwg and dxf folders that the test takes (by its place
// in the walk, counted from 0 over both folders in name order) and the engine reads, with its
// path; a drawing the engine refuses is left out. False, calling nothing, without the corpus.
template <class Takes, class Fn>
bool forEachReadableCorpusDrawingWhere(KvqServices& engine, Takes&& takes, Fn&& fn) {
  const std::filesystem::path corpus = projectRoot() / ".." / "shared" / "corpus-dev";
  if (!std::filesystem::is_directory(corpus)) return false;
  size_t place = 0;
  for (const char* folder : {"dwg", "dxf"})
    for (const std::string& name : corpusDrawings(
             (corpus / folder).string(), [](const std::string& n) { return n.size() > 4; })) {
      if (!takes(place++)) continue;
      const std::string path = (corpus / folder / name).string();
      KvSmartPtr<KvDbDatabase> database;
      try {
        database = engine.readDrawing(path);
      } catch (const KvError&) {
        continue;
      }
      if (database) fn(path, database.get());
    }
  return true;
}

// Every drawing of the corpus that the engine reads (forEachReadableCorpusDrawingWhere).
template <class Fn>
bool forEachReadableCorpusDrawing(KvqServices& engine, Fn&& fn) {
  return forEachReadableCorpusDrawingWhere(engine, [](size_t) { return true; }, fn);
}

// The model layout's active viewport record, then the viewports of the paper-space layouts.
inline std::vector<KvDbObjectId> layoutViewportIds(KvDbDatabase* drawing) {
  std::vector<KvDbObjectId> ids;
  if (!drawing->activeViewportId().isNull()) ids.push_back(drawing->activeViewportId());
  const auto blocks = KvDbSymbolTable::cast(drawing->blockTableId().openOrThrow().get());
  for (const auto it = blocks->newIterator(); !it->done(); it->step()) {
    const auto block = KvDbBlockTableRecord::query(it->openRecord().get());
    if (!block || !block->isLayout()) continue;
    for (KvDbObjectId id = block->nextEntityId({}); !id.isNull(); id = block->nextEntityId(id))
      if (KvSmartPtr<KvDbViewport>::queryFrom(id.open().get())) ids.push_back(id);
  }
  return ids;
}

// Every entity id of every block of the drawing, in each block's order.
template <class Fn>
void forEachBlockEntityId(KvDbDatabase* database, Fn&& fn) {
  forEachBlock(database, [&](KvDbBlockTableRecord* block) {
    for (KvDbObjectId id = block->nextEntityId(KvDbObjectId()); !id.isNull();
         id = block->nextEntityId(id))
      fn(id);
  });
}

inline std::string firstLine(const std::string& text) {
  const size_t end = text.find('\n');
  return end == std::string::npos ? text : text.substr(0, end);
}

// The groups of one DXF record after its 0 group: code and value, without surrounding blanks.
using DxfGroups = std::vector<std::pair<std::string, std::string>>;

// Calls fn(section, block, type, groups) for each record of a DXF file of ours, in file order:
// section is the name of the section the record lies in (empty outside one), block the name of
// the block last begun before it.
template <class Fn>
void forEachDxfRecord(const std::string& path, Fn&& fn) {
  std::ifstream in(path, std::ios::binary);
  std::string code, value, section, block, type;
  DxfGroups groups;
  auto trimmed = [](std::string& s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == ' '))
      s.pop_back();
    s.erase(0, s.find_first_not_of(' '));
  };
  auto finish = [&] {
    if (type.empty()) return;
    const auto name = std::find_if(groups.begin(), groups.end(),
                                   [](const auto& group) { return group.first == "2"; });
    const std::string named = name == groups.end() ? std::string() : name->second;
    if (type == "SECTION") section = named;
    if (type == "BLOCK") block = named;
    fn(section, block, type, groups);
    if (type == "ENDSEC") section.clear();
  };
  while (std::getline(in, code) && std::getline(in, value)) {
    trimmed(code);
    trimmed(value);
    if (code != "0") {
      groups.emplace_back(code, value);
      continue;
    }
    finish();
    type = value;
    groups.clear();
  }
  finish();
}

// Calls fn(section, block, type) for each entity of a DXF file of ours in its ENTITIES and
// BLOCKS sections, block is the name of the block an entity of the BLOCKS section lies in (block
// begins and ends are no entities).
template <class Fn>
void forEachDxfEntity(const std::string& path, Fn&& fn) {
  forEachDxfRecord(path, [&](const std::string& section, const std::string& block,
                             const std::string& type, const DxfGroups&) {
    if (section != "ENTITIES" && section != "BLOCKS") return;
    if (type != "SECTION" && type != "ENDSEC" && type != "BLOCK" && type != "ENDBLK")
      fn(section, block, type);
  });
}

// Whether an entity of the section and block lies in model space or a paper-space layout.
inline bool inModelOrPaperSpace(const std::string& section, const std::string& block) {
  return section == "ENTITIES" || (section == "BLOCKS" && block.rfind("*Paper_Space", 0) == 0);
}

// The entities of a DXF file of ours in model space and the paper-space layouts, counted as the
// corpus's independent counts are: attributes and viewports left out, every polyline a POLYLINE.
inline std::map<std::string, int> spaceCounts(const std::string& path) {
  std::map<std::string, int> counts;
  forEachDxfEntity(
      path, [&](const std::string& section, const std::string& block, const std::string& type) {
        if (!inModelOrPaperSpace(section, block)) return;
        if (type == "ATTRIB" || type == "VIEWPORT" || type == "VERTEX" || type == "SEQEND") return;
        ++counts[type == "LWPOLYLINE" ? "POLYLINE" : type];
      });
  return counts;
}

// The counts by kind that another DWG reader gives for each corpus drawing (see the corpus's
// README), by file name.
inline std::map<std::string, std::map<std::string, int>> independentCounts(
    const std::string& folder) {
  std::map<std::string, std::map<std::string, int>> counts;
  std::ifstream in(std::filesystem::path(folder).parent_path() / "INDEPENDENT-COUNTS.tsv");
  std::string file, kind, count;
  std::getline(in, file);  // the heading
  while (std::getline(in, file, '\t') && std::getline(in, kind, '\t') && std::getline(in, count))
    counts[std::filesystem::path(file).filename().string()]
          [kind == "LWPOLYLINE" ? "POLYLINE" : kind] += std::stoi(count);
  return counts;
}

// Where our output holds fewer entities of a kind than the other reader counts, and why that is
// no loss of ours.
struct KnownDifference {
  const char* file;
  const char* kind;
  const char* why;
};
constexpr KnownDifference kKnownDifferences[] = {
    // The remains of a deleted block: no owner holds them, the load names them, and the other
    // reader counts them in model space.
    {"AC1021_GraduationProject-A3-JD.dwg", "LINE", "records of a deleted block"},
    {"AC1021_GraduationProject-A3-JD.dwg", "MTEXT", "records of a deleted block"},
    {"AC1021_GraduationProject-A3-JD.dwg", "POINT", "records of a deleted block"},
    {"AC1021_GraduationProject-A3-JD.dwg", "SOLID", "records of a deleted block"},
    // The later columns of three multi-column MTEXTs: the file keeps each as an entity of its own
    // outside the block's list, and reading joins its text to its first column, so the
    // drawing holds three MTEXTs with columns where the other reader counts six.
    {"AC1027_comp50-Main-Sketch.dwg", "MTEXT", "columns joined to their MTEXT"},
};

inline bool knownDifference(const std::string& file, const std::string& kind) {
  for (const KnownDifference& d : kKnownDifferences)
    if ((std::string(d.file) == "*" || file == d.file) && kind == d.kind) return true;
  return false;
}

// The conversion of the input to a DXF file of the version, made once per test run and kept
// for every test that checks that very conversion (cachedConversion).
inline const CorpusConversion& sharedCorpusConversion(const std::string& input,
                                                      const std::string& version) {
  return cachedConversion(input, version, "dxf");
}

// The converter's name of the version a corpus drawing is of, from the version its name begins
// with, for the versions from Release 13 to 2013, whose files cannot hold a multiline attribute
// definition and keep one single-line ATTDEF per line instead; empty for any other name.
inline std::string splitAttributeVersionOf(const std::string& name) {
  static const std::pair<const char*, const char*> kVersions[] = {
      {"AC1012", "acad13"},   {"AC1014", "acad14"},   {"AC1015", "acad2000"},
      {"AC1018", "acad2004"}, {"AC1021", "acad2007"}, {"AC1024", "acad2010"},
      {"AC1027", "acad2013"}};
  for (const auto& [prefix, version] : kVersions)
    if (name.rfind(std::string(prefix) + "_", 0) == 0) return version;
  return std::string();
}

// The ATTDEFs of model space and the paper-space layouts in a DXF file of ours that an
// "ACAD_MLATT" record names as the second or a later line of a multiline attribute definition:
// the single-line entities that a file of 2013 or older holds for the lines of one definition,
// which reading joins into it again.
inline int splitAttributeDefinitionLines(const std::string& path) {
  std::set<std::string> lineRecords, spaceAttributeDefinitions;
  std::map<std::string, std::vector<std::string>> namedByRecord;
  forEachDxfRecord(path, [&](const std::string& section, const std::string& block,
                             const std::string& type, const DxfGroups& groups) {
    std::string handle, key;
    for (const auto& [code, value] : groups) {
      if (code == "5" && handle.empty()) {
        handle = value;
        if (type == "ATTDEF" && inModelOrPaperSpace(section, block))
          spaceAttributeDefinitions.insert(value);
      } else if (type == "DICTIONARY" && code == "3") {
        key = value;
      } else if (type == "DICTIONARY" && (code == "350" || code == "360")) {
        if (key == "ACAD_MLATT") lineRecords.insert(value);
        key.clear();
      } else if (type == "XRECORD" && code == "340") {
        namedByRecord[handle].push_back(value);
      }
    }
  });
  std::set<std::string> lines;
  for (const std::string& record : lineRecords)
    for (const std::string& line : namedByRecord[record])
      if (spaceAttributeDefinitions.count(line)) lines.insert(line);
  return int(lines.size());
}

// No entity of a class the engine has is missing from our DXF output of the drawing against the
// other reader's counts, but for the differences known and explained above. The other reader
// counts the ATTDEFs of a corpus drawing as its file holds them: a file of 2013 or older keeps a
// multiline definition as one single-line ATTDEF per line, and our output of a later version
// holds the definition once. Those ATTDEFs are the lines that the drawing saved again in its own
// version holds apart (by the converter, into a DXF file of that version).
inline void expectNoEntityMissing(
    const std::map<std::string, std::map<std::string, int>>& independent, const std::string& name,
    const std::string& dxfPath) {
  const auto theirs = independent.find(name);
  if (theirs == independent.end()) return;
  const std::map<std::string, int> ours = spaceCounts(dxfPath);
  for (const auto& [kind, count] : theirs->second) {
    const auto found = ours.find(kind);
    const int held = found == ours.end() ? 0 : found->second;
    if (held >= count || knownDifference(name, kind)) continue;
    const std::string ownVersion = splitAttributeVersionOf(name);
    if (kind == "ATTDEF" && !ownVersion.empty()) {
      const CorpusConversion& own = sharedCorpusConversion(corpusFolder() + "/" + name, ownVersion);
      const int lines =
          own.run.status == kExitConverted ? splitAttributeDefinitionLines(own.output) : 0;
      if (held + lines >= count) {
        std::cout << "[ corpus   ] " << name << ": " << held << " ATTDEF where another reader "
                  << "counts " << count << ", " << lines << " lines of multiline definitions "
                  << "that the " << ownVersion << " file holds apart\n";
        continue;
      }
    }
    ADD_FAILURE() << name << ": " << held << " " << kind << " where another reader counts "
                  << count;
  }
}

// Checks what converting one corpus drawing gave, with the independent reader when there is one;
// a failure must name the drawing. Prints one line per drawing and answers whether it converted.
inline bool checkCorpusConversion(KvqServices& engine, const std::string& folder,
                                  const std::string& name, const CorpusConversion& conversion,
                                  bool probe) {
  SCOPED_TRACE(name);
  const std::string input = folder + "/" + name;
  const ProgramRun& run = conversion.run;
  if (run.status != kExitConverted) {
    // A failure names the drawing and says why.
    const std::string said = run.out + run.err;
    EXPECT_NE(said.find(name), std::string::npos) << said;
    EXPECT_FALSE(std::filesystem::exists(conversion.output));
    std::cout << "[ corpus   ] " << name
              << ": fails: " << firstLine(run.err.empty() ? run.out : run.err)
              << "\n             loading alone: " << loadError(engine, input) << "\n";
    return false;
  }
  if (!probe) {
    std::cout << "[ corpus   ] " << name << ": converts (no independent reader to check)\n";
    return true;
  }
  const ProgramRun checked = cachedIndependentCheck(conversion);
  EXPECT_EQ(checked.status, 0) << checked.err << checked.out.substr(0, 2000);
  std::cout << "[ corpus   ] " << name << ": converts, "
            << (checked.status == 0 ? "reads and audits clean" : "FAILS the independent reader")
            << "\n";
  return true;
}

// Converts one corpus drawing with the program to a DXF of the version (once per test run) and
// checks it (checkCorpusConversion).
inline bool convertCorpusDrawing(KvqServices& engine, const std::string& folder,
                                 const std::string& name, const char* outVersion, bool probe) {
  return checkCorpusConversion(engine, folder, name,
                               sharedCorpusConversion(folder + "/" + name, outVersion), probe);
}

// Whether the object keeps its shape as solid-model data: a region, 3D solid, body or surface.
inline bool isSolidModelEntity(const KvDbObject& object) {
  const KvRxClass* c = object.dynamicClass();
  return c == KvDbRegion::staticClass() || c == KvDb3dSolid::staticClass() ||
         c == KvDbBody::staticClass() || object.isKindOf(KvDbSurface::staticClass());
}

// Every region, 3D solid, body and surface of every block of the drawing, in block and entity
// order.
template <class Fn>
void forEachSolidEntity(KvDbDatabase* database, Fn&& fn) {
  forEachBlock(database, [&](KvDbBlockTableRecord* block) {
    for (KvDbObjectId id = block->nextEntityId(KvDbObjectId()); !id.isNull();
         id = block->nextEntityId(id)) {
      const KvSmartPtr<KvDbObject> object = id.openOrThrow();
      if (isSolidModelEntity(*object)) fn(*KvDbEntity::cast(object.get()));
    }
  });
}

// The paths of the corpus drawings holding solid-model entities, once a walk has found them; one
// list per test process, whatever the callers' function types.
struct CorpusSolidDrawings {
  std::vector<std::string> paths;
  bool walked = false;
};
inline CorpusSolidDrawings& corpusSolidDrawings() {
  static CorpusSolidDrawings kept;
  return kept;
}

// Where the first test process of a run that walked the whole corpus keeps the paths it found for
// the others (in the conversion cache's folder): named by the program the engine is built into
// and the corpus's files, their names, sizes and times.
inline std::string corpusSolidDrawingsRecord() {
  using namespace kvqconversioncache;
  KeyHash hash;
  hash.add(programIdentity());
  const std::filesystem::path corpus = projectRoot() / ".." / "shared" / "corpus-dev";
  for (const char* folder : {"dwg", "dxf"})
    for (const std::string& name : corpusDrawings((corpus / folder).string(),
                                                  [](const std::string&) { return true; })) {
      const std::filesystem::path path = corpus / folder / name;
      std::error_code ignored;
      hash.add(path.string() + "|" + std::to_string(std::filesystem::file_size(path, ignored)) +
               "|" +
               std::to_string(
                   std::filesystem::last_write_time(path, ignored).time_since_epoch().count()));
    }
  return cacheFolder() + "/solid-drawings-" + hash.hex() + ".list";
}

// Every drawing of the development corpus that the engine reads and that holds solid-model
// entities, in name order, with its path and the database read. The first call of a test run
// reads every corpus drawing and keeps the paths of those, for the test processes of the run;
// later calls read only them. False, calling nothing, without the corpus.
template <class Fn>
bool forEachCorpusDrawingWithSolids(KvqServices& engine, Fn&& fn) {
  CorpusSolidDrawings& kept = corpusSolidDrawings();
  const bool corpusThere =
      std::filesystem::is_directory(projectRoot() / ".." / "shared" / "corpus-dev");
  if (!kept.walked && corpusThere) {
    std::vector<std::string> texts;
    if (kvqconversioncache::readRecord(corpusSolidDrawingsRecord(), 1, texts)) {
      kept.paths.clear();
      std::istringstream lines(texts[0]);
      for (std::string path; std::getline(lines, path);)
        kept.paths.push_back(path);
      kept.walked = true;
    }
  }
  if (!kept.walked) {
    kept.paths.clear();
    const bool present =
        forEachReadableCorpusDrawing(engine, [&](const std::string& path, KvDbDatabase* database) {
          bool any = false;
          forEachSolidEntity(database, [&](const KvDbEntity&) { any = true; });
          if (!any) return;
          kept.paths.push_back(path);
          fn(path, database);
        });
    kept.walked = present;
    if (present) {
      std::string paths;
      for (const std::string& path : kept.paths)
        paths += path + "\n";
      kvqconversioncache::writeRecord(corpusSolidDrawingsRecord(), {paths});
    }
    return present;
  }
  for (const std::string& path : kept.paths) {
    KvSmartPtr<KvDbDatabase> database;
    try {
      database = engine.readDrawing(path);
    } catch (const KvError& e) {
      ADD_FAILURE() << path << " was read before and is refused now: " << e.fullText().toAnsi();
      continue;
    }
    if (database) fn(path, database.get());
  }
  return true;
}

// A corpus suite run as shards, each a typed test of its own, so that CTest runs them on as many
// cores as it has: TYPED_TEST_SUITE(Suite, KvqShards<8>, KvqShardNames) names them "Shard0" on.
template <int... Shard>
auto kvqShardTypes(std::integer_sequence<int, Shard...>)
    -> testing::Types<std::integral_constant<int, Shard>...>;
template <int Count>
using KvqShards = decltype(kvqShardTypes(std::make_integer_sequence<int, Count>()));

struct KvqShardNames {
  template <class Shard>
  static std::string GetName(int) {
    return "Shard" + std::to_string(Shard::value);
  }
};

// The jobs dealt out to count shards by their cost (a job's member cost): the costliest first,
// each to the shard with the least so far. The same jobs always give the same shards.
template <class Job>
std::vector<std::vector<Job>> kvqDealToShards(std::vector<Job> jobs, size_t count) {
  std::stable_sort(jobs.begin(), jobs.end(),
                   [](const Job& a, const Job& b) { return a.cost > b.cost; });
  std::vector<std::vector<Job>> shards(count);
  std::vector<uint64_t> load(count, 0);
  for (Job& job : jobs) {
    const size_t least = size_t(std::min_element(load.begin(), load.end()) - load.begin());
    load[least] += job.cost;
    shards[least].push_back(std::move(job));
  }
  return shards;
}

#endif  // KVQ_CORPUS_SUPPORT_H
