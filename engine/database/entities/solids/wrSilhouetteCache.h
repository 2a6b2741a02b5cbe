// The silhouettes a modeller entity computed for the views it was drawn in, kept so that a view
// drawn again needs no new computation and so that DWG files carry them. Records are keyed in
// files by the ordinal of their view among the views of the drawing (the viewport table's
// records while model space is current, else the displayed viewports of the current layout),
// and bound to the view objects again after reading.
#ifndef WR_SILHOUETTE_CACHE_H
#define WR_SILHOUETTE_CACHE_H

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "KvArray.h"
#include "KvDbObjectId.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

class KvDbDatabase;
class KvGeCurve3d;

// A wire's own placement; the scale and the three flags are filed unchanged.
struct wrWirePlacement {
  KvGeVector3d xAxis, yAxis, zAxis;
  KvGePoint3d origin;
  double scale = 1.0;
  bool flags[3] = {false, false, false};
};

// One cached isoline, edge or silhouette curve.
struct wrWire {
  uint8_t kind = 0;
  int32_t subentity = 0;
  int32_t color = 0;  // the colour index in files, the packed colour in memory copies
  int32_t curveIndex = 0;
  std::vector<KvGePoint3d> points;
  std::optional<wrWirePlacement> placement;
};

struct wrSilhouette {
  // Follows the entity's transformations; not filed.
  KvGeMatrix3d matrix;
  // The view's ordinal; -1 once the view is gone.
  int64_t viewKey = 0;
  KvDbObjectId viewId;
  // The view direction is first - second (the drawing code stores the direction and the origin).
  KvGePoint3d first, second;
  KvGeVector3d up;
  bool perspective = false;
  std::optional<std::vector<wrWire>> wires;
  // The curves the record's kind-4 wires index when it was drawn here (null: they index the
  // entity's wire curves, as records read from a file do); not filed.
  std::shared_ptr<const KvArray<std::shared_ptr<KvGeCurve3d>>> curves;
  // The wires' colours are known to be current; records read from a file are not.
  bool verified = false;
  // Only these go to DWG files.
  bool markedForSaving = true;

  // Same direction and up vector (normalised, within 1e-7) and the same perspective flag; never
  // for a record whose two points coincide.
  bool matchesView(const KvGeVector3d& direction, const KvGeVector3d& up, bool perspective) const;
  bool hasNoKey() const { return viewKey == -1; }
};

class wrSilhouetteCache {
 public:
  using iterator = std::vector<wrSilhouette>::iterator;
  using const_iterator = std::vector<wrSilhouette>::const_iterator;

  // No record was added or changed since the cache was made, cleared or read: saving leaves the
  // records and their keys as they are.
  bool unchanged = true;
  // The keys are still the ordinals a file gave and not yet bound to view objects.
  bool keysPending = true;

  void clear();
  void noteChanged() { unchanged = false; }
  void append(const wrSilhouette& record) { records_.push_back(record); }
  size_t size() const { return records_.size(); }
  bool empty() const { return records_.empty(); }
  wrSilhouette& operator[](size_t i) { return records_[i]; }
  const wrSilhouette& operator[](size_t i) const { return records_[i]; }
  iterator begin() { return records_.begin(); }
  iterator end() { return records_.end(); }
  const_iterator begin() const { return records_.begin(); }
  const_iterator end() const { return records_.end(); }

  // Null for a null id, even when records have none.
  wrSilhouette* findByView(const KvDbObjectId& viewId);
  wrSilhouette* findByKey(int64_t key);
  size_t markedForSavingCount() const;
  // Once after reading: each view's record (by its ordinal) learns the view's id.
  void bindKeysToViews(KvDbDatabase* database);
  void resetKeys();
  // Keeps the order of the others.
  void removeUnkeyed();
  // Before the entity's DWG data are written: a changed cache is keyed by the views that exist
  // now, and records of views that are gone are dropped.
  void prepareForSave(KvDbDatabase* database);
  void transformBy(const KvGeMatrix3d& matrix);
  // Every wire takes the colour; every record counts as verified.
  void setColor(int32_t packedColor);

 private:
  std::vector<wrSilhouette> records_;
};

// The views whose ordinals key the records, in ordinal order; empty without a database.
std::vector<KvDbObjectId> kvdbSilhouetteViews(KvDbDatabase* database);

#endif  // WR_SILHOUETTE_CACHE_H
