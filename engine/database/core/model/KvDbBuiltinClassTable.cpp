#include "KvDbBuiltinClassTable.h"

#include <array>
#include <string>

#include "KvDbDatabase.h"
#include "KvDbDwgClassMap.h"
#include "KvDbDxfObjectFormat.h"
#include "KvError.h"

namespace {

namespace fmt = KvDbDxfFormat;
using T = KvDbBuiltinType;

// Unless its row says otherwise, a built-in class appeared in "AC1012" files (version 19,
// maintenance 0) with proxy flags 0 and class flags 0x183.
constexpr KvDbBuiltinClassRow common(const KvChar* className, const KvChar* dxfName,
                                     const KvChar* parentName, int16_t parentNumber) {
  return {className, dxfName, parentName, parentNumber, 19, 0, 0, 387, false};
}

constexpr KvDbBuiltinClassRow kFree{nullptr, nullptr, nullptr, -1, 0, 0, 0, 0, false};

// Each row under its type number; a number that no row takes stays free.
struct PlacedRow {
  KvDbBuiltinType number;
  KvDbBuiltinClassRow row;
};

constexpr PlacedRow kPlacedRows[] = {
    {T::kText, common(u"AcDbText", u"TEXT", u"AcDbEntity", -1)},
    {T::kAttribute, common(u"AcDbAttribute", u"ATTRIB", u"AcDbText", T::kText)},
    {T::kAttributeDefinition, common(u"AcDbAttributeDefinition", u"ATTDEF", u"AcDbText", T::kText)},
    {T::kBlockBegin, common(u"AcDbBlockBegin", fmt::kBlock.text, u"AcDbEntity", -1)},
    {T::kBlockEnd, common(u"AcDbBlockEnd", fmt::kEndBlock.text, u"AcDbEntity", -1)},
    {T::kSequenceEnd, common(u"AcDbSequenceEnd", u"SEQEND", u"AcDbEntity", -1)},
    {T::kBlockReference, common(u"AcDbBlockReference", u"INSERT", u"AcDbEntity", -1)},
    {T::kMInsertBlock,
     common(u"AcDbMInsertBlock", u"INSERT", u"AcDbBlockReference", T::kBlockReference)},
    {T::k2dVertex, common(u"AcDb2dVertex", u"VERTEX", u"AcDbVertex", T::kVertex)},
    {T::k3dPolylineVertex, common(u"AcDb3dPolylineVertex", u"VERTEX", u"AcDbVertex", T::kVertex)},
    {T::kPolygonMeshVertex, common(u"AcDbPolygonMeshVertex", u"VERTEX", u"AcDbVertex", T::kVertex)},
    {T::kPolyFaceMeshVertex,
     common(u"AcDbPolyFaceMeshVertex", u"VERTEX", u"AcDbVertex", T::kVertex)},
    {T::kFaceRecord, common(u"AcDbFaceRecord", u"VERTEX", u"AcDbEntity", -1)},
    {T::k2dPolyline, common(u"AcDb2dPolyline", u"POLYLINE", u"AcDbCurve", -1)},
    {T::k3dPolyline, common(u"AcDb3dPolyline", u"POLYLINE", u"AcDbCurve", -1)},
    {T::kArc, common(u"AcDbArc", u"ARC", u"AcDbCurve", -1)},
    {T::kCircle, common(u"AcDbCircle", u"CIRCLE", u"AcDbCurve", -1)},
    {T::kLine, common(u"AcDbLine", u"LINE", u"AcDbCurve", -1)},
    {T::kOrdinateDimension,
     common(u"AcDbOrdinateDimension", u"DIMENSION", u"AcDbDimension", T::kDimension)},
    {T::kRotatedDimension,
     common(u"AcDbRotatedDimension", u"DIMENSION", u"AcDbDimension", T::kDimension)},
    {T::kAlignedDimension,
     common(u"AcDbAlignedDimension", u"DIMENSION", u"AcDbDimension", T::kDimension)},
    {T::k3PointAngularDimension,
     common(u"AcDb3PointAngularDimension", u"DIMENSION", u"AcDbDimension", T::kDimension)},
    {T::k2LineAngularDimension,
     common(u"AcDb2LineAngularDimension", u"DIMENSION", u"AcDbDimension", T::kDimension)},
    {T::kRadialDimension,
     common(u"AcDbRadialDimension", u"DIMENSION", u"AcDbDimension", T::kDimension)},
    {T::kDiametricDimension,
     common(u"AcDbDiametricDimension", u"DIMENSION", u"AcDbDimension", T::kDimension)},
    {T::kPoint, common(u"AcDbPoint", u"POINT", u"AcDbEntity", -1)},
    {T::kFace, common(u"AcDbFace", u"3DFACE", u"AcDbEntity", -1)},
    {T::kPolyFaceMesh, common(u"AcDbPolyFaceMesh", u"POLYLINE", u"AcDbEntity", -1)},
    {T::kPolygonMesh, common(u"AcDbPolygonMesh", u"POLYLINE", u"AcDbEntity", -1)},
    {T::kSolid, common(u"AcDbSolid", u"SOLID", u"AcDbEntity", -1)},
    {T::kTrace, common(u"AcDbTrace", u"TRACE", u"AcDbEntity", -1)},
    {T::kShape, common(u"AcDbShape", u"SHAPE", u"AcDbEntity", -1)},
    {T::kViewport, common(u"AcDbViewport", u"VIEWPORT", u"AcDbEntity", -1)},
    {T::kEllipse, common(u"AcDbEllipse", u"ELLIPSE", u"AcDbCurve", -1)},
    {T::kSpline, common(u"AcDbSpline", u"SPLINE", u"AcDbCurve", -1)},
    {T::kRegion, common(u"AcDbRegion", u"REGION", u"AcDbEntity", -1)},
    {T::k3dSolid, common(u"AcDb3dSolid", u"3DSOLID", u"AcDbEntity", -1)},
    {T::kBody, common(u"AcDbBody", u"BODY", u"AcDbEntity", -1)},
    {T::kRay, common(u"AcDbRay", u"RAY", u"AcDbCurve", -1)},
    {T::kXline, common(u"AcDbXline", u"XLINE", u"AcDbCurve", -1)},
    {T::kDictionary, common(u"AcDbDictionary", u"DICTIONARY", u"AcDbObject", -1)},
    {T::kOleFrame, common(u"AcDbOleFrame", u"OLEFRAME", u"AcDbFrame", -1)},
    {T::kMText, common(u"AcDbMText", u"MTEXT", u"AcDbEntity", -1)},
    {T::kLeader, common(u"AcDbLeader", u"LEADER", u"AcDbCurve", -1)},
    {T::kFcf, common(u"AcDbFcf", u"TOLERANCE", u"AcDbEntity", -1)},
    {T::kMline, common(u"AcDbMline", u"MLINE", u"AcDbEntity", -1)},
    {T::kBlockTable, common(u"AcDbBlockTable", fmt::kTable.text, u"AcDbSymbolTable", -1)},
    {T::kBlockTableRecord,
     common(u"AcDbBlockTableRecord", u"BLOCK_RECORD", u"AcDbSymbolTableRecord", -1)},
    {T::kLayerTable, common(u"AcDbLayerTable", fmt::kTable.text, u"AcDbSymbolTable", -1)},
    {T::kLayerTableRecord, common(u"AcDbLayerTableRecord", u"LAYER", u"AcDbSymbolTableRecord", -1)},
    {T::kTextStyleTable, common(u"AcDbTextStyleTable", fmt::kTable.text, u"AcDbSymbolTable", -1)},
    {T::kTextStyleTableRecord,
     common(u"AcDbTextStyleTableRecord", u"STYLE", u"AcDbSymbolTableRecord", -1)},
    {T::kLinetypeTable, common(u"AcDbLinetypeTable", fmt::kTable.text, u"AcDbSymbolTable", -1)},
    {T::kLinetypeTableRecord,
     common(u"AcDbLinetypeTableRecord", u"LTYPE", u"AcDbSymbolTableRecord", -1)},
    {T::kViewTable, common(u"AcDbViewTable", fmt::kTable.text, u"AcDbSymbolTable", -1)},
    {T::kViewTableRecord,
     common(u"AcDbViewTableRecord", u"VIEW", u"AcDbAbstractViewTableRecord", -1)},
    {T::kUCSTable, common(u"AcDbUCSTable", fmt::kTable.text, u"AcDbSymbolTable", -1)},
    {T::kUCSTableRecord, common(u"AcDbUCSTableRecord", u"UCS", u"AcDbSymbolTableRecord", -1)},
    {T::kViewportTable, common(u"AcDbViewportTable", fmt::kTable.text, u"AcDbSymbolTable", -1)},
    {T::kViewportTableRecord,
     common(u"AcDbViewportTableRecord", u"VPORT", u"AcDbAbstractViewTableRecord", -1)},
    {T::kRegAppTable, common(u"AcDbRegAppTable", fmt::kTable.text, u"AcDbSymbolTable", -1)},
    {T::kRegAppTableRecord,
     common(u"AcDbRegAppTableRecord", u"APPID", u"AcDbSymbolTableRecord", -1)},
    {T::kDimStyleTable, common(u"AcDbDimStyleTable", fmt::kTable.text, u"AcDbSymbolTable", -1)},
    {T::kDimStyleTableRecord,
     common(u"AcDbDimStyleTableRecord", u"DIMSTYLE", u"AcDbSymbolTableRecord", -1)},
    {T::kVXTable, common(u"AcDbVXTable", fmt::kTable.text, u"AcDbSymbolTable", -1)},
    {T::kVXTableRecord,
     common(u"AcDbVXTableRecord", u"VX_TABLE_RECORD", u"AcDbSymbolTableRecord", -1)},
    {T::kGroup, common(u"AcDbGroup", u"GROUP", u"AcDbObject", -1)},
    {T::kMlineStyle, {u"AcDbMlineStyle", u"MLINESTYLE", u"AcDbObject", -1, 19, 0, 0, 259, false}},
    {T::kOle2Frame,
     {u"AcDbOle2Frame", u"OLE2FRAME", u"AcDbOleFrame", T::kOleFrame, 21, 0, 0x8000, 259, false}},
    {T::kLongTransaction,
     {u"AcDbLongTransaction", u"LONG_TRANSACTION", u"AcDbObject", -1, 22, 42, 0, 387, false}},
    {T::kPolyline, {u"AcDbPolyline", u"LWPOLYLINE", u"AcDbCurve", -1, 20, 0, 0x8000, 387, false}},
    {T::kHatch, {u"AcDbHatch", u"HATCH", u"AcDbEntity", -1, 20, 0, 0x8000, 387, false}},
    {T::kXrecord, {u"AcDbXrecord", u"XRECORD", u"AcDbObject", -1, 21, 0, 0x8000, 387, false}},
    {T::kPlaceHolder,
     {u"AcDbPlaceHolder", u"ACDBPLACEHOLDER", u"AcDbObject", -1, 22, 42, 0, 387, false}},
    {T::kVbaProject, {u"AcDbVbaProject", u"VBA_PROJECT", u"AcDbObject", -1, 19, 0, 0, 259, false}},
    {T::kLayout, {u"AcDbLayout", u"LAYOUT", u"AcDbPlotSettings", -1, 22, 42, 0, 259, false}},
    {T::kProxyObject,
     {u"AcDbProxyObject", u"ACAD_PROXY_OBJECT", u"AcDbObject", -1, 0, 0, 0, 256, false}},
    {T::kProxyEntity,
     {u"AcDbProxyEntity", u"ACAD_PROXY_ENTITY", u"AcDbEntity", -1, 0, 0, 0, 3, false}},
    {T::kVertex, {u"AcDbVertex", u"VERTEX", u"AcDbEntity", -1, 19, 0, 0, 0, true}},
    {T::kDimension, {u"AcDbDimension", u"DIMENSION", u"AcDbEntity", -1, 19, 0, 0, 0, true}},
};

constexpr std::array<KvDbBuiltinClassRow, KvDbDwgClassMap::kEntryCount> placeRows() {
  std::array<KvDbBuiltinClassRow, KvDbDwgClassMap::kEntryCount> rows{};
  for (KvDbBuiltinClassRow& row : rows)
    row = kFree;
  for (const PlacedRow& placed : kPlacedRows) {
    // Two rows under one number fail the constant evaluation here.
    if (rows[placed.number].className) throw "two rows share a type number";
    rows[placed.number] = placed.row;
  }
  return rows;
}

constexpr std::array<KvDbBuiltinClassRow, KvDbDwgClassMap::kEntryCount> kRows = placeRows();

// The core module's own classes: the symbol tables and their records, the block structure, the
// dictionary and a few objects.
constexpr uint16_t kCoreNumbers[] = {T::kBlockBegin,
                                     T::kBlockEnd,
                                     T::kBlockReference,
                                     T::kViewport,
                                     T::kDictionary,
                                     T::kBlockTable,
                                     T::kBlockTableRecord,
                                     T::kLayerTable,
                                     T::kLayerTableRecord,
                                     T::kTextStyleTable,
                                     T::kTextStyleTableRecord,
                                     T::kLinetypeTable,
                                     T::kLinetypeTableRecord,
                                     T::kViewTable,
                                     T::kViewTableRecord,
                                     T::kUCSTable,
                                     T::kUCSTableRecord,
                                     T::kViewportTable,
                                     T::kViewportTableRecord,
                                     T::kRegAppTable,
                                     T::kRegAppTableRecord,
                                     T::kVXTable,
                                     T::kVXTableRecord,
                                     T::kLongTransaction,
                                     T::kXrecord,
                                     T::kPlaceHolder,
                                     T::kLayout};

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
  const KvRxClass* registered = kvdbBuiltinClass(number);
  // The name serves only the error of a class not loaded: a save's down-conversion makes
  // hundreds of thousands of objects here, and each conversion of the name costs a buffer.
  if (registered) return kvdbCreateBuiltinObject(registered, registered, nullptr);
  // The classes of this system carry the prefix KvDb where the file's class names have AcDb.
  std::string name = KvString(row->className).toAnsi();
  if (name.rfind("AcDb", 0) == 0) name.replace(0, 4, "KvDb");
  return kvdbCreateBuiltinObject(registered, registered, name.c_str());
}
