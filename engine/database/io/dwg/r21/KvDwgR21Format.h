// File-format constants of the paged DWG container of 2007 ("AC1021"). Shared by the container's
// reader and writer; all values little-endian.
#ifndef KV_DWG_R21_FORMAT_H
#define KV_DWG_R21_FORMAT_H

#include <cstdint>

namespace KvDwgR21 {

// The plain bytes (laid out as the 2004 container's) end here; the 1024-byte header block
// follows, then the pages. Every page offset of the page map counts from kFirstPageOffset.
inline constexpr uint64_t kHeaderBlockOffset = 0x80;
inline constexpr uint32_t kHeaderBlockSize = 1024;
inline constexpr uint64_t kFirstPageOffset = 0x480;

// The header block: three interleaved code words of the strong code carrying the header image,
// filler, and the 40-byte check record at its end.
inline constexpr uint32_t kHeaderCodeWords = 3;
inline constexpr uint32_t kHeaderCodedSize = 765;
inline constexpr uint32_t kHeaderImageSize = 717;
inline constexpr uint32_t kCheckDataOffset = 984;
inline constexpr uint32_t kCheckDataSize = 40;
// The header image: a 32-byte prefix, then the stored header record.
inline constexpr uint32_t kImagePrefixSize = 32;
inline constexpr uint32_t kHeaderRecordSize = 272;
inline constexpr uint32_t kHeaderRecordFields = 34;
inline constexpr uint32_t kHeaderCrcOffset = 264;
// The pre-release form ("AC701a", version 26).
inline constexpr uint32_t kPreReleaseRecordSize = 232;
inline constexpr uint32_t kPreReleaseRecordFields = 29;
inline constexpr uint32_t kPreReleaseCrcOffset = 48;
inline constexpr int32_t kFirstReleaseVersion = 27;

// Default values of the header record.
inline constexpr uint64_t kHeaderSize = 0x70;
inline constexpr uint64_t kHeaderConstant70 = 0x20;
inline constexpr uint64_t kHeaderConstant78 = 0x40;
inline constexpr uint64_t kHeaderConstant88 = 0xF800;
inline constexpr uint64_t kHeaderConstant90 = 4;
inline constexpr uint64_t kHeaderConstant98 = 1;
inline constexpr uint64_t kStreamVersion = 0x60100;
// Data pages carry block parities from stream versions above this one.
inline constexpr uint64_t kLastVersionWithoutParities = 0x600FF;

// The page size of the large sections; the section map's closing descriptor carries it too.
inline constexpr uint64_t kLargePageSize = 0xF800;
// A writer keeps two pages of this size right after the header block for the page map, which
// it writes last.
inline constexpr uint32_t kReservedPageSize = 1024;
// System pages hold this many data bytes per code word of the strong code.
inline constexpr uint32_t kStrongDataBytes = 239;

// Sections bear the names of the 2004 container's (KvDwgR18Format.h). Their encryption values:
// the file-dependency list and the VBA project are marked apart and never encrypted.
inline constexpr uint64_t kNotEncrypted = 0;
inline constexpr uint64_t kEncrypted = 1;
inline constexpr uint64_t kUnencryptedList = 2;

// Pages occupy multiples of this many bytes.
inline constexpr uint32_t kPageAlignment = 32;
// Data pages of this encoding are interleaved code words; others are data followed by parities.
inline constexpr uint64_t kInterleavedEncoding = 4;

// The two Reed-Solomon codes: field polynomial bits of x^0 to x^7, and correctable bytes.
inline constexpr uint8_t kStrongPolynomial[8] = {1, 0, 0, 1, 0, 1, 1, 0};
inline constexpr uint32_t kStrongErrors = 8;
inline constexpr uint8_t kLightPolynomial[8] = {1, 0, 1, 1, 1, 0, 0, 0};
inline constexpr uint32_t kLightErrors = 2;
inline constexpr uint32_t kCodeWordSize = 255;

// Section map descriptors and their page records, in 64-bit fields.
inline constexpr uint32_t kSectionDescriptorSize = 64;
inline constexpr uint32_t kPageRecordSize = 56;
// Page map entries: size and id.
inline constexpr uint32_t kPageMapEntrySize = 16;

// Compressed data: the longest match (65791 bytes) takes five bytes, so no stored byte expands
// further than this.
inline constexpr uint64_t kMaxExpansion = 0x3400;

// The random source: the Mersenne Twister's state size and the pad buffer it fills.
inline constexpr uint32_t kRandomStateSize = 624;
inline constexpr uint32_t kPadBufferSize = 512;

}  // namespace KvDwgR21

#endif  // KV_DWG_R21_FORMAT_H
