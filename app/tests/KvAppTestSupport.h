#ifndef KV_APP_TEST_SUPPORT_H
#define KV_APP_TEST_SUPPORT_H

// Helpers of the host services' tests: a temporary folder per test, whole-file helpers and the
// kind, code and text of a raised error.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "KvArray.h"
#include "KvError.h"
#include "KvString.h"
#include "KvTestSupport.h"
#include "KvTextConversion.h"

inline std::string utf8Of(const KvString& s) {
  if (s.isEmpty()) return std::string();
  KvArray<char> bytes;
  kvrxWideToUtf8(s.c_str(), s.length(), bytes);
  return std::string(bytes.data(), size_t(bytes.length() - 1));
}

inline KvString wideOf(const std::string& s) {
  if (s.empty()) return KvString();
  KvArray<KvChar> units;
  kvrxUtf8ToWide(s.c_str(), int32_t(s.size()), units);
  return KvString(units.data(), units.length() - 1);
}

// A fresh folder under the system's temporary folder, removed with everything in it.
class KvTempFolder {
 public:
  KvTempFolder() {
    std::string pattern = std::filesystem::temp_directory_path() / "kv_app_XXXXXX";
    if (!mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
    path_ = pattern;
  }
  ~KvTempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  KvTempFolder(const KvTempFolder&) = delete;
  KvTempFolder& operator=(const KvTempFolder&) = delete;

  // The UTF-8 path of an entry in the folder.
  std::string path(const std::string& name) const { return path_ + "/" + name; }
  // The same as the engine names it.
  KvString name(const std::string& entry) const { return wideOf(path(entry)); }
  const std::string& folder() const { return path_; }

 private:
  std::string path_;
};

inline void writeWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

inline std::vector<uint8_t> readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline int64_t sizeOnDisk(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 ? int64_t(status.st_size) : -1;
}

// Bytes that differ from their neighbours and do not repeat with a short period, so a read from
// a wrong offset shows.
// The records of an ASCII DXF text as their kind and handle (empty when the record has none), in
// file order.
inline std::vector<std::pair<std::string, std::string>> kvDxfRecordsOf(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> records;
  std::istringstream in(text);
  std::string code, value;
  const auto trim = [](std::string& t) {
    t.erase(0, t.find_first_not_of(" \r\t"));
    t.erase(t.find_last_not_of(" \r\t") + 1);
  };
  while (std::getline(in, code) && std::getline(in, value)) {
    trim(code);
    trim(value);
    if (code == "0") records.push_back({value, ""});
    if (code == "5" && !records.empty() && records.back().second.empty())
      records.back().second = value;
  }
  return records;
}

inline uint8_t patternByte(uint64_t i) {
  return uint8_t((i * 131 + (i >> 8) * 7 + (i >> 16)) & 0xFF);
}

inline std::vector<uint8_t> patternBytes(uint64_t from, uint64_t count) {
  std::vector<uint8_t> bytes(count);
  for (uint64_t i = 0; i < count; ++i)
    bytes[i] = patternByte(from + i);
  return bytes;
}

// What a call raised: whether anything, whether a file exception, its code and full text.
struct KvRaised {
  bool raised = false;
  bool fileException = false;
  KvResult code = eOk;
  std::string text;
};

template <class F>
KvRaised raisedBy(F&& f) {
  KvRaised r;
  try {
    f();
  } catch (const KvError_FileException& e) {
    r = {true, true, e.resultCode(), utf8Of(e.fullText())};
  } catch (const KvError& e) {
    r = {true, false, e.resultCode(), utf8Of(e.fullText())};
  }
  return r;
}

#endif  // KV_APP_TEST_SUPPORT_H
