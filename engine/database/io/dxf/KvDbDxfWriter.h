// The controller of one DXF save: what the DXF filers need of it while they write.
#ifndef KV_DB_DXF_WRITER_H
#define KV_DB_DXF_WRITER_H

#include <unordered_set>
#include <utility>
#include <vector>

#include "KvDbDxfFiler.h"
#include "KvDbFilerController.h"
#include "KvDbObjectId.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"

class KvDbBlockTableRecord;
class KvDbCommonDxfFilerImpl;
class KvDbDatabase;
class KvDbObject;

// What a walk without a stream of its own (the Release 12 DWG writer's) gives the writer, so
// that an entity or object failing partway is taken back out of what the walk's filer was given.
class KvDbDxfTakeBack {
 public:
  // Before an entity or object: what the filer holds of the ones before is handed on, and where
  // the walk stands is kept.
  virtual void markObjectStart() = 0;
  // After one failed: everything given since the mark is dropped.
  virtual void takeBackObject() = 0;

 protected:
  ~KvDbDxfTakeBack() = default;
};

// The filers append every object named by an ownership reference to the writer's queue; the
// OBJECTS section writes the queue in order, including what is appended while it is written.
// An object enters the queue once: one owned by two owners would otherwise be written twice
// under one handle, and a damaged ownership cycle would never end.
class KvDbDxfWriter : public KvDbFilerController {
  KV_RX_DECLARE_MEMBERS(KvDbDxfWriter)

 public:
  static KvSmartPtr<KvDbDxfWriter> createInstance();

  // DXF objects have no addresses to load from: eNotApplicable.
  void loadObjectAt(int64_t offset) override;

  // Replaces the held filer and becomes its controller; null only releases the old one.
  void setFiler(KvDbDxfFiler* filer);
  KvDbDxfFiler* filer() const { return filer_.get(); }

  // Writes the whole file, section by section, in the layout of the database's file version
  // (the caller converts the database first). The filer must be set; the stream may be given
  // before or after it. Errors pass out as KvError after the reactors heard the abort; the
  // file is then incomplete.
  void writeFile(KvDbDatabase* database);

  void writeHeaderSection();
  void writeClassesSection();
  void writeTablesSection();
  void writeBlocksSection();
  void writeEntitiesSection();
  void writeObjectsSection();
  // The bitmap of the save's preview holder; nothing without a holder or a bitmap.
  void writeThumbnailSection();
  // ACDSDATA, for 2013-and-later files whose drawing holds data-storage records.
  void writeAcDsDataSection();
  // One CLASS entry of the CLASSES section for the filer's version.
  static void writeClassEntry(KvDbDxfFiler& filer, KvRxClass* c);

  // Appends an object to the OBJECTS queue unless it was queued before; null ids are ignored.
  void queueObject(const KvDbObjectId& id);

  // One header variable: a group 9 item with its name, then its value item.
  void writeHeaderInt8(const KvString& name, int code, int8_t value);
  void writeHeaderBool(const KvString& name, int code, bool value);
  void writeHeaderString(const KvString& name, int code, const KvString& text);
  void writeHeaderTagString(const KvString& name, int code, const KvString& text);
  void writeHeaderInt16(const KvString& name, int code, int16_t value);
  void writeHeaderInt32(const KvString& name, int code, int32_t value);
  void writeHeaderReal(const KvString& name, double value, int precision = -1);
  void writeHeaderPoint(const KvString& name, int code, const KvGePoint3d& point,
                        int precision = -1);
  void writeHeaderAngle(const KvString& name, double radians);
  void writeHeaderInt16Code70(const KvString& name, int16_t value);
  void writeHeaderPoint2d(const KvString& name, int code, const KvGePoint2d& point);
  void writeHeaderObjectId(const KvString& name, int code, const KvDbObjectId& id);

  const std::vector<KvDbObjectId>& objectQueue() const { return objectQueue_; }

  // Records the save leaves out because the file's version has no room for them and no
  // replacement can be made yet, counted by record name and reason in the order first met; the
  // end of the save reports each once with its count.
  bool countLeftOut(const KvString& recordName, const KvString& reason = KvString()) override;
  void writeDxfObject(KvDbDxfFiler& filer, KvDbObject& object) override;
  struct LeftOut {
    KvString recordName;
    KvString reason;
    int32_t count = 0;
  };
  const std::vector<LeftOut>& leftOut() const { return leftOut_; }
  // The report names the file a DWG: the Release 12 DWG writer walks the drawing through this
  // writer, and what it leaves out is left out of that DWG.
  void reportAsDwg(bool dwg) { reportAsDwg_ = dwg; }
  // The take-back of a walk without a stream; it must outlive the walk. Without one, such a
  // walk cannot take back what its filer was given, and an object's failure ends the save.
  void setTakeBack(KvDbDxfTakeBack* takeBack) { takeBack_ = takeBack; }

 protected:
  KvDbDxfWriter() = default;

 private:
  // One pass over the file's sections, from the first to the end-of-file record.
  void writeSections(KvDb::DwgVersion version);
  // One host warning per record name the save left out, with the count.
  void reportLeftOut(KvDb::DwgVersion version);
  // The record's own entities in its order, erased ones left out.
  void writeEntitiesOf(const KvDbBlockTableRecord& record);
  // One entity or object. One that fails partway is cut out of the file again, left out of the
  // save (named to the host with the reason) and the save goes on; a failure of the file itself
  // ends the save. An object left out by an earlier pass is passed over.
  void writeOrLeaveOut(KvDbObject& object);
  // Where the next item goes in the stream, and the cut that takes back everything from such a
  // place on, through the filer while it gathers the items.
  uint64_t filePosition();
  void cutFileBack(uint64_t position);

  KvSmartPtr<KvDbDxfFiler> filer_;
  std::vector<KvDbObjectId> objectQueue_;
  std::unordered_set<const KvDbStub*> queued_;
  std::vector<LeftOut> leftOut_;
  bool reportAsDwg_ = false;
  KvDbDxfTakeBack* takeBack_ = nullptr;
  // The file filer gathering the save's items into blocks, while writeFile runs.
  KvDbCommonDxfFilerImpl* gathering_ = nullptr;
};

#endif  // KV_DB_DXF_WRITER_H
