// The fixed headers of the 2004 container: the plain part of the file header, the header of
// the two system pages (page map and section map) and the scrambled header of data pages.
#ifndef KV_DWG_R18_PAGE_HEADERS_H
#define KV_DWG_R18_PAGE_HEADERS_H

#include <cstdint>

#include "KvDwgR18Format.h"

class KvDbDatabase;
class KvStreamBuf;

// Bytes 0x00 to 0x7F of the file. The version number (KvDb::DwgVersion) follows from the
// version string; above 31 the maintenance numbers are 32-bit words at 0x3C and 0x40.
struct KvDwgR18PlainHeader {
  char versionString[7] = "AC1018";
  int32_t versionNumber = 25;
  int32_t maintenanceRelease = 0;
  uint32_t previewAddress = 0;
  int32_t appVersion = 33;
  int32_t appMaintenance = 55;
  uint16_t codePage = 0;
  uint32_t securityFlags = 0;
  uint32_t summaryInfoAddress = 0;
  uint32_t vbaProjectAddress = 0;
  uint32_t appInfoAddress = 0;

  // What the database keeps of a file read: its version and maintenance release, its code page
  // and the numbers of the application that wrote it.
  void giveTo(KvDbDatabase* database) const;
  // Reads the 0x80 bytes from the stream's start. A version string that is not a version of
  // a paged container (2004 and later) raises eInvalidFileVersion.
  void read(KvStreamBuf& file);
  // Writes the 0x80 bytes at the stream's start; the security flag word only when bit 0 or 1
  // is set. versionString decides the layout.
  void write(KvStreamBuf& file) const;
};

struct KvDwgR18SystemPageHeader {
  uint32_t type = 0;
  uint32_t decompressedSize = 0;
  uint32_t compressedSize = 0;
  uint32_t compressionType = KvDwgR18::kSystemPageCompression;
  uint32_t checksum = 0;

  // Reads the five fields; a type other than expectedType raises eDwgNeedsRecovery.
  void read(KvStreamBuf& stream, uint32_t expectedType);
  void write(KvStreamBuf& stream) const;
  void format(uint8_t bytes[KvDwgR18::kSystemPageHeaderSize]) const;
  void parse(const uint8_t bytes[KvDwgR18::kSystemPageHeaderSize]);
};

struct KvDwgR18DataPageHeader {
  uint32_t type = KvDwgR18::kDataPageType;
  int32_t sectionNumber = 0;
  uint32_t storedSize = 0;
  uint32_t pageSize = 0;
  uint64_t startOffset = 0;
  uint32_t headerChecksum = 0;
  uint32_t dataChecksum = 0;

  // Between the fields and the 32 unscrambled bytes.
  void format(uint8_t bytes[KvDwgR18::kDataPageHeaderSize]) const;
  void parse(const uint8_t bytes[KvDwgR18::kDataPageHeaderSize]);
  // Reads and descrambles, or scrambles and writes, the 32 bytes at a file offset; each
  // little-endian word is XORed with 0x4164536B XOR the offset's low 32 bits.
  void readAt(KvStreamBuf& file, uint64_t offset);
  void writeAt(KvStreamBuf& file, uint64_t offset) const;
  // The header checksum: the page checksum over the 32 bytes with their checksum field 0,
  // seeded with the page checksum (seed 0) of the stored data.
  uint32_t computeHeaderChecksum(uint32_t storedDataChecksum) const;

  static void scramble(uint8_t bytes[KvDwgR18::kDataPageHeaderSize], uint64_t offset);
};

#endif  // KV_DWG_R18_PAGE_HEADERS_H
