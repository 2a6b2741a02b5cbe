#include "KvDbBuiltinClassTable.h"

#include <string>

#include "KvDbDatabase.h"
#include "KvDbDwgClassMap.h"
#include "KvDbDxfObjectFormat.h"
#include "KvError.h"

namespace {

namespace fmt = KvDbDxfFormat;

// Unless its row says otherwise, a built-in class appeared in "AC1012" files (version 19,
// maintenance 0) with proxy flags 0 and class flags 0x183.
constexpr KvDbBuiltinClassRow common(const KvChar* className, const KvChar* dxfName,
                                     const KvChar* parentName, int16_t parentNumber) {
  return {className, dxfName, parentName, parentNumber, 19, 0, 0, 387, false};
}

constexpr KvDbBuiltinClassRow kFree{nullptr, nullptr, nullptr, -1, 0, 0, 0, 0, false};

constexpr KvDbBuiltinClassRow kRows[KvDbDwgClassMap::kEntryCount] = {
    kFree,                                                                                    // 0
    common(u"AcDbText", u"TEXT", u"AcDbEntity", -1),                                          // 1
    common(u"AcDbAttribute", u"ATTRIB", u"AcDbText", 1),                                      // 2
    common(u"AcDbAttributeDefinition", u"ATTDEF", u"AcDbText", 1),                            // 3
    common(u"AcDbBlockBegin", fmt::kBlock.text, u"AcDbEntity", -1),                           // 4
    common(u"AcDbBlockEnd", fmt::kEndBlock.text, u"AcDbEntity", -1),                          // 5
    common(u"AcDbSequenceEnd", u"SEQEND", u"AcDbEntity", -1),                                 // 6
    common(u"AcDbBlockReference", u"INSERT", u"AcDbEntity", -1),                              // 7
    common(u"AcDbMInsertBlock", u"INSERT", u"AcDbBlockReference", 7),                         // 8
    kFree,                                                                                    // 9
    common(u"AcDb2dVertex", u"VERTEX", u"AcDbVertex", 85),                                    // 10
    common(u"AcDb3dPolylineVertex", u"VERTEX", u"AcDbVertex", 85),                            // 11
    common(u"AcDbPolygonMeshVertex", u"VERTEX", u"AcDbVertex", 85),                           // 12
    common(u"AcDbPolyFaceMeshVertex", u"VERTEX", u"AcDbVertex", 85),                          // 13
    common(u"AcDbFaceRecord", u"VERTEX", u"AcDbEntity", -1),                                  // 14
    common(u"AcDb2dPolyline", u"POLYLINE", u"AcDbCurve", -1),                                 // 15
    common(u"AcDb3dPolyline", u"POLYLINE", u"AcDbCurve", -1),                                 // 16
    common(u"AcDbArc", u"ARC", u"AcDbCurve", -1),                                             // 17
    common(u"AcDbCircle", u"CIRCLE", u"AcDbCurve", -1),                                       // 18
    common(u"AcDbLine", u"LINE", u"AcDbCurve", -1),                                           // 19
    common(u"AcDbOrdinateDimension", u"DIMENSION", u"AcDbDimension", 86),                     // 20
    common(u"AcDbRotatedDimension", u"DIMENSION", u"AcDbDimension", 86),                      // 21
    common(u"AcDbAlignedDimension", u"DIMENSION", u"AcDbDimension", 86),                      // 22
    common(u"AcDb3PointAngularDimension", u"DIMENSION", u"AcDbDimension", 86),                // 23
    common(u"AcDb2LineAngularDimension", u"DIMENSION", u"AcDbDimension", 86),                 // 24
    common(u"AcDbRadialDimension", u"DIMENSION", u"AcDbDimension", 86),                       // 25
    common(u"AcDbDiametricDimension", u"DIMENSION", u"AcDbDimension", 86),                    // 26
    common(u"AcDbPoint", u"POINT", u"AcDbEntity", -1),                                        // 27
    common(u"AcDbFace", u"3DFACE", u"AcDbEntity", -1),                                        // 28
    common(u"AcDbPolyFaceMesh", u"POLYLINE", u"AcDbEntity", -1),                              // 29
    common(u"AcDbPolygonMesh", u"POLYLINE", u"AcDbEntity", -1),                               // 30
    common(u"AcDbSolid", u"SOLID", u"AcDbEntity", -1),                                        // 31
    common(u"AcDbTrace", u"TRACE", u"AcDbEntity", -1),                                        // 32
    common(u"AcDbShape", u"SHAPE", u"AcDbEntity", -1),                                        // 33
    common(u"AcDbViewport", u"VIEWPORT", u"AcDbEntity", -1),                                  // 34
    common(u"AcDbEllipse", u"ELLIPSE", u"AcDbCurve", -1),                                     // 35
    common(u"AcDbSpline", u"SPLINE", u"AcDbCurve", -1),                                       // 36
    common(u"AcDbRegion", u"REGION", u"AcDbEntity", -1),                                      // 37
    common(u"AcDb3dSolid", u"3DSOLID", u"AcDbEntity", -1),                                    // 38
    common(u"AcDbBody", u"BODY", u"AcDbEntity", -1),                                          // 39
    common(u"AcDbRay", u"RAY", u"AcDbCurve", -1),                                             // 40
    common(u"AcDbXline", u"XLINE", u"AcDbCurve", -1),                                         // 41
    common(u"AcDbDictionary", u"DICTIONARY", u"AcDbObject", -1),                              // 42
    common(u"AcDbOleFrame", u"OLEFRAME", u"AcDbFrame", -1),                                   // 43
    common(u"AcDbMText", u"MTEXT", u"AcDbEntity", -1),                                        // 44
    common(u"AcDbLeader", u"LEADER", u"AcDbCurve", -1),                                       // 45
    common(u"AcDbFcf", u"TOLERANCE", u"AcDbEntity", -1),                                      // 46
    common(u"AcDbMline", u"MLINE", u"AcDbEntity", -1),                                        // 47
    common(u"AcDbBlockTable", fmt::kTable.text, u"AcDbSymbolTable", -1),                      // 48
    common(u"AcDbBlockTableRecord", u"BLOCK_RECORD", u"AcDbSymbolTableRecord", -1),           // 49
    common(u"AcDbLayerTable", fmt::kTable.text, u"AcDbSymbolTable", -1),                      // 50
    common(u"AcDbLayerTableRecord", u"LAYER", u"AcDbSymbolTableRecord", -1),                  // 51
    common(u"AcDbTextStyleTable", fmt::kTable.text, u"AcDbSymbolTable", -1),                  // 52
    common(u"AcDbTextStyleTableRecord", u"STYLE", u"AcDbSymbolTableRecord", -1),              // 53
    kFree,                                                                                    // 54
    kFree,                                                                                    // 55
    common(u"AcDbLinetypeTable", fmt::kTable.text, u"AcDbSymbolTable", -1),                   // 56
    common(u"AcDbLinetypeTableRecord", u"LTYPE", u"AcDbSymbolTableRecord", -1),               // 57
    kFree,                                                                                    // 58
    kFree,                                                                                    // 59
    common(u"AcDbViewTable", fmt::kTable.text, u"AcDbSymbolTable", -1),                       // 60
    common(u"AcDbViewTableRecord", u"VIEW", u"AcDbAbstractViewTableRecord", -1),              // 61
    common(u"AcDbUCSTable", fmt::kTable.text, u"AcDbSymbolTable", -1),                        // 62
    common(u"AcDbUCSTableRecord", u"UCS", u"AcDbSymbolTableRecord", -1),                      // 63
    common(u"AcDbViewportTable", fmt::kTable.text, u"AcDbSymbolTable", -1),                   // 64
    common(u"AcDbViewportTableRecord", u"VPORT", u"AcDbAbstractViewTableRecord", -1),         // 65
    common(u"AcDbRegAppTable", fmt::kTable.text, u"AcDbSymbolTable", -1),                     // 66
    common(u"AcDbRegAppTableRecord", u"APPID", u"AcDbSymbolTableRecord", -1),                 // 67
    common(u"AcDbDimStyleTable", fmt::kTable.text, u"AcDbSymbolTable", -1),                   // 68
    common(u"AcDbDimStyleTableRecord", u"DIMSTYLE", u"AcDbSymbolTableRecord", -1),            // 69
    common(u"AcDbVXTable", fmt::kTable.text, u"AcDbSymbolTable", -1),                         // 70
    common(u"AcDbVXTableRecord", u"VX_TABLE_RECORD", u"AcDbSymbolTableRecord", -1),           // 71
    common(u"AcDbGroup", u"GROUP", u"AcDbObject", -1),                                        // 72
    {u"AcDbMlineStyle", u"MLINESTYLE", u"AcDbObject", -1, 19, 0, 0, 259, false},              // 73
    {u"AcDbOle2Frame", u"OLE2FRAME", u"AcDbOleFrame", 43, 21, 0, 0x8000, 259, false},         // 74
    kFree,                                                                                    // 75
    {u"AcDbLongTransaction", u"LONG_TRANSACTION", u"AcDbObject", -1, 22, 42, 0, 387, false},  // 76
    {u"AcDbPolyline", u"LWPOLYLINE", u"AcDbCurve", -1, 20, 0, 0x8000, 387, false},            // 77
    {u"AcDbHatch", u"HATCH", u"AcDbEntity", -1, 20, 0, 0x8000, 387, false},                   // 78
    {u"AcDbXrecord", u"XRECORD", u"AcDbObject", -1, 21, 0, 0x8000, 387, false},               // 79
    {u"AcDbPlaceHolder", u"ACDBPLACEHOLDER", u"AcDbObject", -1, 22, 42, 0, 387, false},       // 80
    {u"AcDbVbaProject", u"VBA_PROJECT", u"AcDbObject", -1, 19, 0, 0, 259, false},             // 81
    {u"AcDbLayout", u"LAYOUT", u"AcDbPlotSettings", -1, 22, 42, 0, 259, false},               // 82
    {u"AcDbProxyObject", u"ACAD_PROXY_OBJECT", u"AcDbObject", -1, 0, 0, 0, 256, false},       // 83
    {u"AcDbProxyEntity", u"ACAD_PROXY_ENTITY", u"AcDbEntity", -1, 0, 0, 0, 3, false},         // 84
    {u"AcDbVertex", u"VERTEX", u"AcDbEntity", -1, 19, 0, 0, 0, true},                         // 85
    {u"AcDbDimension", u"DIMENSION", u"AcDbEntity", -1, 19, 0, 0, 0, true},                   // 86
};

// The core module's own classes: the symbol tables and their records, the block structure, the
// dictionary and a few objects.
constexpr uint16_t kCoreNumbers[] = {4,  5,  7,  34, 42, 48, 49, 50, 51, 52, 53, 56, 57, 60,
                                     61, 62, 63, 64, 65, 66, 67, 70, 71, 76, 79, 80, 82};

KvRxObjectPtr constructAbstract() { throw KvError(eNotApplicable); }

KvDbDwgClassMap& loadedMap() {
  KvDbDwgClassMap* map = kvdbDwgClassMap();
  if (!map) throw KvError(eNotInitializedYet);
  return *map;
}

}  // namespace

const KvDbBuiltinClassRow* kvdbBuiltinClassRow(uint16_t number) {
  if (number >= KvDbDwgClassMap::kEntryCount || !kRows[number].className) return nullptr;
  return &kRows[number];
}

std::span<const uint16_t> kvdbCoreBuiltinNumbers() { return kCoreNumbers; }

void kvdbRegisterBuiltinClass(uint16_t number, KvPseudoConstructor constructor,
                              KvRxClass* outsideParent) {
  KvDbDwgClassMap& map = loadedMap();
  if (number >= KvDbDwgClassMap::kEntryCount) throw KvError(eInvalidIndex);
  const KvDbBuiltinClassRow* row = kvdbBuiltinClassRow(number);
  if (!row) throw KvError(eInvalidInput);
  KvRxClass* parent = outsideParent;
  if (row->parentNumber >= 0) {
    if (outsideParent) throw KvError(eInvalidInput);
    parent = map.builtinClass(uint16_t(row->parentNumber));
    if (!parent) throw KvError(eNotInitializedYet);
  } else if (!outsideParent) {
    throw KvError(eInvalidInput);
  }
  if (row->isAbstract) {
    if (constructor) throw KvError(eInvalidInput);
    constructor = constructAbstract;
  }
  map.registerClass(number, parent, constructor, KvString(row->className), KvString(row->dxfName),
                    row->dwgVersion, row->maintenanceVersion, row->proxyFlags, row->classFlags);
}

void kvdbUnregisterBuiltinClass(uint16_t number) { loadedMap().unregisterClass(number); }

KvRxObjectPtr kvdbCreateBuiltinInstance(uint16_t number) {
  const KvDbBuiltinClassRow* row = kvdbBuiltinClassRow(number);
  if (!row) throw KvError(eInvalidInput);
  // The classes of this system carry the prefix KvDb where the file's class names have AcDb.
  std::string name = KvString(row->className).toAnsi();
  if (name.rfind("AcDb", 0) == 0) name.replace(0, 4, "KvDb");
  const KvRxClass* registered = kvdbBuiltinClass(number);
  return kvdbCreateBuiltinObject(registered, registered, name.c_str());
}
