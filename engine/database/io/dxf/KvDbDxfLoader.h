// The controller of one DXF load: it reads the file's sections into a database, decides which
// object each record becomes and where it goes.
#ifndef KV_DB_DXF_LOADER_H
#define KV_DB_DXF_LOADER_H

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "KvDbDxfClassDictionary.h"
#include "KvDbDxfFiler.h"
#include "KvDbFilerController.h"
#include "KvDbHandle.h"
#include "KvDbObjectId.h"
#include "KvDbProxyTypeMemo.h"
#include "KvDsObject.h"

class KvDbCommonDxfFilerImpl;
class KvDbDxfBase;
class KvError;
struct KvDbDxfHeaderState;

// The filers ask the loader for the object being read, so that ownership references make that
// object the owner of what they name.
class KvDbDxfLoader : public KvDbFilerController {
  KV_RX_DECLARE_MEMBERS(KvDbDxfLoader)

 public:
  static KvSmartPtr<KvDbDxfLoader> createInstance();

  KvDbDxfLoader* asDxfLoader() override { return this; }
  // A DXF file cannot be loaded in part.
  bool supportsPartialLoad() const override { return false; }
  // DXF objects have no addresses to load from: eNotApplicable.
  void loadObjectAt(int64_t offset) override;
  // The records of a symbol table: loadObject, where a skipped record (a name no class reads)
  // is eBadDxfFile.
  KvSmartPtr<KvDbObject> loadDxfObject(KvDbDxfFiler& filer) override;
  // The whole file is read: the deferred load actions run, newest first.
  void endLoad() override;

  // Replaces the held filer and becomes its controller, dropping pending load fix-ups unrun. The
  // filer must be a common DXF filer (KvError_NotThatKindOfClass); null only releases the old
  // one.
  void setFiler(KvDbDxfFiler* filer);
  KvDbDxfFiler* filer() const { return filer_.get(); }

  // One whole load run into the attached database, with the DXF-read notifications of the
  // application event reactors around it. Needs the filer and the stream. Errors pass out as
  // KvError after a host warning with the line; in recovery mode (an audit info is set) a file
  // that ends early loads what it had, with the finding "File too short".
  void loadDrawing();
  // For a load that another load runs as one of its steps and meters as a whole: this one then
  // starts no meter of its own (give it no meter either).
  void leaveProgressToCaller() { ownsProgress_ = false; }
  void loadFile();
  // The part of loadFile after the pre-scan, with the facts that headerState() holds.
  void loadScanned();

  // The section loops: every version into a database that has a block table already, and
  // Release 12 and older into a new one.
  void readSections();
  void readR12Sections();
  // True when a load with audit information goes on after the error (an end of file); else
  // stops the meter and warns with the message (filled with the line count) before the caller
  // rethrows. The header's message is warned in both cases.
  bool recoversFrom(const KvError& error, int32_t failureMessage);
  // Whether the error is the end of a file that ends early: an end of file, or any error met
  // with the file's last byte read.
  bool endedEarly(const KvError& error);
  // The filer has read the stream's last byte.
  bool readToTheEnd();
  // The recovery finding of a file that ends early (".dwg file", "File too short"), counted as
  // found and fixed; needs audit information.
  void reportFileTooShort();
  // The name of the next section (after its 2 group); false at "EOF". Records between
  // sections (passOverStrayRecords) are named and passed over.
  bool nextSection(KvString& name);
  // Passes over a section no reader here takes, from after its name to after its end: HEADER
  // (read before) in silence; any other that holds records is named with its line and its
  // records counted to the host (a recovery also has its finding), and the load goes on. False
  // when the file ended inside the section.
  bool passOverSection(const KvString& name);
  // Passes over a TABLE group whose name is no symbol table's, up to and with its ENDTAB. The
  // load goes on; the host hears which table and how many records were left out, a recovery
  // also has its finding. The place is where the table's name was read.
  void passOverUnknownTable(const KvString& name, const KvString& place);

  // Section readers: each starts after the section's name item and ends after its ENDSEC.
  void readHeaderSection();
  void readClassesSection();
  void readTablesSection();
  void readBlocksSection();
  void readEntitiesSection();
  // An object of a section that holds entities only: erased, and named to the audit or the host.
  void leaveOutStrayObject(KvDbObject& object, const KvChar* section);
  void readObjectsSection();
  // The file's named objects dictionary takes the place of the one the default contents made,
  // with the standard dictionaries of the keys it lacks.
  void adoptNamedObjectsDictionary(KvDbObjectId fileDictionary);
  // The data-storage schemas and records go into the drawing's data storage, where the entities
  // find their data when the load is converted. In recovery an object that does not read or
  // attach is reported and left out.
  void readAcDsDataSection();
  // One "ACDSRECORD" or "ACDSSCHEMA" object from its group 0 (at the position when not 0), of
  // the loader's database. A group other than 0 or another name raises eInvalidGroupCode. An
  // error of the object's own read is raised, or in recovery reported, and the object is
  // returned as far as it was read (readFailed, when given, tells which).
  KvDs::ObjectPtr readAcDsObject(int64_t position = 0, bool* readFailed = nullptr);
  // A new object of the class the name stands for (without regard to case); null for another
  // name.
  KvDs::ObjectPtr createAcDsObject(const KvString& name) const;
  const KvDbDxfClassDictionary& acDsClassDictionary() const { return acDsClassDictionary_; }
  // The preview of a file that is not being loaded, with the filer at the file's start: for
  // files of version 22 and later the THUMBNAILIMAGE section is searched from the file's end
  // (it is the last section but data storage) and read into the holder. A file without one, a
  // binary file or one of at most 1023 bytes leaves the holder as it was; a first section that
  // is not named raises eBadDxfSequence. A damaged THUMBNAILIMAGE section found by the search
  // leaves the holder as it was too: a preview is never worth failing for.
  void readPreviewImage(KvDbPreviewImage* holder);
  // The filer controller's name for readPreviewImage.
  void readThumbnailAt(KvDbPreviewImage* holder) override;
  // The preview search's first step: whether the file's version may have a THUMBNAILIMAGE
  // section (its header names a version above 21, or the file has no section at all).
  bool previewFollowsHeader();
  // The THUMBNAILIMAGE section's bytes into the holder: a PNG when they begin with its
  // signature, else the bitmap. Stops before the group 0 item that ends the section.
  void readThumbnailSection(KvDbPreviewImage* holder);

  // Reads the HEADER section ahead of the load for what the rest of the read depends on
  // (version, handle seed, where the section starts) into headerState(), then returns the filer
  // to where it was.
  void prescanHeader();
  // The pre-scan itself, from the filer's current position, which it leaves where it stopped:
  // the outputs keep the caller's defaults for what the file does not give. version is 32766
  // for an unknown signature; headerPosition and headerLine are the filer's position and line
  // count just after the group 2 item "HEADER".
  void prescanHeader(KvDb::DwgVersion& version, KvDbHandle& handseed, int64_t& headerPosition,
                     int64_t& headerLine);
  // What the HEADER section leaves for the rest of the load: the pre-scan's results, the record
  // names resolved at the end and the values of an active viewport to create.
  KvDbDxfHeaderState& headerState();
  // Applies the header's record names, which can resolve only once the tables are read.
  void resolveHeaderReferences();

  // Reads one object from its group 0 (at the position when not 0) and returns it, or null
  // when it was skipped: a name no class reads, or a bad object in recovery mode.
  KvSmartPtr<KvDbObject> loadObject(int64_t position = 0);
  // The same, the group 0 of the record already read and its value the name.
  KvSmartPtr<KvDbObject> loadNamedObject(const KvString& name);
  // The handle the object about to be read takes (see the version rules in the .cpp).
  KvDbHandle readObjectHandle();
  // The group 2 value of the BLOCK record at the filer's position, which stays where it was.
  KvString peekBlockName();

  // The class that reads records of a DXF name; null for an unknown name.
  KvRxClass* classForDxfName(const KvString& name) const override;
  void setDxfClass(const KvString& name, KvRxClass* c);
  // The class a name stands for made concrete: a class of a CLASSES entry makes an object of
  // the registered class of its class name. Null when no object can be made for the name.
  KvSmartPtr<KvDbObject> createObjectForDxfName(const KvString& name);
  // The loader's adapter of an adapter class; null for another class.
  KvDbDxfBase* adapterFor(const KvRxClass* c);
  // A class of the file for records whose name its CLASSES section does not declare (other
  // programs leave entries out): their objects are kept as proxies, entities in the entity
  // sections, with one warning per name. Null for a name that is no record name.
  KvRxClass* declareUndeclaredClass(const KvString& name);

  // Records depending on an external reference take the id of their reference's block.
  void linkDependentRecords(const KvDbObjectId& tableId);

  // The lines read so far (text files), for messages and for going back after a look ahead.
  uint64_t lineCount() const;
  void setLineCount(uint64_t count);

  // Tells the error where the read stopped, unless it knows already: the filer's place of the
  // item read last, its group code, the section and the record being read (its name and
  // handle): "Invalid group code 1071 at line 4212 (in ENTITIES, LINE 2F)". record is empty
  // between records.
  void tellPlace(const KvError& error, const KvString& record) const;

  // The object being read; null between objects.
  KvDbObjectId currentObjectId() const { return currentObjectId_; }
  void setCurrentObjectId(KvDbObjectId id) { currentObjectId_ = id; }
  KvDbObjectId objectBeingRead() const override { return currentObjectId_; }

 protected:
  KvDbDxfLoader();

 private:
  void completeLoad(bool existing);
  void completeBlockMarkers();
  void renameOldSpaces();
  // Makes the block table and the model and paper space records the file did not bring (an
  // R12 file has no block table; a recovered file may end before it).
  void ensureSpaces();
  // A BLOCKS section of a file without a block record table (its TABLES section lost or
  // damaged) still has blocks to hold: the table is made, and the load says so.
  void ensureBlockTableForBlocks();
  void runR12TableCompletion();
  KvSmartPtr<KvDbObject> readNamedObject(const KvString& name);
  // createObjectForDxfName for the class the name gives.
  KvSmartPtr<KvDbObject> createObjectOfClass(KvRxClass* c);
  void advanceProgress();
  KvDbCommonDxfFilerImpl& common() const;
  KvString nextObjectName();
  // The name of the next record, in capitals, the groups before it passed over.
  KvString nextRecordName();
  // The records from the one named (just read, outside any section) to the next section or the
  // file's end: named with the line and counted to the host (a recovery also has its finding),
  // and passed over. Answers the name of the record the run ended at.
  KvString passOverStrayRecords(const KvString& first);
  // A record no class reads, its name just read: named with its handle and line and counted to
  // the host (a recovery also has its finding); its groups are passed over and the load goes on.
  void passOverUnreadRecord(const KvString& name, const KvDbObjectId& id, uint64_t line);
  // The value of the record name item at the filer. Files name a handful of kinds over and over:
  // a plain name met before is handed out again rather than built anew.
  KvString readRecordName();

  KvSmartPtr<KvDbDxfFiler> filer_;
  KvDbObjectId currentObjectId_;
  std::shared_ptr<KvDbDxfHeaderState> headerState_;
  KvDbDxfClassDictionary classDictionary_;
  KvDbProxyTypeMemo proxyTypes_;
  // One adapter of each adapter class met, which tells the entity of every record of its name.
  std::vector<std::pair<const KvRxClass*, KvRxObjectPtr>> adapters_;
  // Classes of records met that are no adapters, held so that their addresses stay theirs.
  static constexpr size_t kRememberedNonAdapters = 16;
  std::vector<KvSmartPtr<KvRxClass>> nonAdapters_;
  struct KnownName {
    std::string bytes;
    KvString name;
    // The class of the name while the class dictionary stays at classChanges (none yet at 0),
    // and once it is settled, the adapter of that class or none.
    uint64_t classChanges = 0;
    KvRxClass* named = nullptr;
    bool adapterSettled = false;
    KvDbDxfBase* adapter = nullptr;
  };
  std::array<KnownName, 16> knownNames_;
  size_t knownNameCount_ = 0;
  // The entry readRecordName answered last from, else knownNames_.size().
  size_t lastKnownName_ = 0;
  // The class of the name and its adapter (null for either when there is none), as
  // classForDxfName and adapterFor answer them; a name readRecordName just gave is answered
  // from its entry.
  KvRxClass* classAndAdapterFor(const KvString& name, KvDbDxfBase*& adapter);
  KvDbDxfClassDictionary acDsClassDictionary_;
  uint64_t bytesPerStep_ = 1;
  bool ownsProgress_ = true;
  uint32_t stepsDone_ = 1;
  bool existing_ = false;
  bool r12TablesCompleted_ = false;
  // The section being read holds entities (BLOCKS, ENTITIES), not objects.
  bool entitySection_ = false;
  // For messages: the name of the section being read as the file gives it, empty between
  // sections, and the handle of the record being read, null before it is known.
  KvString section_;
  KvDbHandle recordHandle_;
};

#endif  // KV_DB_DXF_LOADER_H
