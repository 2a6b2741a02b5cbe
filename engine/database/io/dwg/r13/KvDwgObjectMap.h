// The variable-length integers of DWG object records and the object map, and the map itself: a
// list of pages, each giving, in ascending handle order, the file address of every object record
// as deltas from the previous entry of the same page.
#ifndef KV_DWG_OBJECT_MAP_H
#define KV_DWG_OBJECT_MAP_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "KvResult.h"
#include "KvSizeClassPool.h"

class KvStreamBuf;

// Unsigned modular char: 7-bit groups, lowest first, bit 7 set while another byte follows.
// Returns the byte count (1 to 10).
size_t kvdbEncodeUnsignedModularChar(uint64_t value, uint8_t out[10]);
// Signed modular char: 7-bit groups, lowest first; the last byte carries 6 magnitude bits and
// the sign in bit 6. Returns the byte count (1 to 10).
size_t kvdbEncodeModularChar(int64_t value, uint8_t out[10]);
// Decoders over bytes: the number of bytes consumed. Running out of bytes, or an unsigned value
// longer than 10 bytes or a signed one longer than 6, raises eDwgNeedsRecovery.
size_t kvdbDecodeUnsignedModularChar(const uint8_t* bytes, size_t available, uint64_t& value);
size_t kvdbDecodeModularChar(const uint8_t* bytes, size_t available, int32_t& value);

// The same, read byte by byte from a stream; the stream's own errors pass through.
size_t kvdbReadUnsignedModularChar(KvStreamBuf& stream, uint64_t& value);
size_t kvdbReadModularChar(KvStreamBuf& stream, int32_t& value);

// Modular short: 16-bit little-endian words of 15 value bits, lowest first, bit 15 set while
// another word follows. The writers emit at least one word; the encoder returns the byte count
// (2 to 10).
size_t kvdbEncodeModularShort(uint64_t value, uint8_t out[10]);
void kvdbWriteModularShort(KvStreamBuf& stream, uint64_t value);
// Reads at most maxWords words; a continuation bit in the last accepted word is ignored.
uint64_t kvdbReadModularShort(KvStreamBuf& stream, int maxWords);

// Whether an object record of this many data bytes can be saved to the file version: eOk,
// eDataTooLarge above 0x0FFFFFFF bytes below version 29, eOutOfMemory above 0x3FFFFFFF.
KvResult kvdbObjectRecordSizeResult(int version, uint64_t dataBytes);

// Sorts entries by ascending handle (handleOf(entry)) and keeps one entry per handle: the last
// of those given for it, the sort being stable.
template <class Entry, class HandleOf>
void kvdbSortByHandleKeepLast(std::vector<Entry>& entries, HandleOf handleOf) {
  const auto below = [&handleOf](const Entry& a, const Entry& b) {
    return handleOf(a) < handleOf(b);
  };
  // Files mostly store their records in handle order: a stable sort of a sorted list still
  // costs a buffer and a merge pass per level.
  if (!std::is_sorted(entries.begin(), entries.end(), below))
    std::stable_sort(entries.begin(), entries.end(), below);
  size_t kept = 0;
  for (size_t k = 0; k < entries.size(); ++k) {
    if (k + 1 < entries.size() && handleOf(entries[k + 1]) == handleOf(entries[k])) continue;
    entries[kept++] = entries[k];
  }
  entries.resize(kept);
}

struct KvDwgMapEntry {
  uint64_t handle = 0;
  uint64_t address = 0;
  friend bool operator==(const KvDwgMapEntry&, const KvDwgMapEntry&) = default;
};

// A map as a read gives it: a list as long as the drawing has objects, dropped once the loader
// has taken it in, so its slabs hold the objects read next.
using KvDwgMapEntries = std::vector<KvDwgMapEntry, KvSlabRunAllocator<KvDwgMapEntry>>;

// Writes the map of the entries (ascending handles, none of them 0) at the stream's position:
// pages of at most 2032 entry bytes, each relative to (0, 0), then the closing empty page.
void kvdbWriteObjectMap(KvStreamBuf& stream, const std::vector<KvDwgMapEntry>& entries);
// The same for (handle, address) pairs as a writer collects them, without a copy of the list.
void kvdbWriteObjectMap(KvStreamBuf& stream, const std::pair<uint64_t, uint64_t>* entries,
                        size_t count);
// The same, the entries given one at a time (ascending handles, none of them 0), then finish.
class KvDwgObjectMapWriter {
 public:
  explicit KvDwgObjectMapWriter(KvStreamBuf& stream);
  void add(uint64_t handle, uint64_t address);
  void finish();

 private:
  KvStreamBuf& stream_;
  std::vector<uint8_t> page_;
  KvDwgMapEntry previous_;
  size_t count_ = 0;
};

// Decodes the entries of one page's bytes, each a handle and an address as deltas from the page's
// (0, 0), handing every entry to add(handle, address). Returns the address the page ends at: 0
// for the map's closing page. A bad modular char raises eDwgNeedsRecovery.
template <class Add>
int64_t kvdbDecodeObjectMapPage(const uint8_t* page, size_t size, Add&& add) {
  uint64_t handle = 0;
  int64_t address = 0;
  for (size_t pos = 0; pos < size;) {
    uint64_t dh = 0;
    int32_t da = 0;
    pos += kvdbDecodeUnsignedModularChar(page + pos, size - pos, dh);
    pos += kvdbDecodeModularChar(page + pos, size - pos, da);
    handle += dh;
    address += da;
    add(handle, address);
  }
  return address;
}

// Reads the map that starts at the stream's position and ends no later than limit (a file
// address). Pages are read up to the closing one, whose address sum is 0. A page that reaches
// beyond limit, a page length below 2, an entry that straddles its page or a bad modular char
// raise eDwgNeedsRecovery; with checkCrc a page CRC that does not match raises eDwgCRCError.
// onPage, when given, hears the entry bytes of each page read (a meter's steps).
KvDwgMapEntries kvdbReadObjectMap(KvStreamBuf& stream, uint64_t limit, bool checkCrc,
                                  const std::function<void(size_t)>& onPage = {});

#endif  // KV_DWG_OBJECT_MAP_H
