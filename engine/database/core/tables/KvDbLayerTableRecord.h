// The layer: the properties that entities inherit by layer and the visibility and editing states
// of everything drawn on it.
#ifndef KV_DB_LAYER_TABLE_RECORD_H
#define KV_DB_LAYER_TABLE_RECORD_H

#include <cstdint>

#include "KvCmColor.h"
#include "KvDbSymbolTableRecord.h"

class KvDbFiler;
class KvDbLayerTableRecordImpl;

// Entry 51 (DXF name "LAYER"). The record flags byte carries 0x01 frozen, 0x02 frozen in new
// viewports and 0x04 locked. References left unset (linetype, material, plot style) stand for
// the database's defaults and are resolved, and stored, when they are read inside a database.
// Readers need the record open for read, setters open for write.
class KvDbLayerTableRecord : public KvDbSymbolTableRecord {
 public:
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvDbLayerTableRecord> createInstance();
  static KvSmartPtr<KvDbLayerTableRecord> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbLayerTableRecord>::fromObject(object);
  }
  static KvSmartPtr<KvDbLayerTableRecord> query(const KvRxObject* object) {
    return KvSmartPtr<KvDbLayerTableRecord>::queryFrom(object);
  }
  KvDbLayerTableRecord();

  bool isFrozen() const;
  void putFrozen(bool frozen);
  bool isOff() const;
  void putOff(bool off);
  bool isLocked() const;
  void putLocked(bool locked);
  bool isFrozenInNewViewports() const;
  void putFrozenInNewViewports(bool frozen);

  // Unset: the database's "Continuous" linetype (null outside a database).
  KvDbObjectId fetchLinetypeId() const;
  // A record without a database takes the id's database.
  void putLinetypeId(KvDbObjectId id);
  // Hundredths of a millimetre, or -1 ByLayer, -2 ByBlock, -3 default.
  int32_t fetchLineweight() const;
  // A value outside the lineweight list is kept as ByLayer.
  void putLineweight(int32_t lineweight);
  // Unset: the default entry of the database's plot style name dictionary.
  KvDbObjectId fetchPlotStyleNameId() const;
  void putPlotStyleNameId(KvDbObjectId id);
  // The plot style as a name: "ByLayer", "ByBlock" or "Color_<index>" of the colour in
  // colour-dependent drawings, else the key of the layer's entry of "ACAD_PLOTSTYLENAME".
  KvString fetchPlotStyleName() const;
  // Takes the entry of the name: eNoDatabase, ePlotStyleInColorDependentMode, eInvalidDrawing
  // without the dictionary; eKeyNotFound when the name was missing, its new placeholder entry
  // taken all the same.
  KvResult putPlotStyleName(const KvString& name);
  KvCmColor fetchColor() const;
  void putColor(const KvCmColor& color);
  bool isInUse() const;
  // Unset: the entry "Global" of the database's material dictionary when there is one.
  KvDbObjectId fetchMaterialId() const;
  void putMaterialId(KvDbObjectId id);
  // A layer named "Defpoints" (in any letter case) is never plotted.
  bool isPlottable() const;
  void putPlottable(bool plottable);
  // Names that start with "*".
  bool isHidden() const;
  // The packed transparency held by the record's extended data of "AcCmTransparency" (its first
  // 1071 item), 0 without one. Cached until DWG or DXF fields are read again.
  uint32_t fetchTransparency() const;
  // The second 1000 item of the extended data of "AcAecLayerStandard"; the application is
  // registered when the data is new. eNoDatabase when there is neither data nor a database.
  void putDescription(const KvString& description);

  // Layer "0" and the current layer (CLAYER) refuse erasure with eCannotBeErasedByCaller.
  KvResult eraseHook(bool erasing) override;

  // Per-viewport overrides (KvDbLayerViewportOverrides.cpp). Each query answers the override the
  // layer holds for the viewport, else the layer's own value; found, when given, tells which.
  // A null viewport id never finds one.
  KvCmColor fetchViewportColor(KvDbObjectId viewportId, bool* found = nullptr) const;
  KvDbObjectId fetchViewportLinetypeId(KvDbObjectId viewportId, bool* found = nullptr) const;
  int32_t fetchViewportLineweight(KvDbObjectId viewportId, bool* found = nullptr) const;
  KvDbObjectId fetchViewportPlotStyleNameId(KvDbObjectId viewportId, bool* found = nullptr) const;
  uint32_t fetchViewportTransparency(KvDbObjectId viewportId, bool* found = nullptr) const;
  // The plot style text of the effective plot style and colour; found when either is overridden.
  KvString fetchViewportPlotStyleName(KvDbObjectId viewportId, bool* found = nullptr) const;
  bool hasViewportOverrides(KvDbObjectId viewportId) const;
  // Whether the extension dictionary holds any override record, for any viewport.
  bool hasAnyViewportOverrides() const;
  // Removes the viewport's first block of each kind; a record left empty is erased.
  void removeViewportOverrides(KvDbObjectId viewportId);

  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
  void writeR12DxfFields(KvDbDxfFiler& filer) const override;
  KvResult readR12DxfFields(KvDbDxfFiler& filer) override;

  KvDbLayerTableRecordImpl* layerImpl() const;

 protected:
  // KvGiLayerTraits receive what entities inherit by layer; the answer carries the layer's
  // state flags (KvGiLayerTraits::kFrozen and the others). Other traits receive nothing: 0.
  uint32_t onApplyTraits(KvGiDrawableTraits* traits) const override;
  // False while the layer has per-viewport overrides: each viewport then draws it on its own.
  bool onDrawWorld(KvGiWorldDraw* worldDraw) const override;
  // The effective colour, plot style, linetype, lineweight and transparency of the viewport
  // being drawn, into the draw's traits.
  void onDrawViewport(KvGiViewportDraw* viewportDraw) const override;
};

using KvDbLayerTableRecordPtr = KvSmartPtr<KvDbLayerTableRecord>;

// The colour check of the layer's DXF readers: 1 to 255 pass, anything else becomes 7 and is
// reported as "Color index <n>" / "Not 1..255" / "Set to 7", to the filer's audit information
// when it has one, else as a host warning naming the record (which must be open).
void kvdbCheckLayerColorIndex(int16_t& index, KvDbFiler& filer, const KvDbObject* record);

#endif  // KV_DB_LAYER_TABLE_RECORD_H
