// Arc-aligned text ("AcDbArcAlignedText", DXF "ARCALIGNEDTEXT", a numbered class from Release 14
// on): a single-line text whose characters are set one by one along a circular arc, usually
// attached to an ARC of the same drawing that it follows when the arc changes.
#ifndef KV_DB_ARC_ALIGNED_TEXT_H
#define KV_DB_ARC_ALIGNED_TEXT_H

#include <cstdint>

#include "KvCmEntityColor.h"
#include "KvDbEntity.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvRxClass.h"

class KvDbArc;

// The angle at which the attached arc counts as turned over: past it, with the follow-flip flag
// set, side and direction flip with the arc.
inline constexpr double kvdbArcTextFlipAngle = 2.356194490192345;

class KvDbArcAlignedText : public KvDbEntity {
 public:
  static KvRxClass* staticClass();
  // Registering twice raises eExtendedError, removing an absent class eNotInitializedYet.
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbArcAlignedText> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbArcAlignedText>::fromObject(object);
  }
  static KvSmartPtr<KvDbArcAlignedText> query(const KvRxObject* object) {
    return KvSmartPtr<KvDbArcAlignedText>::queryFrom(object);
  }
  static KvRxObjectPtr pseudoConstructor();
  // eNotInitializedYet while the class is not registered.
  static KvSmartPtr<KvDbArcAlignedText> createInstance();

  KvDbArcAlignedText();
  ~KvDbArcAlignedText() override;

  KvString fetchText() const;
  void putText(const KvString& text);
  KvString fetchFontName() const;
  void putFontName(const KvString& name);
  KvString fetchBigFontFileName() const;
  void putBigFontFileName(const KvString& name);
  KvDbObjectId fetchTextStyleId() const;
  void putTextStyleId(KvDbObjectId style);
  KvGePoint3d fetchCenter() const;
  void putCenter(const KvGePoint3d& center);
  double fetchRadius() const;
  void putRadius(double radius);
  double fetchWidthFactor() const;
  // A factor not above 0 becomes 1.
  void putWidthFactor(double factor);
  double fetchTextHeight() const;
  void putTextHeight(double height);
  double fetchCharacterSpacing() const;
  void putCharacterSpacing(double spacing);
  double fetchOffsetFromArc() const;
  void putOffsetFromArc(double offset);
  double fetchRightOffset() const;
  void putRightOffset(double offset);
  double fetchLeftOffset() const;
  void putLeftOffset(double offset);
  double fetchStartAngle() const;
  double fetchEndAngle() const;
  // Angles are kept in [0, 2π); a non-finite angle is refused with eInvalidInput and changes
  // nothing.
  KvResult putAngles(double startAngle, double endAngle);
  int16_t fetchReversed() const;
  void putReversed(int16_t reversed);
  // 1 clockwise, tops away from the centre; anything else counter-clockwise, tops inward.
  int16_t fetchDirection() const;
  void putDirection(int16_t direction);
  // 1 fit, 2 left, 3 right, 4 centre.
  int16_t fetchAlignment() const;
  void putAlignment(int16_t alignment);
  // 1 outside the arc; anything else inside.
  int16_t fetchSide() const;
  void putSide(int16_t side);
  bool fetchBold() const;
  void putBold(bool bold);
  bool fetchItalic() const;
  void putItalic(bool italic);
  bool fetchUnderlined() const;
  void putUnderlined(bool underlined);
  uint8_t fetchCharacterSet() const;
  void putCharacterSet(uint8_t characterSet);
  uint8_t fetchPitchAndFamily() const;
  void putPitchAndFamily(uint8_t pitchAndFamily);
  bool fetchShapeFont() const;
  void putShapeFont(bool shapeFont);
  KvCmEntityColor fetchTextColor() const;
  void putTextColor(const KvCmEntityColor& color);
  KvGeVector3d fetchArcNormal() const;
  void putArcNormal(const KvGeVector3d& normal);
  int16_t fetchFollowFlip() const;
  void putFollowFlip(int16_t followFlip);
  KvDbObjectId fetchArcId() const;
  // Attaches the text to another arc (an ARC, else eNotThatKindOfClass) and copies its
  // geometry; the null id detaches it.
  void setArcId(KvDbObjectId arcId);

  // Copies the arc's geometry; with the follow-flip flag, side and direction flip when the
  // middle direction of the arc's span turns by more than kvdbArcTextFlipAngle.
  void followArc(const KvDbArc* arc);

  // Each character as a text primitive on a circle about the centre, turned to follow it, in
  // the arc's plane. The first drawing after a change measures the characters through the
  // drawing's context (else one of the entity's database) and keeps their places; later
  // drawings replay them.
  bool onDrawWorld(KvGiWorldDraw* worldDraw) const override;
  // Places are measured anew after a change.
  void beforeClose() override;

  // Only uniform orthogonal maps: eCannotScaleNonUniformly otherwise, changing nothing.
  KvResult transformByMatrix(const KvGeMatrix3d& matrix) override;
  // One TEXT per character, where the drawing places it; styles no record matches get their
  // own record. Releases before 14 hold these texts in place of the entity.
  KvResult explodeDefault(KvArray<KvDbObjectPtr>& pieces) const override;

  // The attached arc's notifications.
  void reactToChanged(const KvDbObject* object) override;
  void reactToEraseChanged(const KvDbObject* object, bool erased) override;

  // DWG: the entity fields, then the reals of the text as "%.7g" texts. DXF: the
  // "AcDbArcAlignedText" groups.
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
};

using KvDbArcAlignedTextPtr = KvSmartPtr<KvDbArcAlignedText>;

// The text of a real as arc-aligned text files it: 7 significant digits, the "C" locale.
KvString kvdbArcTextReal(double value);
// The real of such a text; a text that does not parse reads as 0.
double kvdbArcTextParseReal(const KvString& text);
// The angle in [0, 2π); KvError eInvalidInput for a non-finite angle.
double kvdbArcTextNormalizeAngle(double angle);

#endif  // KV_DB_ARC_ALIGNED_TEXT_H
