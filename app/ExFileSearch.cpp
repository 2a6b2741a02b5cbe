#include "ExFileSearch.h"

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <system_error>
#include <vector>

#include "ExHostAppServices.h"
#include "KvDbDatabase.h"
#include "KvDbPathNames.h"
#include "KvRxDynamicLinker.h"
#include "KvRxSystemServices.h"
#include "KvHostPath.h"
#include "KvTextConversion.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kReadAccess = 0x80000000;

// A folder holds few entries with one name in different cases; this bounds the scan of a huge
// folder all the same.
constexpr int32_t kMaxEntriesScanned = 1 << 20;

// File names are bytes on this platform, conventionally UTF-8.
std::string toUtf8(const KvString& text) {
  std::string bytes;
  kvHostBytes(text, bytes);
  return bytes;
}

KvString fromUtf8(const std::string& bytes) { return kvHostText(bytes.c_str()); }

// The entry of folder (a prefix ending in "/", or empty for the current folder) that component
// names, ignoring case; empty when there is none.
std::string entryIgnoringCase(const std::string& folder, const std::string& component) {
  std::error_code ec;
  if (fs::exists(fs::path(folder + component), ec)) return component;
  const KvString wanted = fromUtf8(component);
  std::string best;
  int32_t scanned = 0;
  fs::directory_iterator it(folder.empty() ? fs::path(".") : fs::path(folder), ec);
  for (const fs::directory_iterator end; !ec && it != end && scanned < kMaxEntriesScanned;
       it.increment(ec), ++scanned) {
    const std::string name = it->path().filename().string();
    if (fromUtf8(name).compareIgnoringCase(wanted) != 0) continue;
    if (best.empty() || name < best) best = name;
  }
  return best;
}

bool hasExtension(const KvString& name) {
  const int32_t n = name.charCount();
  return n > 3 && name[n - 4] == u'.';
}

// Whether the last four characters of name, in upper case, are one of the extensions.
bool endsWithOneOf(const KvString& name, std::initializer_list<const KvChar*> extensions) {
  KvString tail = name.lastChars(4);
  tail.toUpper();
  return std::any_of(extensions.begin(), extensions.end(),
                     [&](const KvChar* e) { return tail == e; });
}

bool isBesideTheDrawing(int32_t hint) {
  switch (hint) {
    case kvFindAnyFile:
    case kvFindEmbeddedImageFile:
    case kvFindXRefDrawing:
    case 9:
    case 10:
    case 11:
      return true;
    default:
      return false;
  }
}

// Tests paths through the system services in the order given, each path once, and keeps the
// first one that exists.
class FileProbe {
 public:
  explicit FileProbe(KvRxSystemServices* services) : services_(services) {}

  bool test(const KvString& path) {
    if (!firstTime(path)) return false;
    if (services_->accessFile(path, kReadAccess)) return found(path);
    const KvString variant = exFindIgnoringCase(path);
    if (variant.isEmpty() || !firstTime(variant)) return false;
    return services_->accessFile(variant, kReadAccess) && found(variant);
  }
  const KvString& result() const { return result_; }

 private:
  // A path tested again would give the same answer.
  bool firstTime(const KvString& path) {
    if (std::find(tested_.begin(), tested_.end(), path) != tested_.end()) return false;
    tested_.push_back(path);
    return true;
  }
  bool found(const KvString& path) {
    result_ = path;
    return true;
  }

  KvRxSystemServices* services_;
  std::vector<KvString> tested_;
  KvString result_;
};

// The folder as a prefix: "/" between its components and at its end, no "." or ".." left.
// Empty for a folder that climbs above its own start.
KvString searchRoot(KvString folder) {
  folder.replaceAll(u'\\', u'/');
  if (folder.isEmpty()) return KvString();
  if (folder[folder.charCount() - 1] != u'/') folder += u'/';
  folder = exCollapseDotSegments(folder);
  if (folder.indexOf(u"/../") >= 0 || folder.indexOf(u"../") == 0) return KvString();
  return folder;
}

// Whether the candidate, its dot segments collapsed, still lies inside the root.
bool staysInside(const KvString& candidate, const KvString& root, KvString& collapsed) {
  collapsed = exCollapseDotSegments(candidate);
  if (collapsed.indexOf(u"/../") >= 0) return false;
  return collapsed.charCount() > root.charCount() &&
         collapsed.firstChars(root.charCount()) == root;
}

// A referenced drawing: only under the allowed folders, never relative to the working folder.
KvString findReferencedDrawing(const KvString& fileName, const KvDbDatabase* drawing,
                               const KvArray<KvString>& searchFolders, FileProbe& probe) {
  if (kvdbIsUncPath(fileName) || fileName.indexOf(u"//") == 0) return KvString();
  const KvString path = kvdbLookupPath(fileName);
  const KvString bare = path.substring(path.findLast(u'/') + 1);
  if (bare.isEmpty()) return KvString();
  std::vector<KvString> roots;
  if (drawing) {
    KvString own = drawing->fileName();
    own.replaceAll(u'\\', u'/');
    const int32_t slash = own.findLast(u'/');
    if (slash >= 0) roots.push_back(searchRoot(own.firstChars(slash + 1)));
  }
  for (const KvString& folder : searchFolders) roots.push_back(searchRoot(folder));

  const bool absolute = path.indexOf(u'/') == 0;
  for (const KvString& root : roots) {
    if (root.isEmpty()) continue;
    // An absolute path counts where it lies under the root; a relative one is taken from it.
    const KvString candidate = absolute ? path : root + path;
    for (const KvChar* suffix : {u"", u".dwg"}) {
      KvString inside;
      if (staysInside(candidate + suffix, root, inside) && probe.test(inside))
        return probe.result();
    }
    for (const KvChar* suffix : {u"", u".dwg"}) {
      KvString inside;
      if (staysInside(root + bare + suffix, root, inside) && probe.test(inside))
        return probe.result();
    }
  }
  return KvString();
}

}  // namespace

KvString exCollapseDotSegments(const KvString& path) {
  KvString p = path;
  kvdbCollapseDotSegments(p, u'/');
  return p;
}

KvString exFindIgnoringCase(const KvString& path) {
  const std::string bytes = toUtf8(path);
  if (bytes.empty()) return KvString();
  std::string out;
  for (size_t pos = 0;;) {
    const size_t slash = bytes.find('/', pos);
    const std::string component =
        bytes.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
    if (component.empty() || component == "." || component == "..") {
      out += component;
    } else {
      const std::string entry = entryIgnoringCase(out, component);
      if (entry.empty()) return KvString();
      out += entry;
    }
    if (slash == std::string::npos) break;
    out += '/';
    pos = slash + 1;
  }
  return fromUtf8(out);
}

KvString exProgramFolder() {
  std::error_code ec;
  const std::string exe = fs::read_symlink("/proc/self/exe", ec).string();
  const size_t slash = exe.rfind('/');
  if (ec || slash == std::string::npos) return KvString();
  return fromUtf8(exe.substr(0, slash + 1));
}

KvString ExHostAppServices::systemFontsFolder() {
  return KvString(u"/usr/share/fonts/truetype/msttcorefonts/");
}

KvString ExHostAppServices::findFile(const KvString& fileName, const KvDbBaseDatabase* database,
                                     int32_t hint) {
  KvRxSystemServices* services = kvrxSystemServices();
  // Without a name every place searched would be tested as a file: the folders themselves.
  if (!services || fileName.isEmpty()) return KvString();
  const KvSmartPtr<KvDbDatabase> drawing = KvDbDatabase::query(database);
  FileProbe probe(services);
  if (hint == kvFindXRefDrawing)
    return findReferencedDrawing(fileName, drawing.get(), xrefSearchFolders_, probe);

  KvString name = fileName;
  name.replaceAll(u'\\', u'/');
  if (!hasExtension(name)) {
    if (hint == kvFindTrueTypeFontFile)
      name += u".ttf";
    else if (hint == kvFindShapeFontFile)
      name += u".shx";
  }
  // Pattern files are named by drawings: they are looked for only in the folders the host is
  // configured with, never relative to the working folder.
  const bool configuredFoldersOnly = hint == kvFindPatternFile;
  if (!configuredFoldersOnly && probe.test(name)) return probe.result();
  const KvString fullName = name;
  KvString bare = name.substring(name.findLast(u'/') + 1);
  if (bare.isEmpty() || (!configuredFoldersOnly && probe.test(bare))) return probe.result();

  KvString drawingFolder;
  if (drawing) {
    KvString path = drawing->fileName();
    path.replaceAll(u'\\', u'/');
    drawingFolder = path.firstChars(path.findLast(u'/') + 1);
  }

  if (isBesideTheDrawing(hint) && drawing) {
    const KvString beside = exCollapseDotSegments(drawingFolder + fullName);
    if (probe.test(beside)) return probe.result();
    if (probe.test(drawingFolder + bare)) return probe.result();
    return KvString();
  }

  if (hint == kvFindFontFile || hint == kvFindShapeFontFile || hint == kvFindTrueTypeFontFile ||
      hint == kvFindPatternFile) {
    if (!endsWithOneOf(bare, {u".SHX", u".PAT", u".LIN"})) {
      if (endsWithOneOf(bare, {u".TTF", u".TTC", u".OTF"}))
        hint = kvFindTrueTypeFontFile;
      else
        bare += u".shx";
    }
    KvString folders;
    if (getEnvVar(KvString(u"ACAD"), folders) == eOk) {
      // ":" separates folders as in every search path of this platform; ";" as well, as
      // drawings' own settings write it.
      for (int32_t from = 0, n = folders.charCount(); from < n;) {
        int32_t to = from;
        while (to < n && folders[to] != u':' && folders[to] != u';') ++to;
        KvString folder = folders.substring(from, to - from);
        from = to + 1;
        // An empty entry would make the search look in the file system's root.
        if (folder.isEmpty()) continue;
        if (folder[folder.charCount() - 1] != u'/') folder += u'/';
        if (probe.test(folder + bare)) return probe.result();
      }
    }
    if (hint != kvFindTrueTypeFontFile && drawing && probe.test(drawingFolder + bare))
      return probe.result();
  }

  if (hint == kvFindFontFile || hint == kvFindTrueTypeFontFile) {
    KvString font = systemFontsFolder() + bare;
    if (!endsWithOneOf(bare, {u".TTF", u".TTC", u".OTF"})) font += u".ttf";
    if (probe.test(font)) return probe.result();
  }

  const KvString programFolder = exProgramFolder();
  if (!programFolder.isEmpty() && probe.test(programFolder + bare)) return probe.result();
  return KvString();
}

KvString ExHostAppServices::substituteFontName(const KvString& fontName, int32_t fontKind) {
  if (fontKind == 3 || fontKind == 4) return KvString();
  if (fontKind == 1 &&
      (fontName.compareIgnoringCase(u"gdt") == 0 || fontName.compareIgnoringCase(u"gdt.shx") == 0))
    return KvString();
  return alternateFontName();
}
