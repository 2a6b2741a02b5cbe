// The multiline style ("MLINESTYLE", class "AcDbMlineStyle", built-in DWG type 73): the named
// object of the "ACAD_MLINESTYLE" dictionary that says how a multiline looks -- its parallel
// elements, the fill, the joints, the caps and the end angles.
#ifndef KV_DB_MLINE_STYLE_H
#define KV_DB_MLINE_STYLE_H

#include <cstdint>

#include "KvCmColor.h"
#include "KvDbObject.h"
#include "KvDbStandardMlineStyle.h"
#include "KvRuntimeTypes.h"
#include "KvString.h"

class KvDbMlineStyleImpl;

class KvDbMlineStyle : public KvDbObject, public KvDbStandardMlineStyleSource {
 public:
  static KvRxClass* staticClass();
  // Entry 73 of the DWG class map, under the object base.
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbMlineStyle> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbMlineStyle>::fromObject(object);
  }
  static KvSmartPtr<KvDbMlineStyle> query(const KvRxObject* object) {
    return KvSmartPtr<KvDbMlineStyle>::queryFrom(object);
  }

  static KvRxObjectPtr pseudoConstructor();
  // Through the registered class: "KvDbKvDbMlineStyleis not loaded" while it is not registered.
  static KvSmartPtr<KvDbMlineStyle> createInstance();

  KvDbMlineStyle();

  // A name that is not valid (32 characters or more, or holding a space) raises eInvalidInput
  // and changes nothing. The dictionary key is not touched.
  virtual void putName(const KvString& name);
  virtual KvString fetchName() const;
  // Inserts in descending order of offset (before equal offsets); the new element's index.
  virtual int32_t insertElementByOffset(double offset, const KvCmColor& color,
                                        KvDbObjectId linetype);
  int32_t elementCount() const;

  // The style's other fields; the setters record the whole object for undo.
  KvString fetchDescription() const;
  void putDescription(const KvString& description);
  KvCmColor fetchFillColor() const;
  void putFillColor(const KvCmColor& color);
  // Radians.
  double fetchStartAngle() const;
  void putStartAngle(double radians);
  double fetchEndAngle() const;
  void putEndAngle(double radians);
  // The flags in their memory (and DXF) layout, see KvDbMlineStyleImpl.
  uint16_t fetchFlags() const;
  void putFlags(uint16_t flags);
  // The element at the index; KvError_InvalidIndex outside the elements.
  void fetchElement(int32_t index, double& offset, KvCmColor& color, KvDbObjectId& linetype) const;
  void removeElementAt(int32_t index);

  void makeStandardStyle(KvDbObjectId linetype) override;
  KvString styleName() const override { return fetchName(); }

  KvDbMlineStyleImpl* mlineStyleImpl() const;

  // DWG: name, description, flags (DWG layout), fill colour, the angles, an 8-bit element count
  // and per element offset, colour and linetype (an index of the linetype table for files up to
  // AC1027, a hard pointer otherwise). DXF: subclass "AcDbMlineStyle" with 2, 70, 3, 62, 51, 52,
  // 71 and per element 49, 62, 6; read back in descending order of offset.
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;

  // The copy goes into its dictionary as every object's does. When an external reference is
  // bound, the key it gets there ("<block>$<n>$<key>") also becomes its name, made valid.
  void placeCopyInOwner(KvDbCloneIdPair& pair, KvDbObject* destinationOwner,
                        KvDbIdMapping& map) override;
};

using KvDbMlineStylePtr = KvSmartPtr<KvDbMlineStyle>;

// A valid multiline style name made from the name: its first 31 characters, spaces made
// underscores. The code page does not change the rule, which counts characters.
KvString kvdbMakeValidMlineStyleName(const KvString& name, KvCodePage codePage);

#endif  // KV_DB_MLINE_STYLE_H
