// The TEXT entity: one line of text placed on a plane by an insertion point, optionally aligned to
// a second point, with its own height, rotation, width factor, oblique angle, mirror flags and a
// text style. Attributes and attribute definitions derive from it.
//
// Points passed in and out are world points; the entity keeps them in the object coordinate
// system of its normal, both at one elevation.
#ifndef KV_DB_TEXT_H
#define KV_DB_TEXT_H

#include "KvArray.h"

#include <array>
#include <cstdint>

#include "KvDbBuiltinEntityMembers.h"
#include "KvDbEntity.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

class KvGePlane;
class KvDbTextImpl;

// Horizontal modes (DXF group 72) and vertical modes (group 73).
namespace KvDbTextMode {
inline constexpr uint8_t kLeft = 0;
inline constexpr uint8_t kCenter = 1;
inline constexpr uint8_t kRight = 2;
inline constexpr uint8_t kAligned = 3;
inline constexpr uint8_t kMiddle = 4;
inline constexpr uint8_t kFit = 5;
inline constexpr uint8_t kBaseline = 0;
inline constexpr uint8_t kBottom = 1;
inline constexpr uint8_t kVerticalMiddle = 2;
inline constexpr uint8_t kTop = 3;
}  // namespace KvDbTextMode

// Bits of the generation flags (DXF group 71).
namespace KvDbTextGeneration {
inline constexpr uint8_t kMirroredInX = 0x02;
inline constexpr uint8_t kMirroredInY = 0x04;
inline constexpr uint8_t kValidBits = 0x06;
}  // namespace KvDbTextGeneration

class KvDbText : public KvDbEntity {
  KV_DB_DECLARE_BUILTIN_ENTITY(KvDbText)

  KvDbText();

  KvGePoint3d fetchPosition() const;
  // The elevation follows the point's z in the object coordinate system.
  void putPosition(const KvGePoint3d& position);
  KvGePoint3d fetchAlignmentPoint() const;
  void putAlignmentPoint(const KvGePoint3d& point);
  double fetchRotation() const;
  // Magnitudes above 1e16 are stored as 0.
  void putRotation(double angle);
  uint8_t fetchHorizontalMode() const;
  void putHorizontalMode(uint8_t mode);
  uint8_t fetchVerticalMode() const;
  void putVerticalMode(uint8_t mode);
  double fetchHeight() const;
  // eInvalidInput (raised, nothing changed) for a height not greater than 0.
  virtual void putHeight(double height);
  KvGeVector3d fetchNormal() const;
  // eInvalidInput (raised) for a vector not longer than the equal-point tolerance.
  void putNormal(const KvGeVector3d& normal);
  double fetchThickness() const;
  void putThickness(double thickness);
  double fetchOblique() const;
  // Brought into [-pi, pi); eInvalidInput (raised) beyond 85 degrees either way.
  void putOblique(double angle);
  double fetchWidthFactor() const;
  void putWidthFactor(double factor);
  bool isMirroredInX() const;
  void putMirroredInX(bool mirrored);
  bool isMirroredInY() const;
  void putMirroredInY(bool mirrored);
  uint8_t fetchGenerationFlags() const;

  KvString fetchTextString() const;
  // "\U+XXXX" and "\M+NXXXX" escapes become the characters they stand for; "%%" codes stay.
  virtual void putTextString(const KvString& text);
  // A null style is replaced (and kept) by the database's first text style.
  KvDbObjectId fetchTextStyle() const;
  // A text without a database adopts the style's.
  virtual void putTextStyle(KvDbObjectId style);

  // Recomputes the position from the alignment point, measuring the string in the database's
  // drawing context where the mode needs its box (centred, right, middle, bottom); aligned and
  // fit texts take their rotation and height or width factor from the two points instead, and
  // a baseline-left text only moves its alignment point to the origin. eNoDatabase (raised)
  // without a database.
  virtual void adjustAlignment(KvDbDatabase* database = nullptr);
  // eCannotScaleNonUniformly, changing nothing, for a matrix that is not uniformly scaling and
  // orthogonal. A mirroring matrix flips the generation flag with MIRRTEXT on; with it off the
  // text would have to keep reading forwards, which needs its measured width: such a matrix
  // answers eNotApplicable and changes nothing.
  KvResult transformBy(const KvGeMatrix3d& matrix);
  // The public transform (transformEntity) of the entity base lands here.
  KvResult transformByMatrix(const KvGeMatrix3d& matrix) override { return transformBy(matrix); }
  // A transformed duplicate: a mirroring matrix toggles the duplicate's upside-down flag (also
  // without MIRRTEXT), so that it reads as the mirror image shows it. eCannotScaleNonUniformly,
  // with no copy, for a matrix that is not uniformly scaling and orthogonal; a duplicate that
  // is not a text raises the not-that-kind-of-class error.
  KvResult copyTransformed(const KvGeMatrix3d& matrix,
                           KvSmartPtr<KvDbEntity>& copy) const override;
  // The corners of the measured text box about the position, turned by the rotation and in
  // world coordinates: top left, top right, bottom left, bottom right.
  void fetchBoundingPoints(KvArray<KvGePoint3d>& points) const;
  // The plane through the position with the normal; planarity 1 (planar).
  KvResult planeOf(KvGePlane& plane, int32_t& planarity) const;
  KvResult fetchPlane(KvGePlane& plane, int32_t& planarity) const override {
    return planeOf(plane, planarity);
  }

  // After a change (not while undoing or loading) the alignment is computed again and the
  // string takes the value text of the "TEXT" field.
  void beforeClose() override;
  // A text field with children stored here is evaluated and the string shows its value text;
  // removing such a field leaves its last value text in the string.
  KvDbObjectId putField(const KvString& key, KvDbObject* field) override;
  KvResult removeField(KvDbObjectId fieldId) override;

  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
  void writeR12DxfFields(KvDbDxfFiler& filer) const override;
  KvResult readR12DxfFields(KvDbDxfFiler& filer) override;

  KvDbTextImpl* textImpl() const;

 protected:
  explicit KvDbText(KvDbTextImpl* impl);
  // The style when null, then the height TEXTSIZE when the height is 0.
  KvResult databaseDefaultsHook(KvDbDatabase* database, bool subEntities) override;
  // An annotative text (one with representations per scale) waits for the viewport pass,
  // except in passes that measure or explode.
  bool onDrawWorld(KvGiWorldDraw* worldDraw) const override;
  // Drawn for one viewport as the representation of its annotation scale places and sizes it.
  void onDrawViewport(KvGiViewportDraw* viewportDraw) const override;
};

using KvDbTextPtr = KvSmartPtr<KvDbText>;

// The strikethrough codes "%%K" and "%%k" removed, "%%%" left whole.
KvString kvdbStripStrikethroughCodes(const KvString& text);

// The round-trip checksum of a text: the sum of each code unit times its place counted from 1.
double kvdbTextChecksum(const KvString& text);

#endif  // KV_DB_TEXT_H
