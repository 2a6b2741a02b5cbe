// The memory filers through which copies made with an id map receive their data, and the filer
// that translates the copies' references once every copy exists. The source is written into a
// cloning filer, the filer is moved to its start and the copy reads it back; while the source is
// written the filer queues what has to be copied as well and marks it in the map.
//
// The copy stream is the process-private stream of KvDbUndoXlateFiler: references travel as
// checked 8-byte tokens, texts with a 32-bit length (a 16-bit one would cut long texts). A read
// past what the source wrote raises eDwgObjectImproperlyRead rather than eEndOfFile: the reading
// class is at fault, and the object copy reports it as a file read of that class would.
#ifndef KV_DB_CLONE_FILERS_H
#define KV_DB_CLONE_FILERS_H

#include <cstddef>
#include <vector>

#include "KvDbIdMapping.h"
#include "KvDbUndoXlateFiler.h"

class KvDbObject;

// The filer of a deep copy within a database: the objects the source owns are queued and copied
// with the copy as their owner.
class KvDbDeepCloneFiler : public KvDbUndoXlateFiler {
  KV_RX_DECLARE_MEMBERS(KvDbDeepCloneFiler)
 public:
  // A filer for one object copy; it holds a reference to the map. While the source writes, its
  // database is the map's source database (the drawing whose handles the source's data holds);
  // from startReadBack on it is the destination database, which the copy reads back into.
  static KvSmartPtr<KvDbDeepCloneFiler> createFor(KvDbIdMapping& map);
  explicit KvDbDeepCloneFiler(KvDbIdMapping& map);

  KvDb::FilerKind filerKind() const override { return KvDb::kDeepCloneFiler; }
  KvDbDatabase* database() const override { return current_; }
  // The current format with its maintenance release: copies carry every field there is.
  KvDb::DwgVersion dwgVersion(int32_t* maintenanceRelease = nullptr) const override;
  // Moves to the start of what the source wrote, for the copy to read it.
  void startReadBack();

  void writeSoftOwnerRef(const KvDbObjectId& id) override;
  void writeHardOwnerRef(const KvDbObjectId& id) override;
  // Owner kinds are queued like owner references.
  void addReference(const KvDbObjectId& id, KvDb::ReferenceKind kind) override;

  // The objects queued while the source was written, each id once per time it was met.
  virtual void rewindPending();
  // False at the end of the list.
  virtual bool nextPending(KvDbObjectId& id);
  KvDbIdMapping& idMapping() const { return *map_; }
  // Copies every queued object (not primary) under the clone of its owner, each by its own
  // class's copy operation. Objects that cannot be opened, and databases, are skipped; an object
  // met twice is copied once, since a copy returns at once for what the map holds as copied.
  virtual void copyPending();

 protected:
  // Steps of a reference write after the id went into the stream: a null or erased id ends it;
  // else an id the map holds no clone for is queued when queue is set and entered not primary,
  // and an owner reference is marked owner translated.
  void noteReference(const KvDbObjectId& id, bool owner, bool queue);
  virtual void copyQueued(KvDbObject& object, KvDbObject* ownerClone);

  KvSmartPtr<KvDbIdMapping> map_;

 private:
  std::vector<KvDbObjectId> pending_;
  size_t next_ = 0;
  KvDbDatabase* current_ = nullptr;
};

// The filer of a copy into another database: soft-owned objects are not copied (their pairs are
// only marked owner translated); hard-owned and hard-referenced objects are, so that the
// destination holds everything the copy needs.
class KvDbWblockCloneFiler : public KvDbDeepCloneFiler {
  KV_RX_DECLARE_MEMBERS(KvDbWblockCloneFiler)
 public:
  static KvSmartPtr<KvDbWblockCloneFiler> createFor(KvDbIdMapping& map);
  explicit KvDbWblockCloneFiler(KvDbIdMapping& map) : KvDbDeepCloneFiler(map) {}

  KvDb::FilerKind filerKind() const override { return KvDb::kOtherDatabaseCopyFiler; }

  void writeSoftOwnerRef(const KvDbObjectId& id) override;
  void writeHardOwnerRef(const KvDbObjectId& id) override;
  void writeHardPointerRef(const KvDbObjectId& id) override;
  // Hard kinds are queued.
  void addReference(const KvDbObjectId& id, KvDb::ReferenceKind kind) override;

 protected:
  void copyQueued(KvDbObject& object, KvDbObject* ownerClone) override;
};

// The translation filer: every copy is written and read back once more, each reference read
// becoming the clone the map pairs it with. Lives for one translation pass and is reused for
// every object of it.
class KvDbXlateFilerImpl : public KvDbUndoXlateFiler {
  KV_RX_DECLARE_MEMBERS(KvDbXlateFilerImpl)
 public:
  // The map must outlive the filer.
  explicit KvDbXlateFilerImpl(KvDbIdMapping& map, bool markedObjectsOnly = true);

  KvDb::FilerKind filerKind() const override { return KvDb::kIdTranslationFiler; }
  KvDbDatabase* database() const override { return current_; }
  KvDb::DwgVersion dwgVersion(int32_t* maintenanceRelease = nullptr) const override;

  void readSoftOwnerRef(KvDbObjectId& id) override;
  void readHardOwnerRef(KvDbObjectId& id) override;
  void readSoftPointerRef(KvDbObjectId& id) override;
  void readHardPointerRef(KvDbObjectId& id) override;

  // A written id the map pairs: its clone (null when the pair has none). An id it does not
  // pair: kept when it belongs to the database being read into, else null, so a copy into
  // another database never keeps a reference into the drawing it came from.
  KvDbObjectId translateReference(const KvDbObjectId& written) const;
  // Rewrites the object's references and extended data through the map and clears its
  // not-yet-translated state (0x2); its graphics-changed state is kept. With marked objects only,
  // an object without state 0x2 is left alone (false).
  bool translateObject(KvDbObject& object);
  // Translates every clone the map marks cloned (opened for write, erased ones included: failure
  // raises), then tells each source's reactors that it was copied.
  void translateAll(KvDbIdMapping& map);
  // The map the next translations go through (it must outlive them).
  void setMap(KvDbIdMapping& map) {
    map_ = &map;
    current_ = map.destinationDatabase();
  }

 private:
  KvDbIdMapping* map_;
  bool markedOnly_;
  KvDbDatabase* current_ = nullptr;
};

// The clone context of the id map behind a copying filer; 0 for filers without one.
int32_t kvdbCloneContextOf(const KvDbDwgFiler& filer);

// Tells the source's reactors, transient and persistent, that the copy was made of it.
void kvdbNotifyCopied(const KvDbObject& source, const KvDbObject& copy);

#endif  // KV_DB_CLONE_FILERS_H
