// The TOLERANCE entity: a feature control frame, rows of boxes holding geometric-tolerance
// symbols, values and datum letters. It stores only a coded text, an insertion point, a
// direction and a normal; its look comes from a dimension style and the per-object overrides.
#ifndef KV_DB_FCF_H
#define KV_DB_FCF_H

class KvGeExtents3d;

#include "KvCmColor.h"
#include "KvDbBuiltinEntityMembers.h"
#include "KvDbEntity.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

class KvDbFcfImpl;
class KvDbFcfObjectContextData;
struct KvDbFcfLayout;
class KvGeMatrix3d;
class KvGiCommonDraw;
class KvGiGeometry;
class KvGiWorldGeometry;

// Getters need the frame open for read, setters open for write.
class KvDbFcf : public KvDbEntity {
  KV_DB_DECLARE_BUILTIN_ENTITY(KvDbFcf)

  KvDbFcf();

  // A change of an object the frame watches goes to its watcher extension, unless the drawing is
  // loading or converting or the change is being undone.
  void reactToChanged(const KvDbObject* object) override;

  // A frame changed while open is laid out anew.
  void beforeClose() override;

  // "%%v" separates boxes, a line feed starts a new row; the rest is MText-coded text.
  void setText(const KvString& text);
  KvString text() const;
  // The middle of the left edge of the first row: that of the frame's representation at the
  // current annotation scale when it has one other than its default, else its own. Setting it
  // on such a representation leaves the frame's own location as it is.
  void setLocation(const KvGePoint3d& point);
  KvGePoint3d location() const;
  // The frame's plane and its x axis, along the rows; the direction as the location above, the
  // normal always the frame's own.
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

  // A copy into another drawing whose dimension style of the same name looks otherwise keeps the
  // source's look: DIMTXT, DIMGAP, DIMSCALE, DIMCLRD and DIMCLRT become overrides of the copy
  // where the styles differ and the frame overrides none of them, and DIMTXSTY where the other
  // drawing has no text style of that name.
  KvSmartPtr<KvDbObject> copyForOtherDatabase(KvDbObject* owner, KvDbIdMapping& map,
                                              bool primary) override;

  // A frame without style takes the drawing's current one.
  KvResult databaseDefaultsHook(KvDbDatabase* database, bool subEntities) override;

  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  // Release 12 has no frame: the save's conversion puts its explode (lines and TEXT) in its
  // place. A frame that reaches a Release 12 record all the same is left out and counted.
  void writeDxf(KvDbDxfFiler& filer) const override;

  // The corners of the frame laid out for the current annotation scale: top-left, top-right,
  // bottom-right, bottom-left; none for a text that gives no rows.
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
  // gets the outline's box. A frame with representations per annotation scale is drawn per
  // viewport, except in the passes that measure or explode, which take the current scale's.
  bool onDrawWorld(KvGiWorldDraw* worldDraw) const override;
  // The representation of the viewport's annotation scale, laid out at that scale (an annotation
  // scale of factor f sizes the frame by 1 / f in place of DIMSCALE); nothing in a viewport that
  // shows no representation of the frame.
  void onDrawViewport(KvGiViewportDraw* viewportDraw) const override;

 private:
  void layOutAndDraw(KvGiCommonDraw& draw, KvGiGeometry& geometry, KvGiWorldGeometry* world,
                     const KvDbFcfObjectContextData* data, double scale) const;
  void drawLayout(KvGiCommonDraw& draw, KvGiGeometry& geometry, const KvDbFcfLayout& layout) const;
};

using KvDbFcfPtr = KvSmartPtr<KvDbFcf>;

#endif  // KV_DB_FCF_H
