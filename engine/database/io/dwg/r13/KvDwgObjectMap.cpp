#include "KvDwgObjectMap.h"

#include <algorithm>

#include "KvDwgCrc.h"
#include "KvDwgFileFormat.h"
#include "KvRaise.h"
#include "KvStreamBuf.h"

namespace fmt = KvDwgFileFormat;

size_t kvdbEncodeUnsignedModularChar(uint64_t value, uint8_t out[10]) {
  size_t n = 0;
  do {
    uint8_t b = uint8_t(value & 0x7F);
    value >>= 7;
    if (value) b |= 0x80;
    out[n++] = b;
  } while (value);
  return n;
}

size_t kvdbEncodeModularChar(int64_t value, uint8_t out[10]) {
  const bool negative = value < 0;
  uint64_t magnitude = negative ? uint64_t(0) - uint64_t(value) : uint64_t(value);
  size_t n = 0;
  // Every byte but the last carries 7 bits; the last one only 6 beside the sign.
  while (magnitude >= 0x40) {
    out[n++] = uint8_t(0x80 | (magnitude & 0x7F));
    magnitude >>= 7;
  }
  out[n++] = uint8_t(magnitude | (negative ? 0x40 : 0));
  return n;
}

size_t kvdbDecodeUnsignedModularChar(const uint8_t* bytes, size_t available, uint64_t& value) {
  value = 0;
  for (size_t i = 0; i < size_t(fmt::kMaxUnsignedModularBytes); ++i) {
    if (i >= available) kvThrowError(eDwgNeedsRecovery);
    const uint8_t b = bytes[i];
    if (i * 7 < 64) value |= uint64_t(b & 0x7F) << (i * 7);
    if (!(b & 0x80)) return i + 1;
  }
  kvThrowError(eDwgNeedsRecovery);
}

size_t kvdbDecodeModularChar(const uint8_t* bytes, size_t available, int32_t& value) {
  uint64_t magnitude = 0;
  for (size_t i = 0; i < size_t(fmt::kMaxSignedModularBytes); ++i) {
    if (i >= available) kvThrowError(eDwgNeedsRecovery);
    const uint8_t b = bytes[i];
    if (b & 0x80) {
      magnitude |= uint64_t(b & 0x7F) << (i * 7);
      continue;
    }
    magnitude |= uint64_t(b & 0x3F) << (i * 7);
    // Accumulated in 32 bits, as the format's readers do.
    const uint32_t m = uint32_t(magnitude);
    value = (b & 0x40) ? int32_t(0u - m) : int32_t(m);
    return i + 1;
  }
  kvThrowError(eDwgNeedsRecovery);
}

size_t kvdbReadUnsignedModularChar(KvStreamBuf& stream, uint64_t& value) {
  uint8_t bytes[fmt::kMaxUnsignedModularBytes];
  size_t n = 0;
  do {
    if (n == sizeof bytes) kvThrowError(eDwgNeedsRecovery);
    bytes[n] = stream.readByte();
  } while (bytes[n++] & 0x80);
  return kvdbDecodeUnsignedModularChar(bytes, n, value);
}

size_t kvdbReadModularChar(KvStreamBuf& stream, int32_t& value) {
  uint8_t bytes[fmt::kMaxSignedModularBytes];
  size_t n = 0;
  do {
    if (n == sizeof bytes) kvThrowError(eDwgNeedsRecovery);
    bytes[n] = stream.readByte();
  } while (bytes[n++] & 0x80);
  return kvdbDecodeModularChar(bytes, n, value);
}

size_t kvdbEncodeModularShort(uint64_t value, uint8_t out[10]) {
  size_t n = 0;
  do {
    uint16_t word = uint16_t(value & 0x7FFF);
    value >>= 15;
    if (value) word |= 0x8000;
    out[n++] = uint8_t(word);
    out[n++] = uint8_t(word >> 8);
  } while (value);
  return n;
}

KvResult kvdbObjectRecordSizeResult(int version, uint64_t dataBytes) {
  if (version < fmt::kFirstVersionOfLargeRecords && dataBytes > fmt::kMaxRecordData)
    return eDataTooLarge;
  if (dataBytes > fmt::kMaxRecordDataAnyVersion) return eOutOfMemory;
  return eOk;
}

void kvdbWriteModularShort(KvStreamBuf& stream, uint64_t value) {
  uint8_t bytes[10];
  stream.writeBytes(bytes, uint32_t(kvdbEncodeModularShort(value, bytes)));
}

uint64_t kvdbReadModularShort(KvStreamBuf& stream, int maxWords) {
  uint64_t value = 0;
  for (int i = 0; i < maxWords; ++i) {
    uint8_t bytes[2];
    stream.readBytes(bytes, 2);
    const uint16_t word = uint16_t(bytes[0] | bytes[1] << 8);
    value |= uint64_t(word & 0x7FFF) << (15 * i);
    if (!(word & 0x8000)) break;
  }
  return value;
}

namespace {

void writePage(KvStreamBuf& stream, const std::vector<uint8_t>& entries) {
  const size_t length = entries.size() + 2;
  const uint8_t head[2] = {uint8_t(length >> 8), uint8_t(length)};
  uint16_t crc = kvdbCrc16(fmt::kSectionCrcSeed, head, 2);
  crc = kvdbCrc16(crc, entries.data(), entries.size());
  stream.writeBytes(head, 2);
  if (!entries.empty()) stream.writeBytes(entries.data(), uint32_t(entries.size()));
  const uint8_t tail[2] = {uint8_t(crc >> 8), uint8_t(crc)};
  stream.writeBytes(tail, 2);
}

}  // namespace

namespace {

template <class Entry, class HandleAndAddress>
void writeObjectMap(KvStreamBuf& stream, const Entry* entries, size_t count,
                    HandleAndAddress handleAndAddress) {
  KvDwgObjectMapWriter map(stream);
  for (size_t i = 0; i < count; ++i) {
    const KvDwgMapEntry e = handleAndAddress(entries[i]);
    map.add(e.handle, e.address);
  }
  map.finish();
}

}  // namespace

KvDwgObjectMapWriter::KvDwgObjectMapWriter(KvStreamBuf& stream) : stream_(stream) {
  page_.reserve(fmt::kMapPageEntryBytes + 20);
}

void KvDwgObjectMapWriter::add(uint64_t handle, uint64_t address) {
  ++count_;
  for (;;) {
    uint8_t bytes[20];
    size_t n = kvdbEncodeUnsignedModularChar(handle - previous_.handle, bytes);
    n += kvdbEncodeModularChar(int64_t(address - previous_.address), bytes + n);
    if (page_.size() + n <= fmt::kMapPageEntryBytes) {
      page_.insert(page_.end(), bytes, bytes + n);
      previous_ = KvDwgMapEntry{handle, address};
      return;
    }
    // A full page goes out; the entry starts the next, relative to (0, 0) again.
    writePage(stream_, page_);
    page_.clear();
    previous_ = KvDwgMapEntry();
  }
}

void KvDwgObjectMapWriter::finish() {
  if (!page_.empty() || count_ == 0) writePage(stream_, page_);
  // The closing page: no entries.
  if (count_ != 0 || !page_.empty()) writePage(stream_, {});
  page_.clear();
}

void kvdbWriteObjectMap(KvStreamBuf& stream, const std::vector<KvDwgMapEntry>& entries) {
  writeObjectMap(stream, entries.data(), entries.size(), [](const KvDwgMapEntry& e) { return e; });
}

void kvdbWriteObjectMap(KvStreamBuf& stream, const std::pair<uint64_t, uint64_t>* entries,
                        size_t count) {
  writeObjectMap(stream, entries, count, [](const std::pair<uint64_t, uint64_t>& e) {
    return KvDwgMapEntry{e.first, e.second};
  });
}

KvDwgMapEntries kvdbReadObjectMap(KvStreamBuf& stream, uint64_t limit, bool checkCrc,
                                  const std::function<void(size_t)>& onPage) {
  KvDwgMapEntries entries;
  // Every entry takes two bytes at least, so the bytes up to limit bound the count: room for
  // that many is taken at once, which only the entries read make resident, instead of doubling
  // the list through every size below it. A limit far past the map (the file's end, in files
  // before 2004) keeps the bound to a few million entries and lets the list grow from there.
  constexpr uint64_t kMostReserved = uint64_t(1) << 22;
  const uint64_t start = stream.position();
  if (start < limit) entries.reserve(size_t(std::min((limit - start) / 2, kMostReserved)));
  std::vector<uint8_t> page;
  for (;;) {
    const uint64_t at = stream.position();
    if (at > limit || limit - at < 4) kvThrowError(eDwgNeedsRecovery);
    uint8_t head[2];
    stream.readBytes(head, 2);
    const size_t length = size_t(head[0]) << 8 | head[1];
    if (length < 2 || length - 2 + 4 > limit - at) kvThrowError(eDwgNeedsRecovery);
    page.resize(length - 2);
    if (!page.empty()) stream.readBytes(page.data(), uint32_t(page.size()));
    uint8_t tail[2];
    stream.readBytes(tail, 2);
    if (checkCrc) {
      uint16_t crc = kvdbCrc16(fmt::kSectionCrcSeed, head, 2);
      crc = kvdbCrc16(crc, page.data(), page.size());
      if (crc != uint16_t(tail[0] << 8 | tail[1])) kvThrowError(eDwgCRCError);
    }
    const int64_t address = kvdbDecodeObjectMapPage(
        page.data(), page.size(), [&entries](uint64_t handle, int64_t at) {
          entries.push_back({handle, uint64_t(at)});
        });
    if (onPage) onPage(page.size());
    if (address == 0) break;
  }
  return entries;
}
