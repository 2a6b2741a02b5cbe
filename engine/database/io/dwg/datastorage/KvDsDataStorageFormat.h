// Facts of the data-storage stream (the section "AcDb:AcDsPrototype_1b" of 2013-and-later
// files) shared by its reader and its writer. All numbers are little-endian.
#ifndef KV_DS_DATA_STORAGE_FORMAT_H
#define KV_DS_DATA_STORAGE_FORMAT_H

#include <cstdint>

namespace KvDsFormat {

// The stream header: 14 words at the start of an area of 128 bytes, where the first segment
// begins. Word positions below count 32-bit words.
inline constexpr uint32_t kStreamSignature = 0x6472616A;  // "jard"
inline constexpr uint32_t kHeaderAreaSize = 128;
inline constexpr int kHeaderWords = 14;
inline constexpr int kWordSegIdxOffset = 6;
inline constexpr int kWordSegIdxEntries = 8;
inline constexpr int kWordSchIdxSegment = 9;
inline constexpr int kWordDatIdxSegment = 10;
inline constexpr int kWordSearchSegment = 11;
inline constexpr int kWordStreamSize = 13;

// Every segment starts with a 48-byte header and is padded to a multiple of 64 bytes.
inline constexpr uint32_t kSegmentHeaderSize = 48;
inline constexpr uint32_t kSegmentAlignment = 64;
inline constexpr uint16_t kSegmentSignature = 0xD5AC;
inline constexpr int kSegmentNameSize = 6;
// Byte offsets in the segment header.
inline constexpr int kSegmentSizeAt = 16;
inline constexpr int kSegmentTableWordAt = 32;  // schidx, schdat: string table / 16
inline constexpr int kSegmentDataWordAt = 36;   // _data_: data area / 16; blob01: page number
// A blob01 segment stores this in its size word; its true size is in its segidx entry.
inline constexpr uint32_t kBlobSegmentSizeWord = 48;
inline constexpr uint32_t kSegIdxEntrySize = 12;

// Filler bytes: the header placeholder (its last 8 bytes stay as the header's filler), the
// end-of-segment padding, the padding before a string table, the reserved entry-table blocks of
// a _data_ segment.
inline constexpr uint8_t kHeaderFill = 'U';
inline constexpr uint8_t kSegmentFill = 'p';
inline constexpr uint8_t kTableFill = 's';
inline constexpr uint8_t kEntryFill = 'b';
inline constexpr uint32_t kTableAlignment = 16;

inline constexpr uint64_t kSchIdxMarker = 0xAF10C;

// A _data_ segment entry: size word, a word 1, the owner's handle, the data offset.
inline constexpr uint32_t kDataEntrySize = 20;
// Record data: a 32-bit size and the bytes, or this marker and a blob page list.
inline constexpr uint32_t kBlobMarker = 0xBB106BB1;
// Data longer than this go into blob01 pages.
inline constexpr uint64_t kBlobThreshold = 0x40000;
// The data of a full page: with the 80 bytes in front of it, a segment of exactly 1 MiB.
inline constexpr uint64_t kBlobPageSize = 0xFFFB0;
// Before its data a blob01 segment has the header, total size, offset, page number, page count
// and page size.
inline constexpr uint32_t kBlobPageFraming = 80;

// Names of string tables are read into a buffer of this size, terminator included.
inline constexpr size_t kMaxNameSize = 255;

}  // namespace KvDsFormat

#endif  // KV_DS_DATA_STORAGE_FORMAT_H
