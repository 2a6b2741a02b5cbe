// The loader of damaged DWG files of the paged formats: 2004 ("AC1018") and 2010, 2013 and 2018
// ("AC1024", "AC1027", "AC1032"), and the base of the loader of 2007 files (KvDwgR21Recover),
// whose container differs and whose sections are the same. The paged container is read in
// recovery mode: a page that fails
// its checksums is taken when it decompresses, a page the maps cannot place reads as zeros, and
// each named section that cannot be read is reported and left out; when the maps themselves are
// lost (a file cut short), the sections are found again from the data pages. The objects are then recovered
// like those of Release 13 to 2000 files: the object map, rebuilt by walking the object records
// of "AcDb:AcDbObjects" when "AcDb:Handles" cannot be read, each object on its own, and the
// tables, dictionaries and records every drawing must have repaired afterwards.
#ifndef KV_DWG_R18_RECOVER_H
#define KV_DWG_R18_RECOVER_H

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "KvDwgR18FileController.h"
#include "KvDwgRecover.h"

// Created by class ("KvDwgR18Recover") for recovering reads of file versions 24 and 25 and of 28
// and later. Fatal errors are KvErrors naming the file: eRecoveryFailed for a file whose header
// block cannot be read, or without "AcDb:AcDbObjects", or whose maps are whole but name no
// "AcDb:Header";
// eDwgFileIsEncrypted for a password-protected drawing; those of KvDwgRecover otherwise.
class KvDwgR18Recover : public KvDwgRecover {
  KV_RX_DECLARE_MEMBERS(KvDwgR18Recover)

 public:
  static KvSmartPtr<KvDwgR18Recover> createInstance();
  KvDwgR18Recover();
  ~KvDwgR18Recover() override;

 protected:
  // The container's part of the file structure: header block, maps, version and security;
  // then the sections are read through sectionStream. Fatal errors as the class says.
  virtual void recoverContainer();
  // The named section's data, or null when the file has no such section.
  virtual KvStreamBuf* sectionStream(const char* name);
  // What the containers tell of damaged pages and maps, each page told once.
  void reportDamagedPage(const std::string& section, int64_t page, bool dataKept);
  void reportDamagedMap(const char* map);
  // "File section "%hs" has invalid data" with the action.
  void reportSection(const char* name, const char16_t* action);

  void recoverFileStructure() override;
  uint64_t readRecordLength(KvStreamBuf& s, uint64_t& handleBits) override;
  std::unique_ptr<KvDwgFileSplitStream> openRecordStream(const KvArray<uint8_t>& data,
                                                          uint64_t handleBits,
                                                          KvDbObjectId id) override;
  uint64_t firstRecordAddress() override;

 private:
  // The container, telling the loader of the pages it could not trust.
  class Container : public KvDwgR18FileController {
   public:
    explicit Container(KvDwgR18Recover& owner) : owner_(owner) {}
    void pageDamaged(const std::string& section, int32_t pageNumber, bool dataKept) override;
    void systemPageDamaged(const char* map) override;

   private:
    KvDwgR18Recover& owner_;
  };

  // Runs a step with a section's data as stream_ (through a CRC-16 stream, from its start);
  // false, without running it, when the file has no such section or it holds no data.
  template <class Step>
  bool onSection(const char* name, Step&& step);
  // The page map and the section map, or, when either cannot be read, the sections found
  // again from the data pages.
  void recoverMaps();
  void recoverClassesSection();
  void recoverObjectMapSection();
  void recoverHeaderSection();
  void findNamedObjectsDictionary();
  void recoverTemplateSection();
  void recoverDataStorageSection();

  Container container_;
  std::set<std::pair<std::string, int64_t>> toldPages_;
  KvStreamBuf* objects_ = nullptr;
  bool mapsRebuilt_ = false;
};

#endif  // KV_DWG_R18_RECOVER_H
