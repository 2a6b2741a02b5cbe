// A colour object (DXF "DBCOLOR"): one colour value, typically a colour-book colour with its
// colour and book names, stored once in the "ACAD_COLOR" dictionary and referred to by the
// colour id of entities. Files of version AC1015 and older carry only a colour index for the
// class; there the full colour travels in the object's "ACAD" extended data ("DBColXD").
#ifndef KV_DB_COLOR_H
#define KV_DB_COLOR_H

#include "KvCmColor.h"
#include "KvDbNamedColors.h"
#include "KvDbObject.h"

class KvDbDwgFiler;
class KvDbDxfFiler;

class KvDbColor : public KvDbObject, public KvDbColorHolder {
 public:
  // Registered as "AcDbColor" (DXF "DBCOLOR", "ObjectDBX Classes", version 23/14, proxy flags
  // 0, class flags 0x180). DWG type 83 of AC1018 files of maintenance release 0 means it too.
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbColor> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbColor>::fromObject(object);
  }
  static KvRxObjectPtr pseudoConstructor();

  // ByLayer without names.
  KvDbColor();
  ~KvDbColor() override;

  // Open for read.
  const KvCmColor& cmColor() const;
  // Open for write (recorded for undo); the packed colour and both names.
  void setCmColor(const KvCmColor& color);
  // Open for read: the packed colour.
  KvCmEntityColor entityColor() const;

  KvCmColor heldColor() const override { return cmColor(); }
  void assignHeldColor(const KvCmColor& color) override { setCmColor(color); }

  // DWG: the common fields, then the colour's own DWG form (an index up to AC1015).
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  // DXF: the common groups, 100 "AcDbColor", then from AC1018 on 62, 420 and 430. Without the
  // marker the colour stays unchanged; after it, empty subclass data reads as ByLayer.
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
  // Release 12 DXF has no colour objects: nothing is written, reading answers eNotApplicable.
  void writeR12DxfFields(KvDbDxfFiler& filer) const override;
  KvResult readR12DxfFields(KvDbDxfFiler& filer) override;
};

// The round-trip record of a colour object's "ACAD" extended data for DWG files up to AC1015:
// 1000 "DBColXD", 1070 nearest index, 1071 packed colour, 1000 "<book or UNNAMED>$<name>" (empty
// without a colour name).
inline constexpr const KvChar* kvdbColorRoundTripMarker = u"DBColXD";

#endif  // KV_DB_COLOR_H
