#include "KvDbFontServices.h"

#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <system_error>

#include "KvDbDatabase.h"
#include "KvDbHostAppServices.h"
#include "KvDbShapeFileFonts.h"
#include "KvError.h"
#include "KvFont.h"
#include "KvFontMapper.h"
#include "KvFontTable.h"
#include "KvGiTextStyle.h"
#include "KvRaise.h"
#include "KvRxSystemServices.h"
#include "KvShxFont.h"
#include "KvStreamBuf.h"
#include "KvTextConversion.h"
#include "KvTrueTypeFontWin.h"
#include "KvWildcardMatch.h"

KV_RX_DEFINE_MEMBERS(KvDbFontServices, KvFontServices,
                     [] { return KvRxObjectPtr(KvRxObjectImpl<KvDbFontServices>::createObject()); })

namespace {

constexpr uint32_t kReadAccess = 0x80000000;
constexpr uint32_t kShareDenyNone = 0x40;
constexpr uint32_t kOpenExisting = 3;
// Font kinds of the host's font map and alternate font.
constexpr int32_t kKindNone = 0;
constexpr int32_t kKindFontFile = 1;
constexpr int32_t kKindTypeface = 2;
[[maybe_unused]] constexpr int32_t kKindShapeFile = 3;
constexpr int32_t kKindBigFont = 4;
constexpr const char* kSubstitutionGroup = "FNTSUBST";
constexpr int32_t kSubstitutingFont = 883;
constexpr int32_t kFontPath = 884;
constexpr int32_t kSubstitutingDefault = 885;
constexpr int32_t kSubstitutingGdt = 886;

std::mutex gWarningsLock;
std::set<KvString> gReported;

KvString trimmed(const KvString& text) {
  KvString copy = text;
  copy.trimLeadingSpace();
  return copy;
}

// The font file name of a text style as it is searched: a shape source (".shp") is looked for
// as its compiled file.
KvString searchName(const KvGiTextStyle& style) {
  KvString name = trimmed(style.fontFileName());
  name.replaceAll(u".shp", u".shx");
  return name;
}

KvString upperLast4(const KvString& text) {
  KvString last = text.lastChars(4);
  last.toUpper();
  return last;
}

bool isGdtName(const KvString& name, bool includeAm) {
  for (const KvChar* gdt : {u"gdt", u"gdt.shx", u"amgdt", u"amgdt.shx"}) {
    if (!includeAm && gdt[0] == u'a') continue;
    if (name.compareIgnoringCase(gdt) == 0) return true;
  }
  return false;
}

KvDbHostAppServices* hostOf(KvDbDatabase* database) {
  return database ? database->hostServices() : nullptr;
}

KvString find(KvDbHostAppServices* host, const KvString& name, KvDbDatabase* database,
              int32_t hint) {
  return name.isEmpty() || !host ? KvString() : host->findFile(name, database, hint);
}

void report(KvDbHostAppServices* host, const KvString& requested, const KvString& replacement,
            const KvString& path) {
  if (!host || requested.isEmpty() || kvFontWarningAlreadyReported(requested)) return;
  host->reportWarningTextInGroup(
      kSubstitutionGroup,
      host->formatMessageText(kSubstitutingFont, requested.c_str(), replacement.c_str()));
  host->reportWarningTextInGroup(kSubstitutionGroup,
                                 host->formatMessageText(kFontPath, path.c_str()));
}

bool isBigFont(const KvSmartPtr<KvFont>& font) {
  return font && font->isShxFont() && (font->kindFlags() & KvFontKind::kBigFont) != 0;
}

void nameFont(const KvSmartPtr<KvFont>& font, const KvString& name) {
  if (KvShxFont* shx = dynamic_cast<KvShxFont*>(font.get())) shx->setFontName(name);
}

KvFontDescriptor descriptorOf(const KvGiTextStyle& style) {
  KvFontDescriptor descriptor;
  descriptor.flags = style.fontDescriptor();
  descriptor.fileName = style.fontFileName();
  descriptor.typeface = style.typefaceName();
  return descriptor;
}

// Big-endian reads from a stream that is checked against its size first.
class SfntReader {
 public:
  explicit SfntReader(KvStreamBuf* stream) : stream_(stream), size_(stream->size()) {}
  bool seek(uint64_t at) {
    if (at > size_) return false;
    stream_->moveTo(int64_t(at), KvStreamBuf::kBegin);
    return true;
  }
  uint64_t position() const { return stream_->position(); }
  bool bytes(void* out, uint32_t n) {
    if (position() + n > size_) return false;
    if (n) stream_->readBytes(out, n);
    return true;
  }
  bool u16(uint32_t& v) {
    uint8_t b[2];
    if (!bytes(b, 2)) return false;
    v = uint32_t(b[0]) << 8 | b[1];
    return true;
  }
  bool u32(uint32_t& v) {
    uint8_t b[4];
    if (!bytes(b, 4)) return false;
    v = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    return true;
  }

 private:
  KvStreamBuf* stream_;
  uint64_t size_;
};

}  // namespace

bool kvFontWarningAlreadyReported(const KvString& name) {
  std::lock_guard<std::mutex> guard(gWarningsLock);
  return !gReported.insert(name).second;
}

void kvFontWarningsClear() {
  std::lock_guard<std::mutex> guard(gWarningsLock);
  gReported.clear();
}

bool kvReadSfntFamily(KvStreamBuf* stream, KvString& name, bool& bold, bool& italic) {
  SfntReader in(stream);
  const uint64_t start = in.position();
  uint8_t tag[4];
  uint32_t tables = 0;
  if (!in.bytes(tag, 4) || !in.u16(tables) || !in.seek(start + 12)) return false;
  const std::string tagText(reinterpret_cast<const char*>(tag), 4);
  // OpenType fonts of PostScript outlines carry the tag "OTTO" in capitals.
  if (tagText != "OTTO" && tagText != "otto" && tagText != "true" &&
      !(tag[0] == 0 && tag[1] == 1 && tag[2] == 0 && tag[3] == 0))
    return false;
  uint32_t nameOffset = 0;
  bool found = false;
  for (uint32_t t = 0; t < tables && !found; ++t) {
    uint8_t record[16];
    if (!in.bytes(record, 16) || record[0] == 0) return false;
    std::string recordTag(reinterpret_cast<const char*>(record), 4);
    for (char& c : recordTag) c = char(std::tolower(uint8_t(c)));
    if (recordTag == "name") {
      nameOffset = uint32_t(record[8]) << 24 | uint32_t(record[9]) << 16 |
                   uint32_t(record[10]) << 8 | record[11];
      found = true;
    }
  }
  if (!found || !in.seek(nameOffset)) return false;
  uint32_t format = 0, count = 0, strings = 0;
  if (!in.u16(format) || !in.u16(count) || !in.u16(strings)) return false;
  bool took = false;
  for (uint32_t r = 0; r < count; ++r) {
    uint32_t platform, encoding, language, id, length, offset;
    if (!in.u16(platform) || !in.u16(encoding) || !in.u16(language) || !in.u16(id) ||
        !in.u16(length) || !in.u16(offset))
      break;
    if ((id != 1 && id != 2) || encoding == 10) continue;
    const uint64_t next = in.position();
    std::string raw(length, '\0');
    if (!in.seek(uint64_t(nameOffset) + strings + offset) || !in.bytes(raw.data(), length)) break;
    KvString text;
    if (encoding == 1) {
      std::u16string wide;
      for (size_t k = 0; k + 1 < raw.size(); k += 2)
        wide += char16_t(uint8_t(raw[k]) << 8 | uint8_t(raw[k + 1]));
      text = KvString(wide.c_str());
    } else {
      text = KvString(raw.data(), int32_t(raw.size()), kvCodePageSystem);
    }
    if (!in.seek(next)) break;
    if (id == 1) {
      if (!text.isEmpty() && name.indexOf(text.c_str()) < 0) {
        if (!name.isEmpty()) name += u" & ";
        name += text;
        took = true;
      } else if (!text.isEmpty()) {
        took = true;
      }
    } else {
      KvString style = text;
      style.toLower();
      // A subfamily names its weight and slant in one text: "Bold Italic" is bold as well as
      // italic, where exact texts alone would take such a face for italic only.
      if (style == u"bold") bold = true;
      if (style == u"italic") italic = true;
      if (style.indexOf(u"bold i") >= 0 || style.indexOf(u"italic") >= 0) italic = true;
      if (style.indexOf(u"bold") >= 0) bold = true;
    }
  }
  return took;
}

bool KvDbFontServices::readFontFileDescriptor(const KvString& path, KvFontDescriptor& descriptor) {
  KvRxSystemServices* services = kvrxSystemServices();
  if (path.isEmpty() || !services) return false;
  KvString name;
  bool bold = false, italic = false, ok = false;
  try {
    const KvSmartPtr<KvStreamBuf> stream =
        services->createFile(path, kReadAccess, kShareDenyNone, kOpenExisting);
    if (!stream) return false;
    SfntReader in(stream.get());
    uint8_t tag[4];
    if (!in.bytes(tag, 4)) return false;
    if (std::string(reinterpret_cast<const char*>(tag), 4) == "ttcf") {
      uint32_t major = 0, minor = 0, fonts = 0;
      if (!in.u16(major) || !in.u16(minor) || !in.u32(fonts)) return false;
      if ((major != 1 && major != 2) || minor != 0) return false;
      // Each member's offset occupies four bytes of the file.
      if (uint64_t(fonts) * 4 > stream->size()) return false;
      std::vector<uint32_t> offsets(fonts);
      for (uint32_t& offset : offsets)
        if (!in.u32(offset)) return false;
      for (const uint32_t offset : offsets)
        if (in.seek(offset) && kvReadSfntFamily(stream.get(), name, bold, italic)) ok = true;
    } else {
      ok = in.seek(0) && kvReadSfntFamily(stream.get(), name, bold, italic);
    }
  } catch (const KvError&) {
    return false;
  }
  if (!ok) return false;
  descriptor.typeface = name;
  descriptor.flags = (descriptor.flags & ~(KvFontDescriptor::kBoldBit | KvFontDescriptor::kItalicBit)) |
                     (bold ? KvFontDescriptor::kBoldBit : 0u) |
                     (italic ? KvFontDescriptor::kItalicBit : 0u);
  return true;
}

bool KvDbFontServices::trueTypeFileName(const KvFontDescriptor& descriptor, KvString& fileName,
                                        KvDbBaseHostAppServices* host) {
  if (descriptor.typeface.isEmpty()) {
    std::lock_guard<std::recursive_mutex> guard(lock_.section());
    KvRxSystemServices* services = kvrxSystemServices();
    KvString path;
    if (services && !fileName.isEmpty() && services->accessFile(fileName, kReadAccess))
      path = fileName;
    else if (host && !fileName.isEmpty())
      path = host->findFile(fileName, nullptr, kvFindTrueTypeFontFile);
    if (path.isEmpty()) return false;
    KvFontDescriptor learned = descriptor;
    if (readFontFileDescriptor(path, learned)) {
      learned.fileName = path;
      learned_.insert(learned_.begin(), learned);
    }
    return false;
  }
  KvString name = descriptor.typeface;
  if (name.length() > 0 && name.c_str()[0] == u'@') name = name.substring(1);
  const bool bold = descriptor.isBold();
  const bool italic = descriptor.isItalic();
  {
    std::lock_guard<std::recursive_mutex> guard(lock_.section());
    const auto sameStyle = [&](const KvFontDescriptor& d) {
      return d.isBold() == bold && d.isItalic() == italic;
    };
    KvString wanted = KvString(u" & ") + name + u" & ";
    wanted.toLower();
    for (const KvFontDescriptor& d : learned_) {
      if (d.typeface.indexOf(u" & ") < 0) {
        if (d.typeface.compareIgnoringCase(name) == 0 && sameStyle(d)) {
          fileName = d.fileName;
          return true;
        }
        continue;
      }
      KvString list = KvString(u" & ") + d.typeface + u" & ";
      list.toLower();
      KvString file = d.fileName;
      file.toLower();
      if (list.indexOf(wanted.c_str()) >= 0 && (file.lastChars(4) != u".otf" || sameStyle(d))) {
        fileName = d.fileName;
        return true;
      }
    }
    if (bold || italic)
      for (const KvFontDescriptor& d : learned_)
        if (d.typeface.compareIgnoringCase(name) == 0 && !d.isBold() && !d.isItalic()) {
          fileName = d.fileName;
          return true;
        }
    for (const KvFontDescriptor& d : learned_)
      if (name.indexOf((d.typeface + u" ").c_str()) >= 0 && sameStyle(d)) {
        fileName = d.fileName;
        return true;
      }
  }
  // The system's font list: fontconfig's face of the family.
  int32_t index = 0;
  KvString path;
  if (!kvFindFontFace(name, bold, italic, path, index)) return false;
  fileName = path;
  return !fileName.isEmpty();
}

bool KvDbFontServices::fontSearchPaths(KvArray<KvString>& folders, KvDbBaseHostAppServices* host) {
  folders.clear();
  KvString value;
  if (!host || host->getEnvVar(KvString(u"ACAD"), value) != eOk) return false;
  for (int32_t from = 0; from <= value.length();) {
    int32_t to = value.indexOf(u';', from);
    if (to < 0) to = value.length();
    KvString folder = value.substring(from, to - from);
    folder.trimLeadingSpace();
    folder.trimTrailingSpace();
    if (!folder.isEmpty()) folders.append(folder);
    from = to + 1;
  }
  return !folders.isEmpty();
}

void KvDbFontServices::collectFiles(KvArray<KvString>& files, const KvString& folder,
                                    const KvString& pattern) {
  KvString base = folder;
  base.replaceAll(u'\\', u'/');
  if (base.isEmpty() || base.c_str()[base.length() - 1] != u'/') base += u'/';
  KvArray<char> bytes;
  kvrxWideToUtf8(base.c_str(), base.length(), bytes);
  std::error_code error;
  // Only files: the folder's sub-folders and its "." and ".." are no fonts.
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(bytes.data(), size_t(bytes.length())), error)) {
    std::error_code kindError;
    if (!entry.is_regular_file(kindError)) continue;
    const std::string leaf = entry.path().filename().string();
    const KvString name(leaf.data(), int32_t(leaf.size()), kvCodePageUtf8);
    if (pattern.isEmpty() || kvdbMatchWildcard(name, pattern)) files.append(base + name);
  }
}

KvString KvDbFontServices::mappedFontName(const KvString& fontName, KvDbBaseHostAppServices* host) {
  return kvMapFontName(fontName, host);
}

KvSmartPtr<KvFont> KvDbFontServices::defaultFont() {
  KvFontTable* table = kvFontTableGlobal();
  return table ? table->simpleFont() : KvSmartPtr<KvFont>();
}

KvString KvDbFontServices::fontFilePath(const KvGiTextStyle& style, KvDbDatabase* database) {
  KvDbHostAppServices* host = hostOf(database);
  if (!host) return KvString();
  if (style.isShapeFile() && !style.isShapeResolved()) return kvdbShapeFileFontPath(style, database);
  // Searched as the load searches it: the path is the one of the compiled file that was loaded.
  const KvString name = searchName(style);
  const KvString face = style.typefaceName();
  // A style loaded without the host's font map names its own file: the path must be the one of
  // the font loaded, not of the font the map would have put in its place.
  KvString mapped;
  if (!style.noHostFontMapping()) {
    if (!name.isEmpty())
      mapped = host->mappedFontName(name, kKindFontFile);
    else if (!face.isEmpty())
      mapped = host->mappedFontName(face, kKindTypeface);
  }
  KvString result = find(host, mapped, database, kvFindFontFile);
  if (result.isEmpty()) result = find(host, name, database, kvFindFontFile);
  if (result.isEmpty() && !face.isEmpty()) {
    KvString ttf;
    host->ttfFileNameByDescriptor(descriptorOf(style), ttf);
    result = find(host, ttf, database, kvFindTrueTypeFontFile);
  }
  if (result.isEmpty()) {
    const KvString alternate = !face.isEmpty() ? host->substituteFontName(face, kKindTypeface)
                               : !name.isEmpty() ? host->substituteFontName(name, kKindFontFile)
                                                 : host->substituteFontName(KvString(), kKindNone);
    result = find(host, alternate, database, kvFindFontFile);
  }
  return result;
}

KvString KvDbFontServices::bigFontFilePath(const KvGiTextStyle& style, KvDbDatabase* database) {
  KvDbHostAppServices* host = hostOf(database);
  const KvString name = trimmed(style.bigFontFileName());
  if (!host || name.isEmpty()) return KvString();
  KvString result = find(host, host->mappedFontName(name, kKindBigFont), database, kvFindFontFile);
  if (result.isEmpty()) result = find(host, name, database, kvFindShapeFontFile);
  if (result.isEmpty())
    result = find(host, host->substituteFontName(name, kKindBigFont), database, kvFindFontFile);
  return result;
}

void KvDbFontServices::loadStyleFonts(KvGiTextStyle& style, KvDbDatabase* database) {
  KvFontTable* table = kvFontTableGlobal();
  if (!table) kvThrowError(eNotInitializedYet);
  if (style.isShapeFile()) {
    kvdbLoadShapeFileFont(style, database);
    return;
  }
  std::lock_guard<std::recursive_mutex> guard(table->section());
  const KvFontDescriptor descriptor = descriptorOf(style);
  // The unmapped font of a name is cached apart from the mapped one, so that neither load is
  // answered with the other's font.
  const KvString key = style.noHostFontMapping()
                           ? KvFontTable::makeFontKey(descriptor) + u"#unmapped"
                           : KvFontTable::makeFontKey(descriptor);
  KvString path;
  KvSmartPtr<KvFont> font = table->lookup(key, path);
  KvDbHostAppServices* host = hostOf(database);

  if (!host) {
    // Without a drawing nothing is searched and nothing reported.
    if (font) {
      style.assignFont(font);
      style.assignFontPath(path);
    } else {
      const KvString file = style.fontFileName();
      style.assignFont(file.compareIgnoringCase(u"gdt") == 0 ||
                               file.compareIgnoringCase(u"gdt.shx") == 0
                           ? table->gdtFont()
                           : table->simpleFont());
    }
    style.assignFontsLoaded(true);
    return;
  }

  bool loaded = false;
  KvString loadedName;
  if (font) {
    style.assignFont(font);
    style.assignFontPath(path);
  } else {
    const KvString name = searchName(style);
    const KvString face = style.typefaceName();
    KvString mapped;
    if (!style.noHostFontMapping()) {
      if (!face.isEmpty()) mapped = host->mappedFontName(face, kKindTypeface);
      if (mapped.isEmpty() && !name.isEmpty()) mapped = host->mappedFontName(name, kKindFontFile);
    }

    // The host's font map.
    if (!mapped.isEmpty()) {
      const KvString file = find(host, mapped, database, kvFindFontFile);
      if (!file.isEmpty()) font = table->createFont(file);
      if (font) {
        report(host, name, mapped, file);
        loaded = true;
        loadedName = mapped;
      }
    }
    // The file the style names.
    if (!loaded && !name.isEmpty()) {
      const KvString file = find(host, name, database, kvFindFontFile);
      if (!file.isEmpty()) {
        if (face.isEmpty()) {
          font = table->createFont(file);
          if (isBigFont(font)) {
            // A big font named as the main font: it serves as the big font beside the simple
            // font.
            style.assignBigFont(font);
            style.assignBigFontPath(file);
            nameFont(font, name);
            style.assignFont(table->simpleFont());
            const KvString simplePath = fontFilePath(style, database);
            style.assignFontPath(simplePath);
            table->add(key, table->simpleFont(), simplePath);
            style.assignFontsLoaded(true);
            return;
          }
        } else {
          font = table->createTrueTypeFont(descriptor, file);
          if (!font) {
            KvFontDescriptor plain = descriptor;
            plain.typeface.clear();
            font = table->createTrueTypeFont(plain, file);
          }
        }
        if (font) {
          loaded = true;
          loadedName = name;
        }
      }
    }
    // The typeface through the system's fonts.
    if (!loaded && !face.isEmpty()) {
      KvString ttf;
      host->ttfFileNameByDescriptor(descriptor, ttf);
      const KvString file = find(host, ttf, database, kvFindTrueTypeFontFile);
      font = table->createTrueTypeFont(descriptor, file.isEmpty() ? ttf : file);
      if (font) {
        loaded = true;
        loadedName = ttf;
      }
    }
    // A missing shape font: the TrueType face of that name, else the host's alternate font.
    if (!loaded) {
      const KvString stored = style.fontFileName();
      if (!stored.isEmpty() && face.isEmpty() && upperLast4(stored) == u".SHX") {
        const KvString big = bigFontFilePath(style, database);
        if (big.isEmpty() || !isBigFont(table->createFont(big))) {
          KvFontDescriptor copy = descriptor;
          copy.typeface = stored;
          copy.fileName.clear();
          KvString ttf;
          host->ttfFileNameByDescriptor(copy, ttf);
          // No file means the system's font list has no face of that name, and the engine would
          // search the same list again.
          if (!ttf.isEmpty()) font = table->createTrueTypeFont(copy, ttf);
          if (font) {
            loaded = true;
            loadedName = stored;
          }
        }
      }
      if (!loaded) {
        KvString alternate;
        int32_t kind = kKindNone;
        if (!face.isEmpty()) {
          alternate = face;
          kind = kKindTypeface;
        } else if (!stored.isEmpty()) {
          const KvString last = upperLast4(stored);
          alternate = stored;
          if (last == u".TTF" || last == u".TTC" || last == u".OTF") {
            kind = kKindTypeface;
          } else {
            kind = kKindFontFile;
            if (last != u".SHX") alternate += u".shx";
          }
        }
        const KvString alternateName = host->substituteFontName(alternate, kind);
        const KvString file = find(host, alternateName, database, kvFindFontFile);
        if (!file.isEmpty()) {
          report(host, alternate, alternateName, file);
          font = table->createFont(file);
          if (font) {
            loaded = true;
            loadedName = alternateName;
          }
        }
      }
      if (!loaded) {
        // The built-in fonts: a missing font never fails a drawing.
        const bool gdt = isGdtName(stored, true);
        font = gdt ? table->gdtFont() : table->simpleFont();
        nameFont(font, KvString(gdt ? u"buildin_gdt" : u"buildin_simple"));
        style.assignFont(font);
        const KvString reported = !stored.isEmpty() ? stored : face;
        if (!reported.isEmpty() && !kvFontWarningAlreadyReported(reported))
          host->reportWarningTextInGroup(
              kSubstitutionGroup,
              host->formatMessageText(gdt ? kSubstitutingGdt : kSubstitutingDefault,
                                      reported.c_str()));
        const KvString fallbackPath = fontFilePath(style, database);
        style.assignFontPath(fallbackPath);
        table->add(key, font, fallbackPath);
      }
    }
    if (loaded) {
      style.assignFont(font);
      const KvString loadedPath = fontFilePath(style, database);
      style.assignFontPath(loadedPath);
      table->add(key, font, loadedPath);
      // The built-in fonts keep their names: every style that falls back shares them.
      if (font != table->simpleFont() && font != table->gdtFont()) nameFont(font, loadedName);
    }
  }

  // The big font beside a shape font.
  style.assignBigFont({});
  style.assignBigFontPath(KvString());
  const KvSmartPtr<KvFont> main = style.font();
  if (main && main->isShxFont() && !trimmed(style.bigFontFileName()).isEmpty()) {
    KvString bigName = trimmed(style.bigFontFileName());
    if (bigName.indexOf(u'.') < 0) bigName += u".shx";
    KvFontDescriptor bigDescriptor;
    bigDescriptor.fileName = bigName;
    const KvString bigKey = KvFontTable::makeFontKey(bigDescriptor);
    KvString bigPath;
    const KvSmartPtr<KvFont> big = table->lookup(bigKey, bigPath);
    KvShxFont* bigShx = dynamic_cast<KvShxFont*>(big.get());
    if (isBigFont(big) && bigShx && bigShx->companionFont() == main) {
      style.assignBigFont(big);
      style.assignBigFontPath(bigPath);
    } else {
      const KvString file = bigFontFilePath(style, database);
      if (!file.isEmpty()) {
        const KvSmartPtr<KvFont> created = table->createFont(file);
        if (isBigFont(created)) {
          style.assignBigFont(created);
          style.assignBigFontPath(file);
          table->add(bigKey, created, file);
          KvShxFont* shx = dynamic_cast<KvShxFont*>(created.get());
          shx->setFontName(bigName);
          shx->setCompanionFont(main);
        } else if (created) {
          style.assignFont(created);
        }
      }
    }
  }
  style.assignFontsLoaded(true);
}
