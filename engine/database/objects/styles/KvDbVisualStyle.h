// A visual style kept in the drawing (DXF "VISUALSTYLE"): a description, a style type, an
// internal-use flag and the 58 numbered properties of its property store, each with an
// operation code. Drawings keep them in the dictionary "ACAD_VISUALSTYLE" under their names.
#ifndef KV_DB_VISUAL_STYLE_H
#define KV_DB_VISUAL_STYLE_H

#include <cstdint>

#include "KvDbObject.h"
#include "KvDbVisualStyleKind.h"
#include "KvGiVisualStyleImpl.h"

class KvDbDatabase;
class KvDbDwgFiler;
class KvDbDxfFiler;

class KvDbVisualStyle : public KvDbObject, public KvDbVisualStyleKind {
 public:
  // Registered as "AcDbVisualStyle" (DXF "VISUALSTYLE", application "ObjectDBX Classes",
  // version 26/0, proxy flags 0xFFF, class flags 0x180); registering twice raises
  // eExtendedError, removing an absent class eNotInitializedYet.
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbVisualStyle> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbVisualStyle>::fromObject(object);
  }
  static KvRxObjectPtr pseudoConstructor();
  // A new style through the registered class; eNotInitializedYet without one.
  static KvSmartPtr<KvDbVisualStyle> createInstance();

  KvDbVisualStyle();
  ~KvDbVisualStyle() override;

  KvString description() const;
  void setDescription(const KvString& text);
  // The key under which the owner dictionary holds the style; eInvalidOwnerObject when the owner
  // is null or erased.
  KvString name() const;
  int32_t type() const override;
  // Configures every property for the standard type, then records it.
  void setType(int32_t type);
  bool isInternalUseOnly() const;
  void setInternalUseOnly(bool internal);

  const KvGiFaceStyleImpl& faceStyle() const;
  const KvGiEdgeStyleImpl& edgeStyle() const;
  const KvGiDisplayStyleImpl& displayStyle() const;
  void setFaceStyle(const KvGiFaceStyleImpl& style);
  void setEdgeStyle(const KvGiEdgeStyleImpl& style);
  void setDisplayStyle(const KvGiDisplayStyleImpl& style);

  // The held value and operation; an undefined value (operation untouched) above 57.
  KvGiVariantValue propertyValue(uint32_t id, int32_t* operation = nullptr) const;
  // Each raises eInvalidInput when the store refuses: an id above 57, a value of another type
  // than the property's, or for setPropertyFlag a property that is no flag property.
  void setPropertyValue(uint32_t id, int32_t value, int32_t operation);
  void setPropertyDouble(uint32_t id, double value, int32_t operation);
  void setPropertyColor(uint32_t id, const KvCmColorBase& color, int32_t operation);
  void setPropertyBool(uint32_t id, bool value, int32_t operation);
  void setPropertyString(uint32_t id, const KvString& value, int32_t operation);
  void setPropertyFlag(uint32_t id, uint32_t mask, bool on);

  // The value only Release 2007 layouts carry (DXF 45); stored and written back.
  double release2007Value() const;
  void setRelease2007Value(double value);

  // The drawable's attribute step: answers no attribute flags and, when the traits draw with
  // visual styles (KvGiVisualStyleTraits), hands them the style's drawing wrapper
  // (KvDbVisualStyleMorpher), which lives as long as the style.
  uint32_t setAttributes(KvGiDrawableTraits* traits) const;

  // Read-only view of the whole store (needs the object open for read).
  const KvGiVisualStyleImpl& store() const;

  // DWG: three layouts, Release 2007 and older, 2010, 2013 and later; older layouts carry no
  // operation codes and none of the properties 28 to 57.
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  // Without the marker "AcDbVisualStyle" nothing is read. A 2013 list whose count is outside 1
  // to 58 raises eDwgObjectImproperlyRead with the object's id.
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
  void writeR12DxfFields(KvDbDxfFiler& filer) const override;
  KvResult readR12DxfFields(KvDbDxfFiler& filer) override;

 protected:
  uint32_t onApplyTraits(KvGiDrawableTraits* traits) const override;
};

// True when a viewport table record or a view table record of the database names the style, or
// a layout does through one of its viewports or its shade-plot setting.
bool kvdbIsVisualStyleInUse(KvDbDatabase* database, KvDbObjectId styleId);

// Makes sure the drawing has the dictionary "ACAD_VISUALSTYLE" with every standard style,
// creating what is missing; existing entries are never changed. Presence goes by key: a live
// entry whose key names a standard style (ASCII letters compared without case) counts.
void kvdbCreateDefaultVisualStyles(KvDbDatabase* database);

// The standard style that a dictionary key names, as its type, or -1.
int32_t kvdbStandardVisualStyleType(const KvString& key);

#endif  // KV_DB_VISUAL_STYLE_H
