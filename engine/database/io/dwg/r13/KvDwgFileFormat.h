// Constants of the DWG container of Release 13, 14 and 2000 (file versions 19, 21 and 23),
// shared by its loader and its writer. All multi-byte integers are little-endian except the
// object map's page length and page CRC, which are stored high byte first.
#ifndef KV_DWG_FILE_FORMAT_H
#define KV_DWG_FILE_FORMAT_H

#include <cstddef>
#include <cstdint>

namespace KvDwgFileFormat {

// Offsets into the file header.
inline constexpr uint64_t kMaintenanceOffset = 11;
inline constexpr uint64_t kImageSeekerOffset = 13;
inline constexpr uint64_t kCodePageOffset = 19;
inline constexpr uint64_t kLocatorCountOffset = 21;
inline constexpr size_t kVersionTextLength = 6;
inline constexpr size_t kLocatorRecordSize = 9;
// Byte 17 and 18 of Release 2000 files.
inline constexpr uint8_t kHeaderByte17 = 0x21;
inline constexpr uint8_t kHeaderByte18 = 0x37;

// Locator record numbers.
enum Locator : uint8_t {
  kHeaderVariables = 0,
  kClasses = 1,
  kObjectMap = 2,
  kObjFreeSpace = 3,
  kTemplate = 4,
  kAuxHeader = 5,
};
inline constexpr int kLocatorCount = 6;

// The CRC seed of the file header and of every other CRC of the container.
inline constexpr uint16_t kFileHeaderCrcSeed = 0;
inline constexpr uint16_t kSectionCrcSeed = 0xC0C1;

// The file-header CRC is XORed with a constant chosen by the number of locator records; other
// counts leave it unchanged.
inline constexpr uint16_t fileHeaderCrcMask(uint32_t locatorCount) {
  switch (locatorCount) {
    case 3:
      return 0xA598;
    case 4:
      return 0x8101;
    case 5:
      return 0x3CC4;
    case 6:
      return 0x8461;
    default:
      return 0;
  }
}

inline constexpr size_t kSentinelSize = 16;
inline constexpr uint8_t kFileHeaderSentinel[kSentinelSize] = {
    0x95, 0xA0, 0x4E, 0x28, 0x99, 0x82, 0x1A, 0xE5, 0x5E, 0x41, 0xE0, 0x5F, 0x9D, 0x3A, 0x4D, 0x00};

enum Sentinel : int {
  kHeaderBegin = 0,
  kHeaderEnd,
  kClassesBegin,
  kClassesEnd,
  kPreviewBegin,
  kPreviewEnd,
  kSecondHeaderBegin,
  kSecondHeaderEnd,
};
inline constexpr uint8_t kSentinels[8][kSentinelSize] = {
    {0xCF, 0x7B, 0x1F, 0x23, 0xFD, 0xDE, 0x38, 0xA9, 0x5F, 0x7C, 0x68, 0xB8, 0x4E, 0x6D, 0x33,
     0x5F},
    {0x30, 0x84, 0xE0, 0xDC, 0x02, 0x21, 0xC7, 0x56, 0xA0, 0x83, 0x97, 0x47, 0xB1, 0x92, 0xCC,
     0xA0},
    {0x8D, 0xA1, 0xC4, 0xB8, 0xC4, 0xA9, 0xF8, 0xC5, 0xC0, 0xDC, 0xF4, 0x5F, 0xE7, 0xCF, 0xB6,
     0x8A},
    {0x72, 0x5E, 0x3B, 0x47, 0x3B, 0x56, 0x07, 0x3A, 0x3F, 0x23, 0x0B, 0xA0, 0x18, 0x30, 0x49,
     0x75},
    {0x1F, 0x25, 0x6D, 0x07, 0xD4, 0x36, 0x28, 0x28, 0x9D, 0x57, 0xCA, 0x3F, 0x9D, 0x44, 0x10,
     0x2B},
    {0xE0, 0xDA, 0x92, 0xF8, 0x2B, 0xC9, 0xD7, 0xD7, 0x62, 0xA8, 0x35, 0xC0, 0x62, 0xBB, 0xEF,
     0xD4},
    {0xD4, 0x7B, 0x21, 0xCE, 0x28, 0x93, 0x9F, 0xBF, 0x53, 0x24, 0x40, 0x09, 0x12, 0x3C, 0xAA,
     0x01},
    {0x2B, 0x84, 0xDE, 0x31, 0xD7, 0x6C, 0x60, 0x40, 0xAC, 0xDB, 0xBF, 0xF6, 0xED, 0xC3, 0x55,
     0xFE},
};

// Preview entry types.
inline constexpr uint8_t kPreviewHeaderData = 1;
inline constexpr uint8_t kPreviewBmp = 2;
inline constexpr uint8_t kPreviewWmf = 3;
inline constexpr uint8_t kPreviewPng = 6;
// A preview entry: its type byte, the image's file address and its length (32 bits each).
inline constexpr uint32_t kPreviewEntrySize = 9;

// Zero 32-bit words written after the classes section; a Release 13 file puts its template
// section first and writes that many fewer.
inline constexpr uint32_t kPaddingWords = 128;

// The second header's handle records.
inline constexpr int16_t kSecondHeaderMarker = 0x0617;
inline constexpr int16_t kSecondHeaderHandleCount = 14;

// ObjFreeSpace pairs after the objects address.
inline constexpr uint32_t kFreeSpacePairs[8] = {50, 0, 100, 0, 512, 0, 0xFFFFFFFF, 0};

// The object map: pages of at most this many entry bytes, each framed by a 2-byte length and a
// 2-byte CRC.
inline constexpr size_t kMapPageEntryBytes = 2032;
inline constexpr uint64_t kNoObjectMap = 0xFFFFFFFF;
// Unsigned modular chars of at most 10 bytes, signed ones of at most 6 bytes.
inline constexpr int kMaxUnsignedModularBytes = 10;
inline constexpr int kMaxSignedModularBytes = 6;
// Record lengths: at most 2 modular-short words up to version 27.
inline constexpr int kMaxModularShortWords = 2;
// Record lengths of 2010 and later files may take five words.
inline constexpr int kMaxModularShortWords2010 = 5;

// The largest record data a file below version 29 stores; 2010 and later files have no such
// limit.
inline constexpr uint64_t kMaxRecordData = 0x0FFFFFFF;
inline constexpr int kFirstVersionOfLargeRecords = 29;
// Any version: the record's pieces go out with 32-bit counts, so nothing larger is written.
inline constexpr uint64_t kMaxRecordDataAnyVersion = 0x3FFFFFFF;

}  // namespace KvDwgFileFormat

#endif  // KV_DWG_FILE_FORMAT_H
