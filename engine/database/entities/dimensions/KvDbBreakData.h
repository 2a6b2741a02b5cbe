// The breaks of one dimension: a BREAKDATA object kept under "ACAD_BREAKDATA" in the dimension's
// extension dictionary, holding one BREAKPOINTREF per break. A reference either names the object
// that crosses the dimension (a sub-entity path) or, as a fixed break, two points between which
// the dimension geometry of its target index is cut. The references are embedded: the break data
// owns them and files them inside its own record; they have no ids of their own.
#ifndef KV_DB_BREAK_DATA_H
#define KV_DB_BREAK_DATA_H

#include <cstdint>
#include <vector>

#include "KvDbHandle.h"
#include "KvDbObject.h"
#include "KvDbObjectId.h"
#include "KvDbObjectImpl.h"
#include "KvGePoint3d.h"

class KvDbDwgFiler;
class KvDbDxfFiler;

// The breaking object: ids outermost first, the sub-entity's type and index, and the handles of
// the external-reference path.
struct KvDbBreakSubentPath {
  std::vector<KvDbObjectId> ids;
  int32_t subentType = 0;
  int32_t subentIndex = 0;
  std::vector<KvDbHandle> xrefHandles;
};

class KvDbBreakPointRefImpl : public KvDbObjectImpl {
 public:
  int32_t breakType = 0;
  KvGePoint3d point1, point2;
  int32_t targetIndex = 0;
  KvDbBreakSubentPath subentPath;
};

class KvDbBreakPointRef : public KvDbObject {
 public:
  static KvRxClass* staticClass();
  // eExtendedError when registered already; the removal eNotInitializedYet when it is not.
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbBreakPointRef> query(const KvRxObject* object) {
    return KvSmartPtr<KvDbBreakPointRef>::queryFrom(object);
  }
  static KvRxObjectPtr pseudoConstructor();
  // Through the registered class: eNotInitializedYet while it is not registered,
  // KvError_NotThatKindOfClass when the class makes something else.
  static KvSmartPtr<KvDbBreakPointRef> createInstance();

  KvDbBreakPointRef();

  // 0 (or any value but 1 and 2): the object of the path breaks the dimension; 1: ignored by the
  // recompute; 2: a fixed break between the two points.
  int32_t fetchRefType() const;
  void putRefType(int32_t type);
  KvGePoint3d fetchBreakPoint1() const;
  void putPoint1(const KvGePoint3d& point);
  KvGePoint3d fetchBreakPoint2() const;
  void putPoint2(const KvGePoint3d& point);
  // The index of the dimension geometry a fixed break cuts (the block entity's "Index" tag).
  int32_t fetchLineIndex() const;
  int32_t fetchTargetIndex() const { return fetchLineIndex(); }
  void putTargetIndex(int32_t index);
  KvDbBreakSubentPath fetchSubentPath() const;
  void putSubentPath(const KvDbBreakSubentPath& path);

  KvDbBreakPointRefImpl* refImpl() const { return static_cast<KvDbBreakPointRefImpl*>(impl()); }

  // DWG: the object fields, then type (16-bit), a 16-bit 0, the index (32-bit), both points and
  // the path (id count; when not 0 the ids as soft pointers, type, index, handle count and the
  // handles as hexadecimal text). Counts beyond what the stream can still hold raise
  // eDwgObjectImproperlyRead.
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  // DXF: the object groups, then the embedded form below.
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
  // The groups from the subclass marker on: 100 "AcDbBreakPointRef", 71 type, 72 0, 91 index,
  // 10, 11 the points, 331 each id, and with a path 73 type, 92 index, 301 each handle. Reading
  // takes the groups in any order up to the end of the subclass; without the marker nothing is
  // read.
  void writeEmbeddedDxf(KvDbDxfFiler& filer) const;
  KvResult readEmbeddedDxf(KvDbDxfFiler& filer);
  // The same once the marker has been taken.
  KvResult readEmbeddedGroups(KvDbDxfFiler& filer);
};
using KvDbBreakPointRefPtr = KvSmartPtr<KvDbBreakPointRef>;

class KvDbBreakDataImpl : public KvDbObjectImpl {
 public:
  KvDbObjectId dimensionId;
  std::vector<KvDbBreakPointRefPtr> pointRefs;
  // Not filed: set while this break data's watcher handles a change of a dimension that breaks
  // its own dimension in a cycle, so that the echo of that change stops here.
  bool echoGuard = false;
};

class KvDbBreakData : public KvDbObject {
 public:
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbBreakData> query(const KvRxObject* object) {
    return KvSmartPtr<KvDbBreakData>::queryFrom(object);
  }
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvDbBreakData> createInstance();

  KvDbBreakData();

  KvDbObjectId fetchDimensionId() const;
  void putDimensionId(const KvDbObjectId& id);
  // The references, shared.
  const std::vector<KvDbBreakPointRefPtr>& fetchPointRefs() const;
  void addPointRef(const KvDbBreakPointRefPtr& ref);
  void removePointRefAt(size_t index);

  // Whether following the first ids of the references from dimension to dimension leads back
  // to one already visited (the search adds what it passes to visited).
  static bool formsBreakCycle(const KvDbObjectId& dimension, std::vector<KvDbObjectId>& visited);

  // As a persistent reactor of the objects that break the dimension (KvDbDimensionWatchers.cpp):
  // nothing without a dimension, while the drawing loads or converts, or for a change being
  // undone. A change reaches the watcher extension; two dimensions that break each other
  // exchange one round of notices and then stop. An erased object's reference goes first.
  void reactToChanged(const KvDbObject* object) override;
  void reactToEraseChanged(const KvDbObject* object, bool erased) override;

  KvDbBreakDataImpl* dataImpl() const { return static_cast<KvDbBreakDataImpl*>(impl()); }

  // DWG: the object fields, a 16-bit 0, the dimension as a soft pointer, the reference count
  // and each reference's record. DXF: 100 "AcDbBreakData", 70 0, 330 the dimension, 90 the
  // count, then each reference's embedded groups; reading stops at the count or where no further
  // reference marker follows, whichever comes first.
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
};
using KvDbBreakDataPtr = KvSmartPtr<KvDbBreakData>;

// The key of a dimension's break data in its extension dictionary.
inline constexpr const KvChar* kvdbBreakDataKey = u"ACAD_BREAKDATA";

// The break data of a dimension (its extension dictionary's "ACAD_BREAKDATA"), opened for read;
// null without one or when the entry is no break data.
KvDbBreakDataPtr kvdbBreakDataOf(const KvDbObject* dimension);

#endif  // KV_DB_BREAK_DATA_H
