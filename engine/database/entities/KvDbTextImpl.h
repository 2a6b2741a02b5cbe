// The data of single-line text, shared by texts, attributes and attribute definitions, and the
// attribute data that attributes and attribute definitions add.
#pragma once

#include <cstdint>
#include <functional>

#include "KvDb2dEntityImpl.h"
#include "KvDbEntityImpl.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvString.h"

class KvDbDatabase;
class KvDbDwgFiler;
class KvDbDxfFiler;
class KvDbText;

class KvDbTextImpl : public KvDbEntityImpl, public KvDb2dEntityImpl {
 public:
  double thickness() const override { return thickness_; }
  void putThickness(double t) override { thickness_ = t; }

  // The string that is drawn and measured: the text string for texts and attributes.
  virtual KvString displayText(const KvDbText& self) const;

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

  // Filing of the text fields, shared by the derived classes.
  void writeDwg(KvDbDwgFiler& filer);
  void readDwg(KvDbDwgFiler& filer);
  // The "AcDbText" groups up to the normal (texts add a second marker and the vertical mode).
  void writeDxfGroups(KvDbDxfFiler& filer);
  // Both "AcDbText" sections; eOk also when the marker is missing.
  KvResult readDxfGroups(KvDbDxfFiler& filer, KvDbText& self);
  // Texts put the vertical mode in group 73; attributes keep 73 for their field length.
  void writeR12Groups(KvDbDxfFiler& filer, bool verticalAs73);
  // The Release 12 record; extra takes the groups of derived classes and answers whether it took
  // the group. takeTextSize: a missing height becomes the database's TEXTSIZE.
  void readR12Groups(KvDbDxfFiler& filer, KvDbText& self, const std::function<bool(int32_t)>& extra,
                     bool limitRotation, bool takeTextSize);

  // The transformation of the stored values (the caller checks the matrix). With mirror-text a
  // mirroring matrix toggles the X (or with flipInY the Y) generation flag; without, the text is
  // turned to read forwards, placed as an empty box would be.
  KvResult transformStored(const KvGeMatrix3d& matrix, bool mirrorText, bool flipInY);

  // The audit of height, width factor, oblique angle, style and generation flags.
  void audit(KvDbObject* self, KvAuditInfo& info) override;
  // Strikethrough codes cannot be read by versions up to 2010: they are stripped and the full
  // string kept in a round-trip record.
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  // The stripped string is restored from its round-trip record while it is unchanged.
  void upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;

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
  uint8_t fetchFlags() const { return attributeFlags_ & KvDbAttributeFlags::kLowBits; }
  // The four low bits of the value; the lock position stays.
  void putFlags(uint8_t flags) {
    attributeFlags_ = uint8_t((attributeFlags_ & ~KvDbAttributeFlags::kLowBits) |
                              (flags & KvDbAttributeFlags::kLowBits));
  }
  bool isLockPosition() const { return (attributeFlags_ & KvDbAttributeFlags::kLockPosition) != 0; }
  void putLockPosition(bool locked);
  // 1 single-line; the multiline form (2 attributes, 4 definitions) is not held by this build.
  virtual int32_t attributeKind() const { return 1; }

  // The attribute data after the text fields; a multiline record raises eNotImplementedYet.
  void writeDwgAttribute(KvDbDwgFiler& filer);
  void readDwgAttribute(KvDbDwgFiler& filer);
  // The DXF groups both subclasses share: the tag, flags, field length, vertical mode and lock
  // position. False for any other group, which is left unread.
  bool readDxfAttributeGroup(KvDbDxfFiler& filer, int32_t code);
  // The groups after the subclass's own: the lock position from 2007 and the single-line kind
  // with its alignment point from 2018.
  void writeDxfAttributeTail(KvDbDxfFiler& filer) const;
  // Drops the embedded multiline text of a DXF file record that follows the attribute data, so
  // that the single-line attribute data stay readable, and tells the host.
  void endDxfRead(KvDbDxfFiler& filer, const KvDbText& self);

  // Lock position travels to versions up to 2004 in "AcDbAttr" extended data.
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  void upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;

  KvString tag_;
  int16_t fieldLength_ = 0;
  uint8_t attributeVersion_ = 0;
  uint8_t attributeFlags_ = 0;
};

class KvDbAttributeDefinitionImpl : public KvDbAttributeImpl {
 public:
  // The tag outside block definitions (no owner, or the model or paper space), else the text.
  KvString displayText(const KvDbText& self) const override;

  KvString prompt_;
  uint8_t definitionVersion_ = 0;
};
