#include "KvqFolderWalk.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace {

bool endsWithIgnoringCase(const std::string& name, const std::string& suffix) {
  if (suffix.empty() || name.size() < suffix.size()) return false;
  const size_t from = name.size() - suffix.size();
  for (size_t i = 0; i < suffix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(name[from + i])) !=
        std::tolower(static_cast<unsigned char>(suffix[i])))
      return false;
  return true;
}

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && endsWithIgnoringCase(a, b);
}

std::string withSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

// A folder's identity on the system, which no link or mount can disguise.
using FolderKey = std::pair<dev_t, ino_t>;

bool folderKey(const std::string& path, FolderKey& key) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return false;
  key = {status.st_dev, status.st_ino};
  return true;
}

// Names in the order a walk takes them: by letters regardless of case, and by bytes where two
// names differ only in case, so that a batch converts in the same order on every system and
// file system (a folder's raw order is the file system's hash order here).
bool walksBefore(const std::string& a, const std::string& b) {
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    const int ca = std::tolower(static_cast<unsigned char>(a[i]));
    const int cb = std::tolower(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca < cb;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

// One entry of a folder: a real subfolder (never a link to a folder) or anything else that is
// not a folder.
struct FolderEntry {
  std::string name;
  bool isFolder = false;
};

// The entries of one folder in walk order, folders among the files. Errors end the listing
// with what was read; a folder that cannot be opened gives none, and its error number in
// openError when that is asked for.
std::vector<FolderEntry> listFolder(const std::string& folder, int* openError = nullptr) {
  std::vector<FolderEntry> entries;
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error && openError) *openError = error.value();
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    std::error_code ignored;
    const bool link = it->is_symlink(ignored);
    const bool folderTarget = it->is_directory(ignored);
    if (link && folderTarget) continue;
    entries.push_back({it->path().filename().string(), folderTarget});
  }
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return walksBefore(a.name, b.name); });
  return entries;
}

// Each subfolder is walked where it falls among the files, depth first. No folder is skipped as
// a recycle bin: that rule matches Windows drive paths (":\\recycled\\", ":\\recycler\\"),
// which a path here never holds.
void collectFiles(const std::string& folder, const std::string& suffix, bool recursive,
                  std::vector<std::string>& list, std::set<FolderKey>& visited) {
  FolderKey key;
  if (!folderKey(folder, key) || !visited.insert(key).second) return;
  for (const FolderEntry& entry : listFolder(folder)) {
    if (entry.isFolder) {
      if (recursive) collectFiles(folder + entry.name + "/", suffix, recursive, list, visited);
    } else if (endsWithIgnoringCase(entry.name, suffix)) {
      list.push_back(folder + entry.name);
    }
  }
}

struct PairWalk {
  std::string extension1;
  std::string extension2;
  std::string outputExtension;
  bool recursive;
  std::vector<std::string>& inputs;
  std::vector<std::string>& outputs;
  std::vector<FolderFailure>* unread;
  std::set<FolderKey> visited;
  // The output tree's root, not walked when it lies inside the input tree.
  FolderKey outputKey{};
  bool hasOutputKey = false;
};

std::string outputName(const std::string& name, const std::string& outputExtension) {
  if (equalsIgnoringCase(outputExtension, "all")) return name;
  const std::string base = name.substr(0, name.size() - 4);
  return base + (equalsIgnoringCase(outputExtension, "dwg") ? ".dwg" : ".dxf");
}

// mirror: the output folder to make for the input folder, none for the walk's root.
int collectPairs(PairWalk& walk, const std::string& input, const std::string& output, int count,
                 const std::string& mirror = std::string()) {
  FolderKey key;
  if (!folderKey(input, key) || !walk.visited.insert(key).second) return count;
  int openError = 0;
  const std::vector<FolderEntry> entries = listFolder(input, &openError);
  if (openError != 0) {
    if (walk.unread) walk.unread->push_back({input, openError});
    return count;
  }
  // A walked folder gets its mirror in the output tree, one that could not be read none.
  if (!mirror.empty()) mkdir(mirror.c_str(), 0777);
  for (const FolderEntry& entry : entries) {
    const std::string& name = entry.name;
    if (entry.isFolder) {
      if (!walk.recursive) continue;
      const std::string subfolder = input + name + "/";
      FolderKey subKey;
      if (walk.hasOutputKey && folderKey(subfolder, subKey) && subKey == walk.outputKey) continue;
      const std::string mirrored = output + name;
      count = collectPairs(walk, subfolder, mirrored + "/", count, mirrored);
      continue;
    }
    if (!endsWithIgnoringCase(name, walk.extension1) &&
        !endsWithIgnoringCase(name, walk.extension2))
      continue;
    walk.inputs.push_back(input + name);
    walk.outputs.push_back(output + outputName(name, walk.outputExtension));
    ++count;
  }
  return count;
}

}  // namespace

bool pathExists(const std::string& path) {
  if (path.empty() || path.back() == '/') return false;
  struct stat status;
  return lstat(path.c_str(), &status) == 0;
}

bool createFolderPath(const std::string& path, FolderFailure* failure) {
  try {
    if (pathExists(path)) return true;
    if (path.empty()) return false;
    // Once a parent fails, every folder below it fails too, for want of the parent: the first
    // failure is the one that says why.
    FolderFailure first;
    const auto make = [&first](const std::string& folder) {
      if (pathExists(folder) || mkdir(folder.c_str(), 0777) == 0 || errno == EEXIST) return;
      if (first.error == 0) first = {folder, errno};
    };
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1))
      make(path.substr(0, slash));
    make(path);
    if (first.error == 0 && pathExists(path)) return true;
    if (failure && first.error != 0) *failure = std::move(first);
    return false;
  } catch (...) {
    return false;
  }
}

int folderReadError(const std::string& folder) {
  std::error_code error;
  fs::directory_iterator it(folder, error);
  return error.value();
}

void collectFolderFiles(const std::string& folder, const std::string& extension, bool recursive,
                        std::vector<std::string>& list) {
  try {
    std::set<FolderKey> visited;
    collectFiles(withSlash(folder), "." + extension, recursive, list, visited);
  } catch (...) {
    // Memory ran out: the list keeps what was found.
  }
}

int collectFolderPairs(const std::string& inputFolder, const std::string& outputFolder,
                       const std::string& inputExtension1, const std::string& inputExtension2,
                       const std::string& outputExtension, bool recursive,
                       std::vector<std::string>& inputs, std::vector<std::string>& outputs,
                       int count, std::vector<FolderFailure>* unread) {
  const size_t before = std::min(inputs.size(), outputs.size());
  PairWalk walk{.extension1 = inputExtension1,
                .extension2 = inputExtension2,
                .outputExtension = outputExtension,
                .recursive = recursive,
                .inputs = inputs,
                .outputs = outputs,
                .unread = unread};
  const std::string output = withSlash(outputFolder);
  walk.hasOutputKey = folderKey(output, walk.outputKey);
  try {
    return collectPairs(walk, withSlash(inputFolder), output, count);
  } catch (...) {
    // Memory ran out: the lists may hold one input more than outputs; cut them to the pairs.
    const size_t pairs = std::min(inputs.size(), outputs.size());
    inputs.resize(pairs);
    outputs.resize(pairs);
    return count + int(pairs - before);
  }
}

std::string makeOutputFileName(const std::string& inputPath, const std::string& extension,
                               const std::string& outputFolder) {
  std::string folder = outputFolder;
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // "/" stands for a drive root. A folder that cannot be made is kept, not dropped for the
  // input's own: writing there then fails with the reason, rather than beside the sources.
  if (!folder.empty() && folder != "/") createFolderPath(folder);

  const size_t slash = inputPath.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : inputPath.substr(0, slash + 1);
  const std::string fileName = slash == std::string::npos ? inputPath : inputPath.substr(slash + 1);
  const size_t dot = fileName.rfind('.');
  const std::string base = dot == std::string::npos ? fileName : fileName.substr(0, dot);
  const std::string stem = (folder.empty() ? directory : withSlash(folder)) + base;

  std::string candidate = stem + "." + extension;
  for (int n = 2; pathExists(candidate); ++n)
    candidate = stem + "_" + std::to_string(n) + "." + extension;
  return candidate;
}
