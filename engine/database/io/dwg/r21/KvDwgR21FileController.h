// The paged file underneath the 2007-format loader (and a later writer): the plain header, the
// Reed-Solomon protected header block with its compressed header record, the page map, the
// section map and the system pages. Open a file with openContainer and read each named section
// ("AcDb:Header", "AcDb:Classes", "AcDb:Handles", "AcDb:AcDbObjects", ...) through findSection.
#ifndef KV_DWG_R21_FILE_CONTROLLER_H
#define KV_DWG_R21_FILE_CONTROLLER_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "KvDwgFileSecurity.h"
#include "KvDwgR18PageHeaders.h"
#include "KvDwgR21Checks.h"
#include "KvDwgR21PageCodec.h"
#include "KvDwgR21ReedSolomon.h"
#include "KvMutex.h"
#include "KvRxObject.h"

class KvStreamBuf;
class KvDwgR21FileSection;

// The header record that the header block carries: where the maps are, their sizes, CRCs and
// seeds, the data pages' seed and the random source's seeds. Named after their record offsets.
struct KvDwgR21FileHeader {
  uint64_t headerSize;               // 0x00
  uint64_t fileSize;                 // 0x08
  uint64_t pageMapStoredCrc;         // 0x10
  uint64_t pageMapRepeat;            // 0x18
  uint64_t pageMapSeed;              // 0x20, stored scattered
  uint64_t pageMapSecondOffset;      // 0x28
  uint64_t pageMapSecondId;          // 0x30
  uint64_t pageMapOffset;            // 0x38, from kFirstPageOffset
  uint64_t pageMapId;                // 0x40
  uint64_t trailerOffset;            // 0x48, of the closing header block
  uint64_t pageMapStoredSize;        // 0x50
  uint64_t pageMapSize;              // 0x58
  uint64_t pageMapEntries;           // 0x60
  uint64_t highestPageId;            // 0x68
  uint64_t constant70;               // 0x70
  uint64_t constant78;               // 0x78
  uint64_t pageMapCrc;               // 0x80
  uint64_t constant88;               // 0x88
  uint64_t constant90;               // 0x90
  uint64_t constant98;               // 0x98
  uint64_t sectionCountPlusOne;      // 0xA0
  uint64_t sectionMapCrc;            // 0xA8
  uint64_t sectionMapStoredSize;     // 0xB0
  uint64_t sectionMapSecondId;       // 0xB8
  uint64_t sectionMapId;             // 0xC0
  uint64_t sectionMapSize;           // 0xC8
  uint64_t sectionMapStoredCrc;      // 0xD0
  uint64_t sectionMapRepeat;         // 0xD8
  uint64_t sectionMapSeed;           // 0xE0, stored scattered
  uint64_t streamVersion;            // 0xE8
  uint64_t dataSeed;                 // 0xF0
  uint64_t dataSeedScattered;        // 0xF8, written only
  uint64_t randomSeeds;              // 0x100: seed A low, seed B high
  uint64_t headerCrc;                // 0x108

  KvDwgR21FileHeader() { reset(); }
  void reset();
  // 272 bytes, every field little-endian in declaration order.
  void serialise(uint8_t* record) const;
  void parse(const uint8_t* record);
  // The 232-byte record of the pre-release format; fields it does not hold keep their values.
  void parsePreRelease(const uint8_t* record);
};

// What encodeSystemPage reports about the map it stored.
struct KvDwgR21SystemPageInfo {
  uint64_t storedSize = 0;
  uint64_t size = 0;
  uint64_t storedCrc = 0;
  uint64_t crc = 0;
  uint64_t repeat = 0;
};

class KvDwgR21FileController : public KvDwgFileSecurity {
 public:
  // One entry per page id: the id as stored (its sign marks unused pages), the page's offset from
  // kFirstPageOffset and the bytes it occupies.
  struct PageEntry {
    int64_t id = 0;
    uint64_t offset = 0;
    uint64_t size = 0;
  };

  // Builds both codes and seeds the random source from the time.
  KvDwgR21FileController();
  virtual ~KvDwgR21FileController();
  KvDwgR21FileController(const KvDwgR21FileController&) = delete;
  KvDwgR21FileController& operator=(const KvDwgR21FileController&) = delete;

  // Reads the plain header, the header block, the page map and the section map; the random
  // source is reseeded from the file before any page is read. The controller keeps one
  // reference to the stream. Damage raises eDwgNeedsRecovery (structure), eDwgCRCError (a check
  // value) or eInvalidInput (impossible lengths).
  KvDwgR18PlainHeader openContainer(KvStreamBuf* file);
  // The first part of openContainer: the plain header and the header block (the random source
  // reseeded), no map. In recovery a header block at 0x80 that fails its checks gives way to
  // the closing copy at the end of the file.
  KvDwgR18PlainHeader openHeaders(KvStreamBuf* file);
  // The named section, or null; it reads while the controller and its file stream live.
  KvDwgR21FileSection* findSection(const char* name) const;
  // Named sections in section-map order.
  const std::vector<KvSmartPtr<KvDwgR21FileSection>>& sections() const { return sections_; }
  // Adds a section for writing (replacing one of the same name).
  KvDwgR21FileSection* addSection(const std::string& name);

  KvStreamBuf* fileStream() const { return file_.get(); }
  void setFileStream(KvStreamBuf* file);
  uint64_t fileLength() const { return fileLength_; }
  // The file version number (26 reads the pre-release layout) and maintenance release.
  int32_t version() const { return fileVersion_; }
  int32_t maintenance() const { return fileMaintenance_; }
  void setVersion(int32_t version, int32_t maintenance);

  KvDwgR21FileHeader& header() { return header_; }
  const KvDwgR21FileHeader& header() const { return header_; }
  const KvDwgR21HeaderCheckData& checkData() const { return checkData_; }
  bool copyFailed() const { return copyFailed_; }
  // Reads and decodes the header block at 0x80, or the one at an offset (the closing copy).
  void readFileHeader();
  void readFileHeaderAt(uint64_t offset);
  // Writes the header block at the end of the file and at 0x80; fills the file size and
  // trailer offset, scatters the map seeds and the data seed.
  void writeFileHeader();
  // Fill the page table and the section list. In recovery each map is taken from the first of
  // its copies that passes its checks: the copies repeated in its page, then its second page.
  void readPageMap();
  void readSectionMap();

  // Recovery mode: a data page that fails its checks is taken when it decompresses, one that
  // cannot be read at all reads as zeros, and a map or header block is taken from a copy that
  // passes its checks; each is told to the hooks below. Single-threaded reads only.
  bool recoveryMode() const { return recoveryMode_; }
  void setRecoveryMode(bool on) { recoveryMode_ = on; }
  // Told in recovery of a data page of a section that fails its checks: its data is kept (it
  // failed a check value but decompressed) or lost (it reads as zeros).
  virtual void pageDamaged(const std::string& /*section*/, uint64_t /*pageId*/,
                           bool /*dataKept*/) {}
  // Told in recovery of a map or header block whose first copy fails its checks while another
  // one passes: "Page map", "Section map", "File header".
  virtual void systemPageDamaged(const char* /*what*/) {}

  // eInvalidIndex for an id outside the page table.
  uint64_t pageFileOffset(uint64_t id) const;
  uint64_t pageFileSize(uint64_t id) const;
  const std::vector<PageEntry>& pageTable() const { return pageTable_; }

  // The uncompressed data of a system page (a scratch array of the controller, valid until the
  // next call). In recovery every copy the page repeats is tried in turn; copyFailed then tells
  // whether one before the copy returned failed its checks.
  const std::vector<uint8_t>& readSystemPage(uint64_t offset, uint64_t storedSize, uint64_t size,
                                             uint64_t storedCrc, uint64_t crc, uint64_t repeat,
                                             uint64_t seed);
  // The pageSize coded bytes of a system page holding all of map (a scratch array).
  const std::vector<uint8_t>& encodeSystemPage(KvStreamBuf& map, uint64_t pageSize, uint64_t seed,
                                               KvDwgR21SystemPageInfo& info);
  // The pageSize bytes of a system page holding as many copies of the stored map data as fit
  // (a scratch array); repeat receives their number.
  const std::vector<uint8_t>& codeSystemPage(const std::vector<uint8_t>& stored, uint64_t pageSize,
                                             uint64_t& repeat);
  // Appends a page (padded to 32 bytes from the pad buffer) and returns its new id.
  uint64_t writePageData(const std::vector<uint8_t>& page);

  // Writing a file, in this order: beginWriting (empties the stream, which must then support
  // truncateHere, and writes the lead-in up to the first page and the two pages kept for the
  // page map), the sections (addSection, then each written
  // and truncated), writeSectionMap, writePageMap, writeFileHeader. The random source starts
  // again from the seeds the header records, so one controller writes the same bytes for the
  // same sections every time.
  void beginWriting(KvStreamBuf* file);
  // The descriptors of the sections that hold data, and the closing unnamed one, stored twice.
  void writeSectionMap();
  // Every page written so far; in the kept pages when it fits them, else in two pages appended.
  void writePageMap();

  // Decodes into out[0, capacity) and returns the bytes produced (eInvalidInput on overrun).
  size_t decompressPage(const uint8_t* in, size_t length, uint8_t* out, size_t capacity);
  void compressPage(const uint8_t* in, size_t length, std::vector<uint8_t>& out);

  // Encrypted pages go through the drawing's security part under the password's key; without
  // an established password they raise eDwgFileIsEncrypted (eDecryptionError without a crypt
  // service), as does a refused operation eDecryptionError.
  virtual void decryptPageData(uint8_t* bytes, size_t length);
  virtual void encryptPageData(uint8_t* bytes, size_t length);

  const KvDwgR21ReedSolomon& strongCode() const { return strong_; }
  const KvDwgR21ReedSolomon& lightCode() const { return light_; }
  KvDwgR21RandomSource& randomSource() { return random_; }
  KvDwgR21PageCodec& codec() { return codec_; }
  // Serialises every seek and read of the file while several threads load pages.
  KvMutex& fileLock() { return fileLock_; }
  // Bits hidden in the check record; 0 unless a writer sets them.
  void setHeaderFlags(uint32_t flags) { headerFlags_ = flags; }

 private:
  int32_t fileVersion_ = 27;
  int32_t fileMaintenance_ = 0;
  KvDwgR21PageCodec codec_;
  KvDwgR21ReedSolomon strong_;
  KvDwgR21ReedSolomon light_;
  std::vector<uint8_t> scratch_;
  std::vector<uint8_t> systemPage_;
  KvDwgR21RandomSource random_;
  KvMutex fileLock_;
  KvDwgR21FileHeader header_;
  KvDwgR21HeaderCheckData checkData_;
  // A map read through readSystemPage; in recovery its second page serves when no copy of the
  // first passes, and a copy that failed is told by name.
  const std::vector<uint8_t>& readMapCopies(const char* name, uint64_t offset,
                                            uint64_t secondOffset, uint64_t storedSize,
                                            uint64_t size, uint64_t storedCrc, uint64_t crc,
                                            uint64_t repeat, uint64_t seed);

  uint32_t headerFlags_ = 0;
  bool recoveryMode_ = false;
  bool copyFailed_ = false;
  std::vector<PageEntry> pageTable_;
  std::vector<KvSmartPtr<KvDwgR21FileSection>> sections_;
  std::map<std::string, size_t> sectionIndex_;
  KvSmartPtr<KvStreamBuf> file_;
  uint64_t fileLength_ = 0;
};

#endif  // KV_DWG_R21_FILE_CONTROLLER_H
