// The SHAPE entity: one shape of a compiled shape file, placed by position, size, rotation, width
// factor and obliquing angle in the plane of its normal. It stores the shape's number and the
// shape-file text style that holds it; the shape's name is derived from the two and cached.
#ifndef KV_DB_SHAPE_H
#define KV_DB_SHAPE_H

#include <cstdint>

#include "KvDbBuiltinEntityMembers.h"
#include "KvDbEntity.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

class KvGeMatrix3d;

class KvDbShape : public KvDbEntity {
  KV_DB_DECLARE_BUILTIN_ENTITY(KvDbShape)

  KvDbShape();

  KvGePoint3d fetchPosition() const;
  void putPosition(const KvGePoint3d& position);
  // The position in world coordinates (the stored one is in the normal's coordinate system).
  KvGePoint3d fetchPositionWcs() const;
  double fetchSize() const;
  void putSize(double size);
  // Radians about the normal.
  double fetchRotation() const;
  void putRotation(double rotation);
  // Negative: mirrored in the shape's X direction.
  double fetchWidthFactor() const;
  void putWidthFactor(double widthFactor);
  double fetchOblique() const;
  void putOblique(double oblique);
  double fetchThickness() const;
  void putThickness(double thickness);
  KvGeVector3d fetchNormal() const;
  // eInvalidInput (raised) for a vector not longer than 1e-10; stored made unit.
  void putNormal(const KvGeVector3d& normal);
  KvDbObjectId fetchStyleId() const;
  // Keeps the shape number: the name is derived anew from the two.
  void putStyleId(KvDbObjectId style);

  // 0 while no shape is set.
  uint16_t fetchShapeNumber() const;
  // Clears the cached name.
  void putShapeNumber(uint16_t number);
  // The cached name, derived first from the style and number when empty; empty when the style is
  // no shape-file style or its file has no shape of the number.
  KvString fetchName() const;
  // Looks the name up in the style's shape file or, without a number from there and in a
  // database, in the shape file of every text style record in table order: the first one that
  // knows it becomes the style. eRecordNotInTable when none knows it (the number stays 0 and
  // the name is kept).
  KvResult putName(const KvString& name);

  // Mirrors keep the width factor's sign: the rotation and the obliquing angle take the mirrored
  // axes.
  KvResult transformByMatrix(const KvGeMatrix3d& matrix) override;
  // The frame of the normal, in which the position, rotation and oblique are told.
  KvGeMatrix3d fetchEcsMatrix() const override;

  // A shape without a name cannot be named in a DXF file: it is left out with a host warning
  // (except through a bag filer, which carries the number).
  void writeDxf(KvDbDxfFiler& filer) const override;
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
  void writeR12DxfFields(KvDbDxfFiler& filer) const override;
  // Besides the groups of the file, 70 (number), 7 (style name) and 3 (the file of a nameless
  // shape-file style) are taken: the Release 12 DWG reading hands shapes over that way, so that
  // a shape whose shape file cannot be found keeps its number and style.
  KvResult readR12DxfFields(KvDbDxfFiler& filer) override;

 protected:
  // The shape's glyph through its style's shape file, as a one-character raw text whose code is
  // the shape number, placed by the position, normal and rotation and sized by the style
  // settings; nothing without a shape-file style or a number. A style id naming something other
  // than a text style raises KvError_NotThatKindOfClass.
  bool onDrawWorld(KvGiWorldDraw* worldDraw) const override;
};

#endif  // KV_DB_SHAPE_H
