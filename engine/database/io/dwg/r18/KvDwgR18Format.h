// File-format constants of the paged DWG container of 2004 ("AC1018"), which the 2010, 2013
// and 2018 formats reuse. Shared by the container's reader and writer; all values little-endian.
#ifndef KV_DWG_R18_FORMAT_H
#define KV_DWG_R18_FORMAT_H

#include <cstdint>

namespace KvDwgR18 {

// The plain part of the file header ends here, and the scrambled header block starts.
inline constexpr uint64_t kHeaderBlockOffset = 0x80;
inline constexpr uint32_t kHeaderBlockSize = 0x6C;
// Mask bytes 236 to 255 close the first 256 bytes of the file.
inline constexpr uint64_t kClosingMaskOffset = 0xEC;
inline constexpr uint32_t kClosingMaskSize = 20;
inline constexpr uint32_t kHeaderMaskSize = 256;
// The first page of the file starts behind the 256-byte file header; the header block stores
// page-map and last-page offsets relative to it.
inline constexpr uint64_t kFirstPageOffset = 0x100;

// The plain file header: the version text at 0, then these fields (little-endian words). The
// maintenance release, preview address and code page stand where the Release 13 to 2000 file
// header has them (KvDwgFileFormat.h).
inline constexpr uint32_t kPlainHeaderSize = uint32_t(kHeaderBlockOffset);
inline constexpr uint32_t kPlainByte0COffset = 0x0C;
inline constexpr uint8_t kPlainByte0C = 3;
inline constexpr uint32_t kPlainAppVersionOffset = 0x11;
inline constexpr uint32_t kPlainAppMaintenanceOffset = 0x12;
inline constexpr uint32_t kPlainSecurityFlagsOffset = 0x18;
inline constexpr uint32_t kPlainSummaryInfoOffset = 0x20;
inline constexpr uint32_t kPlainVbaProjectOffset = 0x24;
inline constexpr uint32_t kPlainConstant28Offset = 0x28;
inline constexpr uint32_t kPlainConstant28 = 0x80;
inline constexpr uint32_t kPlainAppInfoOffset = 0x2C;
// Files above kLastVersionWithShortHeader keep 32-bit maintenance release and app maintenance
// words here.
inline constexpr uint32_t kPlainExtendedMaintenanceOffset = 0x3C;

// The header block's file id: 11 letters and a zero byte.
inline constexpr char kFileId[] = "AcFssFcAJMB";
inline constexpr uint32_t kFileIdSize = 12;
// Constants written into the header block and not checked when read.
inline constexpr uint32_t kBlockConstant0C = 0;
inline constexpr uint32_t kBlockConstant14 = 4;
inline constexpr uint32_t kBlockConstant44 = 0x20;
inline constexpr uint32_t kBlockConstant48 = 0x80;
inline constexpr uint32_t kBlockConstant4C = 0x40;
inline constexpr uint32_t kBlockCrcOffset = 0x68;

// The mask generator: a linear congruential sequence whose bits 16 to 23 are the mask bytes.
inline constexpr uint32_t kMaskSeed = 1;
inline constexpr uint32_t kMaskMultiplier = 214013;
inline constexpr uint32_t kMaskIncrement = 2531011;

// Page types.
inline constexpr uint32_t kPageMapType = 0x41630E3B;
inline constexpr uint32_t kSectionMapType = 0x4163003B;
inline constexpr uint32_t kDataPageType = 0x4163043B;

// System pages: a 20-byte header, the compressed map, a 20-byte closing header.
inline constexpr uint32_t kSystemPageHeaderSize = 20;
inline constexpr uint32_t kSystemPageCompression = 2;
// Data pages: a 32-byte header scrambled with this word XOR the low 32 bits of the page's offset.
inline constexpr uint32_t kDataPageHeaderSize = 32;
inline constexpr uint32_t kDataPageScramble = 0x4164536B;
inline constexpr uint32_t kDataPageHeaderChecksumOffset = 0x18;

// Pages and system pages start on this boundary; page sizes in the page map are its multiples.
inline constexpr uint32_t kPageAlignment = 32;
// The page data size of compressed sections.
inline constexpr uint32_t kCompressedPageDataSize = 0x7400;

// Section-map prologue and one section description before its page entries.
inline constexpr uint32_t kSectionMapPrologueSize = 20;
inline constexpr uint32_t kSectionMapConstant04 = 2;
inline constexpr uint32_t kSectionMapConstant08 = 0x7400;
inline constexpr uint32_t kSectionDescriptionSize = 0x60;
inline constexpr uint32_t kSectionNameSize = 64;
inline constexpr uint32_t kSectionPageEntrySize = 16;

// Section compression and encryption values. The file-dependency list and the VBA project are
// marked apart (kUnencryptedList) and never encrypted.
inline constexpr int32_t kCompressed = 2;
inline constexpr int32_t kStored = 1;
inline constexpr int32_t kNotEncrypted = 0;
inline constexpr int32_t kEncrypted = 1;
inline constexpr int32_t kUnencryptedList = 2;

// Section names, which the 2007 container gives its sections too.
inline constexpr char kHeaderSection[] = "AcDb:Header";
inline constexpr char kClassesSection[] = "AcDb:Classes";
inline constexpr char kHandlesSection[] = "AcDb:Handles";
inline constexpr char kObjectsSection[] = "AcDb:AcDbObjects";
inline constexpr char kTemplateSection[] = "AcDb:Template";
inline constexpr char kAuxHeaderSection[] = "AcDb:AuxHeader";
inline constexpr char kObjFreeSpaceSection[] = "AcDb:ObjFreeSpace";
inline constexpr char kRevHistorySection[] = "AcDb:RevHistory";
inline constexpr char kSummaryInfoSection[] = "AcDb:SummaryInfo";
inline constexpr char kPreviewSection[] = "AcDb:Preview";
inline constexpr char kVbaProjectSection[] = "AcDb:VBAProject";
inline constexpr char kAppInfoSection[] = "AcDb:AppInfo";
inline constexpr char kFileDepListSection[] = "AcDb:FileDepList";
inline constexpr char kSecuritySection[] = "AcDb:Security";
inline constexpr char kSignatureSection[] = "AcDb:Signature";
// The data-storage stream of 2013 and later files.
inline constexpr char kDataStorageSection[] = "AcDb:AcDsPrototype_1b";
// The name recovery reports a damaged data-storage section under.
inline constexpr char kDataStorageReportName[] = "AcDb:AcDsPrototype";

// The objects section begins with this word; the first object record follows it.
inline constexpr uint32_t kObjectsSectionStart = 0x0DCA;
inline constexpr uint64_t kFirstObjectRecordOffset = 4;

// Page-map entries: a page is (number, size); a gap (number < 0) adds parent, left, right, 0.
inline constexpr uint32_t kPageEntrySize = 8;
inline constexpr uint32_t kGapEntrySize = 24;

// The compressed-data format: the end marker and the two-byte back reference's limits.
inline constexpr uint8_t kEndOfData = 0x11;
inline constexpr uint32_t kShortMatchMaxOffset = 0x400;
inline constexpr uint32_t kShortMatchMaxLength = 14;
inline constexpr uint32_t kMediumMatchMaxOffset = 0x4000;
inline constexpr uint32_t kLongMatchMaxOffset = 0xBFFF;

// Version numbers (KvDb::DwgVersion) from which the plain header carries 32-bit maintenance
// numbers at 0x3C and 0x40.
inline constexpr int32_t kLastVersionWithShortHeader = 31;

}  // namespace KvDwgR18

#endif  // KV_DWG_R18_FORMAT_H
