// The byte layouts of the small named sections of 2004-format files and later
// ("AcDb:SummaryInfo", "AcDb:Preview", "AcDb:VBAProject", "AcDb:AppInfo", "AcDb:FileDepList",
// "AcDb:RevHistory", "AcDb:Security", "AcDb:Signature", "AcDb:ObjFreeSpace", "AcDb:Template",
// "AcDb:AuxHeader"): value records that write themselves to a section stream and read
// themselves back, for the loaders and writers that fill them from and into the database.
// Version numbers are those of KvDb::DwgVersion (25 = 2004, 27 = 2007, 29, 31, 33 = 2018).
// Every count and length read is checked against the bytes left in the stream; damage raises
// eDwgObjectImproperlyRead.
#ifndef KV_DWG_R18_SMALL_SECTIONS_H
#define KV_DWG_R18_SMALL_SECTIONS_H

#include <cstdint>
#include <utility>
#include <vector>

#include "KvArray.h"
#include "KvRuntimeTypes.h"
#include "KvString.h"
#include "KvTimeStamp.h"

class KvStreamBuf;

// The two text encodings of the sections: version 25 narrow text in the drawing's code page,
// from version 27 on UTF-16. text16: a 16-bit count including the terminator, the text and a
// zero terminator; text32: a 32-bit byte count and the text without terminator.
class KvDwgSectionTexts {
 public:
  KvDwgSectionTexts(int32_t version, KvCodePage codePage)
      : version_(version), codePage_(codePage) {}
  void writeText16(KvStreamBuf& s, const KvString& text) const;
  void writeText32(KvStreamBuf& s, const KvString& text) const;
  KvString readText16(KvStreamBuf& s) const;
  KvString readText32(KvStreamBuf& s) const;
  int32_t version() const { return version_; }

 private:
  bool wide() const;
  int32_t version_;
  KvCodePage codePage_;
};

// A julian date as the sections store it: day number and milliseconds since midnight.
struct KvDwgJulianDate {
  int32_t day = 0;
  int32_t milliseconds = 0;

  static KvDwgJulianDate of(const KvTimeStamp& t) {
    return {int32_t(t.julianDay()), int32_t(t.msecPastMidnight())};
  }
};

struct KvDwgSummaryInfoRecord {
  KvString title, subject, author, keywords, comments, lastSavedBy, revisionNumber, hyperlinkBase;
  KvDwgJulianDate created;  // TDUCREATE
  KvDwgJulianDate updated;  // TDUUPDATE
  std::vector<std::pair<KvString, KvString>> customProperties;

  void write(KvStreamBuf& s, const KvDwgSectionTexts& texts) const;
  void read(KvStreamBuf& s, const KvDwgSectionTexts& texts);
};

// The page size of the one page that holds the whole record of the length.
uint32_t kvdbSummaryInfoPageSize(uint64_t recordLength);

// The preview record; image addresses are absolute: base address + offset in the record.
struct KvDwgPreviewRecord {
  std::vector<uint8_t> headerData, bmp, wmf, png;

  void write(KvStreamBuf& s, uint32_t baseAddress) const;
  void read(KvStreamBuf& s, uint32_t baseAddress);
};

// The page size of the one page that holds the whole record in the 2004 and 2007 containers:
// the images and room for the framing around them, or 0x400 without images. eInvalidInput for
// images too large for a page.
uint32_t kvdbPreviewPageSize(const KvDwgPreviewRecord& record);

void kvdbWriteVbaProjectSection(KvStreamBuf& s, const std::vector<uint8_t>& project);
// The page size of the one page that holds a VBA project of the length, with its framing.
uint32_t kvdbVbaProjectPageSize(uint64_t projectLength);
// The first count project bytes, read from the section's start; eDwgObjectImproperlyRead when
// the section holds fewer.
KvArray<uint8_t> kvdbReadVbaProjectBytes(KvStreamBuf& s, uint32_t count);

struct KvDwgAppInfoRecord {
  KvString name = u"AppInfoDataList";
  int32_t classVersion = 2;
  int32_t versionWord = 3;
  KvString versionText;
  KvString comment;
  KvString productInformation;

  // Version 25: name, class version, "4001", product information, version text; later:
  // class version, name, version word, then version text, comment and product information
  // each after a 16-byte check value (zero).
  void write(KvStreamBuf& s, const KvDwgSectionTexts& texts) const;
  void read(KvStreamBuf& s, const KvDwgSectionTexts& texts);
};

struct KvDwgFileDependency {
  KvString fullFileName, foundPath, fingerprintGuid, versionGuid;
  int32_t featureIndex = 0;
  int32_t timeStamp = 0;
  int32_t fileSize = 0;
  bool affectsGraphics = false;
  int32_t referenceCount = 0;
};

struct KvDwgFileDepListRecord {
  std::vector<KvString> features;
  std::vector<KvDwgFileDependency> entries;

  // Without features or entries: below version 32 one default "Acad:Text" / "txt.shx" entry,
  // from 32 on two zero counts.
  void write(KvStreamBuf& s, const KvDwgSectionTexts& texts) const;
  void read(KvStreamBuf& s, const KvDwgSectionTexts& texts);
};

// Version 25: three zero words; later: 0, 0, 1, 0.
void kvdbWriteRevHistorySection(KvStreamBuf& s, int32_t version);

struct KvDwgSecurityRecord {
  int32_t providerType = 0;
  KvString providerName;
  int32_t algorithm = 0;
  int32_t keyLength = 0;
  std::vector<uint8_t> encryptedTest;

  void write(KvStreamBuf& s) const;
  void read(KvStreamBuf& s);
};

struct KvDwgSignatureRecord {
  // First the number of sections at signing time, then the number of every signed section.
  std::vector<int32_t> sections;
  std::vector<uint8_t> signature;

  void write(KvStreamBuf& s) const;
  void read(KvStreamBuf& s);
};

struct KvDwgObjFreeSpaceRecord {
  uint64_t abandonedBytes = 0;  // W
  int64_t objectCount = 0;      // H
  KvDwgJulianDate updated;      // T
  int32_t objectsStart = 0;     // S (versions up to 27 only)

  void write(KvStreamBuf& s, int32_t version) const;
  void read(KvStreamBuf& s, int32_t version);
};

// Int16 0 (no template description) and Int16 MEASUREMENT.
void kvdbWriteTemplateSection(KvStreamBuf& s, int16_t measurement);
// The measurement: the last 16-bit value of the record.
int16_t kvdbReadTemplateSection(KvStreamBuf& s);

struct KvDwgAuxHeaderRecord {
  int16_t version = 25;
  int32_t maintenanceRelease = 0;
  int32_t saves = 0;
  KvDwgJulianDate created;
  KvDwgJulianDate updated;
  // Written as -1 when it does not fit 31 bits.
  uint64_t handseed = 0;
  int32_t hostValue = 0;

  void write(KvStreamBuf& s) const;
  void read(KvStreamBuf& s);
};

#endif  // KV_DWG_R18_SMALL_SECTIONS_H
