// Every drawing of the development corpus (never copied into the project) converted by the
// program to the outputs it offers: ASCII DXF of every version from Release 12 to 2018, binary
// DXF of 2000 and 2018, and DWG of every version from Release 12 to 2018. Each output is read
// back by our own reader without the recovery, an audit of it finds nothing, and it holds the
// entities of the 2018 DXF output by class, in model space, in the paper-space layouts and in
// the blocks, but for what the conversion named as left out on its error output and what the
// target cannot hold and has decomposed into older entities. Each DXF output loads in the
// independent reader with no error and no fix. Skipped where the corpus is absent.
//
// The whole matrix, 85 drawings by 20 targets, costs some ten minutes of processor time in the
// sanitized build (seven in the test processes and the programs they start, under three in the
// independent reader), within what the test command can spend. On a machine where it costs too
// much, KV_MATRIX_SAMPLE=1 converts each pair of an input version and a target from the two
// smallest drawings of that version (the one drawing of a version that has only one) and every
// other drawing to four targets chosen by its name, besides the 2018 DXF output that every
// drawing is compared with. KV_MATRIX_DRAWINGS=NAME,... keeps it to the drawings whose
// names hold one of the parts given. The drawings are dealt out to shards by their cost, each shard a
// suite of its own, so that CTest runs them on as many cores as it has.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "KvAppTestSupport.h"
#include "KvAuditInfo.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvError.h"
#include "KvqCommandLine.h"
#include "KvqCorpusSupport.h"
#include "KvqProgramRun.h"
#include "KvqServices.h"

namespace kvqconversionmatrixtest {

namespace {

constexpr int kShards = 8;
// Targets each drawing beyond the two smallest of its version is converted to in the sample.
constexpr size_t kTargetsPerDrawing = 4;

enum class Format { kAsciiDxf, kBinaryDxf, kDwg };

struct Target {
  const char* version;  // the program's name of it
  Format format;
};

constexpr Target kTargets[] = {
    {"acad2018", Format::kAsciiDxf},  // the reference every other output is compared with
    {"acad12", Format::kAsciiDxf},    {"acad13", Format::kAsciiDxf},
    {"acad14", Format::kAsciiDxf},    {"acad2000", Format::kAsciiDxf},
    {"acad2004", Format::kAsciiDxf},  {"acad2007", Format::kAsciiDxf},
    {"acad2010", Format::kAsciiDxf},  {"acad2013", Format::kAsciiDxf},
    {"acad2000", Format::kBinaryDxf}, {"acad2018", Format::kBinaryDxf},
    {"acad12", Format::kDwg},         {"acad13", Format::kDwg},
    {"acad14", Format::kDwg},         {"acad2000", Format::kDwg},
    {"acad2004", Format::kDwg},       {"acad2007", Format::kDwg},
    {"acad2010", Format::kDwg},       {"acad2013", Format::kDwg},
    {"acad2018", Format::kDwg},
};
constexpr size_t kReference = 0;

std::string targetName(const Target& target) {
  const char* kind = target.format == Format::kDwg         ? "DWG"
                     : target.format == Format::kBinaryDxf ? "binary DXF"
                                                           : "DXF";
  return std::string(kind) + " " + target.version;
}

// The outputs that are known not to pass yet, each with what is wrong with it, found and not
// mended: the suite prints them as known, and fails when one passes, so that a mend takes its
// row off this list. A row names the drawing, the target as targetName gives it and which check
// fails: "read back" (our reader or the independent one finds fault with the output) or
// "entities" (its entities differ from the 2018 output's without a word).
struct KnownFault {
  const char* drawing;
  const char* target;
  const char* check;
  const char* why;
};
constexpr KnownFault kKnownFaults[] = {
    {nullptr, nullptr, nullptr, nullptr},
};

const KnownFault* knownFault(const std::string& drawing, const std::string& target,
                             const char* check) {
  for (const KnownFault& fault : kKnownFaults)
    if (fault.drawing && drawing == fault.drawing && target == fault.target &&
        std::string(check) == fault.check)
      return &fault;
  return nullptr;
}

// The entity classes of the Release 12 files, and those each later release added that the
// converter writes as themselves: any other entity of a drawing is decomposed for that target,
// into older entities (a polyline for an ellipse or spline, texts for a multiline text, a block
// reference to an anonymous block for the rest) or into a proxy.
const std::vector<std::string>& release12Classes() {
  static const std::vector<std::string> classes = {
      "LINE",   "POINT",  "CIRCLE", "ARC",      "TRACE",  "SOLID",    "TEXT",  "SHAPE",
      "INSERT", "ATTDEF", "ATTRIB", "POLYLINE", "3DFACE", "VIEWPORT", "DIMENSION"};
  return classes;
}

bool targetHolds(const Target& target, const std::string& kind) {
  const std::string version = target.version;
  const auto in = [&](const std::vector<std::string>& classes) {
    return std::find(classes.begin(), classes.end(), kind) != classes.end();
  };
  if (in(release12Classes())) return true;
  if (version == "acad12") return false;
  static const std::vector<std::string> release13 = {
      "ELLIPSE", "SPLINE", "MTEXT",   "LEADER", "TOLERANCE", "MLINE",
      "RAY",     "XLINE",  "3DSOLID", "REGION", "BODY",      "ACAD_PROXY_ENTITY"};
  if (in(release13)) return true;
  if (version == "acad13") return false;
  static const std::vector<std::string> release14 = {"LWPOLYLINE", "HATCH", "IMAGE", "OLE2FRAME"};
  if (in(release14)) return true;
  if (version == "acad14") return false;
  return true;
}

// Entities by class ("LINE" → 12) in each part of a drawing: "model space", "layouts" (the
// paper-space blocks, however a version numbers them) and "blocks" (every other block, named or
// anonymous: an older version may make a named block anonymous, as it says). Every polyline
// counts as a POLYLINE: reading a file of Release 14 or older turns its plain 2D polylines into
// lightweight ones.
using ClassCounts = std::map<std::string, int>;
using PartCounts = std::map<std::string, ClassCounts>;

PartCounts entitiesByClass(KvDbDatabase* database) {
  PartCounts parts;
  forEachBlock(database, [&](KvDbBlockTableRecord* block) {
    std::string name;
    kvHostBytes(block->fetchName(), name);
    std::string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    const char* part = upper == "*MODEL_SPACE"              ? "model space"
                       : upper.rfind("*PAPER_SPACE", 0) == 0 ? "layouts"
                                                             : "blocks";
    ClassCounts& counts = parts[part];
    for (KvDbObjectId id = block->nextEntityId(KvDbObjectId()); !id.isNull();
         id = block->nextEntityId(id)) {
      if (id.objectErased()) continue;
      const KvSmartPtr<KvDbObject> object = id.openOrThrow();
      // Named as the conversion names what it leaves out.
      const KvRxClass* named = object->dxfNameClass();
      std::string kind;
      kvHostBytes(named ? named->dxfClassName() : object->dynamicClass()->dxfClassName(), kind);
      ++counts[kind == "LWPOLYLINE" ? "POLYLINE" : kind];
    }
  });
  return parts;
}

// What the program's error output says it left out in all, by class, from its line "left out in
// all: 16 XRECORD, 3 SORTENTSTABLE"; polylines of every kind count as POLYLINE, as the entities
// do.
ClassCounts leftOutByClass(const std::string& err) {
  ClassCounts counts;
  const std::string said = "left out in all: ";
  const size_t at = err.rfind(said);
  if (at == std::string::npos) return counts;
  std::istringstream items(firstLine(err.substr(at + said.size())));
  std::string item;
  while (std::getline(items, item, ',')) {
    std::istringstream words(item);
    int count = 0;
    std::string kind;
    if (words >> count >> kind) counts[kind == "LWPOLYLINE" ? "POLYLINE" : kind] += count;
  }
  return counts;
}

std::string countsText(const ClassCounts& counts) {
  std::string text;
  for (const auto& [kind, count] : counts)
    text += (text.empty() ? "" : ", ") + std::to_string(count) + " " + kind;
  return text.empty() ? "nothing" : text;
}

// The differences between an output's entities and the reference's that nothing explains. A
// class the output has fewer of is explained by what its conversion named as left out beyond
// what the reference's did, or by the target's lacking the class; more entities of a class come
// only from such a decomposition, in the part it happened in, or in the blocks, where the
// replacements' pieces lie.
std::vector<std::string> unexplainedDifferences(const PartCounts& reference,
                                                const ClassCounts& referenceLeftOut,
                                                const PartCounts& output,
                                                const ClassCounts& outputLeftOut,
                                                const Target& target) {
  ClassCounts named;
  for (const auto& [kind, count] : outputLeftOut) {
    const auto before = referenceLeftOut.find(kind);
    named[kind] = count - (before == referenceLeftOut.end() ? 0 : before->second);
  }
  std::map<std::string, bool> decomposed;
  struct Surplus {
    std::string part, kind;
    int count;
  };
  std::vector<Surplus> surpluses;
  std::vector<std::string> unexplained;
  for (const char* part : {"model space", "layouts", "blocks"}) {
    ClassCounts want, got;
    if (const auto p = reference.find(part); p != reference.end()) want = p->second;
    if (const auto p = output.find(part); p != output.end()) got = p->second;
    ClassCounts every = want;
    for (const auto& [kind, count] : got)
      every[kind] += 0;
    for (const auto& [kind, unused] : every) {
      const int difference = want[kind] - got[kind];
      if (difference < 0) {
        surpluses.push_back({part, kind, -difference});
        continue;
      }
      if (difference == 0) continue;
      if (!targetHolds(target, kind)) {
        decomposed[part] = true;
        continue;
      }
      const int told = std::min(difference, std::max(0, named[kind]));
      named[kind] -= told;
      if (difference > told)
        unexplained.push_back(std::string(part) + ": " + std::to_string(difference - told) +
                              " " + kind + " fewer than the 2018 output, not named as left out");
    }
  }
  bool anyDecomposed = false;
  for (const auto& [part, yes] : decomposed)
    anyDecomposed = anyDecomposed || yes;
  // A multiline attribute goes into a Release 12 file as one single-line attribute per line,
  // which no reader of that version joins again.
  const bool splitsAttributes = std::string(target.version) == "acad12";
  for (const Surplus& s : surpluses) {
    if (decomposed[s.part] || (s.part == "blocks" && anyDecomposed)) continue;
    if (splitsAttributes && (s.kind == "ATTDEF" || s.kind == "ATTRIB")) continue;
    unexplained.push_back(s.part + ": " + std::to_string(s.count) + " " + s.kind +
                          " more than the 2018 output, with nothing decomposed");
  }
  return unexplained;
}

// The audit's findings on a drawing read back, one line each.
class FindingsAudit : public KvDbAuditInfo {
 public:
  void printErrorText(const KvString& name, const KvString& value, const KvString& validation,
                      const KvString& defaultValue) override {
    std::string line;
    for (const KvString* text : {&name, &value, &validation, &defaultValue}) {
      std::string bytes;
      kvHostBytes(*text, bytes);
      line += (line.empty() ? "" : " | ") + bytes;
    }
    if (findings.size() < 5) findings.push_back(line);
  }
  std::vector<std::string> findings;
};

// A drawing of the corpus with the targets it is converted to (the reference first).
struct Job {
  std::string path;
  std::string name;
  std::vector<size_t> targets;
  uint64_t cost;
};

// The version a corpus drawing's name begins with ("AC1015", "NOVER").
std::string inputVersionOf(const std::string& name) { return name.substr(0, name.find('_')); }

uint64_t nameSeed(const std::string& name) {
  uint64_t hash = 0xcbf29ce484222325ull;  // FNV-1a
  for (const unsigned char c : name)
    hash = (hash ^ c) * 0x100000001b3ull;
  return hash;
}

bool wholeMatrix() {
  const char* sample = std::getenv("KV_MATRIX_SAMPLE");
  return !sample || std::string(sample) != "1";
}

// KV_MATRIX_DRAWINGS, a list of names or parts of names separated by ",", keeps the matrix to
// the drawings that match one of them: a developer's way to run one drawing's row.
bool chosenDrawing(const std::string& name) {
  const char* chosen = std::getenv("KV_MATRIX_DRAWINGS");
  if (!chosen || !*chosen) return true;
  std::stringstream list(chosen);
  for (std::string part; std::getline(list, part, ',');)
    if (!part.empty() && name.find(part) != std::string::npos) return true;
  return false;
}

// Every drawing of the corpus with its targets, dealt out to the shards: the costliest first,
// each to the shard with the least so far (the cost is the drawing's bytes, with a conversion's
// start counted as a mid-sized drawing, times its targets). The same corpus always gives the
// same shards.
std::vector<std::vector<Job>> shardedJobs(const std::filesystem::path& corpus) {
  std::vector<Job> jobs;
  for (const char* kind : {"dwg", "dxf"}) {
    const std::filesystem::path folder = corpus / kind;
    if (!std::filesystem::is_directory(folder)) continue;
    for (const std::string& name : corpusDrawings(folder.string(), [](const std::string& n) {
           return n.size() > 4 && chosenDrawing(n);
         }))
      jobs.push_back({(folder / name).string(), name, {}, uint64_t(std::filesystem::file_size(folder / name))});
  }
  const size_t targetCount = std::size(kTargets);
  // In the sample, the two smallest drawings of each version take every target.
  std::map<std::string, std::vector<Job*>> byVersion;
  for (Job& job : jobs)
    byVersion[inputVersionOf(job.name)].push_back(&job);
  for (auto& [version, drawings] : byVersion) {
    std::stable_sort(drawings.begin(), drawings.end(),
                     [](const Job* a, const Job* b) { return a->cost < b->cost; });
    for (size_t i = 0; i < drawings.size(); ++i) {
      Job& job = *drawings[i];
      job.targets.push_back(kReference);
      if (wholeMatrix() || i < 2) {
        for (size_t t = 0; t < targetCount; ++t)
          if (t != kReference) job.targets.push_back(t);
        continue;
      }
      // Spread over the other targets from a place given by the name.
      const size_t others = targetCount - 1;
      const size_t start = size_t(nameSeed(job.name) % others);
      for (size_t k = 0; k < kTargetsPerDrawing; ++k)
        job.targets.push_back(1 + (start + k * others / kTargetsPerDrawing) % others);
    }
  }
  for (Job& job : jobs)
    job.cost = (job.cost + 200000) * job.targets.size();
  return kvqDealToShards(std::move(jobs), kShards);
}

// One output of a drawing, checked: what the program said and what reading it back found.
struct Checked {
  bool converted = false;
  bool clean = false;  // read back without recovery, audit finds nothing, independent reader too
  PartCounts entities;
  ClassCounts leftOut;
};

// Whether other corpus suites read the output of the target: the program's DXF of 2018, 2013,
// 2010, 2004, 2000 and Release 12, and its DWG files. Those are kept for the rest of the run;
// the others, among them the largest files, go once checked.
bool readElsewhere(const Target& target) {
  const std::string version = target.version;
  return target.format == Format::kDwg ||
         (target.format == Format::kAsciiDxf &&
          (version == "acad2018" || version == "acad2013" || version == "acad2010" ||
           version == "acad2004" || version == "acad2000" || version == "acad12"));
}

// Converts the drawing once per test run (cachedConversion): the corpus suites of each version
// read the same outputs.
Checked convertAndCheck(KvqServices& engine, const Job& job, const Target& target) {
  SCOPED_TRACE(targetName(target));
  Checked checked;
  std::vector<std::string> arguments = {"/OutVer", target.version, "/Hide"};
  if (target.format == Format::kBinaryDxf) arguments.push_back("/BinDXF");
  const CorpusConversion& conversion =
      cachedConversion(job.path, target.format == Format::kDwg ? "dwg" : "dxf", arguments);
  const ProgramRun& run = conversion.run;
  const std::string& output = conversion.output;
  std::string verdict;
  if (run.status != kExitConverted) {
    ADD_FAILURE() << "does not convert: " << firstLine(run.err.empty() ? run.out : run.err);
    verdict = "FAILS: " + firstLine(run.err.empty() ? run.out : run.err);
  } else {
    checked.converted = true;
    checked.leftOut = leftOutByClass(run.err);
    std::string problems;
    try {
      const KvSmartPtr<KvDbDatabase> back = engine.readDrawing(output);
      if (!engine.recoveryText().empty())
        problems += "needs recovery: " + firstLine(engine.recoveryText()) + "; ";
      FindingsAudit audit;
      audit.setFixErrors(false);
      back->runAudit(&audit);
      if (audit.numErrors() != 0) {
        problems += "audit finds " + std::to_string(audit.numErrors()) + ":";
        for (const std::string& finding : audit.findings)
          problems += " [" + finding + "]";
        problems += "; ";
      }
      checked.entities = entitiesByClass(back.get());
    } catch (const KvError& e) {
      problems += "unreadable: " + firstLine(e.fullText().toAnsi()) + "; ";
    }
    if (target.format != Format::kDwg && kvHaveIndependentReader()) {
      const ProgramRun independent = cachedIndependentCheck(conversion);
      if (independent.status != 0)
        problems += "independent reader: " + firstLine(independent.out) + "; ";
    }
    checked.clean = problems.empty();
    verdict = checked.clean ? "read back clean" : "NOT CLEAN: " + problems;
    if (const KnownFault* known = knownFault(job.name, targetName(target), "read back")) {
      EXPECT_FALSE(checked.clean) << "reads back clean now: take it off the known faults";
      verdict += " (known: " + std::string(known->why) + ")";
    } else {
      EXPECT_EQ(problems, "");
    }
  }
  std::cout << "[ matrix   ] " << job.name << " | " << targetName(target) << " | "
            << (checked.converted ? "converted" : "fails") << " | " << verdict
            << " | left out: " << countsText(checked.leftOut) << "\n";
  if (!readElsewhere(target)) dropCachedConversion(conversion);
  return checked;
}

void checkJob(KvqServices& engine, const Job& job) {
  SCOPED_TRACE(job.name);
  Checked reference;
  for (const size_t t : job.targets) {
    const Target& target = kTargets[t];
    const Checked checked = convertAndCheck(engine, job, target);
    if (t == kReference) {
      reference = checked;
      continue;
    }
    if (!reference.converted || !checked.converted) continue;
    const std::vector<std::string> differences = unexplainedDifferences(
        reference.entities, reference.leftOut, checked.entities, checked.leftOut, target);
    const KnownFault* known = knownFault(job.name, targetName(target), "entities");
    if (known)
      EXPECT_FALSE(differences.empty())
          << targetName(target) << ": the entities agree now: take it off the known faults";
    for (const std::string& difference : differences) {
      if (!known) ADD_FAILURE() << targetName(target) << ": " << difference;
      std::cout << "[ matrix   ] " << job.name << " | " << targetName(target)
                << " | entities differ | " << difference
                << (known ? " (known: " + std::string(known->why) + ")" : std::string()) << "\n";
    }
  }
}

template <class Shard>
class KvqConversionMatrix : public testing::Test {};

}  // namespace

TYPED_TEST_SUITE(KvqConversionMatrix, KvqShards<kShards>, KvqShardNames);

TYPED_TEST(KvqConversionMatrix, EveryOutputReadsBackCleanWithTheEntitiesOfThe2018Output) {
  const std::filesystem::path corpus = std::filesystem::path(corpusFolder()).parent_path();
  if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no development corpus at " << corpus;
  const std::vector<Job> jobs = shardedJobs(corpus)[size_t(TypeParam::value)];
  if (jobs.empty() && std::getenv("KV_MATRIX_DRAWINGS"))
    GTEST_SKIP() << "no drawing of KV_MATRIX_DRAWINGS falls to this shard";
  ASSERT_FALSE(jobs.empty());
  KvqServices engine;
  engine.initializeKit();
  size_t outputs = 0;
  for (const Job& job : jobs) {
    checkJob(engine, job);
    outputs += job.targets.size();
  }
  std::cout << "[ matrix   ] " << jobs.size() << " drawings, " << outputs << " outputs checked"
            << (wholeMatrix() ? " (the whole matrix)" : " (the sample)") << "\n";
}

}  // namespace kvqconversionmatrixtest
