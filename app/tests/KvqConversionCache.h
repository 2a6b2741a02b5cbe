// Conversions of corpus drawings shared by every test process of a test run: the conversion
// matrix, the corpus suites of each version, the table style and R12 corpus suites convert the
// same drawings to the same targets, and each conversion is made once. CTest gives every test
// the folder (KV_CONVERSION_CACHE, inside the build folder), empties it before the suites run and
// removes it after them; a test process run by hand without it keeps its conversions for itself.
//
// The suites run in parallel: an entry is made under an exclusive lock of its own, so that a
// second process asking for it waits for the first rather than convert it again, and its record
// is written under a temporary name and renamed, so that no reader sees half of it. An entry is
// keyed by the converter program's identity (a rebuilt program makes new entries), the input's
// bytes and path, and the arguments. A run that did not come to its end (a crash, a timeout) is
// not kept: each test asking for it runs it again and fails on its own.
#ifndef KVQ_CONVERSION_CACHE_H
#define KVQ_CONVERSION_CACHE_H

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "KvAppTestSupport.h"
#include "KvDbFileType.h"
#include "KvIndependentReader.h"
#include "KvqOutputVersions.h"
#include "KvqProgramRun.h"

// A corpus drawing converted to a file of a version by the converter program: what the program
// said, and where the file is (there only when it converted). The file is read-only for its
// users.
struct CorpusConversion {
  ProgramRun run;
  std::string output;
  // The entry's name in the cache, which the independent reader's verdict is kept under.
  std::string key;
};

// Seconds one conversion may take: the largest corpus drawing converts to Release 12 in under a
// minute in the sanitized build on a loaded machine.
constexpr int kKvqCachedConversionTimeLimit = 300;

namespace kvqconversioncache {

// FNV-1a of 64 bits, from two different starts, so that a key is 128 bits.
struct KeyHash {
  uint64_t a = 0xcbf29ce484222325ull;
  uint64_t b = 0x84222325cbf29ce4ull;
  void add(const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
      a = (a ^ bytes[i]) * 0x100000001b3ull;
      b = (b ^ bytes[i]) * 0x100000001b3ull;
    }
  }
  // With its length, so that "ab","c" and "a","bc" differ.
  void add(const std::string& text) {
    const uint64_t size = text.size();
    add(&size, sizeof size);
    add(text.data(), text.size());
  }
  std::string hex() const {
    char text[33];
    std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(a),
                  static_cast<unsigned long long>(b));
    return text;
  }
};

// The program's identity: a rebuilt program has another inode, size or time.
inline std::string programIdentity() {
  static const std::string identity = [] {
    const std::string program = kvQmProgramPath();
    struct stat s {};
    if (stat(program.c_str(), &s) != 0) return program;
    std::ostringstream text;
    text << program << '|' << s.st_dev << '|' << s.st_ino << '|' << s.st_size << '|'
         << s.st_mtim.tv_sec << '.' << s.st_mtim.tv_nsec;
    return text.str();
  }();
  return identity;
}

// The hash of the file's bytes, kept for the process while the file keeps its size and time;
// empty when it cannot be read.
inline std::string contentHash(const std::string& path) {
  static std::map<std::string, std::string> known;
  struct stat s {};
  if (stat(path.c_str(), &s) != 0) return std::string();
  const std::string seen = path + '|' + std::to_string(s.st_size) + '|' +
                           std::to_string(s.st_mtim.tv_sec) + '.' +
                           std::to_string(s.st_mtim.tv_nsec);
  const auto found = known.find(seen);
  if (found != known.end()) return found->second;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::string();
  KeyHash hash;
  std::vector<char> buffer(1 << 16);
  while (in.read(buffer.data(), std::streamsize(buffer.size())) || in.gcount() > 0)
    hash.add(buffer.data(), size_t(in.gcount()));
  return known[seen] = hash.hex();
}

// The shared folder, or one of this process's own.
inline std::string cacheFolder() {
  static const std::string folder = [] {
    const char* shared = std::getenv("KV_CONVERSION_CACHE");
    if (shared && *shared) return std::string(shared);
    static const KvTempFolder own;  // removed with its files when the process ends
    return own.folder();
  }();
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  return folder;
}

// A record of texts: each as its length on a line and its bytes.
inline void writeRecord(const std::string& path, const std::vector<std::string>& texts) {
  const std::string temporary = path + ".tmp" + std::to_string(getpid());
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    for (const std::string& text : texts)
      out << text.size() << '\n' << text;
    if (!out.good()) return;
  }
  std::error_code ignored;
  std::filesystem::rename(temporary, path, ignored);
}

inline bool readRecord(const std::string& path, size_t count, std::vector<std::string>& texts) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  texts.assign(count, std::string());
  for (std::string& text : texts) {
    size_t size = 0;
    if (!(in >> size) || in.get() != '\n') return false;
    text.resize(size);
    if (!in.read(text.data(), std::streamsize(size))) return false;
  }
  return true;
}

// Holds the entry's lock while it lives.
class EntryLock {
 public:
  explicit EntryLock(const std::string& path) : fd_(open(path.c_str(), O_CREAT | O_RDWR, 0644)) {
    if (fd_ >= 0) flock(fd_, LOCK_EX);
  }
  ~EntryLock() {
    if (fd_ >= 0) close(fd_);  // which releases the lock
  }
  EntryLock(const EntryLock&) = delete;
  EntryLock& operator=(const EntryLock&) = delete;

 private:
  int fd_;
};

inline bool readRun(const std::string& path, ProgramRun& run) {
  std::vector<std::string> texts;
  if (!readRecord(path, 3, texts)) return false;
  run = ProgramRun();
  run.status = std::atoi(texts[0].c_str());
  run.out = texts[1];
  run.err = texts[2];
  return true;
}

// The conversions this process has asked for, by key.
inline std::map<std::string, CorpusConversion>& cachedConversions() {
  static std::map<std::string, CorpusConversion> made;
  return made;
}

}  // namespace kvqconversioncache

// The input converted by the program with the arguments given, which name no /InFile nor
// /OutFile: to a file of the extension given ("dxf", "dwg") in the cache, with a time limit, as a
// user runs it. Made once per test run; a failed conversion is kept with what the program said.
inline const CorpusConversion& cachedConversion(const std::string& input,
                                                const std::string& extension,
                                                const std::vector<std::string>& arguments) {
  using namespace kvqconversioncache;
  KeyHash hash;
  hash.add(programIdentity());
  hash.add(input);
  hash.add(contentHash(input));
  hash.add(extension);
  for (const std::string& argument : arguments)
    hash.add(argument);
  const std::string key = hash.hex();
  std::map<std::string, CorpusConversion>& made = cachedConversions();
  const auto found = made.find(key);
  if (found != made.end()) return found->second;
  const std::string folder = cacheFolder();
  const std::string stem = std::filesystem::path(input).stem().string();
  CorpusConversion conversion;
  conversion.key = key;
  conversion.output = folder + "/" + key + "." + stem + "." + extension;
  const std::string record = folder + "/" + key + ".run";
  // A record whose output went (a converted run) is made again.
  const auto kept = [&] {
    return readRun(record, conversion.run) && (conversion.run.status != 0 ||
                                               std::filesystem::exists(conversion.output));
  };
  if (!kept()) {
    const EntryLock lock(folder + "/" + key + ".lock");
    if (!kept()) {
      std::error_code ignored;
      std::filesystem::remove(conversion.output, ignored);
      static const KvTempFolder outputs;  // the program's standard output and error
      std::vector<std::string> command = {"/InFile", input, "/OutFile", conversion.output};
      command.insert(command.end(), arguments.begin(), arguments.end());
      conversion.run = runProgram(outputs, command, {}, kKvqCachedConversionTimeLimit);
      if (conversion.run.status >= 0)
        writeRecord(record, {std::to_string(conversion.run.status), conversion.run.out,
                             conversion.run.err});
    }
  }
  return made[key] = conversion;
}

// Takes a conversion that no other test reads out of the cache: its output is removed, and a
// later request makes it again. The conversion must not be used after.
inline void dropCachedConversion(const CorpusConversion& conversion) {
  using namespace kvqconversioncache;
  const std::string folder = cacheFolder();
  const std::string key = conversion.key;
  const EntryLock lock(folder + "/" + key + ".lock");
  std::error_code ignored;
  std::filesystem::remove(folder + "/" + key + ".run", ignored);
  std::filesystem::remove(conversion.output, ignored);
  cachedConversions().erase(key);
}

// The input converted to a file of the version (the program's name of it) and extension.
inline const CorpusConversion& cachedConversion(const std::string& input,
                                                const std::string& version,
                                                const std::string& extension) {
  return cachedConversion(input, extension, {"/OutVer", version, "/Hide"});
}

// The input converted as KvqServices::convertOneFile(input, output, fileType, versionIndex)
// converts it, by the program's command line, which calls it so.
inline const CorpusConversion& cachedConversion(const std::string& input, KvDbFileType fileType,
                                                size_t versionIndex) {
  std::vector<std::string> arguments = {"/OutVer", kvqOutputVersions[versionIndex].optionName,
                                        "/Hide"};
  if (fileType == kFileTypeBinaryDxf) arguments.push_back("/BinDXF");
  return cachedConversion(input, fileType == kFileTypeDwg ? "dwg" : "dxf", arguments);
}

// The warnings of a conversion that converted (KvqServices::warnings), from the program's lines
// "qm: <input>: warning: <text>", the "and N more" line left out.
inline std::vector<std::string> conversionWarnings(const CorpusConversion& conversion) {
  std::vector<std::string> warnings;
  std::istringstream lines(conversion.run.err);
  const std::string said = ": warning: ";
  for (std::string line; std::getline(lines, line);) {
    const size_t at = line.find(said);
    if (line.rfind("qm: ", 0) != 0 || at == std::string::npos) continue;
    const std::string text = line.substr(at + said.size());
    if (text.rfind("and ", 0) == 0 && text.find(" more") != std::string::npos) continue;
    warnings.push_back(text);
  }
  return warnings;
}

// The independent reader's verdict on a converted DXF file (checkWithIndependentReader), asked
// once per test run.
inline ProgramRun cachedIndependentCheck(const CorpusConversion& conversion) {
  using namespace kvqconversioncache;
  static std::map<std::string, ProgramRun> asked;
  const auto found = asked.find(conversion.key);
  if (found != asked.end()) return found->second;
  const std::string folder = cacheFolder();
  const std::string record = folder + "/" + conversion.key + ".probe";
  ProgramRun verdict;
  if (!readRun(record, verdict)) {
    const EntryLock lock(folder + "/" + conversion.key + ".lock");
    if (!readRun(record, verdict)) {
      verdict = checkWithIndependentReader({conversion.output});
      if (verdict.status >= 0)
        writeRecord(record, {std::to_string(verdict.status), verdict.out, verdict.err});
    }
  }
  return asked[conversion.key] = verdict;
}

#endif  // KVQ_CONVERSION_CACHE_H
