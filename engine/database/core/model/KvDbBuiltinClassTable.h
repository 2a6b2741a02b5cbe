// The fixed description of each built-in DWG class number, from which the module implementing a
// class registers it into the DWG class map.
#ifndef KV_DB_BUILTIN_CLASS_TABLE_H
#define KV_DB_BUILTIN_CLASS_TABLE_H

#include <cstdint>
#include <span>

#include "KvRxClass.h"
#include "KvRxObject.h"
#include "KvString.h"

// The fixed DWG object type numbers of the built-in classes, each named for its class without
// the AcDb prefix. A DWG object record names its class by this number; the numbers missing here
// (0, 9, 54, 55, 58, 59, 75) are free. The enumerators convert to the plain type number, so that
// a number read from a file compares with them as it stands.
namespace KvDbBuiltinTypes {
enum KvDbBuiltinType : uint16_t {
  kText = 1,
  kAttribute = 2,
  kAttributeDefinition = 3,
  kBlockBegin = 4,
  kBlockEnd = 5,
  kSequenceEnd = 6,
  kBlockReference = 7,
  kMInsertBlock = 8,
  k2dVertex = 10,
  k3dPolylineVertex = 11,
  kPolygonMeshVertex = 12,
  kPolyFaceMeshVertex = 13,
  kFaceRecord = 14,
  k2dPolyline = 15,
  k3dPolyline = 16,
  kArc = 17,
  kCircle = 18,
  kLine = 19,
  kOrdinateDimension = 20,
  kRotatedDimension = 21,
  kAlignedDimension = 22,
  k3PointAngularDimension = 23,
  k2LineAngularDimension = 24,
  kRadialDimension = 25,
  kDiametricDimension = 26,
  kPoint = 27,
  kFace = 28,
  kPolyFaceMesh = 29,
  kPolygonMesh = 30,
  kSolid = 31,
  kTrace = 32,
  kShape = 33,
  kViewport = 34,
  kEllipse = 35,
  kSpline = 36,
  kRegion = 37,
  k3dSolid = 38,
  kBody = 39,
  kRay = 40,
  kXline = 41,
  kDictionary = 42,
  kOleFrame = 43,
  kMText = 44,
  kLeader = 45,
  kFcf = 46,
  kMline = 47,
  kBlockTable = 48,
  kBlockTableRecord = 49,
  kLayerTable = 50,
  kLayerTableRecord = 51,
  kTextStyleTable = 52,
  kTextStyleTableRecord = 53,
  kLinetypeTable = 56,
  kLinetypeTableRecord = 57,
  kViewTable = 60,
  kViewTableRecord = 61,
  kUCSTable = 62,
  kUCSTableRecord = 63,
  kViewportTable = 64,
  kViewportTableRecord = 65,
  kRegAppTable = 66,
  kRegAppTableRecord = 67,
  kDimStyleTable = 68,
  kDimStyleTableRecord = 69,
  kVXTable = 70,
  kVXTableRecord = 71,
  kGroup = 72,
  kMlineStyle = 73,
  kOle2Frame = 74,
  kLongTransaction = 76,
  kPolyline = 77,
  kHatch = 78,
  kXrecord = 79,
  kPlaceHolder = 80,
  kVbaProject = 81,
  kLayout = 82,
  kProxyObject = 83,
  kProxyEntity = 84,
  kVertex = 85,
  kDimension = 86,
};
}  // namespace KvDbBuiltinTypes
using KvDbBuiltinTypes::KvDbBuiltinType;

struct KvDbBuiltinClassRow {
  const KvChar* className;
  const KvChar* dxfName;
  const KvChar* parentName;
  // The parent's own number when the parent is a built-in class too, else -1: the parent is then
  // an ordinary runtime class outside the map.
  int16_t parentNumber;
  // The file version in which the class appeared.
  uint16_t dwgVersion;
  uint16_t maintenanceVersion;
  // Written as group 90 in the CLASSES section of DXF files.
  uint32_t proxyFlags;
  // The low four bits are the default drawable flags of an object; 0x80 lets the DWG loader read
  // the class's objects on worker threads.
  uint32_t classFlags;
  // An abstract base: its pseudo-constructor raises eNotApplicable.
  bool isAbstract;
};

// The row of a built-in number; null for a free number (0, 9, 54, 55, 58, 59, 75) and from 87 on.
const KvDbBuiltinClassRow* kvdbBuiltinClassRow(uint16_t number);

// The numbers the database core module registers itself, in the order it registers them.
std::span<const uint16_t> kvdbCoreBuiltinNumbers();

// Registers number's class into the map of the loaded core module with the row's names,
// versions and flags. A parent that is itself built in comes from the map and must be
// registered already; any other parent is passed as outsideParent. The pseudo-constructor of an
// abstract row is always the one that raises eNotApplicable, so constructor must be null there.
// eNotInitializedYet without a map or with the built-in parent still free; eInvalidIndex from 87
// on; eInvalidInput for a free number or a parent or constructor that the row does not allow;
// eDuplicateKey for a number registered already.
void kvdbRegisterBuiltinClass(uint16_t number, KvPseudoConstructor constructor,
                              KvRxClass* outsideParent);
// Removes number's class from the map of the loaded core module; eNotInitializedYet without a
// map or for a free number, eInvalidIndex from 87 on.
void kvdbUnregisterBuiltinClass(uint16_t number);

// A new object of the class registered for a built-in number, as the createInstance of each
// built-in class makes it. Without a registered class: KvError with the text "KvDb" + the
// class's own name + "is not loaded" (for type 34 "KvDbKvDbViewportis not loaded"); an instance
// of another class: KvError_NotThatKindOfClass; a class that creates nothing: null.
// eInvalidInput for a free number or one of 87 or more.
KvRxObjectPtr kvdbCreateBuiltinInstance(uint16_t number);

// The same, as the built-in class T that the number stands for.
template <class T>
KvSmartPtr<T> kvdbCreateBuiltinInstanceOf(uint16_t number) {
  const KvRxObjectPtr created = kvdbCreateBuiltinInstance(number);
  return KvSmartPtr<T>(static_cast<T*>(created.get()));
}

#endif  // KV_DB_BUILTIN_CLASS_TABLE_H
