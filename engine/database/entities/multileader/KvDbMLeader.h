// The multileader entity MULTILEADER ("AcDbMLeader"): a content (a multiline text or a block
// reference with attribute values) and leader roots whose leader lines end in arrowheads. Its
// look comes from a multileader style unless the entity overrides a property; its geometry is
// kept once per annotation scale. A class of the drawing's class list (from Release 2007).
#pragma once

#include <cstdint>

#include "KvCmColor.h"
#include "KvDbEntity.h"
#include "KvGeScale3d.h"

class KvDbDwgFiler;
class KvDbDxfFiler;
class KvDbMLeaderImpl;
class KvDbMText;

// Getters need the multileader open for read, setters open for write.
class KvDbMLeader : public KvDbEntity {
 public:
  // "AcDbMLeader", DXF "MULTILEADER": a second registration raises eExtendedError, unregistering
  // without one eNotInitializedYet.
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbMLeader> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbMLeader>::fromObject(object);
  }
  static KvSmartPtr<KvDbMLeader> query(const KvRxObject* object) {
    return KvSmartPtr<KvDbMLeader>::queryFrom(object);
  }
  static KvRxObjectPtr pseudoConstructor();
  // eNotInitializedYet while the class is not registered.
  static KvSmartPtr<KvDbMLeader> createInstance();

  KvDbMLeader();
  ~KvDbMLeader() override;

  KvDbMLeaderImpl* mleaderImpl() const;

  // The kind of content of the context in use: its own kind, else the entity's when the context
  // lacks that content, else 0.
  int16_t fetchContentType() const;
  KvCmColor fetchBlockColor() const;
  KvGeScale3d fetchBlockScale() const;
  KvCmColor fetchLeaderColor() const;
  KvCmColor fetchTextColor() const;
  // A new MText (in no database) of the text content of the context in use, with the
  // multileader's field "TEXT" attached; null for block content or none.
  KvSmartPtr<KvDbMText> fetchMText() const;
  // The dogleg length of the root with that index, unscaled; 0 with vertical attachment.
  // eInvalidIndex for an unknown root.
  double doglegLength(int32_t rootIndex) const;
  // The first root's, or without roots the entity's length over its scale factor.
  double doglegLength() const;
  // Horizontal attachment with the dogleg enabled.
  bool hasHorizontalDogleg() const;
  KvResult selectionMarkersAtSubentPath(const KvArray<KvDbObjectId>& pathIds, int32_t index,
                                        KvArray<intptr_t>& markers) const;

  // Runs the entity copy; a source whose embedded context holds the valid geometry passes that
  // on to this one.
  void assignFrom(const KvRxObject* source) override;

  // DWG: from Release 2010 a format version 2 opens the record (another value raises
  // eMakeMeProxy); the legacy arrowhead list only up to 2007; the attachment direction and the
  // top and bottom attachments from 2010, the leader extension from 2013.
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  // Release 13 and older DXF files have no multileader: it is left out and counted, and the
  // save reports the count once.
  void writeDxf(KvDbDxfFiler& filer) const override;
  // DXF: subclass "AcDbMLeader" with the context block between "CONTEXT_DATA{" and "}".
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
};
using KvDbMLeaderPtr = KvSmartPtr<KvDbMLeader>;
