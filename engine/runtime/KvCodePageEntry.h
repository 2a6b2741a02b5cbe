#ifndef KV_CODE_PAGE_ENTRY_H
#define KV_CODE_PAGE_ENTRY_H

// The rows of the code page table as objects, for the runtime's start-up and shutdown, for the
// loading of a row's extra mapping and for the tests of both. Conversions go through the
// functions of KvCodePageTable.h.

#include <atomic>
#include <cstdint>

#include "KvArray.h"
#include "KvMutex.h"
#include "KvResult.h"
#include "KvRuntimeTypes.h"
#include "KvString.h"

class KvStreamBuf;

// One multibyte character of the extra mapping and its UTF-16 unit.
struct KvCodePageExtraPair {
  uint16_t unicode;
  uint16_t code;
  bool operator==(const KvCodePageExtraPair&) const = default;
};

// One row of the table. Rows never change after the table is built except for the extra mapping,
// which is loaded once, under the row's own lock.
class KvCodePageEntry {
 public:
  KvCodePageEntry(KvCodePage id, const KvChar* name, uint32_t windowsCodePage,
                  const uint16_t* highHalf, bool extraLoaded);
  KvCodePageEntry(const KvCodePageEntry&) = delete;
  KvCodePageEntry& operator=(const KvCodePageEntry&) = delete;

  // Whether bytes 0x80 to 0xFF have a single-byte mapping in this row.
  bool hasSingleByteTable() const;
  bool isLeadByte(uint8_t byte) const;

  // Reads this row's block of the extra mapping file from the opened stream (may be null): at
  // extraOffset + 256 a little-endian count n, n multibyte codes, then n UTF-16 units. Does
  // nothing when the mapping is loaded already; eCodepageNotFound when the row has no block, no
  // stream was opened or the block is cut short or lies outside the stream. A block that fails
  // leaves the row as it was. The stream stays at an unspecified position.
  KvResult loadExtraMapping(KvStreamBuf* stream);

  KvMutex lock;
  int32_t extraOffset = 0;
  const uint16_t* highHalf;
  // Each range in one value: first lead byte in the low byte, last in the high byte.
  KvArray<uint16_t> leadByteRanges;
  // Sorted by multibyte code, so that a code is found by binary search.
  KvArray<KvCodePageExtraPair> extraPairs;
  KvCodePage id;
  KvString name;
  uint32_t windowsCodePage;
  // Set under the lock once extraPairs is complete; lookups read it without the lock, so it
  // publishes the pairs to them.
  std::atomic<bool> extraLoaded;
  // The naming of the mapping file whose load failed for this row (0: none), so that a missing
  // or broken file is not opened again on every lookup.
  std::atomic<uint32_t> extraFailedFor{0};
};

// A big-font file that the host declares, with its kind (1 Japanese, 2 traditional Chinese,
// 3 Korean, 4 Johab, 5 simplified Chinese); -1 sends the name on to the built-in list.
struct KvUserBigFont {
  KvString fileName;
  int32_t kind;
};

class KvCodePageTable {
 public:
  // The process-wide table; built on first use.
  static KvCodePageTable& instance();

  // The kind of a big-font file name ("gbcbig.shx"), ignoring case: the host's list first, then
  // the built-in list; -1 when neither knows it.
  int32_t bigFontKind(const KvString& fileName) const;
  // Adds a font to the host's list, searched before the built-in one; a name already there
  // takes the new kind.
  void addUserBigFont(const KvString& fileName, int32_t kind);
  KvArray<KvUserBigFont> userBigFonts() const;

  // The row of the id (row 0 for ids outside 0 to 45), building the table when it was released.
  KvCodePageEntry& row(KvCodePage id);
  bool isBuilt() const;

  // Builds the 46 rows unless row 0 exists; frees them all. Both take the table's lock.
  void build();
  void release();

  ~KvCodePageTable();

 private:
  KvCodePageTable();
  mutable KvMutex lock_;
  KvArray<KvUserBigFont>* userBigFonts_ = nullptr;
  KvCodePageEntry* rows_[46] = {};
};

// The file that holds the extra mappings of the rows; empty (no file) unless the host names one.
void kvrxSetCodePageMappingFile(const KvString& fileName);
KvString kvrxCodePageMappingFile();

#endif  // KV_CODE_PAGE_ENTRY_H
