// The writer of DWG files of Release 13, 14 and 2000 (versions 19, 21 and 23): file header with
// section locators, preview, header variables, classes, the object records of every object
// reachable by ownership from the header, the object map, the ObjFreeSpace data and the second
// header.
#ifndef KV_DWG_FILE_WRITER_H
#define KV_DWG_FILE_WRITER_H

#include <array>
#include <cstdlib>
#include <memory>
#include <cstdint>
#include <utility>
#include <vector>

#include "KvArray.h"
#include "KvDbProxyTypeMemo.h"
#include "KvDwgDrawingWriter.h"
#include "KvDwgFileController.h"
#include "KvDwgFileSplitStream.h"
#include "KvDwgR18PageHeaders.h"
#include "KvDwgR18SmallSections.h"

class KvDbObject;
class KvDwgR21FileSplitStream;
class KvProxyStuff;

// Serves one save: created by class, given the output stream and the target version
// (setVersion), writeFile, released. Any error ends the save with the output as far as it was
// written; the caller writes to a temporary file and drops it then.
class KvDwgFileWriter : public KvDwgFileController, public KvDwgDrawingWriter {
  KV_RX_DECLARE_MEMBERS(KvDwgFileWriter)

 public:
  static KvSmartPtr<KvDwgFileWriter> createInstance();

  // eInvalidFileVersion unless the controller's version is 19, 21 or 23; eNoDatabase without a
  // database; eWasOpenForWrite (with the object) for an object still open for write.
  void writeFile(KvDbDatabase* database) override;
  // Writers load nothing.
  void loadObjectAt(int64_t) override {}
  bool writtenInstances(int32_t number, uint32_t& count) const override;

  // The record number of a class: its built-in number when the target knows it, 498 or 499 for
  // the proxy classes, else 500 + its place in the drawing's class list (KvError_InvalidKey when
  // it is not listed).
  uint16_t dwgClassNumber(const KvRxClass* c) const;

  // The object map entries: the addresses of the records written so far, and any an
  // incremental save keeps. Set in any order, a handle set again keeping its last address; read
  // by handle value. A list sorted once costs a save far less than a tree grown per record.
  // Where the handles to come lie close together (a drawing's handles run from 1 to its seed
  // with few gaps), each has a slot of its own in place of an entry of the list: 4 bytes a
  // record instead of 16, already in handle order, so the map is written without a sorted copy.
  class ObjectAddresses {
   public:
    void clear();
    void set(uint64_t handle, uint64_t address) {
      const uint64_t at = handle - firstSlot_;
      if (at < slotCount_ && address < kInList - 1) {
        slots_[size_t(at)] = uint32_t(address + 1);
        return;
      }
      if (at < slotCount_) slots_[size_t(at)] = kInList;
      if (!entries_.empty() && handle <= entries_.back().first) ordered_ = false;
      entries_.emplace_back(handle, address);
    }
    // Room for this many entries, of handles from low to high, at once: grown by doubling, a
    // drawing's hundreds of thousands would at the last step hold the old list and one twice
    // its size together. Handles that close together take slots; others the list.
    void reserve(uint64_t low, uint64_t high, size_t count);
    // Each handle once, ascending, as visit(handle, address).
    template <class Visit>
    void forEachByHandle(Visit&& visit) {
      sortList();
      auto listed = entries_.begin();
      for (size_t k = 0; k < slotCount_; ++k) {
        const uint64_t handle = firstSlot_ + k;
        for (; listed != entries_.end() && listed->first < handle; ++listed)
          visit(listed->first, listed->second);
        for (; listed != entries_.end() && listed->first == handle; ++listed)
          if (slots_[k] == kInList) visit(listed->first, listed->second);
        if (slots_[k] && slots_[k] != kInList) visit(handle, uint64_t(slots_[k] - 1));
      }
      for (; listed != entries_.end(); ++listed)
        visit(listed->first, listed->second);
    }
    // Each handle once, ascending, the slots given up for the list.
    const std::vector<std::pair<uint64_t, uint64_t>>& byHandle();
    // The entries as they stand, handed over; none are left.
    std::vector<std::pair<uint64_t, uint64_t>> take() {
      if (slotCount_) byHandle();
      ordered_ = true;
      return std::exchange(entries_, {});
    }
    // The bytes held, for tests.
    size_t heldBytes() const {
      return slotCount_ * sizeof(uint32_t) + entries_.capacity() * sizeof(entries_[0]);
    }

   private:
    // A slot whose handle's address is in the list (one beyond 32 bits); 0 is a slot unset.
    static constexpr uint32_t kInList = 0xFFFFFFFF;
    // The list sorted by handle, each handle's last entry kept.
    void sortList();
    std::vector<std::pair<uint64_t, uint64_t>> entries_;
    bool ordered_ = true;
    uint64_t firstSlot_ = 0;
    // Address + 1 of each handle from firstSlot_. Taken zeroed from the system, so that a page
    // of them becomes resident when its first record is written, not all of them before the
    // first: a block record early in the objects then holds its list beside few of them.
    struct FreeSlots {
      void operator()(uint32_t* slots) const { std::free(slots); }
    };
    std::unique_ptr<uint32_t[], FreeSlots> slots_;
    size_t slotCount_ = 0;
  };

 protected:
  // The frame of one save: startSave on construction (the database, the target's own
  // maintenance release, the record stream bound to this writer, extended-data applications
  // ensured); on destruction the output stream is the file stream again and the save finished.
  class SaveScope {
   public:
    SaveScope(KvDwgFileWriter& writer, KvDbDatabase* database);
    ~SaveScope();
    SaveScope(const SaveScope&) = delete;
    SaveScope& operator=(const SaveScope&) = delete;
    KvStreamBuf* file() const { return file_.get(); }

   private:
    KvDwgFileWriter& writer_;
    KvStreamBufPtr file_;
  };

  // The record writers; each writes to the current output stream (stream_). Those that frame
  // their data with sentinels and a CRC need stream_ to be a KvStreamWithCrc16.
  void writeHeaderSection();
  // Lists every class the objects are numbered by before any record is written.
  void listClassesForSave();
  void writeClassesSection();
  // The object records, in passes: one more for each pass that left an object out.
  void writeObjects();
  // The records of these objects, in this order, whatever queues; the object map takes their
  // addresses. One that does not open, or a proxy the target cannot hold, is passed over.
  void writeObjectsOf(const std::vector<KvDbObjectId>& ids);
  // The object map entries of this save.
  ObjectAddresses& objectAddresses() { return addresses_; }
  void writeObjectMap();
  // Writes the database's header record where nothing keeps it, for the owner references it
  // queues: the objects follow from those.
  void queueHeaderReferences();
  // The auxiliary header and the ObjFreeSpace record of this save (no object bytes abandoned,
  // objects starting at 0). Every file written counts as a save: the auxiliary header raises the
  // drawing's save counts, once per call.
  KvDwgAuxHeaderRecord auxHeaderRecord();
  KvDwgObjFreeSpaceRecord objFreeSpaceRecord() const;

  // The stream a record is written through, opened on the record buffers: object records with
  // their references apart, the header variables and classes with references inline.
  virtual KvDwgFileSplitStream& beginRecordStream(bool objectRecord, KvDbObjectId current);
  // What goes before an object record's data: its length. Into out (room for 20 bytes); the
  // byte count.
  virtual size_t recordPrefix(uint8_t* out) const;
  // The bytes of the object record last written, its handle part counted in when that stands
  // apart from the data.
  uint64_t recordBytes() const;
  // Whether object records keep their end of data in a raw long after the type.
  virtual bool recordsCarryDataEnd() const { return true; }

  // The images of the preview holder the save was given; none without one.
  KvDwgPreviewRecord previewRecord() const;

  // What the small sections of the paged formats (2004 and later) hold of the drawing.
  KvDwgSectionTexts sectionTexts() const;
  // The summary information record as the section holds it.
  std::vector<uint8_t> summaryInfoContent() const;
  KvDwgAppInfoRecord appInfoRecord() const;

  // The writers of the named sections of the paged formats (2004 and later), alike in both
  // containers (KvDwgPagedSectionWriters.cpp). Each does nothing when the save does not list
  // its section; the plain header takes the addresses of the summary information, preview, VBA
  // project and (before 2007 and after) application information.
  // The sections in the order of a save: summary information, preview, VBA project,
  // application information and file dependencies; then (after the container's own) objects,
  // ObjFreeSpace, template, object map, classes, auxiliary header and header variables.
  void writeLeadingSections();
  void writeDrawingSections();
  void writeSummaryInfoSection();
  void writePreviewSection();
  void writeVbaProjectSection();
  void writeAppInfo();
  void writeFileDepListSection();
  void writeRevHistory();
  void writeObjectsSection();
  void writeObjFreeSpaceSection();
  void writeTemplateSection();
  void writeHandlesSection();
  void writeClassesNamedSection();
  void writeAuxHeaderSection();
  void writeHeaderNamedSection();
  // The listed section of the name made the output stream (through a CRC-16 stream when
  // withCrc); false, with the output unchanged, when the save does not list it. Ending it stores
  // its last page and makes the output what it was before.
  bool beginNamedSection(const char* name, bool withCrc);
  void endNamedSection();
  // The container's part: the listed section of the name, or null; a section (listed) given
  // pages of the size and no data yet; the file address where the data of the next page starts.
  virtual KvStreamBuf* findNamedSection(const char* name);
  virtual void resizeNamedSectionPages(const char* name, uint32_t pageSize);
  virtual uint32_t namedSectionAddress() const;
  // A record stream of 2007 and later files, texts in a string part, opened on the record
  // buffers. Header variables and classes carry their end of data in front; object records
  // place it after their type.
  KvDwgFileSplitStream& openWideRecordStream(KvDwgR21FileSplitStream& stream, bool objectRecord,
                                             KvDbObjectId current);

  int32_t maintenance_ = 0;
  KvStaticRxObject<KvDwgFileSplitStream> objectStream_;
  // The stream the last object record went through, which may hold its handle part apart.
  const KvDwgFileSplitStream* lastRecordStream_ = nullptr;
  KvArray<uint8_t> data_;
  KvArray<uint8_t> handles_;
  KvArray<uint8_t> strings_;
  // The plain header of a paged format's save and the drawing's VBA project, taken when the
  // section list is built.
  KvDwgR18PlainHeader plain_;
  KvArray<uint8_t> vbaProjectData_;

 private:
  KvStreamBuf* namedSection_ = nullptr;
  KvStreamBufPtr outsideNamedSection_;
  void writeFileHeader();
  void writeAuxHeader();
  void writePreview();
  // Whether objects of the class are numbered through the drawing's class list in the target.
  bool needsListing(const KvRxClass* c) const;
  void writeMeasurementSection();
  // The object's record into the record buffer; the type number it was written with. proxy is
  // the object's proxyStuffOf, which the caller has asked already.
  uint16_t writeObject(KvDbObject* object, KvProxyStuff* proxy);
  // One object's record to the stream. While leavesOut_ is set an object whose record cannot be
  // written is left out of the save (see KvDbFilerController::leaveOutObject); otherwise its
  // error ends the save, naming it.
  void writeObjectRecordOf(const KvDbObjectId& id);
  // Every object reachable from the queued references, then rewriteRecordsNamingUnwritten.
  void writeObjectsPass(bool leavesOut);
  // Back to the start of the objects for another pass: the records and map entries written go,
  // the filing marks are cleared and the header's references queued again.
  void startObjectsAgain(uint64_t start);
  // After the objects pass: the records that named an object the pass left without a record
  // (one a save conversion took out of the drawing's ownership, a proxy the target cannot hold)
  // are written again, after all others, with those references null; the map takes the later
  // copy. No reference of the file then names an object it does not hold.
  void rewriteRecordsNamingUnwritten();
  void writeObjFreeSpace(uint64_t first);
  void writeSecondHeader();
  void writeFramed(int locator, int beginSentinel, const KvArray<uint8_t>& data,
                   bool highSizeWord = false);
  bool wideSectionSize() const;
  void writeZeros(uint64_t count);
  uint32_t locatorCount() const;
  uint64_t position() { return stream_->position(); }

  // kvdbProxyStuffOf, asked only of objects whose implementation type holds proxy data.
  KvProxyStuff* proxyStuffOf(const KvDbObject* object);
  KvDbProxyTypeMemo proxyTypes_;

  ObjectAddresses addresses_;
  // The records of the objects pass (writeObjects) and the references met before their target.
  KvDwgWrittenRecords written_;
  // The records written of each drawing class (by number - 500) in a whole save of a version
  // whose classes section counts them; empty otherwise.
  std::vector<uint32_t> instances_;
  // Counts one more record of the type (a proxy's for the class it stands for).
  void countInstance(uint16_t type, const KvProxyStuff* proxy);
  bool notesReferences_ = false;
  bool leavesOut_ = false;
  // dwgClassNumber, kept while the objects are written (the class list does not change
  // meanwhile, and the built-in numbers are a search): the last class of each slot.
  uint16_t recordNumberOf(const KvRxClass* c);
  std::array<std::pair<const KvRxClass*, uint16_t>, 64> recordNumbers_{};
  // An object record's prefix, data and CRC as they go to the file, in one write.
  std::vector<uint8_t> record_;
  // Where the records of writeObjectsPass and writeObjectsOf go: the stream under the output's
  // CRC stream, the records counting their CRCs themselves.
  KvStreamBuf* recordOutput_ = nullptr;
  void beginRecordOutput();
  // The record copy let go once the objects are written: the largest record (a block's list of
  // its entities) would keep its size to the end of the save. The bit buffers stay as they are:
  // the last byte of a later record keeps, past its bits, what an earlier record left there.
  void releaseRecordCopy();
  // Sends the handle part the last record left apart after the data's bits, the CRC counting
  // what goes out.
  uint16_t writeHandlesApart(uint16_t crc);
  static constexpr size_t kKeptRecordBytes = size_t(1) << 18;
  // The bit buffers that one record far larger than the rest grew back to kKeptRecordBytes,
  // once a record that fits has been written through them: they would keep that record's size
  // (10 MB for a block record listing a million entities) to the end of the save.
  void shrinkRecordBuffers();
};

#endif  // KV_DWG_FILE_WRITER_H
