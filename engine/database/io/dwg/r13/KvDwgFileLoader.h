// The loader of DWG files of Release 13, 14 and 2000: it checks the file header, makes an id for
// every handle of the object map, reads the classes and the header variables, and then loads
// the objects, each from its record, through the split object stream.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "KvArray.h"
#include "KvDbFilerController.h"
#include "KvDwgFileController.h"
#include "KvError.h"

class KvDbObject;
class KvDwgFileSplitStream;
struct KvDwgLoaderLink;
struct KvDwgMapEntry;
struct KvDwgSummaryInfoRecord;

// Created by class for one read. Attaching the database reads the file's structure: after that
// every id of the file exists and loads its object from its record when first opened; the
// database's load completion (loadObjects) then loads every object reachable by ownership from
// the header. The loader must outlive neither the stream nor the database; ids left unread when
// it goes give no object. Records no owner reaches (the remains of deleted blocks, say) are no
// part of the drawing: a full load names them by class in one warning.
//
// Errors are KvErrors naming the stream's file: eDwgCRCError for a CRC that does not match,
// eInvalidInput for a section that does not fit the file, eDwgNeedsRecovery for a damaged object
// map, a record that does not fit the file or an object type that names no class that can read
// it, eDwgObjectImproperlyRead (with the object) for a record whose class cannot read it.
class KvDwgFileLoader : public KvDbFilerController, public KvDwgFileSectionsInfo {
  KV_RX_DECLARE_MEMBERS(KvDwgFileLoader)

 public:
  static KvSmartPtr<KvDwgFileLoader> createInstance();
  KvDwgFileLoader();
  ~KvDwgFileLoader() override;

  void setStream(KvStreamBuf* stream) override;
  // Attaches the database and reads the structure into it (readStructure).
  void attachDatabase(KvDbDatabase* database, KvDbHostAppProgressMeter* meter) override;
  // The object pass: every queued id that is still unread is opened, which loads it.
  void loadObjects() override;
  void loadObjectAt(int64_t offset) override;
  // Every object is read by the object pass; ids are loaded on demand only while it runs.
  bool supportsPartialLoad() const override { return false; }
  KvDbObjectId objectBeingRead() const override { return current_; }
  // The proxy restoration of every load (kvdbRestoreFromProxy with this loader): run for each
  // proxy record that names its class, right after the record is read.
  KvResult restoreProxy(KvDbObject* proxy) override;

  // File header, object map, classes, header variables, template, preview.
  virtual void readStructure();
  // The preview record at the image seeker into the holder; a damaged or missing record leaves
  // the holder empty and is no error, as a drawing does not need its preview.
  void readThumbnailAt(KvDbPreviewImage* holder) override;
  // The object of the record at a file address, made resident under the record's handle;
  // null when the record names no object (an unknown handle, or a class that makes no
  // instances for types 54 and 55).
  virtual KvSmartPtr<KvDbObject> readObjectRecordEagerly(uint64_t offset);
  // Warnings passed to the host while loading (data left unread, objects skipped).
  int32_t warningCount() const { return warnings_; }

 protected:
  // Gives every handle of the map an id that loads its object from the record at the entry's
  // address when first opened.
  void attachMapEntries(const std::vector<KvDwgMapEntry>& entries);
  // Reads the header variables from the stream into the database and resolves what the header
  // names only as filed.
  void readHeaderVariables(KvDwgFileSplitStream& stream);
  // Loads the object from a record opened on the stream; the record lies at the offset.
  KvSmartPtr<KvDbObject> loadObject(KvDwgFileSplitStream& stream, uint64_t offset,
                                    uint64_t recordLength);
  // The data of a framed section (sentinel, length, data, CRC) at the address of the stream,
  // which holds limit bytes: eInvalidInput when it does not fit, eDwgCRCError for a CRC that
  // does not match when checkCrc and the stream is a CRC-16 stream.
  KvArray<uint8_t> readFramedAt(KvStreamBuf& stream, uint64_t address, uint64_t limit,
                                bool checkCrc);
  // The data of the object record at the offset of the stream, which holds limit bytes; for
  // 2010 and later records also the length of its handle stream in bits. A record that does not
  // fit raises eDwgNeedsRecovery, a CRC that does not match (on a CRC-16 stream) eDwgCRCError.
  KvArray<uint8_t> readRecordData(KvStreamBuf& stream, uint64_t offset, uint64_t limit,
                                  uint64_t& handleBits);
  // The readers of the named sections of the paged formats (2004 and later), each given the
  // section's stream (through a CRC-16 stream where the format checks it) and its length. From
  // 2007 on the classes and header variables keep their texts in a string part.
  void readObjectMapFrom(KvStreamBuf& section, uint64_t length);
  void readClassesFrom(KvStreamBuf& section, uint64_t length);
  void readHeaderFrom(KvStreamBuf& section, uint64_t length);
  void readTemplateFrom(KvStreamBuf& section);
  void readSummaryInfoFrom(KvStreamBuf& section, uint32_t codePage);
  void readObjFreeSpaceFrom(KvStreamBuf& section);
  // The first count project bytes of "AcDb:VBAProject"; eDwgNeedsRecovery naming the file when
  // the section holds fewer.
  KvArray<uint8_t> readVbaProjectFrom(KvStreamBuf& section, uint32_t count);
  // Reads a protected drawing's "AcDb:Security" record and refuses the drawing: its sections are
  // encrypted with the password's key, which only the platform's crypt service derives.
  [[noreturn]] void refuseProtectedDrawing(KvStreamBuf& security);
  // The object of the record at the offset of an objects section of the length, read through
  // the object stream of the version; prepare gets the stream with the record's data and handle
  // lengths in bits before the object reads it. An offset outside the section is warned about
  // and gives null.
  KvSmartPtr<KvDbObject> loadSectionRecord(
      KvStreamBuf* objects, uint64_t length, uint64_t offset, KvDwgFileSplitStream& stream,
      const std::function<void(KvDwgFileSplitStream&, uint64_t, uint64_t)>& prepare);
  void warn(const KvString& text);
  [[noreturn]] void raiseForFile(KvResult code, const KvString& text) const;
  // Runs a step, turning its errors into errors that name the file.
  template <class Step>
  void namingFile(Step&& step) {
    namedFile_ = false;
    try {
      step();
    } catch (const KvError& e) {
      if (namedFile_) throw;
      raiseForFile(e.resultCode(), e.description());
    }
  }
  KvStreamBuf* plainStream() const { return plainStream_.get(); }
  // Nested on-demand loads: raises eDwgNeedsRecovery when a file makes them nest too deeply.
  struct LoadDepth {
    explicit LoadDepth(KvDwgFileLoader& loader);
    ~LoadDepth();
    KvDwgFileLoader& loader;
  };

 private:
  void readFileHeader();
  void readObjectMap();
  void loadClasses();
  void loadHeader();
  void readTemplate();
  // The data of a framed section at its locator's address: eInvalidInput when it does not fit.
  KvArray<uint8_t> readFramedSection(int locator, bool checkCrc);
  void readObjectBody(KvDwgFileSplitStream& stream, KvDbObject* object);
  // The object that holds the id after the proxy just read was given to restoreProxy: the
  // restored object, the proxy itself, or null when the proxy was dropped.
  KvSmartPtr<KvDbObject> restoreLoadedProxy(const KvSmartPtr<KvDbObject>& proxy,
                                            const KvDbObjectId& id);
  void endLoading(KvDbObject* object);
  // Warns of the records of the map that the object pass did not reach, counted by class.
  void warnOfUnreachedRecords();

  KvStreamBufPtr plainStream_;
  uint64_t fileSize_ = 0;
  bool crcChecks_ = true;
  std::shared_ptr<KvDwgLoaderLink> link_;
  KvDbObjectId current_;
  int32_t warnings_ = 0;
  int32_t depth_ = 0;
  // Every id of the map with its record's address.
  std::vector<std::pair<KvDbObjectId, uint64_t>> mapEntries_;
  // While set, reading a record only counts its class here and binds no object.
  std::map<KvString, int32_t>* unreachedByClass_ = nullptr;
  // Set by raiseForFile: the error on its way out already names the file.
  mutable bool namedFile_ = false;
  KvString dimBlockNames_[3];
};
