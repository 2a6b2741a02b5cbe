// The data of single-line text, shared by texts, attributes and attribute definitions, and the
// attribute data that attributes and attribute definitions add.
#ifndef KV_DB_TEXT_IMPL_H
#define KV_DB_TEXT_IMPL_H

#include <cstdint>
#include <functional>

#include "KvDb2dEntityImpl.h"
#include "KvDbEntityImpl.h"
#include "KvDbMText.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvRxObject.h"
#include "KvString.h"

class KvDbDatabase;
class KvDbDwgFiler;
class KvDbDxfFiler;
class KvDbAnnotScaleObjectContextData;
class KvDbText;
class KvDbTextObjectContextData;
class KvGiCommonDraw;
class KvGiGeometry;
class KvGiTextStyle;

class KvDbTextImpl : public KvDbEntityImpl, public KvDb2dEntityImpl {
 public:
  // Texts, attributes and definitions keep representations per annotation scale.
  KvDbTextImpl() { createContextDataManager(); }
  double thickness() const override { return thickness_; }
  void putThickness(double t) override { thickness_ = t; }

  // The string that is drawn and measured: the text string for texts and attributes.
  virtual KvString displayText(const KvDbText& self) const;
  // The text string as the interface hands it out.
  virtual KvString copyTextString() const { return text_; }
  // Called after the text string was set through the interface.
  virtual void afterTextStringPut() {}

  // Position and alignment point as 3D points of the object coordinate system.
  KvGePoint3d ocsPosition() const { return KvGePoint3d(position_.x, position_.y, elevation_); }
  KvGePoint3d ocsAlignment() const { return KvGePoint3d(alignment_.x, alignment_.y, elevation_); }
  KvGePoint3d toWorld(const KvGePoint3d& ocs) const;
  KvGePoint3d toOcs(const KvGePoint3d& world) const;

  // The stored style, or for a null one the database's first text style (kept when keep).
  KvDbObjectId effectiveStyle(bool keep);
  // The text style of the name in the database's table; null when there is none.
  static KvDbObjectId styleNamed(KvDbDatabase* database, const KvString& name);
  // Looks the DXF style name up; an unknown name leaves the style and is reported to the filer's
  // audit information. eNoDatabase (raised) when neither the text nor the filer has a database.
  void setStyleByName(KvDbDxfFiler& filer, const KvDbText& self, const KvString& name);
  // The style's name, empty for a style that does not open.
  KvString styleName(KvDbObjectId style) const;

  // The string as a DWG file before 2007 holds it: for a style with a big font, the bytes of the
  // big font's code page (the drawing's when the font names none) as a narrow string.
  KvString textForOldVersion();
  // Filing of the text fields, shared by the derived classes.
  void writeDwg(KvDbDwgFiler& filer);
  void readDwg(KvDbDwgFiler& filer);
  // The "AcDbText" groups up to the normal (texts add a second marker and the vertical mode).
  // A bag filer takes the current scale's placement and height.
  void writeDxfGroups(KvDbDxfFiler& filer, const KvDbText& self);
  // Both "AcDbText" sections; eOk also when the marker is missing.
  KvResult readDxfGroups(KvDbDxfFiler& filer, KvDbText& self);
  // Texts put the vertical mode in group 73; attributes keep 73 for their field length.
  void writeR12Groups(KvDbDxfFiler& filer, bool verticalAs73);
  // The Release 12 record; extra takes the groups of derived classes and answers whether it took
  // the group. takeTextSize: a missing height becomes the database's TEXTSIZE.
  void readR12Groups(KvDbDxfFiler& filer, KvDbText& self, const std::function<bool(int32_t)>& extra,
                     bool limitRotation, bool takeTextSize);

  // The transformation of the stored values (the caller checks the matrix). With mirror-text a
  // mirroring matrix toggles the X (or with flipInY the Y) generation flag; without, the text
  // keeps reading forwards and is moved by its box, measured as self displays it, so that it
  // covers the mirror image of its old extent.
  KvResult transformStored(const KvDbText& self, const KvGeMatrix3d& matrix, bool mirrorText,
                           bool flipInY);

  // Loads a representation into the placement fields. From, when given, is the representation
  // the current height belongs to: the height follows the ratio of the two scales (kept when
  // either cannot be read or is 0).
  void applyContextData(KvDbTextObjectContextData* to, const KvDbAnnotScaleObjectContextData* from);
  // The entity takes one representation: its placement, and a height in the ratio of the
  // default representation's scale to this one's (the entity holds the default's height). Data
  // of another kind changes nothing.
  void applyContextData(KvDbObject* self, KvDbObjectContextData* data) override;
  // Gives every representation the same transformation as the stored values: each is loaded
  // into the fields, transformed there and takes the result back; the fields, height and
  // elevation are then as before, for the caller to transform the default values.
  void transformContextData(KvDbText& self, const KvGeMatrix3d& matrix, bool mirrorText,
                            bool flipInY);

  // Per-scale placement: the current annotation scale's text representation when there is one
  // (null otherwise); it stands in for the fields when it is not the default representation,
  // since the fields are the default representation's values.
  KvSmartPtr<KvDbTextObjectContextData> currentTextData();
  static bool redirects(const KvDbTextObjectContextData* data);
  // The factor the stored height takes at the current scale: the default representation's scale
  // over the current one's, 1 for a text that is not annotative.
  double currentHeightFactor(const KvDbText& self);
  // Position, alignment point (OCS x and y), rotation and horizontal mode as the current scale
  // has them; a put writes the current representation when there is one and the fields when it
  // does not redirect.
  KvGePoint2d scaledPosition();
  void putScaledPosition(const KvGePoint2d& at);
  KvGePoint2d scaledAlignment();
  void putScaledAlignment(const KvGePoint2d& at);
  double scaledRotation();
  void putScaledRotation(double angle);
  uint8_t scaledHorizontalMode();

  // The box of the display string in the text's style at the stored height times the scale,
  // with its slant, width factor and mirroring, measured in the database's drawing context:
  // the box corners, its height and width (negated, with the low corner's coordinate, along a
  // mirrored axis) and the font's depth below the baseline at that height.
  void measureTextBox(const KvDbText& self, double scale, KvGePoint3d& low, KvGePoint3d& high,
                      double& height, double& width, double& descent);

  // The drawing: the value text of the "TEXT" field (with grey boxes behind the field's pieces)
  // while FIELDDISPLAY is on and the pass is not an extents pass, else the string. viewport: a
  // viewport drawing, which declares no extents for a text of blanks; without it the geometry
  // must be a world geometry.
  void drawWithFields(KvGiGeometry& geometry, KvGiCommonDraw& draw, bool viewport,
                      const KvDbText& self);
  void drawText(KvGiGeometry& geometry, KvGiCommonDraw& draw, const KvString& text,
                const KvString& fieldCode, bool viewport, const KvDbText& self);
  // A filled grey box behind each field piece of the code text ("%<" ">%" marking the pieces),
  // measured in the style and placed along the direction from the position.
  void drawFieldBackgrounds(KvGiGeometry& geometry, KvGiCommonDraw& draw, const KvString& fieldCode,
                            const KvGiTextStyle& style, const KvGeVector3d& direction,
                            const KvGePoint3d& position, const KvGeVector3d& normal,
                            const KvDbText& self);

  // The audit of height, width factor, oblique angle, style and generation flags.
  void audit(KvDbObject* self, KvAuditInfo& info) override;
  // Strikethrough codes cannot be read by versions up to 2010: they are stripped and the full
  // string kept in a round-trip record.
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  // The stripped string is restored from its round-trip record while it is unchanged.
  void upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  // The stripped string back from its round-trip record.
  void restoreStrikethrough(KvDbObject* self, KvDb::DwgVersion version);
  // After reading a DWG file up to 2004 a style with a big font re-reads the string in the big
  // font's code page; after a DXF or Release 12 read an aligned text is aligned again when the
  // host asks for it ("DxfTextAdjustAlignment").
  void convertAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version);

  // The text data of another text-like entity (a text, an attribute or a definition), as an
  // explode makes a text of an attribute: the common properties, modes, sizes and angles, the
  // string, generation flags, placement, normal, thickness and style, and for each of the
  // source's annotation-scale representations a text representation of the same scale, default
  // flag, placement, rotation and horizontal mode. The stored values are copied as they are, so
  // the copy shows at every scale what the source shows there.
  void copyTextDataFrom(const KvDbText& source);

  // The stamp of the style the text measures in (its own, else the first one); the text's own
  // stamp when no style opens.
  int32_t currentStyleStamp();
  // Before drawing: a text whose alignment depends on the text box is aligned again when its
  // style measures otherwise since the alignment was computed (the style's stamp moved on).
  // Text read from a file keeps its positions until its style changes after the read.
  void refreshForStyleChange(const KvDbText& self);

  KvDbObjectId textStyleId_;
  double elevation_ = 0.0;
  double height_ = 0.0;
  double rotation_ = 0.0;
  double widthFactor_ = 1.0;
  double oblique_ = 0.0;
  KvGePoint2d position_;
  KvGePoint2d alignment_;
  KvString text_;
  int32_t styleStamp_ = 0;
  uint8_t generation_ = 0;
  uint8_t horizontalMode_ = 0;
  uint8_t verticalMode_ = 0;
};

// Attribute flags: the four low bits are DXF group 70, lock position group 280.
namespace KvDbAttributeFlags {
inline constexpr uint8_t kInvisible = 0x01;
inline constexpr uint8_t kConstant = 0x02;
inline constexpr uint8_t kVerify = 0x04;
inline constexpr uint8_t kPreset = 0x08;
inline constexpr uint8_t kLockPosition = 0x10;
inline constexpr uint8_t kLowBits = 0x0F;
}  // namespace KvDbAttributeFlags

class KvDbAttributeImpl : public KvDbTextImpl {
 public:
  // The held multiline text shares the database pointer, which may be going away with this.
  ~KvDbAttributeImpl() override;
  // Attributes and definitions share this data; where they differ, the entity's class decides.
  static bool isAttributeEntity(const KvDbText& self);
  uint8_t fetchFlags() const { return attributeFlags_ & KvDbAttributeFlags::kLowBits; }
  // The four low bits of the value; the lock position stays.
  void putFlags(uint8_t flags) {
    attributeFlags_ = uint8_t((attributeFlags_ & ~KvDbAttributeFlags::kLowBits) |
                              (flags & KvDbAttributeFlags::kLowBits));
  }
  bool isLockPosition() const { return (attributeFlags_ & KvDbAttributeFlags::kLockPosition) != 0; }
  void putLockPosition(bool locked);
  bool isMTextAttribute() const { return multilineText_.get() != nullptr; }
  // Drawn per viewport: flagged so while its block reference draws it for a viewport, owned by
  // an annotative block reference, or annotative itself.
  bool isEffectivelyAnnotative(const KvDbText& self) const;
  // 1 single-line; multiline 2 for attributes, 4 for definitions.
  virtual int32_t attributeKind() const { return isMTextAttribute() ? 2 : 1; }

  // While multiline, the text string and the held text's contents are kept in step: the
  // contents answer for the text string, and a string put sets the contents.
  KvString copyTextString() const override;
  void afterTextStringPut() override;
  // Makes the held multiline text (from the text string for attributes, the tag for definitions)
  // when there is none, and brings its placement, style and width code in line with the text
  // data; the single-line data stay the entity's own.
  void syncMText(KvDbText& self);
  // To multiline: left, centre or right at the top (the alignment point follows), then a sync.
  // To single-line: the contents without their format codes become the text string.
  void convertIntoMText(bool toMultiline, KvDbText& self);
  // Holds the text (null: single-line); a text given also gives its contents as text string.
  void putMText(const KvSmartPtr<KvDbMText>& mtext);
  // The stored up direction in the world: the y axis turned by the rotation, in the OCS.
  KvGeVector3d upDirection() const;

  // The attribute data after the text fields.
  // self: the attribute or definition whose data these are.
  void writeDwgAttribute(KvDbDwgFiler& filer, const KvDbObject& self);
  void readDwgAttribute(KvDbDwgFiler& filer);
  // The DXF groups both subclasses share: the tag, flags, field length, vertical mode and lock
  // position. False for any other group, which is left unread.
  bool readDxfAttributeGroup(KvDbDxfFiler& filer, int32_t code);
  // The groups after the subclass's own: the lock position from 2007 and the single-line kind
  // with its alignment point from 2018.
  void writeDxfAttributeTail(KvDbDxfFiler& filer) const;
  // The embedded multiline text of a file or bag filer's record, after the attribute data.
  void endDxfRead(KvDbDxfFiler& filer, KvDbText& self);
  // Closing a changed resident attribute brings its multiline text in line with it.
  void beforeClose(KvDbText& self);

  // Lock position travels to versions up to 2004 in "AcDbAttr" extended data; versions up to
  // 2013 cannot hold the multiline text: it is split into one single-line entity per line and
  // round-trip records, which a load turns back into the multiline text
  // (KvDbMTextAttributeConversion.cpp).
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  void upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  // The load conversion before the changed mark is cleared.
  void upgradeAttributeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version);
  void splitForSave(KvDbText& self, KvDb::DwgVersion version);
  // The held multiline text takes the multiline representations of the entity's scales (its own
  // annotation-scale collection emptied first); nothing without a held text or representations.
  void copyScaleContextsToMText(const KvDbText& self);
  // Empties the held text's annotation-scale collection when copyScaleContextsToMText refills it.
  void clearHeldScaleContexts();
  // The scale (paper over drawing units) of the default representation's annotation scale;
  // 1 without representations.
  double defaultAnnotationScale() const;
  // fromDxf: the drawing came from a DXF file, whose producer may have placed the lines and
  // sized the entity itself; a DWG file's split records are taken as the split wrote them.
  void rebuildAfterLoad(KvDbText& self, KvDb::DwgVersion version, bool fromDxf);
  // The place of a rebuilt entity: its alignment point from the first line and the multiline
  // text's place, then its position measured again from the first line.
  void placeRebuiltText(KvDbText& self, const KvString& firstLine, const KvGePoint3d& firstLocation,
                        bool typefaceLast, double recordHeight, bool fromDxf);
  // A held text read at the entity's own height while a scale other than the default one is
  // current: the current scale's representation gets the height and place of that scale.
  void scaleHeldTextToCurrentScale(KvDbText& self);
  // The held text gets a copy of the entity's "TEXT" field: the field stays the entity's.
  void copyFieldToHeldText(KvDbText& self);
  // The application an annotative DWG record names: the one read, else "AcadAnnotative".
  KvDbObjectId annotativeApplicationId() const;

  KvGePoint3d savedPosition_;
  KvString tag_;
  KvSmartPtr<KvDbMText> multilineText_;
  KvDbObjectId annotativeAppId_;
  int16_t fieldLength_ = 0;
  uint8_t attributeVersion_ = 0;
  uint8_t convertedFromRecord_ = 0;
  uint8_t attributeFlags_ = 0;
  // Non-zero while a block reference draws the attribute for one viewport: the attribute then
  // counts as annotative whatever else holds. Drawing state only, never filed.
  uint8_t annotativeOverride_ = 0;
};

class KvDbAttributeDefinitionImpl : public KvDbAttributeImpl {
 public:
  // The tag outside block definitions (no owner, or the model or paper space), else the text.
  KvString displayText(const KvDbText& self) const override;
  int32_t attributeKind() const override { return isMTextAttribute() ? 4 : 1; }

  KvString prompt_;
  uint8_t definitionVersion_ = 0;
};

#endif  // KV_DB_TEXT_IMPL_H
