// Frames of embedded OLE objects. KvDbFrame is the abstract base ("AcDbFrame"); KvDbOleFrame
// (DXF "OLEFRAME", built-in DWG class 43) is the Release 13 and 14 frame, which files only the
// common entity fields; KvDbOle2Frame (DXF "OLE2FRAME", class 74) keeps the OLE object through
// its item handler (KvOleItemHandler, made by class name) and carries it through DWG and DXF
// unchanged.
#ifndef KV_DB_OLE_FRAME_H
#define KV_DB_OLE_FRAME_H

#include <cstdint>

#include "KvArray.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbEntity.h"
#include "KvGePoint3d.h"
#include "KvOleItemHandler.h"
#include "KvRxClass.h"
#include "KvStreamBuf.h"
#include "KvString.h"

class KvDbDatabase;
class KvDbDwgFiler;
class KvDbDxfFiler;
class KvGeMatrix3d;
class KvResBuf;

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
  static constexpr uint16_t kBuiltinNumber = KvDbBuiltinType::kOleFrame;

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
  static constexpr uint16_t kBuiltinNumber = KvDbBuiltinType::kOle2Frame;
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

  // Keeps the frame an upright rectangle of its orientation: the centre goes where the matrix
  // takes it, the width scales by the matrix's stretch of the bottom edge, the height by the same
  // factor unless the frame's "ACAD" data turns uniform scaling off (then by its own stretch of
  // the left edge). Extended data is transformed as for every entity.
  KvResult transformByMatrix(const KvGeMatrix3d& matrix) override;

  // A new frame (never closed yet) of a database that is not loading gives its item the
  // drawing's next OLE number as it closes for the first time.
  void beforeClose() override;

  // With a database: the plot quality becomes the host's OLEQUALITY. Without one nothing changes.
  void applyClassDefaults(KvDbDatabase* database);
  KvResult databaseDefaultsHook(KvDbDatabase* database, bool subEntities) override;

 protected:
  // World drawing declares the box of the corners and is done only for extents; viewport
  // drawing shows the frame's border by the drawing's OLEFRAME (2 when absent: hidden in plots).
  // The host's OLEHIDE decides whether the content is shown (0 always, 1 in paper space, 2 in
  // model space, 3 never); the content itself is not drawn by this engine.
  bool onDrawWorld(KvGiWorldDraw* worldDraw) const override;
  void onDrawViewport(KvGiViewportDraw* viewportDraw) const override;
};

// The numbering of a drawing's OLE items: the database's own "ACAD" extended data holds
// 1000 "OLE COUNTER" followed by the 1071 value (0 when absent). A value item that is missing or
// not an integer raises eInvalidResBuf. The counter changes without undo records, and only the
// "ACAD" data's counter items change; other items of that application stay in their order.
int32_t kvdbOleCounter(KvDbDatabase* database);
// Increases the counter by one and answers the new value.
int32_t kvdbNextOleItemNumber(KvDbDatabase* database);
// Raises the counter to the number when it is below it (a frame read from a file keeps its item
// id, and later new frames number above it).
void kvdbRaiseOleCounter(KvDbDatabase* database, int32_t atLeast);

// Whether the frame's OLE content is shown by the host's OLEHIDE (0 to 3) for a frame owned by
// model space or not; never while dragging.
bool kvdbOleContentShown(int32_t oleHide, bool inModelSpace, bool dragging);

// The uniform-scaling flag of an OLE frame from the chain of its "ACAD" extended data: the 1070
// pairs (key, value) between the strings "OLEBEGIN" and "OLEEND", key 71. True without the chain,
// the block or the key. A value that is not a 1070, or a block not closed before the chain ends,
// raises eInvalidResBuf.
bool kvdbOleUniformScaling(const KvResBuf* acadChain);

// The OLE data block of a DWG record: reads from the filer and counts. Asking for more than the
// announced length raises eDwgObjectImproperlyRead.
class DWG_OLE_In_Stream : public KvOleItemInitStream {
 public:
  DWG_OLE_In_Stream(KvDbDwgFiler& filer, uint32_t length) : filer_(filer), length_(length) {}
  bool atEnd() override { return position_ >= length_; }
  uint64_t position() override { return position_; }
  uint64_t size() override { return length_; }
  uint8_t readByte() override;
  void readBytes(void* buffer, uint32_t count) override;

 private:
  KvDbDwgFiler& filer_;
  uint32_t length_;
  uint32_t position_ = 0;
};

// The OLE data block of a DXF record: serves the bytes of the 310 chunks that follow. Groups
// other than 310 are passed over; asking for more than remains of the announced length, or for
// bytes after the end of the subclass data, raises eEndOfFile.
class DXF_OLE_In_Stream : public KvOleItemInitStream {
 public:
  DXF_OLE_In_Stream(const KvDbObjectId& frameId, KvDbDxfFiler& filer, uint32_t length)
      : frameId_(frameId), filer_(filer), length_(length) {}
  bool atEnd() override { return position_ >= length_; }
  uint64_t position() override { return position_; }
  uint64_t size() override { return length_; }
  uint8_t readByte() override;
  void readBytes(void* buffer, uint32_t count) override;
  KvDbObjectId frameId() const { return frameId_; }

 private:
  KvDbObjectId frameId_;
  KvDbDxfFiler& filer_;
  uint32_t length_;
  uint32_t position_ = 0;
  KvBinaryData chunk_;
  int32_t used_ = 0;
};

// Writes bytes as 310 chunks of 32 bytes; a short remainder waits for the next write, and
// finish (also run by the destructor) writes it as one shorter chunk.
class DXF_OLE_Out_Stream : public KvStreamBuf {
 public:
  static constexpr uint32_t kChunkSize = 32;
  explicit DXF_OLE_Out_Stream(KvDbDxfFiler& filer) : filer_(filer) {}
  ~DXF_OLE_Out_Stream() override;
  uint64_t position() override { return written_; }
  void writeBytes(const void* buffer, uint32_t count) override;
  void finish();

 private:
  KvDbDxfFiler& filer_;
  uint8_t pending_[kChunkSize] = {};
  uint32_t pendingCount_ = 0;
  uint64_t written_ = 0;
};

#endif  // KV_DB_OLE_FRAME_H
