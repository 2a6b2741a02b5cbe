// The controller of one DXF load: what the DXF filers need of it while they read.
#pragma once

#include <cstdint>
#include <memory>

#include "KvDbDxfFiler.h"
#include "KvDbFilerController.h"
#include "KvDbObjectId.h"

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
  // The class is found by the DXF name of group 0 among the built-in classes, then the
  // drawing's classes (eBadDxfSequence for a group other than 0, eBadDxfFile for a name no
  // class has); a handle in group 5 or 105 becomes the object's handle (eDuplicateHandle for one
  // in use), else it gets the next free one. Read failures pass out as KvError.
  KvSmartPtr<KvDbObject> loadDxfObject(KvDbDxfFiler& filer) override;
  // The whole file is read: the deferred load actions run, in the order they were added.
  void endLoad() override;

  // Replaces the held filer and becomes its controller (the filer must be a common DXF filer).
  void setFiler(KvDbDxfFiler* filer);
  KvDbDxfFiler* filer() const { return filer_.get(); }

  // One whole load run, with the DXF-read notifications around it.
  void loadDrawing();
  void loadFile();

  // Section readers: each starts after the section's name item and ends after its ENDSEC.
  void readHeaderSection();
  void readClassesSection();
  void readTablesSection();
  void readBlocksSection();
  void readEntitiesSection();
  void readObjectsSection();

  // Reads the HEADER section ahead of the load for what the rest of the read depends on
  // (version, code page, handle seed), then returns the filer to where it was.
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

  // The object being read; null between objects.
  KvDbObjectId currentObjectId() const { return currentObjectId_; }
  void setCurrentObjectId(KvDbObjectId id) { currentObjectId_ = id; }
  KvDbObjectId objectBeingRead() const override { return currentObjectId_; }

 protected:
  KvDbDxfLoader() = default;

 private:
  KvSmartPtr<KvDbDxfFiler> filer_;
  KvDbObjectId currentObjectId_;
  std::shared_ptr<KvDbDxfHeaderState> headerState_;
};
