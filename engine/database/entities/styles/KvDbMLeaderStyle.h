// The multileader style object MLEADERSTYLE ("AcDbMLeaderStyle"): the properties multileaders take
// unless they override them. Styles live in the "ACAD_MLEADERSTYLE" dictionary under their names;
// CMLEADERSTYLE names the current one. A class of the drawing's class list (from Release 2007).
#ifndef KV_DB_MLEADER_STYLE_H
#define KV_DB_MLEADER_STYLE_H

#include <cstdint>

#include "KvCmColor.h"
#include "KvDbMLeaderStyleValues.h"
#include "KvDbObject.h"
#include "KvDbObjectImpl.h"
#include "KvGeScale3d.h"
#include "KvString.h"

class KvAuditInfo;
class KvDbAuditInfo;
class KvDbDatabase;
class KvDbDwgFiler;
class KvDbDxfFiler;
class KvDbMText;

class KvDbMLeaderStyleImpl : public KvDbObjectImpl {
 public:
  // A new style holds the sizes of a style outside any database.
  KvDbMLeaderStyleImpl();
  ~KvDbMLeaderStyleImpl() override;

  // Clearing also forgets that the properties changed.
  void setModified(bool modified) override;
  // Release 12 and older lose the style; R13/R14 keep it only with SAVEROUNDTRIP on (as a proxy
  // in DXF); R2000 to R2007 get the "ACAD_MLEADERVER" stamp, and with SAVEROUNDTRIP the fields
  // they lack go to the "ACAD_XREC_ROUNDTRIP" record of the extension dictionary.
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  // Takes the stamp away and the fields back out of the round-trip record.
  void upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  // The three colours and the number of leader points.
  void audit(KvDbObject* self, KvAuditInfo& info) override;

  // Every value of a new style except the description, default text, leader linetype and text
  // style; the six sizes are those of a style outside a database when notResident is set, else
  // imperial (measurement 0) or metric.
  void resetDefaults(int32_t measurement, bool notResident);

  KvString description;
  int16_t drawMLeaderOrder = 1;
  int16_t drawLeaderOrder = 0;
  int16_t contentType = 2;
  int16_t textLeftAttachment = 7;
  int16_t textRightAttachment = 6;
  int16_t textAngleType = 1;
  int16_t textAlignmentType = 0;
  int16_t blockConnectionType = 0;
  double firstSegmentAngle = 0.0;
  double secondSegmentAngle = 0.0;
  int32_t maxLeaderPoints = 2;
  // Neither filed nor interpreted here.
  int32_t styleFlags = 0;
  int16_t leaderType = 1;
  KvDbObjectId leaderLinetypeId;
  KvCmColor leaderColor{KvCmEntityColor::kByLayer};
  int32_t leaderLineweight = -2;
  bool doglegEnabled = true;
  double landingGap = 0.0;
  bool landingEnabled = true;
  double doglegLength = 0.0;
  KvDbObjectId arrowheadId;
  double arrowheadSize = 0.0;
  KvString defaultText;
  KvDbObjectId textStyleId;
  bool textAlignAlwaysLeft = false;
  KvCmColor textColor{KvCmEntityColor::kByLayer};
  double textHeight = 0.0;
  bool textFrameEnabled = false;
  double alignSpace = 0.0;
  KvDbObjectId blockId;
  KvCmColor blockColor{KvCmEntityColor::kByBlock};
  KvGeScale3d blockScale{1.0, 1.0, 1.0};
  bool blockScaleEnabled = true;
  double blockRotation = 0.0;
  bool blockRotationEnabled = true;
  double scale = 1.0;
  bool overwritePropertyValue = false;
  bool annotative = false;
  // Set by the setters and by reading; never filed.
  bool propertiesChanged = false;
  double breakGapSize = 0.0;
  int16_t textAttachmentDirection = 0;
  int16_t textTopAttachment = 9;
  int16_t textBottomAttachment = 9;
  bool leaderExtendedToText = false;
};

class KvDbMLeaderStyle : public KvDbObject, public KvDbMLeaderStyleValues {
 public:
  // The values enumerations take; every one is stored as a 16-bit integer.
  enum ContentType : int16_t {
    kNoneContent = 0,
    kBlockContent = 1,
    kMTextContent = 2,
    kToleranceContent = 3
  };
  enum LeaderType : int16_t { kInvisibleLeader = 0, kStraightLeader = 1, kSplineLeader = 2 };
  enum TextAttachmentDirection : int16_t { kAttachmentHorizontal = 0, kAttachmentVertical = 1 };
  enum TextAlignmentType : int16_t {
    kLeftAlignment = 0,
    kCenterAlignment = 1,
    kRightAlignment = 2
  };
  enum BlockConnectionType : int16_t { kConnectExtents = 0, kConnectBase = 1 };
  // Values up to 10 are in use; 9 is the top and bottom default.
  using TextAttachmentType = int16_t;
  using TextAngleType = int16_t;
  using DrawLeaderOrderType = int16_t;
  using DrawMLeaderOrderType = int16_t;
  using SegmentAngleType = int16_t;
  // The side keys of fetchTextAttachmentType/putTextAttachmentType.
  enum AttachmentSide : int32_t {
    kSideNone = 0,
    kSideLeft = 1,
    kSideRight = 2,
    kSideTop = 3,
    kSideBottom = 4
  };

  static KvRxClass* staticClass();
  // eExtendedError when registered already; the removal eNotInitializedYet when it is not.
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbMLeaderStyle> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbMLeaderStyle>::fromObject(object);
  }
  // Null for an object of another class.
  static KvSmartPtr<KvDbMLeaderStyle> query(const KvRxObject* object) {
    return KvSmartPtr<KvDbMLeaderStyle>::queryFrom(object);
  }

  static KvRxObjectPtr pseudoConstructor();
  // Through the registered class: eNotInitializedYet while it is not registered.
  static KvSmartPtr<KvDbMLeaderStyle> createInstance();

  KvDbMLeaderStyle();

  // The key under which the owning dictionary holds the style: eOwnerNotSet without owner,
  // eInvalidOwnerObject when the owner is no dictionary.
  virtual KvString fetchName() const;
  // Re-keys the dictionary entry. eInvalidInput for an empty or invalid name (see
  // kvdbIsValidMLeaderStyleName) and for a name the dictionary holds already.
  virtual void setName(const KvString& name);
  virtual KvString fetchDescription() const;
  virtual void setDescription(const KvString& description);
  virtual int32_t fetchStyleFlags() const;
  virtual void putStyleFlags(int32_t flags);
  double fetchScale() const override;
  bool isAnnotative() const override;

  // Database defaults: the database given, else the style's own (eNoDatabase without either).
  // Sizes for the database's MEASUREMENT, the first text style, the ByBlock linetype, left
  // attachment 1, leader and text colour by block.
  void setDatabaseDefaults(KvDbDatabase* database = nullptr);

  // Setters that a multileader reacts to mark propertiesChanged.
  int16_t fetchContentType() const;
  void putContentType(int16_t type);
  int16_t fetchLeaderType() const;
  void putLeaderType(int16_t type);
  KvCmColor fetchLeaderColor() const;
  void putLeaderColor(const KvCmColor& color);
  KvDbObjectId fetchLeaderLinetypeId() const;
  void putLeaderLinetypeId(KvDbObjectId id);
  int32_t fetchLeaderLineweight() const;
  void putLeaderLineweight(int32_t weight);
  bool fetchLandingEnabled() const;
  void putLandingEnabled(bool enabled);
  double fetchLandingGap() const;
  void putLandingGap(double gap);
  bool fetchDoglegEnabled() const;
  void putDoglegEnabled(bool enabled);
  double fetchDoglegLength() const;
  void putDoglegLength(double length);
  KvDbObjectId fetchArrowheadId() const;
  void putArrowheadId(KvDbObjectId id);
  double fetchArrowheadSize() const;
  void putArrowheadSize(double size);
  KvDbObjectId fetchTextStyleId() const;
  void putTextStyleId(KvDbObjectId id);
  // Side 0 reads 9 and cannot be set; sides outside 0 to 4 raise eInvalidInput.
  int16_t fetchTextAttachmentType(int32_t side) const;
  void putTextAttachmentType(int16_t type, int32_t side);
  int16_t fetchTextAngleType() const;
  void putTextAngleType(int16_t type);
  int16_t fetchTextAlignmentType() const;
  void putTextAlignmentType(int16_t type);
  bool fetchTextAlignAlwaysLeft() const;
  void putTextAlignAlwaysLeft(bool alwaysLeft);
  KvCmColor fetchTextColor() const;
  void putTextColor(const KvCmColor& color);
  double fetchTextHeight() const;
  void putTextHeight(double height);
  bool fetchTextFrameEnabled() const;
  void putTextFrameEnabled(bool enabled);
  KvDbObjectId fetchBlockId() const;
  void putBlockId(KvDbObjectId id);
  KvCmColor fetchBlockColor() const;
  void putBlockColor(const KvCmColor& color);
  KvGeScale3d fetchBlockScale() const;
  void putBlockScale(const KvGeScale3d& scale);
  bool fetchBlockScaleEnabled() const;
  void putBlockScaleEnabled(bool enabled);
  double fetchBlockRotation() const;
  void putBlockRotation(double rotation);
  bool fetchBlockRotationEnabled() const;
  void putBlockRotationEnabled(bool enabled);
  int16_t fetchBlockConnectionType() const;
  void putBlockConnectionType(int16_t type);
  void putScale(double scale);
  void putAnnotative(bool annotative);
  // The default text as an MText in no database: the database defaults of the style's
  // database, the style's text style, colour, height and default contents, and a copy of the
  // style's "TEXT" field (eNotThatKindOfClass when that key holds no field).
  KvSmartPtr<KvDbMText> fetchDefaultMText() const;
  // Takes the text style, colour, height and contents of the MText; a "TEXT" field of the
  // MText replaces the style's own by a copy. eNullObjectPointer for a null MText.
  void putDefaultMText(const KvDbMText* mtext);
  int16_t fetchTextAttachmentDirection() const;
  void putTextAttachmentDirection(int16_t direction);
  bool fetchLeaderExtendedToText() const;
  void putLeaderExtendedToText(bool extended);
  double fetchFirstSegmentAngle() const;
  void putFirstSegmentAngle(double angle);
  double fetchSecondSegmentAngle() const;
  void putSecondSegmentAngle(double angle);
  int32_t fetchMaxLeaderPoints() const;
  void putMaxLeaderPoints(int32_t points);
  int16_t fetchDrawMLeaderOrder() const;
  void putDrawMLeaderOrder(int16_t order);
  int16_t fetchDrawLeaderOrder() const;
  void putDrawLeaderOrder(int16_t order);
  double fetchAlignSpace() const;
  void putAlignSpace(double space);
  bool fetchOverwritePropertyValue() const;
  void putOverwritePropertyValue(bool overwrite);
  double fetchBreakGapSize() const;
  void putBreakGapSize(double size);
  // The size of the gaps dimension breaks cut into the leaders.
  double fetchBreakSize() const { return fetchBreakGapSize(); }

  KvDbMLeaderStyleImpl* styleImpl() const { return static_cast<KvDbMLeaderStyleImpl*>(impl()); }

  // DWG: the fields in a fixed order. From Release 2010 on a format version 2 opens the record
  // and the attachment direction, top and bottom attachments follow the break gap; from 2013 on
  // the leader-extended flag ends it. A record of another format version raises eMakeMeProxy.
  // Releases 2000 to 2007 carry the text angle type and align-left flag only when the style
  // bears the "ACAD_MLEADERVER" stamp (or is of a 2007 maintenance release after 21): the stamp
  // must be read before the fields, as a file's object header brings extended data first.
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  // DXF: subclass "AcDbMLeaderStyle"; top and bottom attachments travel as 273 and 272. A
  // format version (179) other than 2 gives eMakeMeProxy.
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;

 private:
  // Opens for write and marks the properties as changed.
  KvDbMLeaderStyleImpl* changeProperties();
};
using KvDbMLeaderStylePtr = KvSmartPtr<KvDbMLeaderStyle>;

// Whether the name may key a multileader style: measured in the code page of the database
// (the system's without one) shorter than 255 bytes, and none of < > / \ " : ; * + ? | , in it.
bool kvdbIsValidMLeaderStyleName(const KvString& name, const KvDbDatabase* database);

// The style's propertiesChanged flag; false for anything that is no multileader style.
bool kvdbMLeaderStylePropertiesChanged(const KvDbObject* object);

// The "ACAD_MLEADERVER" stamp of a multileader or style saved for Release 2000 to 2007: (1001
// "ACAD_MLEADERVER", 1070 2), the application registered; an existing stamp of value 1 becomes
// 2, any other existing value stays.
void kvdbStampMLeaderVersion(KvDbObject* object);

// Stores the style in the database's "ACAD_MLEADERSTYLE" dictionary under the name and returns
// its id; a style with an id keeps it. eInvalidInput for an empty name.
KvDbObjectId kvdbAddMLeaderStyle(KvDbMLeaderStyle* style, KvDbDatabase* database,
                                 const KvString& name);

// Makes CMLEADERSTYLE name a multileader style, creating "Standard" when there is none. With audit
// information an object of another class in the style's place is reported and replaced.
void kvdbEnsureCurrentMLeaderStyle(KvDbDatabase* database, KvDbAuditInfo* auditInfo);

#endif  // KV_DB_MLEADER_STYLE_H
