// Facts of the DXF file formats shared by the filers' readers and writers. What the database
// objects use themselves is in KvDbDxfObjectFormat.h, in the same namespace.
#ifndef KV_DB_DXF_FORMAT_H
#define KV_DB_DXF_FORMAT_H

#include <cstddef>
#include <cstdint>

#include "KvDbDwgVersion.h"
#include "KvDbDxfObjectFormat.h"

namespace KvDbDxfFormat {

// A binary file starts with these 18 characters (compared case-insensitively on reading) and
// the 4 bytes CR, LF, SUB, NUL; its first item follows at offset 22.
inline constexpr char kBinarySentinel[] = "AutoCAD Binary DXF";
inline constexpr size_t kBinarySentinelLength = 18;
inline constexpr uint8_t kBinarySentinelEnd[4] = {0x0D, 0x0A, 0x1A, 0x00};
inline constexpr size_t kBinaryHeaderSize = 22;

// Binary files up to this version write codes below 1000 as one byte and others as the byte 255
// and a 16-bit code; later files write every code in 16 bits.
inline constexpr KvDb::DwgVersion kLastOneByteCodeVersion = KvDb::kDwgAC1011;
inline constexpr uint8_t kWideCodeEscape = 255;

// Files of this version and later hold their text in UTF-8; earlier ones in the drawing's code
// page.
inline constexpr KvDb::DwgVersion kFirstUtf8Version = KvDb::kDwgAC701a;
// Up to this version points are items of their own per coordinate, and in ASCII files the Y and
// Z of extended-data points are written twice.
inline constexpr KvDb::DwgVersion kLastR12Version = KvDb::kDwgAC1009;

// Binary data is written in items of at most this many bytes.
inline constexpr uint32_t kMaxChunkBytes = 127;
// THUMBNAILIMAGE: the image's byte count, then its bytes in binary chunks.
inline constexpr int kThumbnailSizeGroup = 90;
inline constexpr int kThumbnailDataGroup = 310;
// A thumbnail whose bytes begin so is a PNG image; any other is a device-independent bitmap.
inline constexpr uint8_t kPngSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// Lines of an ASCII file. A code line longer than its limit is cut and its rest read as the next
// line. Value lines have limits so that a hostile file cannot make a reader exhaust memory;
// binary-chunk lines may be longer than any text, binary text has the text limit.
inline constexpr size_t kMaxCodeLineLength = 256;
inline constexpr size_t kMaxValueLength = 64 * 1024;
inline constexpr size_t kMaxChunkLineLength = 16 * 1024 * 1024;

// Group codes besides KvDbDxfObjectFormat.h's; this one names a section, a table or a block.
inline constexpr int kCodeName = 2;
// The name of a header variable, before its value.
inline constexpr int kCodeVariableName = 9;
inline constexpr int kCodeComment = 999;
inline constexpr int kCodeXDataLayerName = 1003;

// The groups of a CLASS record of the CLASSES section.
inline constexpr int kCodeClassDxfName = 1;
inline constexpr int kCodeClassName = 2;
inline constexpr int kCodeClassApplication = 3;
inline constexpr int kCodeClassProxyFlags = 90;
inline constexpr int kCodeClassInstanceCount = 91;
inline constexpr int kCodeClassWasZombie = 280;
inline constexpr int kCodeClassIsEntity = 281;

// Records (group 0) of the CLASSES section; the records that frame sections, tables and blocks
// and end the file are in KvDbDxfObjectFormat.h.
inline constexpr StructureName kClass{"CLASS"};
// The objects of the ACDSDATA section.
inline constexpr StructureName kAcDsSchema{"ACDSSCHEMA"};
inline constexpr StructureName kAcDsRecord{"ACDSRECORD"};

// Section names (group 2 after SECTION), in the order a file holds them.
inline constexpr StructureName kHeaderSection{"HEADER"};
inline constexpr StructureName kClassesSection{"CLASSES"};
inline constexpr StructureName kTablesSection{"TABLES"};
inline constexpr StructureName kBlocksSection{"BLOCKS"};
inline constexpr StructureName kEntitiesSection{"ENTITIES"};
inline constexpr StructureName kObjectsSection{"OBJECTS"};
inline constexpr StructureName kAcDsDataSection{"ACDSDATA"};
inline constexpr StructureName kThumbnailSection{"THUMBNAILIMAGE"};

}  // namespace KvDbDxfFormat

#endif  // KV_DB_DXF_FORMAT_H
