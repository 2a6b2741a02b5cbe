// The writer of DWG files of Release 13, 14 and 2000 (versions 19, 21 and 23): file header with
// section locators, preview, header variables, classes, the object records of every object
// reachable by ownership from the header, the object map, the ObjFreeSpace data and the second
// header.
#pragma once

#include <cstdint>
#include <map>

#include "KvArray.h"
#include "KvDbIOModuleImpl.h"
#include "KvDwgFileController.h"
#include "KvDwgFileSplitStream.h"

class KvDbObject;

// Serves one save: created by class, given the output stream and the target version
// (setVersion), writeFile, released. Any error ends the save with the output as far as it was
// written; the caller writes to a temporary file and drops it then.
class KvDwgFileWriter : public KvDwgDrawingWriter, public KvDwgFileSectionsInfo {
  KV_RX_DECLARE_MEMBERS(KvDwgFileWriter)

 public:
  static KvSmartPtr<KvDwgFileWriter> createInstance();

  // eInvalidFileVersion unless the controller's version is 19, 21 or 23; eNoDatabase without a
  // database; eWasOpenForWrite (with the object) for an object still open for write.
  void writeFile(KvDbDatabase* database) override;
  // Writers load nothing.
  void loadObjectAt(int64_t) override {}

  // The record number of a class: its built-in number when the target knows it, 498 or 499 for
  // the proxy classes, else 500 + its place in the drawing's class list (KvError_InvalidKey when
  // it is not listed).
  uint16_t dwgClassNumber(const KvRxClass* c) const;

 private:
  void writeFileHeader();
  void writeAuxHeader();
  void writePreview();
  void writeHeaderSection();
  void listClassesForSave();
  // Whether objects of the class are numbered through the drawing's class list in the target.
  bool needsListing(const KvRxClass* c) const;
  void writeClassesSection();
  void writeMeasurementSection();
  void writeObjects();
  void writeObject(KvDbObject* object);
  void writeObjectMap();
  void writeObjFreeSpace(uint64_t first);
  void writeSecondHeader();
  void writeFramed(int locator, int beginSentinel, const KvArray<uint8_t>& data);
  void writeZeros(uint64_t count);
  uint32_t locatorCount() const;
  uint64_t position() { return stream_->position(); }

  KvStaticRxObject<KvDwgFileSplitStream> objectStream_;
  KvArray<uint8_t> data_;
  KvArray<uint8_t> handles_;
  std::map<uint64_t, uint64_t> addresses_;
  int32_t maintenance_ = 0;
};
