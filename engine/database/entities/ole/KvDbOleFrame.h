// Frames of embedded OLE objects. KvDbFrame is the abstract base ("AcDbFrame"); KvDbOleFrame
// (DXF "OLEFRAME", built-in DWG class 43) is the Release 13 and 14 frame, which files only the
// common entity fields; KvDbOle2Frame (DXF "OLE2FRAME", class 74) keeps the OLE object's bytes
// and carries them through DWG and DXF unchanged.
#pragma once

#include <cstdint>

#include "KvArray.h"
#include "KvDbEntity.h"
#include "KvGePoint3d.h"
#include "KvRxClass.h"
#include "KvString.h"

class KvDbDwgFiler;
class KvDbDxfFiler;

class KvDbFrame : public KvDbEntity {
 public:
  // Registered by name as an abstract class (no constructor).
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;

 protected:
  explicit KvDbFrame(KvDbEntityImpl* impl) : KvDbEntity(impl) {}
};

class KvDbOleFrame : public KvDbFrame {
 public:
  static constexpr uint16_t kBuiltinNumber = 43;

  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbOleFrame> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbOleFrame>::fromObject(object);
  }
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvDbOleFrame> createInstance();

  KvDbOleFrame();
  ~KvDbOleFrame() override;

 protected:
  explicit KvDbOleFrame(KvDbEntityImpl* impl) : KvDbFrame(impl) {}
};

class KvDbOle2Frame : public KvDbOleFrame {
 public:
  static constexpr uint16_t kBuiltinNumber = 74;
  // The frame's part of the OLE data block, before the item's own record.
  static constexpr int32_t kFrameHeaderSize = 106;
  // The item record's fixed part: five values and the data length.
  static constexpr int32_t kItemHeaderSize = 22;

  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbOle2Frame> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbOle2Frame>::fromObject(object);
  }
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvDbOle2Frame> createInstance();

  KvDbOle2Frame();
  ~KvDbOle2Frame() override;

  // The corners as the position record lists them: upper-left, upper-right, lower-left,
  // lower-right (the stored order differs).
  struct Position {
    KvGePoint3d upperLeft, upperRight, lowerLeft, lowerRight;
  };
  Position position() const;
  void setPosition(const Position& position);

  int32_t oleVersion() const;
  void setOleVersion(int32_t version);
  KvString userTypeName() const;
  void setUserTypeName(const KvString& name);
  int32_t mode() const;
  void setMode(int32_t mode);
  uint8_t objectType() const;
  void setObjectType(uint8_t type);
  uint8_t plotQuality() const;
  void setPlotQuality(uint8_t quality);

  // The OLE item: its id (numbering of the drawing's items) and the OLE object's bytes.
  int32_t itemId() const;
  void setItemId(int32_t id);
  KvBinaryData itemData() const;
  void setItemData(const KvBinaryData& data);

  // The whole OLE data block as it is filed: 106 bytes of the frame, then the item's record.
  KvBinaryData oleDataBlock() const;

  // DWG: common entity fields, OLE version (BL), mode (BL, from R2000), block length (BL), the
  // block, plot quality (8 bits, from R2000). The length comes from the file: the block grows
  // only as bytes are read, so a length beyond the record fails on the data's end; a block too
  // short for its headers or whose item length passes its end raises
  // eDwgObjectImproperlyRead.
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  // DXF: 100 "AcDbOle2Frame", 70, 3, 10 upper-left, 11 lower-right, 71, 72 (0 in model space),
  // 73 (from R2000), 90 block length, the block as 310 chunks of 32 bytes, 1 "OLE". A block that
  // cannot be read is reported to the host as a warning and answers eExtendedError, or raises
  // its error during recovery (the filer has audit information).
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
};
