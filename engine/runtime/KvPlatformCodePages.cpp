#include "KvPlatformCodePages.h"

#include <errno.h>
#include <iconv.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

namespace {

struct KnownCodePage {
  uint32_t windowsCodePage;
  const char* iconvName;
};

constexpr KnownCodePage kKnown[] = {
    {20127, "ANSI_X3.4-1968"},
    {28591, "ISO-8859-1"},
    {28592, "ISO-8859-2"},
    {28593, "ISO-8859-3"},
    {28594, "ISO-8859-4"},
    {28595, "ISO-8859-5"},
    {28596, "ISO-8859-6"},
    {28597, "ISO-8859-7"},
    {28598, "ISO-8859-8"},
    {28599, "ISO-8859-9"},
    {437, "CP437"},
    {850, "CP850"},
    {852, "CP852"},
    {855, "CP855"},
    {857, "CP857"},
    {860, "CP860"},
    {861, "CP861"},
    {863, "CP863"},
    {864, "CP864"},
    {865, "CP865"},
    {866, "CP866"},
    {869, "CP869"},
    {874, "CP874"},
    {932, "CP932"},
    {936, "CP936"},
    {949, "CP949"},
    {950, "CP950"},
    {1361, "CP1361"},
    {1250, "CP1250"},
    {1251, "CP1251"},
    {1252, "CP1252"},
    {1253, "CP1253"},
    {1254, "CP1254"},
    {1255, "CP1255"},
    {1256, "CP1256"},
    {1257, "CP1257"},
    {1258, "CP1258"},
    {10000, "MACINTOSH"},
};
constexpr int kKnownCount = int(sizeof kKnown / sizeof kKnown[0]);

constexpr uint16_t kNoUnit = 0xFFFF;  // a noncharacter: no code page assigns it

// A page is answered from the C library's converters a row of 256 at a time, on first use: a
// drawing's text touches a few rows of a page, and all 65,536 codes of both directions cost more
// than a small drawing's whole conversion. Rows, once published, never change and live for the
// whole process, so lookups never lock.
struct PlatformPage {
  bool valid = false;
  bool doubleByte = false;
  uint16_t single[256];
  bool lead[256] = {};
  // The converters are opened for each row and closed after it: an open one holds its module's
  // half a megabyte for the rest of the process.
  const char* name = nullptr;
  // Unit of each trail byte, by lead byte; only lead bytes from 0x80 up have pairs.
  std::atomic<const uint16_t*> pairRows[256] = {};
  std::atomic<const uint16_t*> encodeRows[256] = {};  // code of each unit (0: none), by high byte
};

std::mutex gBuildLock;

// Converts one multibyte sequence; false unless it gives exactly one UTF-16 unit.
bool decodeOne(iconv_t cd, const uint8_t* bytes, size_t count, uint16_t& unit, int& error) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char in[2] = {char(bytes[0]), count > 1 ? char(bytes[1]) : '\0'};
  char out[8];
  char* ip = in;
  char* op = out;
  size_t il = count, ol = sizeof out;
  error = 0;
  if (iconv(cd, &ip, &il, &op, &ol) == size_t(-1)) {
    error = errno;
    return false;
  }
  if (il != 0 || op - out != 2) return false;
  unit = uint16_t(uint8_t(out[0]) | uint8_t(out[1]) << 8);
  return true;
}

// The single bytes and which of them lead a pair: 256 conversions, enough for every question
// but the pairs' and the reverse direction's.
std::unique_ptr<PlatformPage> buildPage(const char* name) {
  auto page = std::make_unique<PlatformPage>();
  page->name = name;
  iconv_t cd = iconv_open("UTF-16LE", name);
  if (cd == iconv_t(-1)) return page;
  page->valid = true;
  for (int b = 0; b < 256; ++b) {
    const uint8_t byte = uint8_t(b);
    uint16_t unit;
    int error;
    page->single[b] = decodeOne(cd, &byte, 1, unit, error) ? unit : kNoUnit;
    if (page->single[b] == kNoUnit && error == EINVAL) {
      page->lead[b] = true;
      page->doubleByte = true;
    }
  }
  iconv_close(cd);
  return page;
}

// The units of every pair that starts with the lead byte; under gBuildLock.
const uint16_t* buildPairRow(PlatformPage& page, int lead) {
  auto* row = new uint16_t[256];
  std::fill(row, row + 256, kNoUnit);
  iconv_t cd = iconv_open("UTF-16LE", page.name);
  if (cd == iconv_t(-1)) return row;
  for (int trail = 1; trail < 256; ++trail) {
    const uint8_t pair[2] = {uint8_t(lead), uint8_t(trail)};
    uint16_t unit;
    int error;
    if (decodeOne(cd, pair, 2, unit, error)) row[trail] = unit;
  }
  iconv_close(cd);
  return row;
}

// The codes of the 256 units of one high byte; under gBuildLock. The reverse direction comes
// from the converter itself, which knows which of several codes of one character is the
// preferred one.
const uint16_t* buildEncodeRow(PlatformPage& page, int high) {
  auto* row = new uint16_t[256]();
  iconv_t back = iconv_open(page.name, "UTF-16LE");
  if (back == iconv_t(-1)) return row;
  for (int low = 0; low < 256; ++low) {
    const uint32_t u = uint32_t(high) << 8 | uint32_t(low);
    if (u == 0 || (u >= 0xD800 && u <= 0xDFFF)) continue;
    if (u < 0x80 && page.single[u] == u) {
      row[low] = uint16_t(u);
      continue;
    }
    iconv(back, nullptr, nullptr, nullptr, nullptr);
    char in[2] = {char(u & 0xFF), char(u >> 8)};
    char out[8];
    char* ip = in;
    char* op = out;
    size_t il = 2, ol = sizeof out;
    if (iconv(back, &ip, &il, &op, &ol) == size_t(-1)) continue;
    const ptrdiff_t n = op - out;
    if (n == 1)
      row[low] = uint8_t(out[0]);
    else if (n == 2)
      row[low] = uint16_t(uint8_t(out[0]) << 8 | uint8_t(out[1]));
  }
  iconv_close(back);
  return row;
}

// The row of a lazily built table, building it on first use.
const uint16_t* rowOf(PlatformPage& page, std::atomic<const uint16_t*>* rows, int index,
                      const uint16_t* (*build)(PlatformPage&, int)) {
  if (const uint16_t* row = rows[index].load(std::memory_order_acquire)) return row;
  std::lock_guard<std::mutex> hold(gBuildLock);
  const uint16_t* row = rows[index].load(std::memory_order_acquire);
  if (!row) {
    row = build(page, index);
    rows[index].store(row, std::memory_order_release);
  }
  return row;
}

std::atomic<PlatformPage*> gPages[kKnownCount];

// The page of a Windows code page, or null for one the system does not know.
PlatformPage* pageOf(uint32_t windowsCodePage) {
  // Conversions ask for one code page character after character: remember the last slot.
  thread_local int lastSlot = 0;
  int slot = lastSlot;
  if (kKnown[slot].windowsCodePage != windowsCodePage) {
    slot = -1;
    for (int i = 0; i < kKnownCount && slot < 0; ++i)
      if (kKnown[i].windowsCodePage == windowsCodePage) slot = i;
    if (slot < 0) return nullptr;
    lastSlot = slot;
  }
  if (PlatformPage* p = gPages[slot].load(std::memory_order_acquire)) return p->valid ? p : nullptr;
  std::lock_guard<std::mutex> hold(gBuildLock);
  PlatformPage* p = gPages[slot].load(std::memory_order_acquire);
  if (!p) {
    p = buildPage(kKnown[slot].iconvName).release();
    gPages[slot].store(p, std::memory_order_release);
  }
  return p->valid ? p : nullptr;
}

}  // namespace

bool kvrxPlatformIsValidCodePage(uint32_t windowsCodePage) {
  return pageOf(windowsCodePage) != nullptr;
}

bool kvrxPlatformIsLeadByte(uint32_t windowsCodePage, uint8_t byte) {
  const PlatformPage* p = pageOf(windowsCodePage);
  return p && p->lead[byte];
}

bool kvrxPlatformCharToWide(uint32_t windowsCodePage, const uint8_t* bytes, int count,
                            KvChar& unit) {
  PlatformPage* p = pageOf(windowsCodePage);
  if (!p || count < 1 || count > 2) return false;
  uint16_t u = kNoUnit;
  if (count == 1)
    u = p->single[bytes[0]];
  else if (bytes[0] >= 0x80 && p->lead[bytes[0]])
    u = rowOf(*p, p->pairRows, bytes[0], buildPairRow)[bytes[1]];
  if (u == kNoUnit) return false;
  unit = KvChar(u);
  return true;
}

bool kvrxPlatformWideToChar(uint32_t windowsCodePage, KvChar unit, uint8_t bytes[2], int& count) {
  PlatformPage* p = pageOf(windowsCodePage);
  if (!p) return false;
  if (unit == 0) {
    bytes[0] = 0;
    count = 1;
    return true;
  }
  const uint16_t code = rowOf(*p, p->encodeRows, unit >> 8, buildEncodeRow)[unit & 0xFF];
  if (code == 0) return false;
  if (code > 0xFF) {
    bytes[0] = uint8_t(code >> 8);
    bytes[1] = uint8_t(code);
    count = 2;
  } else {
    bytes[0] = uint8_t(code);
    count = 1;
  }
  return true;
}
