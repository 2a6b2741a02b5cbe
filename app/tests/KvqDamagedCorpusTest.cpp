// Damaged copies of every drawing of the development corpus (never copied into the project), made
// by the test in a temporary folder: cut short, with runs of bytes zeroed and with single bits
// flipped, each at places fixed by a seed taken from the drawing's name. The converter program
// itself converts each copy to a DXF and a DWG file of 2018, as a user runs it and with a time
// limit: it exits 0, or 1 with a reason naming the file and the place; it never crashes, hangs or reports a
// sanitizer finding, and it leaves neither a temporary nor a partial output behind. A failure
// concerns the file's structure, never a single object, which the recovery leaves out or
// repairs. A DWG output it makes converts to a DXF file again. Each shard prints what its
// conversions came to (converted, recovered, failed by reason). Skipped where the corpus is absent.
//
// The copies are dealt out to shards by their size, each shard a suite of its own, so that CTest
// runs them on as many cores as it has.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "KvAppTestSupport.h"
#include "KvqCorpusSupport.h"
#include "KvqProgramRun.h"

namespace kvqdamagedcorpustest {

namespace {

constexpr int kShards = 8;
// Seconds a single conversion may take. The largest corpus drawing converts in some five seconds
// in the sanitized build on a loaded machine.
constexpr int kTimeLimit = 120;

enum class DamageKind { kCut, kZeroedRun, kBitFlip };

// One way of damaging a drawing: cut to a percentage of its bytes, or the seeded zeroed run or
// bit flip of that number.
struct Damage {
  DamageKind kind;
  int value;
};

constexpr Damage kDamages[] = {
    {DamageKind::kCut, 10},      {DamageKind::kCut, 50},      {DamageKind::kCut, 90},
    {DamageKind::kZeroedRun, 0}, {DamageKind::kZeroedRun, 1}, {DamageKind::kZeroedRun, 2},
    {DamageKind::kBitFlip, 0},   {DamageKind::kBitFlip, 1},   {DamageKind::kBitFlip, 2},
    {DamageKind::kBitFlip, 3},   {DamageKind::kBitFlip, 4},   {DamageKind::kBitFlip, 5},
    {DamageKind::kBitFlip, 6},   {DamageKind::kBitFlip, 7},
};

constexpr size_t kZeroedRunBytes = 256;

// The steps of one copy's conversions.
constexpr const char* kToDxf = "to DXF";
constexpr const char* kToDwg = "to DWG";
constexpr const char* kDwgOutputToDxf = "its DWG output to DXF";

uint64_t nameSeed(const std::string& name) {
  uint64_t hash = 0xcbf29ce484222325ull;  // FNV-1a
  for (const unsigned char c : name)
    hash = (hash ^ c) * 0x100000001b3ull;
  return hash;
}

// splitmix64: the same numbers on every platform, unlike the standard distributions.
class SeededNumbers {
 public:
  explicit SeededNumbers(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

 private:
  uint64_t state_;
};

struct DamagedCopy {
  std::string tag;  // "cut50", "zero106753" (the offset of the run), "flip7390.2" (offset, bit)
  std::vector<uint8_t> bytes;
};

DamagedCopy damagedCopy(const std::string& name, const std::vector<uint8_t>& bytes,
                        const Damage& damage) {
  DamagedCopy copy{std::string(), bytes};
  const size_t size = bytes.size();
  switch (damage.kind) {
    case DamageKind::kCut:
      copy.bytes.resize(size * size_t(damage.value) / 100);
      copy.tag = "cut" + std::to_string(damage.value);
      break;
    case DamageKind::kZeroedRun: {
      SeededNumbers numbers(nameSeed(name) ^ uint64_t(0x100 + damage.value));
      const uint64_t places = std::max<uint64_t>(1, size - std::min(size, kZeroedRunBytes));
      const size_t offset = size_t(numbers.next() % places);
      std::fill(copy.bytes.begin() + offset,
                copy.bytes.begin() + std::min(size, offset + kZeroedRunBytes), 0);
      copy.tag = "zero" + std::to_string(offset);
      break;
    }
    case DamageKind::kBitFlip: {
      SeededNumbers numbers(nameSeed(name) ^ uint64_t(0x200 + damage.value));
      const size_t offset = size_t(numbers.next() % std::max<uint64_t>(1, size));
      const int bit = int(numbers.next() % 8);
      if (size > 0) copy.bytes[offset] ^= uint8_t(1u << bit);
      copy.tag = "flip" + std::to_string(offset) + "." + std::to_string(bit);
      break;
    }
  }
  return copy;
}

// A drawing of the corpus with one of the damages.
struct Job {
  std::string folder;
  std::string name;
  size_t damage;
  uint64_t cost;
};

// Every drawing of the corpus with every damage, dealt out to the shards: the costliest first,
// each to the shard with the least so far (the cost is the bytes a copy keeps, with a start of
// the program counted as a mid-sized drawing). The same corpus always gives the same shards.
std::vector<std::vector<Job>> shardedJobs(const std::filesystem::path& corpus) {
  std::vector<Job> jobs;
  for (const char* kind : {"dwg", "dxf"}) {
    const std::filesystem::path folder = corpus / kind;
    if (!std::filesystem::is_directory(folder)) continue;
    for (const std::string& name :
         corpusDrawings(folder.string(), [](const std::string&) { return true; })) {
      const uint64_t size = uint64_t(std::filesystem::file_size(folder / name));
      for (size_t d = 0; d < std::size(kDamages); ++d) {
        const uint64_t kept = kDamages[d].kind == DamageKind::kCut
                                  ? size * uint64_t(kDamages[d].value) / 100
                                  : size;
        jobs.push_back({folder.string(), name, d, kept + 200000});
      }
    }
  }
  return kvqDealToShards(std::move(jobs), kShards);
}

// One conversion of a damaged copy (or of its DWG output) and what the program said.
struct DamagedRun {
  std::string input;
  std::string output;
  ProgramRun run;
};

// The reason the program gave for a failed conversion, for checks of what it says: the rest of
// its error output from the last line that names the input, without the blanks around it.
// Empty when no line names it or the reason is blank.
std::string failureReason(const DamagedRun& conversion) {
  const std::string named = "qm: " + conversion.input + ": ";
  const std::string& err = conversion.run.err;
  for (size_t at = err.rfind(named); at != std::string::npos;
       at = at == 0 ? std::string::npos : err.rfind(named, at - 1)) {
    if (at != 0 && err[at - 1] != '\n') continue;
    const std::string reason = err.substr(at + named.size());
    const size_t first = reason.find_first_not_of(" \n");
    if (first == std::string::npos) return std::string();
    return reason.substr(first, reason.find_last_not_of(" \n") + 1 - first);
  }
  return std::string();
}

// Whether a failure's reason says where it stopped: a line, byte or address of a DXF or
// Release 12 file, a part or section of a DWG file, the step after the read, or the file's
// signature (which lies at its start).
bool namesAPlace(const std::string& reason) {
  for (const char* place : {" at line ", " at byte ", " at address ", " in section ", " in the ",
                            " while writing ", "Unknown DWG version", "neither a DWG nor a DXF"})
    if (reason.find(place) != std::string::npos) return true;
  return false;
}

// Whether the file is a DWG file of Release 12 or older by its version text.
bool isRelease12Drawing(const std::string& path) {
  std::string version(6, '\0');
  std::ifstream(path, std::ios::binary).read(version.data(), long(version.size()));
  return version.rfind("AC1.", 0) == 0 || version.rfind("AC2.", 0) == 0 ||
         (version.rfind("AC100", 0) == 0 && version[5] >= '1' && version[5] <= '9');
}

// Whether a failed recovery of a Release 12 drawing says the step it gave up in ("while
// building the drawing"): every step past the version check is named. A read that failed
// before any recovery, or a recovery that stopped where the read did, is told by the read.
bool recoveryNamesItsStep(const std::string& reason) {
  const size_t at = reason.find("; recovery failed: ");
  return at == std::string::npos || reason.find(" while ", at) != std::string::npos;
}

// Whether a failure's reason is about one object rather than the file's structure (its header,
// maps or sections): an object named by its class and handle, or a check or repair of one object
// that gave up. The recovery leaves such an object out, or repairs it, and converts the rest.
bool concernsOneObject(const std::string& reason) {
  for (const char* one : {"Object was erased", "Invalid symbol table name", "Not that kind of class",
                          "can't be cast to", "while repairing the "})
    if (reason.find(one) != std::string::npos) return true;
  static const std::regex named(R"(AcDb[A-Za-z0-9]*\([0-9A-F]+\))");
  return std::regex_search(reason, named);
}

// The reason without what differs from copy to copy (the file's path, numbers and handles), so
// that failures of one kind are counted together.
std::string reasonKind(const std::string& reason, const std::string& input) {
  std::string kind = reason;
  for (size_t at = kind.find(input); at != std::string::npos; at = kind.find(input, at))
    kind.replace(at, input.size(), "<file>");
  static const std::regex numbers(R"(\b[0-9A-F]*[0-9][0-9A-F]*\b)");
  kind = std::regex_replace(kind, numbers, "#");
  const size_t end = kind.find('\n');
  if (end != std::string::npos) kind.resize(end);
  return kind.size() > 140 ? kind.substr(0, 140) + "..." : kind;
}

// What the conversions of a shard came to.
struct Tally {
  int converted = 0;
  int recovered = 0;
  std::map<std::string, int> failedBy;
};

bool saysSanitizerFinding(const std::string& err) {
  return err.find("Sanitizer") != std::string::npos ||
         err.find("runtime error:") != std::string::npos;
}

// The names in a folder, sorted.
std::vector<std::string> entriesOf(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Converts the input into a folder of its own, which holds nothing else, and checks what the
// program did; true when it converted.
bool convertsOrFailsCleanly(const KvTempFolder& temp, const std::string& input,
                            const std::string& folder, const std::string& outputName,
                            DamagedRun& conversion, Tally& tally) {
  std::filesystem::create_directories(folder);
  conversion.input = input;
  conversion.output = folder + "/" + outputName;
  conversion.run = runProgram(temp,
                              {"/InFile", input, "/OutFile", conversion.output, "/OutVer",
                               "acad2018", "/Hide"},
                              {}, kTimeLimit);
  const ProgramRun& run = conversion.run;
  EXPECT_FALSE(saysSanitizerFinding(run.err)) << run.err;
  if (run.status != 0 && run.status != 1) {
    ADD_FAILURE() << "exit status " << run.status << "\n" << run.err;
    return false;
  }
  const std::vector<std::string> left = entriesOf(folder);
  if (run.status == 0) {
    EXPECT_EQ(left, std::vector<std::string>{outputName}) << "what the conversion left";
    const bool recovered =
        run.err.find("qm: " + input + ": recovered after") != std::string::npos;
    ++(recovered ? tally.recovered : tally.converted);
    return true;
  }
  EXPECT_EQ(left, std::vector<std::string>()) << "what the failed conversion left";
  const std::string reason = failureReason(conversion);
  ++tally.failedBy[reasonKind(reason, input)];
  EXPECT_FALSE(concernsOneObject(reason)) << "the whole file failed for one object: " << reason;
  EXPECT_NE(reason, "") << "no reason naming " << input << ":\n" << run.err;
  EXPECT_TRUE(namesAPlace(reason)) << "a reason naming no place: " << reason;
  if (isRelease12Drawing(input)) {
    EXPECT_TRUE(recoveryNamesItsStep(reason)) << "a recovery naming no step: " << reason;
  }
  return false;
}

// The damaged copy of one job, converted to DXF and DWG, and that DWG output to DXF again.
void checkJob(const KvTempFolder& temp, const Job& job, size_t index, Tally& tally) {
  const std::vector<uint8_t> bytes = readWholeFile(job.folder + "/" + job.name);
  const DamagedCopy copy = damagedCopy(job.name, bytes, kDamages[job.damage]);
  const std::filesystem::path original(job.name);
  const std::string stem = original.stem().string() + "." + copy.tag;
  const std::string folder = temp.path(std::to_string(index));
  const std::string input = folder + "/" + stem + original.extension().string();
  std::filesystem::create_directories(folder);
  writeWholeFile(input, copy.bytes);
  SCOPED_TRACE(job.name + " " + copy.tag);
  auto step = [&](const char* name, const std::string& from, const char* into,
                  const std::string& output) {
    SCOPED_TRACE(name);
    DamagedRun conversion;
    const bool converted =
        convertsOrFailsCleanly(temp, from, folder + "/" + into, output, conversion, tally);
    return std::make_pair(converted, conversion);
  };
  step(kToDxf, input, "dxf", stem + ".dxf");
  const auto dwg = step(kToDwg, input, "dwg", stem + ".dwg");
  if (dwg.first) {
    const auto again = step(kDwgOutputToDxf, dwg.second.output, "again", stem + ".dxf");
    if (!again.first)
      ADD_FAILURE() << "the DWG output converts, its DXF fails: " << failureReason(again.second);
  }
  std::filesystem::remove_all(folder);
}

template <class Shard>
class KvqDamagedCorpus : public testing::Test {};

}  // namespace

TYPED_TEST_SUITE(KvqDamagedCorpus, KvqShards<kShards>, KvqShardNames);

TYPED_TEST(KvqDamagedCorpus, EachCopyConvertsOrFailsNamingTheFileAndLeavesNothingBehind) {
  const std::filesystem::path corpus = std::filesystem::path(corpusFolder()).parent_path();
  if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no development corpus at " << corpus;
  const std::vector<Job> jobs = shardedJobs(corpus)[size_t(TypeParam::value)];
  ASSERT_FALSE(jobs.empty());
  KvTempFolder temp;
  Tally tally;
  for (size_t i = 0; i < jobs.size(); ++i)
    checkJob(temp, jobs[i], i, tally);
  int failed = 0;
  for (const auto& [kind, count] : tally.failedBy)
    failed += count;
  std::cout << "[ damaged  ] " << jobs.size() << " damaged copies checked; conversions: "
            << tally.converted << " converted, " << tally.recovered << " recovered, " << failed
            << " failed\n";
  for (const auto& [kind, count] : tally.failedBy)
    std::cout << "[ damaged  ] failed " << count << ": " << kind << "\n";
}

}  // namespace kvqdamagedcorpustest
