#include "KvCodePageTable.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

#include "KvAnsiString.h"
#include "KvCodePageEntry.h"
#include "KvError.h"
#include "KvPlatformCodePages.h"
#include "KvPlatformText.h"
#include "KvRxDynamicLinker.h"
#include "KvRxSystemServices.h"
#include "KvStreamBuf.h"
#include "KvString.h"

namespace {

#include "KvCodePageTables.inc"

constexpr uint16_t kZero[128] = {};

struct Identity {
  uint16_t values[128];
  constexpr Identity() : values() {
    for (int i = 0; i < 128; ++i)
      values[i] = uint16_t(0x80 + i);
  }
};
constexpr Identity kIdentity;

struct Katakana {
  uint16_t values[128];
  constexpr Katakana() : values() {
    for (int b = 0xA1; b <= 0xDF; ++b)
      values[b - 0x80] = uint16_t(0xFF61 + (b - 0xA1));
  }
};
constexpr Katakana kHalfWidthKatakana;

struct LeadRange {
  uint8_t first, last;
};

struct Row {
  const KvChar* name;
  uint32_t windowsCodePage;
  const uint16_t* highHalf;  // kZero: no single-byte mapping
  LeadRange leads[2];
  int leadCount;
  bool extraLoaded;  // the mapping counts as complete; no further source is consulted
};

constexpr Row kRows[kvCodePageCount] = {
    {u"undefined", 0, kIdentity.values, {}, 0, false},
    {u"ascii", 20127, kZero, {}, 0, false},
    {u"iso8859_1", 28591, kIso8859_1, {}, 0, false},
    {u"iso8859_2", 28592, kIso8859_2, {}, 0, false},
    {u"iso8859_3", 28593, kIso8859_3, {}, 0, false},
    {u"iso8859_4", 28594, kIso8859_4, {}, 0, false},
    {u"iso8859_5", 28595, kIso8859_5, {}, 0, false},
    {u"iso8859_6", 28596, kIso8859_6, {}, 0, false},
    {u"iso8859_7", 28597, kIso8859_7, {}, 0, false},
    {u"iso8859_8", 28598, kIso8859_8, {}, 0, false},
    {u"iso8859_9", 28599, kIso8859_9, {}, 0, false},
    {u"dos437", 437, kDos437, {}, 0, false},
    {u"dos850", 850, kDos850, {}, 0, false},
    {u"dos852", 852, kDos852, {}, 0, false},
    {u"dos855", 855, kDos855, {}, 0, false},
    {u"dos857", 857, kDos857, {}, 0, false},
    {u"dos860", 860, kDos860, {}, 0, false},
    {u"dos861", 861, kDos861, {}, 0, false},
    {u"dos863", 863, kDos863, {}, 0, false},
    {u"dos864", 864, kDos864, {}, 0, false},
    {u"dos865", 865, kDos865, {}, 0, false},
    {u"dos869", 869, kDos869, {}, 0, false},
    {u"dos932", 932, kZero, {}, 0, false},
    {u"mac_roman", 10000, kMacRoman, {}, 0, false},
    {u"big5", 10002, kZero, {}, 0, false},
    {u"ksc5601", 949, kZero, {}, 0, false},
    {u"johab", 1361, kZero, {}, 0, false},
    {u"dos866", 866, kDos866, {}, 0, false},
    {u"ansi_1250", 1250, kAnsi1250, {}, 0, false},
    {u"ansi_1251", 1251, kAnsi1251, {}, 0, false},
    {u"ansi_1252", 1252, kAnsi1252, {}, 0, false},
    {u"gb2312", 20936, kZero, {}, 0, false},
    {u"ansi_1253", 1253, kAnsi1253, {}, 0, false},
    {u"ansi_1254", 1254, kAnsi1254, {}, 0, false},
    {u"ansi_1255", 1255, kAnsi1255, {}, 0, false},
    {u"ansi_1256", 1256, kAnsi1256, {}, 0, false},
    {u"ansi_1257", 1257, kAnsi1257, {}, 0, false},
    {u"ansi_874", 874, kAnsi874, {}, 0, false},
    {u"ansi_932", 932, kHalfWidthKatakana.values, {{0x81, 0x9F}, {0xE0, 0xFC}}, 2, false},
    {u"ansi_936", 936, kZero, {{0x81, 0xFE}}, 1, false},
    {u"ansi_949", 949, kZero, {{0x81, 0xFE}}, 1, false},
    {u"ansi_950", 950, kZero, {{0x81, 0xFE}}, 1, false},
    {u"ansi_1361", 1361, kZero, {}, 0, true},
    {u"undefined", 0, kIdentity.values, {}, 0, true},
    {u"ansi_1258", 1258, kZero, {}, 0, true},
    {u"utf_8", 65001, kZero, {}, 0, false},
};

std::atomic<int32_t> gSystemCodePage{kvCodePageAnsi1252};

constexpr uint32_t kThreadAnsiCodePage = 3;
constexpr uint32_t kOemCodePage = 437;

// File requests of the extra mapping: read access, deny nothing, open existing.
constexpr uint32_t kReadAccess = 0x80000000u;
constexpr uint32_t kShareDenyNone = 0x40;
constexpr uint32_t kOpenExisting = 3;
// The blocks of the extra mapping file start after its 256-byte header.
constexpr int64_t kMappingHeaderSize = 256;

KvMutex& mappingFileLock() {
  static KvMutex lock;
  return lock;
}
KvString& mappingFileName() {
  static KvString name;
  return name;
}
// Counts the namings of the mapping file, so that a failure remembered for one file does not
// keep a row from loading another.
uint32_t& mappingFileGeneration() {
  static uint32_t generation = 1;
  return generation;
}

KvCodePageEntry& rowOf(KvCodePage cp) { return KvCodePageTable::instance().row(cp); }

KvCodePage prepared(KvCodePage cp) { return kvrxCodePageAlias(kvrxResolveCodePage(cp)); }

// The Windows code page a conversion runs in: the thread's ANSI code page stands for the system
// code page's own.
uint32_t conversionCodePage(KvCodePage cp) {
  uint32_t w = kvrxWindowsCodePage(cp);
  if (w == kThreadAnsiCodePage) w = rowOf(prepared(kvrxSystemCodePage())).windowsCodePage;
  return w == 0 ? 1252 : w;
}

bool roundTrips(uint32_t windowsCodePage, const uint8_t* bytes, int count, KvChar unit) {
  KvChar back;
  return kvrxPlatformCharToWide(windowsCodePage, bytes, count, back) && back == unit;
}

uint16_t codeOf(const uint8_t* bytes, int count) {
  return count == 2 ? uint16_t(bytes[0] << 8 | bytes[1]) : bytes[0];
}

// Loads the row's extra mapping when a mapping file is named and the row has none yet. A file
// that cannot be opened leaves the row without it, as a missing file would.
void ensureExtraMapping(KvCodePageEntry& row) {
  if (row.extraLoaded.load(std::memory_order_acquire)) return;
  KvString file;
  uint32_t generation;
  {
    KvMutexGuard guard(mappingFileLock());
    file = mappingFileName();
    generation = mappingFileGeneration();
  }
  if (file.isEmpty()) return;
  if (row.extraFailedFor.load(std::memory_order_relaxed) == generation) return;
  KvSmartPtr<KvStreamBuf> stream;
  if (KvRxSystemServices* services = kvrxSystemServices()) {
    try {
      stream = services->createFile(file, kReadAccess, kShareDenyNone, kOpenExisting);
    } catch (const KvError&) {
    }
  }
  if (row.loadExtraMapping(stream.get()) != eOk)
    row.extraFailedFor.store(generation, std::memory_order_relaxed);
}

uint16_t readLittleEndian16(KvStreamBuf& stream) {
  uint8_t b[2];
  stream.readBytes(b, 2);
  return uint16_t(b[0] | b[1] << 8);
}

}  // namespace

KvCodePage kvrxCodePageAlias(KvCodePage cp) {
  switch (int32_t(cp)) {
    case 22:
      return KvCodePage(38);
    case 24:
      return KvCodePage(41);
    case 25:
      return KvCodePage(40);
    case 26:
      return KvCodePage(42);
    case 31:
      return KvCodePage(39);
    default:
      return cp;
  }
}

KvCodePage kvrxSystemCodePage() {
  return KvCodePage(gSystemCodePage.load(std::memory_order_relaxed));
}
void kvrxSetSystemCodePage(KvCodePage codePage) {
  gSystemCodePage.store(codePage, std::memory_order_relaxed);
}

KvCodePage kvrxResolveCodePage(KvCodePage codePage) {
  if (codePage != kvCodePageSystem) return codePage;
  // A host may answer a code page of its own; without a host the value stays and reads as row 0.
  KvRxSystemServices* services = kvrxSystemServices();
  return services ? services->systemCodePage() : codePage;
}

// --- the table -----------------------------------------------------------------------------

KvCodePageEntry::KvCodePageEntry(KvCodePage id_, const KvChar* name_, uint32_t windowsCodePage_,
                                 const uint16_t* highHalf_, bool extraLoaded_)
    : highHalf(highHalf_),
      id(id_),
      name(name_),
      windowsCodePage(windowsCodePage_),
      extraLoaded(extraLoaded_) {}

bool KvCodePageEntry::hasSingleByteTable() const { return highHalf != kZero; }

bool KvCodePageEntry::isLeadByte(uint8_t byte) const {
  for (uint16_t range : leadByteRanges)
    if (byte >= (range & 0xFF) && byte <= (range >> 8)) return true;
  return false;
}

KvResult KvCodePageEntry::loadExtraMapping(KvStreamBuf* stream) {
  KvMutexGuard guard(lock);
  if (extraLoaded.load(std::memory_order_relaxed)) return eOk;
  if (extraOffset <= 0 || !stream) return eCodepageNotFound;
  try {
    const int64_t start = int64_t(extraOffset) + kMappingHeaderSize;
    stream->moveTo(start, KvStreamBuf::kBegin);
    const uint16_t count = readLittleEndian16(*stream);
    // The count comes from the file: it must fit in the bytes that remain before it sizes
    // anything. A stream that cannot tell its size fails at the first missing byte instead.
    uint64_t remaining = UINT64_MAX;
    try {
      remaining = stream->size() - stream->position();
    } catch (const KvError&) {
    }
    if (uint64_t(count) * 4 > remaining) return eCodepageNotFound;
    std::vector<uint8_t> block(size_t(count) * 4);
    if (!block.empty()) stream->readBytes(block.data(), uint32_t(block.size()));
    KvArray<KvCodePageExtraPair> pairs;
    pairs.resize(count);
    KvCodePageExtraPair* out = pairs.beginWritable();
    for (size_t i = 0; i < count; ++i) {
      out[i].code = uint16_t(block[2 * i] | block[2 * i + 1] << 8);
      const size_t u = 2 * (count + i);
      out[i].unicode = uint16_t(block[u] | block[u + 1] << 8);
    }
    // Lookups search by code in halves; a file whose codes are out of order must not make
    // mapped codes unfindable.
    if (count > 1)
      std::stable_sort(out, out + count,
                       [](const KvCodePageExtraPair& a, const KvCodePageExtraPair& b) {
                         return a.code < b.code;
                       });
    extraPairs = std::move(pairs);
    extraLoaded.store(true, std::memory_order_release);
    return eOk;
  } catch (const KvError&) {
    return eCodepageNotFound;
  }
}

KvCodePageTable::KvCodePageTable() { build(); }

KvCodePageTable::~KvCodePageTable() { release(); }

KvCodePageTable& KvCodePageTable::instance() {
  static KvCodePageTable table;
  return table;
}

void KvCodePageTable::build() {
  KvMutexGuard guard(lock_);
  if (rows_[0]) return;
  userBigFonts_ = new KvArray<KvUserBigFont>();
  for (int32_t id = 0; id < kvCodePageCount; ++id) {
    const Row& r = kRows[id];
    auto* row =
        new KvCodePageEntry(KvCodePage(id), r.name, r.windowsCodePage, r.highHalf, r.extraLoaded);
    for (int i = 0; i < r.leadCount; ++i)
      row->leadByteRanges.pushBack(uint16_t(r.leads[i].first | r.leads[i].last << 8));
    rows_[id] = row;
  }
}

void KvCodePageTable::release() {
  KvMutexGuard guard(lock_);
  delete userBigFonts_;
  userBigFonts_ = nullptr;
  for (KvCodePageEntry*& row : rows_) {
    delete row;
    row = nullptr;
  }
}

bool KvCodePageTable::isBuilt() const {
  KvMutexGuard guard(lock_);
  return rows_[0] != nullptr;
}

KvCodePageEntry& KvCodePageTable::row(KvCodePage id) {
  KvMutexGuard guard(lock_);
  // A conversion after the runtime's shutdown finds the table as the next start-up would.
  if (!rows_[0]) build();
  return *rows_[id >= 0 && id < kvCodePageCount ? id : 0];
}

int32_t KvCodePageTable::bigFontKind(const KvString& fileName) const {
  struct BigFont {
    const KvChar* file;
    int32_t kind;
  };
  static constexpr BigFont kBigFonts[] = {
      {u"@extfont2.shx", 1}, {u"bigfont.shx", 1}, {u"chineset.shx", 2}, {u"extfont.shx", 1},
      {u"extfont2.shx", 1},  {u"gbcbig.shx", 5},  {u"whgdtxt.shx", 3},  {u"whgtxt.shx", 3},
      {u"whtgtxt.shx", 3},   {u"whtmtxt.shx", 3},
  };
  {
    KvMutexGuard guard(lock_);
    if (userBigFonts_)
      for (const KvUserBigFont& f : *userBigFonts_)
        if (f.kind != -1 && fileName.compareIgnoringCase(f.fileName) == 0) return f.kind;
  }
  for (const BigFont& f : kBigFonts)
    if (fileName.compareIgnoringCase(f.file) == 0) return f.kind;
  return -1;
}

void KvCodePageTable::addUserBigFont(const KvString& fileName, int32_t kind) {
  KvMutexGuard guard(lock_);
  if (!rows_[0]) build();
  for (int32_t i = 0; i < userBigFonts_->length(); ++i) {
    if (fileName.compareIgnoringCase((*userBigFonts_)[i].fileName) == 0) {
      userBigFonts_->writableAt(i).kind = kind;
      return;
    }
  }
  userBigFonts_->pushBack(KvUserBigFont{fileName, kind});
}

KvArray<KvUserBigFont> KvCodePageTable::userBigFonts() const {
  KvMutexGuard guard(lock_);
  return userBigFonts_ ? *userBigFonts_ : KvArray<KvUserBigFont>();
}

void kvrxSetCodePageMappingFile(const KvString& fileName) {
  KvMutexGuard guard(mappingFileLock());
  mappingFileName() = fileName;
  ++mappingFileGeneration();
}

KvString kvrxCodePageMappingFile() {
  KvMutexGuard guard(mappingFileLock());
  return mappingFileName();
}

void kvrxBuildCodePageTable() { KvCodePageTable::instance().build(); }
void kvrxInitCodePages() { kvrxBuildCodePageTable(); }
void kvrxReleaseCodePages() { KvCodePageTable::instance().release(); }

const KvChar* kvrxCodePageName(KvCodePage codePage) {
  return kRows[codePage >= 0 && codePage < kvCodePageCount ? codePage : 0].name;
}

uint32_t kvrxWindowsCodePage(KvCodePage codePage) {
  const KvCodePage cp = prepared(codePage);
  const uint32_t w = rowOf(cp).windowsCodePage;
  return (w == 0 || cp == 1) ? kThreadAnsiCodePage : w;
}

bool kvrxIsDoubleByteCodePage(KvCodePage codePage) {
  const int32_t id = codePage;
  return id == 22 || id == 24 || id == 25 || id == 26 || id == 31 || (id >= 38 && id <= 42);
}

bool kvrxIsCodePageAvailable(KvCodePage codePage) {
  const KvCodePage cp = prepared(codePage);
  if (cp == 1 || kvrxPlatformIsValidCodePage(conversionCodePage(cp))) return true;
  KvCodePageEntry& row = rowOf(cp);
  ensureExtraMapping(row);
  return row.extraLoaded;
}

bool kvrxIsLeadByte(uint8_t byte, KvCodePage codePage) {
  const KvCodePage cp = prepared(codePage);
  if (kvrxPlatformIsLeadByte(conversionCodePage(cp), byte)) return true;
  return rowOf(cp).isLeadByte(byte);
}

KvCodePage kvrxCodePageFromCharset(int32_t charset) {
  switch (charset) {
    case 0:
    case 2:
      return KvCodePage(30);
    case 128:
      return KvCodePage(38);
    case 129:
      return KvCodePage(40);
    case 134:
      return KvCodePage(39);
    case 136:
      return KvCodePage(41);
    case 161:
      return KvCodePage(32);
    case 162:
      return KvCodePage(33);
    case 177:
      return KvCodePage(34);
    case 178:
      return KvCodePage(35);
    case 186:
      return KvCodePage(36);
    case 204:
      return KvCodePage(29);
    case 222:
      return KvCodePage(37);
    case 238:
      return KvCodePage(28);
    default:
      return kvCodePageUndefined;
  }
}

int32_t kvrxCharsetForCharacter(KvChar unit) {
  if (unit >= 0x0600 && unit <= 0x06FF) return 178;
  if (unit >= 0x0590 && unit <= 0x05FF) return 177;
  return 0;
}

KvCodePage kvrxCodePageOfBigFont(const KvString& fontFile) {
  KvString name = fontFile;
  const int32_t slash = std::max(name.findLast(u'\\'), name.findLast(u'/'));
  if (slash >= 0) name = name.substring(slash + 1);
  if (name.indexOf(u'.') < 0) name += u".shx";
  switch (KvCodePageTable::instance().bigFontKind(name)) {
    case 1:
      return KvCodePage(38);
    case 2:
      return KvCodePage(41);
    case 3:
      return KvCodePage(40);
    case 4:
      return KvCodePage(42);
    case 5:
      return KvCodePage(39);
    default:
      return kvCodePageUndefined;
  }
}

KvResult kvrxMultiByteCodeToWide(uint16_t code, KvCodePage codePage, KvChar& unit) {
  if (code < 128) {
    unit = KvChar(code);
    return eOk;
  }
  const KvCodePage cp = prepared(codePage);
  const uint32_t w = conversionCodePage(cp);
  const uint8_t high = uint8_t(code >> 8);
  const uint8_t pair[2] = {high, uint8_t(code)};
  const bool twoBytes = high != 0 && kvrxIsLeadByte(high, cp);
  if (kvrxPlatformCharToWide(w, twoBytes ? pair : pair + 1, twoBytes ? 2 : 1, unit)) return eOk;
  KvCodePageEntry& row = rowOf(cp);
  ensureExtraMapping(row);
  if (!row.extraLoaded && !row.hasSingleByteTable()) return eCodepageNotFound;
  if (code < 256) {
    unit = KvChar(row.highHalf[code - 128]);
    return eOk;
  }
  if (!row.extraLoaded) return eCodepageNotFound;
  const KvCodePageExtraPair* hit =
      std::lower_bound(row.extraPairs.begin(), row.extraPairs.end(), code,
                       [](const KvCodePageExtraPair& p, uint16_t c) { return p.code < c; });
  if (hit == row.extraPairs.end() || hit->code != code) return eCodepageNotFound;
  unit = KvChar(hit->unicode);
  return eOk;
}

KvResult kvrxWideCharToMultiByteCode(KvChar unit, KvCodePage codePage, uint16_t& code,
                                     bool allowSystemFallback) {
  if (unit < 128) {
    code = unit;
    return eOk;
  }
  const KvCodePage cp = prepared(codePage);
  uint32_t w = conversionCodePage(cp);
  uint8_t bytes[2];
  int count = 0;
  bool converted = kvrxPlatformWideToChar(w, unit, bytes, count);
  if (!converted && allowSystemFallback) {
    w = conversionCodePage(kvCodePageSystem);
    if (kvrxPlatformIsValidCodePage(w)) {
      converted = kvrxPlatformWideToChar(w, unit, bytes, count);
    } else {
      w = kOemCodePage;
      converted = kvrxPlatformWideToChar(w, unit, bytes, count);
    }
  }
  if (converted && roundTrips(w, bytes, count, unit)) {
    code = codeOf(bytes, count);
    return eOk;
  }
  KvCodePageEntry& row = rowOf(cp);
  ensureExtraMapping(row);
  if (!row.extraLoaded && !row.hasSingleByteTable()) return eCodepageNotFound;
  for (int i = 0; i < 128; ++i) {
    if (row.highHalf[i] == unit) {
      code = uint16_t(128 + i);
      return eOk;
    }
  }
  if (!row.extraLoaded) return eCodepageNotFound;
  for (const KvCodePageExtraPair& p : row.extraPairs) {
    if (p.unicode == unit) {
      code = p.code;
      return eOk;
    }
  }
  return eCodepageNotFound;
}

double kvrxTextChecksum(const KvAnsiString& text) {
  double sum = 0;
  const char* s = text.c_str();
  for (int32_t i = 0, n = text.length(); i < n; ++i)
    sum += int32_t(int64_t(i + 1) * int8_t(s[i]));  // wraps like the stored 32-bit products
  return sum;
}

double kvrxTextChecksum(const KvString& text) {
  double sum = 0;
  const KvChar* s = text.wideText();
  for (int32_t i = 0, n = text.charCount(); i < n; ++i)
    sum += int32_t(int64_t(i + 1) * uint16_t(s[i]));
  return sum;
}
