#include "ProfileStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string trimmed(const std::string& text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  const auto first = std::find_if_not(text.begin(), text.end(), space);
  const auto last = std::find_if_not(text.rbegin(), text.rend(), space).base();
  return first < last ? std::string(first, last) : std::string();
}

bool sameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// One line of the file, as read; section headers and values are recognised, everything else
// (comments, blank lines, overlong lines) is kept as it stands.
struct Line {
  std::string text;
  std::optional<std::string> section;  // "[name]"
  std::optional<std::string> key;      // "key=value"
  std::string value;
};

Line parsed(std::string text) {
  Line line;
  if (text.size() > ProfileStore::kMaxLineBytes) {
    line.text = std::move(text);
    return line;
  }
  const std::string t = trimmed(text);
  if (t.size() >= 2 && t.front() == '[') {
    const size_t close = t.find(']');
    if (close != std::string::npos) line.section = trimmed(t.substr(1, close - 1));
  } else if (!t.empty() && t.front() != ';' && t.front() != '#') {
    const size_t equals = t.find('=');
    if (equals != std::string::npos && equals > 0) {
      line.key = trimmed(t.substr(0, equals));
      line.value = trimmed(t.substr(equals + 1));
    }
  }
  line.text = std::move(text);
  return line;
}

// The file's lines; nothing when it is missing. False when it cannot be read whole (too large
// or unreadable), so that a write never drops what it could not see.
bool readLines(const std::string& path, std::vector<Line>& lines) {
  lines.clear();
  std::error_code failed;
  if (!fs::exists(path, failed)) return !failed;
  const auto size = fs::file_size(path, failed);
  if (failed || size > ProfileStore::kMaxFileBytes) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string text;
  while (std::getline(in, text))
    lines.push_back(parsed(std::move(text)));
  return !in.bad();
}

// The value of the key in the section, if the file holds it.
std::optional<std::string> lookUp(const std::vector<Line>& lines, const std::string& section,
                                  const std::string& name) {
  bool inSection = false;
  for (const Line& line : lines) {
    if (line.section) inSection = sameName(*line.section, section);
    else if (inSection && line.key && sameName(*line.key, name)) return line.value;
  }
  return std::nullopt;
}

// Writes the lines to a temporary file beside the path and renames it over the path.
bool writeLines(const std::string& path, const std::vector<Line>& lines) {
  std::error_code failed;
  fs::create_directories(fs::path(path).parent_path(), failed);
  if (failed) return false;
  std::string text;
  for (const Line& line : lines)
    text += line.text + "\n";
  std::string temporary = path + ".XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) return false;
  fchmod(fd, 0600);
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += size_t(n);
  }
  const bool ok = written == text.size() && fsync(fd) == 0;
  if (close(fd) != 0 || !ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace

std::string ProfileStore::filePath() const {
  if (!profileName_ || profileName_->empty()) return {};
  fs::path home;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && *config == '/') {
    home = config;
  } else {
    const char* user = std::getenv("HOME");
    if (!user || *user != '/') return {};
    home = fs::path(user) / ".config";
  }
  if (registryKeyName_ && !registryKeyName_->empty()) home /= *registryKeyName_;
  return (home / (*profileName_ + ".ini")).string();
}

int ProfileStore::readInt(const std::string& section, const std::string& name,
                          int defaultValue) const {
  std::vector<Line> lines;
  if (!readLines(filePath(), lines)) return defaultValue;
  const std::optional<std::string> value = lookUp(lines, section, name);
  if (!value) return defaultValue;
  long long number = 0;
  const char* first = value->data() + (value->starts_with('+') ? 1 : 0);
  const auto [end, error] = std::from_chars(first, value->data() + value->size(), number);
  if (error != std::errc() || end == first || number < std::numeric_limits<int>::min() ||
      number > std::numeric_limits<int>::max())
    return defaultValue;
  return int(number);
}

bool ProfileStore::writeInt(const std::string& section, const std::string& name, int value) {
  return writeString(section, name, std::to_string(value));
}

std::string ProfileStore::readString(const std::string& section, const std::string& name,
                                     const std::string& defaultValue) const {
  std::vector<Line> lines;
  if (!readLines(filePath(), lines)) return defaultValue;
  std::optional<std::string> value = lookUp(lines, section, name);
  if (!value) return defaultValue;
  if (value->size() >= 2 && (value->front() == '"' || value->front() == '\'') &&
      value->back() == value->front())
    return value->substr(1, value->size() - 2);
  return *value;
}

bool ProfileStore::writeString(const std::string& section, const std::optional<std::string>& name,
                               const std::optional<std::string>& value) {
  const std::string path = filePath();
  if (path.empty() || section.empty()) return false;
  const auto unstorable = [](const std::string& t) {
    return t.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
  };
  if ((value && unstorable(*value)) || (name && (unstorable(*name) || name->find('=') != std::string::npos)) ||
      unstorable(section))
    return false;
  std::vector<Line> lines;
  if (!readLines(path, lines)) return false;

  // Where the section starts and ends ([begin, end)), and the value's line in it.
  size_t begin = lines.size(), end = lines.size(), found = lines.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].section) {
      if (begin != lines.size() && end == lines.size()) end = i;
      if (begin == lines.size() && sameName(*lines[i].section, section)) begin = i;
    } else if (begin != lines.size() && end == lines.size() && name && lines[i].key &&
               sameName(*lines[i].key, *name)) {
      found = i;
    }
  }
  if (!name) {
    if (begin == lines.size()) return true;
    lines.erase(lines.begin() + std::ptrdiff_t(begin), lines.begin() + std::ptrdiff_t(end));
  } else if (!value) {
    if (found == lines.size()) return true;
    lines.erase(lines.begin() + std::ptrdiff_t(found));
  } else {
    Line entry = parsed(*name + "=" + *value);
    if (found != lines.size()) {
      lines[found] = std::move(entry);
    } else if (begin != lines.size()) {
      // After the section's last value, before the blank lines that part it from the next one.
      size_t at = end;
      while (at > begin + 1 && trimmed(lines[at - 1].text).empty())
        --at;
      lines.insert(lines.begin() + std::ptrdiff_t(at), std::move(entry));
    } else {
      lines.push_back(parsed("[" + section + "]"));
      lines.push_back(std::move(entry));
    }
  }
  return writeLines(path, lines);
}
