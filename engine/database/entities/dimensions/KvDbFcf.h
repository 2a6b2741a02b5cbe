// The TOLERANCE entity: a feature control frame, rows of boxes holding geometric-tolerance
// symbols, values and datum letters. It stores only a coded text, an insertion point, a
// direction and a normal; its look comes from a dimension style and the per-object overrides.
#pragma once

class KvGeExtents3d;

#include "KvCmColor.h"
#include "KvDbBuiltinEntityMembers.h"
#include "KvDbEntity.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

class KvDbFcfImpl;
class KvGeMatrix3d;

// Getters need the frame open for read, setters open for write.
class KvDbFcf : public KvDbEntity {
  KV_DB_DECLARE_BUILTIN_ENTITY(KvDbFcf)

  KvDbFcf();

  // A change of an object the frame watches goes to its watcher extension, unless the drawing is
  // loading or converting or the change is being undone.
  void reactToChanged(const KvDbObject* object) override;

  // "%%v" separates boxes, a line feed starts a new row; the rest is MText-coded text.
  void setText(const KvString& text);
  KvString text() const;
  // The middle of the left edge of the first row.
  void setLocation(const KvGePoint3d& point);
  KvGePoint3d location() const;
  // The frame's plane and its x axis, along the rows.
  void setOrientation(const KvGeVector3d& normal, const KvGeVector3d& direction);
  KvGeVector3d normal() const;
  KvGeVector3d direction() const;
  // Nothing changes when the id is the current one.
  void setDimensionStyle(KvDbObjectId style);
  KvDbObjectId dimensionStyle() const;
  // The effective DIMCLRT: the frame's override, else its style's.
  KvCmColor dimclrt() const;

  // eCannotScaleNonUniformly, nothing changed, for a matrix that is not uniformly scaled and
  // orthogonal. A scaling stores DIMGAP and DIMTXT overrides scaled by it; a mirroring flips the
  // normal when the drawing's MIRRTEXT is on.
  KvResult transformBy(const KvGeMatrix3d& matrix);
  // The public transform (transformEntity) of the entity base lands here.
  KvResult transformByMatrix(const KvGeMatrix3d& matrix) override { return transformBy(matrix); }

  // A frame without style takes the drawing's current one.
  KvResult databaseDefaultsHook(KvDbDatabase* database, bool subEntities) override;

  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  // Release 12 has no frame: the save's conversion puts its explode (lines and TEXT) in its
  // place. A frame that reaches a Release 12 record all the same is left out and counted.
  void writeDxf(KvDbDxfFiler& filer) const override;

  // The corners of the laid-out frame: top-left, top-right, bottom-right, bottom-left; none for
  // a text that gives no rows.
  void boundingPoints(KvArray<KvGePoint3d>& points) const;
  // From the top-left corner down the right side, stepping where rows differ in width, to the
  // bottom-left corner; none without rows.
  void outlinePoints(KvArray<KvGePoint3d>& points) const;
  // The box of the bounding points; eNullExtents without them.
  KvResult geometricExtents(KvGeExtents3d& extents) const override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;

  KvDbFcfImpl* fcfImpl() const;

 protected:
  // The laid-out text (colour DIMCLRT), then the box lines (colour DIMCLRD); the extents pass
  // gets the outline's box.
  bool onDrawWorld(KvGiWorldDraw* worldDraw) const override;
};

using KvDbFcfPtr = KvSmartPtr<KvDbFcf>;
