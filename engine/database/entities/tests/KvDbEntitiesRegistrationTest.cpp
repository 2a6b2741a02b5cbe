// What the entities module registers when it loads, with the values the drawing files carry for
// each class (the DWG class map entries, the further database classes, the runtime classes and
// the protocol extensions), and that unloading it leaves the runtime as it was before.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "KvDbBuiltinClassTable.h"
#include "KvDbCoreModule.h"
#include "KvDbEntitiesClassTable.h"
#include "KvDbEntitiesModule.h"
#include "KvDbEntitiesModuleImpl.h"
#include "KvDbEntitiesTestRuntime.h"
#include "KvDbObjectsModule.h"
#include "KvDbPointRef.h"
#include "KvDbRootModule.h"
#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvGiClasses.h"
#include "KvGiContext.h"
#include "KvGiContextForDbDatabase.h"
#include "KvGiModule.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"

namespace kvdbentitiesregistrationtest {

namespace {

KvRxClass* classNamed(const char16_t* name) {
  return static_cast<KvRxClass*>(kvrxClassDictionary()->lookup(KvString(name)).get());
}

std::string ansi(const KvString& s) { return s.toAnsi(); }

std::set<std::string> registeredNames() {
  std::set<std::string> names;
  for (const KvRxDictionaryIteratorPtr it =
           kvrxClassDictionary()->createIterator(KvRxDictionary::kIdOrder);
       !it->finished(); it->advance())
    names.insert(ansi(it->currentKey()));
  return names;
}

// Classes of the tables whose entity or object this program does not build yet; their
// registration values stay data (the DXF and DWG class lists take them from there) until the
// class itself exists. Every class of the tables is built now; the set stays for the next table.
const std::set<std::string> kNotBuilt = {
};

struct MapRow {
  uint16_t number;
  const char16_t* className;
  const char16_t* dxfName;
  const char16_t* parent;
  uint16_t version;
  int32_t proxyFlags;
  uint32_t customFlags;
};

// The DWG class map entries: application "ObjectDBX Classes", maintenance version 0.
const MapRow kMap[] = {
    {85, u"AcDbVertex", u"VERTEX", u"AcDbEntity", 19, 0, 0},
    // Not "VERTEX": a VERTEX record would otherwise be read as a dimension.
    {86, u"AcDbDimension", u"DIMENSION", u"AcDbEntity", 19, 0, 0},
    {1, u"AcDbText", u"TEXT", u"AcDbEntity", 19, 0, 387},
    {2, u"AcDbAttribute", u"ATTRIB", u"AcDbText", 19, 0, 387},
    {3, u"AcDbAttributeDefinition", u"ATTDEF", u"AcDbText", 19, 0, 387},
    {6, u"AcDbSequenceEnd", u"SEQEND", u"AcDbEntity", 19, 0, 387},
    {8, u"AcDbMInsertBlock", u"INSERT", u"AcDbBlockReference", 19, 0, 387},
    {10, u"AcDb2dVertex", u"VERTEX", u"AcDbVertex", 19, 0, 387},
    {11, u"AcDb3dPolylineVertex", u"VERTEX", u"AcDbVertex", 19, 0, 387},
    {12, u"AcDbPolygonMeshVertex", u"VERTEX", u"AcDbVertex", 19, 0, 387},
    {13, u"AcDbPolyFaceMeshVertex", u"VERTEX", u"AcDbVertex", 19, 0, 387},
    {14, u"AcDbFaceRecord", u"VERTEX", u"AcDbEntity", 19, 0, 387},
    {15, u"AcDb2dPolyline", u"POLYLINE", u"AcDbCurve", 19, 0, 387},
    {16, u"AcDb3dPolyline", u"POLYLINE", u"AcDbCurve", 19, 0, 387},
    {17, u"AcDbArc", u"ARC", u"AcDbCurve", 19, 0, 387},
    {18, u"AcDbCircle", u"CIRCLE", u"AcDbCurve", 19, 0, 387},
    {19, u"AcDbLine", u"LINE", u"AcDbCurve", 19, 0, 387},
    {20, u"AcDbOrdinateDimension", u"DIMENSION", u"AcDbDimension", 19, 0, 387},
    {21, u"AcDbRotatedDimension", u"DIMENSION", u"AcDbDimension", 19, 0, 387},
    {22, u"AcDbAlignedDimension", u"DIMENSION", u"AcDbDimension", 19, 0, 387},
    {23, u"AcDb3PointAngularDimension", u"DIMENSION", u"AcDbDimension", 19, 0, 387},
    {24, u"AcDb2LineAngularDimension", u"DIMENSION", u"AcDbDimension", 19, 0, 387},
    {25, u"AcDbRadialDimension", u"DIMENSION", u"AcDbDimension", 19, 0, 387},
    {26, u"AcDbDiametricDimension", u"DIMENSION", u"AcDbDimension", 19, 0, 387},
    {27, u"AcDbPoint", u"POINT", u"AcDbEntity", 19, 0, 387},
    {28, u"AcDbFace", u"3DFACE", u"AcDbEntity", 19, 0, 387},
    {29, u"AcDbPolyFaceMesh", u"POLYLINE", u"AcDbEntity", 19, 0, 387},
    {30, u"AcDbPolygonMesh", u"POLYLINE", u"AcDbEntity", 19, 0, 387},
    {31, u"AcDbSolid", u"SOLID", u"AcDbEntity", 19, 0, 387},
    {32, u"AcDbTrace", u"TRACE", u"AcDbEntity", 19, 0, 387},
    {33, u"AcDbShape", u"SHAPE", u"AcDbEntity", 19, 0, 387},
    {35, u"AcDbEllipse", u"ELLIPSE", u"AcDbCurve", 19, 0, 387},
    {34, u"AcDbViewport", u"VIEWPORT", u"AcDbEntity", 19, 0, 387},
    {36, u"AcDbSpline", u"SPLINE", u"AcDbCurve", 19, 0, 387},
    {37, u"AcDbRegion", u"REGION", u"AcDbEntity", 19, 0, 387},
    {38, u"AcDb3dSolid", u"3DSOLID", u"AcDbEntity", 19, 0, 387},
    {39, u"AcDbBody", u"BODY", u"AcDbEntity", 19, 0, 387},
    {40, u"AcDbRay", u"RAY", u"AcDbCurve", 19, 0, 387},
    {41, u"AcDbXline", u"XLINE", u"AcDbCurve", 19, 0, 387},
    {43, u"AcDbOleFrame", u"OLEFRAME", u"AcDbFrame", 19, 0, 387},
    {44, u"AcDbMText", u"MTEXT", u"AcDbEntity", 19, 0, 387},
    {45, u"AcDbLeader", u"LEADER", u"AcDbCurve", 19, 0, 387},
    {46, u"AcDbFcf", u"TOLERANCE", u"AcDbEntity", 19, 0, 387},
    {47, u"AcDbMline", u"MLINE", u"AcDbEntity", 19, 0, 387},
    {68, u"AcDbDimStyleTable", u"TABLE", u"AcDbSymbolTable", 19, 0, 387},
    {69, u"AcDbDimStyleTableRecord", u"DIMSTYLE", u"AcDbSymbolTableRecord", 19, 0, 387},
    {72, u"AcDbGroup", u"GROUP", u"AcDbObject", 19, 0, 387},
    {73, u"AcDbMlineStyle", u"MLINESTYLE", u"AcDbObject", 19, 0, 259},
    {74, u"AcDbOle2Frame", u"OLE2FRAME", u"AcDbOleFrame", 21, 32768, 259},
    {77, u"AcDbPolyline", u"LWPOLYLINE", u"AcDbCurve", 20, 32768, 387},
    {78, u"AcDbHatch", u"HATCH", u"AcDbEntity", 20, 32768, 387},
    {81, u"AcDbVbaProject", u"VBA_PROJECT", u"AcDbObject", 19, 0, 259},
};

struct ClassRow {
  const char16_t* className;
  const char16_t* dxfName;
  const char16_t* parent;
  // Null: the four-field text of the dimension associations.
  const char16_t* application;
  uint16_t version, maintenance;
  int32_t proxyFlags;
  uint32_t customFlags;
};

const ClassRow kClasses[] = {
    {u"AcDbArcDimension", u"ARC_DIMENSION", u"AcDbDimension", u"ObjectDBX Classes", 25, 0, 1025,
     387},
    {u"AcDbRadialDimensionLarge", u"LARGE_RADIAL_DIMENSION", u"AcDbDimension", u"ObjectDBX Classes",
     25, 0, 1025, 387},
    {u"AcDbDimAssoc", u"DIMASSOC", u"AcDbObject", nullptr, 19, 0, 0, 384},
    {u"AcDbMLeaderStyle", u"MLEADERSTYLE", u"AcDbObject", u"ACDB_MLEADERSTYLE_CLASS", 27, 25, 4095,
     384},
    {u"AcDbMLeader", u"MULTILEADER", u"AcDbEntity", u"ACDB_MLEADER_CLASS", 27, 25, 1025, 387},
    {u"AcDbBreakData", u"BREAKDATA", u"AcDbObject", u"ObjectDBX Classes", 26, 0, 1024, 384},
    {u"AcDbBreakPointRef", u"BREAKPOINTREF", u"AcDbObject", u"ObjectDBX Classes", 26, 0, 1024, 384},
    {u"AcDbSubDMesh", u"MESH", u"AcDbEntity", u"AcDbSubDMesh|Description: AutoCAD subD mesh", 29, 0,
     0, 387},
    {u"AcDbField", u"FIELD", u"AcDbObject", u"ObjectDBX Classes", 25, 0, 1152, 384},
    {u"AcDbFieldList", u"FIELDLIST", u"AcDbObject", u"ObjectDBX Classes", 25, 0, 1152, 384},
    {u"AcDbHelix", u"HELIX", u"AcDbSpline", u"ObjectDBX Classes", 27, 1, 4095, 387},
    {u"AcDbSurface", u"SURFACE", u"AcDbEntity", u"ObjectDBX Classes", 26, 0, 4095, 387},
    {u"AcDbSweptSurface", u"SWEPTSURFACE", u"AcDbSurface", u"ObjectDBX Classes", 26, 0, 4093, 387},
    {u"AcDbPlaneSurface", u"PLANESURFACE", u"AcDbSurface", u"ObjectDBX Classes", 26, 0, 4095, 387},
    {u"AcDbRevolvedSurface", u"REVOLVEDSURFACE", u"AcDbSurface", u"ObjectDBX Classes", 26, 0, 4093,
     387},
    {u"AcDbExtrudedSurface", u"EXTRUDEDSURFACE", u"AcDbSurface", u"ObjectDBX Classes", 26, 0, 4093,
     387},
    {u"AcDbLoftedSurface", u"LOFTEDSURFACE", u"AcDbSurface", u"ObjectDBX Classes", 26, 0, 4093,
     387},
    {u"AcDbNurbSurface", u"NURBSURFACE", u"AcDbSurface", u"ObjectDBX Classes", 29, 0, 0, 387},
    {u"AcDbAnnotScaleObjectContextData", u"ACDB_ANNOTSCALEOBJECTCONTEXTDATA_CLASS",
     u"AcDbObjectContextData", u"ObjectDBX Classes", 27, 0, 1153, 384},
    {u"AcDbMTextObjectContextData", u"ACDB_MTEXTOBJECTCONTEXTDATA_CLASS",
     u"AcDbAnnotScaleObjectContextData", u"ObjectDBX Classes", 27, 0, 1153, 384},
    {u"AcDbBlkRefObjectContextData", u"ACDB_BLKREFOBJECTCONTEXTDATA_CLASS",
     u"AcDbAnnotScaleObjectContextData", u"ObjectDBX Classes", 27, 0, 1153, 384},
    {u"AcDbDimensionObjectContextData", u"ACDB_DIMENSIONOBJECTCONTEXTDATA_CLASS",
     u"AcDbAnnotScaleObjectContextData", u"ObjectDBX Classes", 27, 0, 1153, 384},
    {u"AcDbAlignedDimensionObjectContextData", u"ACDB_ALDIMOBJECTCONTEXTDATA_CLASS",
     u"AcDbDimensionObjectContextData", u"ObjectDBX Classes", 27, 0, 1153, 384},
    {u"AcDbAngularDimensionObjectContextData", u"ACDB_ANGDIMOBJECTCONTEXTDATA_CLASS",
     u"AcDbDimensionObjectContextData", u"ObjectDBX Classes", 27, 0, 1153, 384},
    {u"AcDbDiametricDimensionObjectContextData", u"ACDB_DMDIMOBJECTCONTEXTDATA_CLASS",
     u"AcDbDimensionObjectContextData", u"ObjectDBX Classes", 27, 0, 1153, 384},
    {u"AcDbOrdinateDimensionObjectContextData", u"ACDB_ORDDIMOBJECTCONTEXTDATA_CLASS",
     u"AcDbDimensionObjectContextData", u"ObjectDBX Classes", 27, 0, 1153, 384},
    {u"AcDbRadialDimensionObjectContextData", u"ACDB_RADIMOBJECTCONTEXTDATA_CLASS",
     u"AcDbDimensionObjectContextData", u"ObjectDBX Classes", 27, 0, 1153, 384},
    {u"AcDbRadialDimensionLargeObjectContextData", u"ACDB_RADIMLGOBJECTCONTEXTDATA_CLASS",
     u"AcDbRadialDimensionObjectContextData", u"ObjectDBX Classes", 27, 0, 1153, 384},
    {u"AcDbFcfObjectContextData", u"ACDB_FCFOBJECTCONTEXTDATA_CLASS",
     u"AcDbAnnotScaleObjectContextData", u"ObjectDBX Classes", 27, 0, 1153, 384},
    {u"AcDbHatchScaleContextData", u"ACDB_HATCHSCALECONTEXTDATA_CLASS",
     u"AcDbAnnotScaleObjectContextData", u"ObjectDBX Classes", 27, 0, 1153, 384},
    {u"AcDbHatchViewContextData", u"ACDB_HATCHVIEWCONTEXTDATA_CLASS", u"AcDbHatchScaleContextData",
     u"ObjectDBX Classes", 27, 0, 1153, 384},
    {u"AcDbLeaderObjectContextData", u"ACDB_LEADEROBJECTCONTEXTDATA_CLASS",
     u"AcDbAnnotScaleObjectContextData", u"ObjectDBX Classes", 27, 0, 1153, 384},
    {u"AcDbMLeaderObjectContextData", u"ACDB_MLEADEROBJECTCONTEXTDATA_CLASS",
     u"AcDbAnnotScaleObjectContextData", u"ObjectDBX Classes", 27, 0, 1153, 384},
    {u"AcDbTextObjectContextData", u"ACDB_TEXTOBJECTCONTEXTDATA_CLASS",
     u"AcDbAnnotScaleObjectContextData", u"ObjectDBX Classes", 27, 0, 1153, 384},
    {u"AcDbMTextAttributeObjectContextData", u"ACDB_MTEXTATTRIBUTEOBJECTCONTEXTDATA_CLASS",
     u"AcDbTextObjectContextData", u"ObjectDBX Classes", 27, 0, 1153, 384},
    {u"CAseDLPNTableRecord", u"OBJECT_PTR", u"AcDbObject", u"ASE-LPNTableRecord", 19, 0, 1, 384},
    {u"AcDbTable", u"ACAD_TABLE", u"AcDbBlockReference", u"ObjectDBX Classes", 25, 0, 1025, 387},
    {u"AcDbTableStyle", u"TABLESTYLE", u"AcDbObject", u"ObjectDBX Classes", 25, 0, 4095, 384},
    {u"AcDbCellStyleMap", u"CELLSTYLEMAP", u"AcDbObject", u"ObjectDBX Classes", 27, 1, 1152, 384},
    {u"AcDbTableGeometry", u"TABLEGEOMETRY", u"AcDbObject", u"ObjectDBX Classes", 27, 1, 1152, 384},
    {u"AcDbLinkedData", u"", u"AcDbObject", u"", 27, 25, 1152, 384},
    {u"AcDbLinkedTableData", u"", u"AcDbLinkedData", u"", 27, 25, 1152, 384},
    {u"AcDbFormattedTableData", u"", u"AcDbLinkedTableData", u"", 27, 25, 1152, 384},
    {u"AcDbTableContent", u"TABLECONTENT", u"AcDbFormattedTableData", u"ObjectDBX Classes", 25, 21,
     1152, 384},
    {u"AcDbDataLink", u"DATALINK", u"AcDbObject", u"ObjectDBX Classes", 27, 25, 1152, 384},
    {u"AcDbTableTemplate", u"TABLETEMPLATE", u"AcDbTableContent", u"ObjectDBX Classes", 25, 21,
     1152, 384},
    {u"AcDbSection", u"SECTIONOBJECT", u"AcDbEntity", u"ObjectDBX Classes", 26, 0, 1025, 387},
    {u"AcDbSectionSettings", u"SECTION_SETTINGS", u"AcDbObject", u"ObjectDBX Classes", 26, 0, 1024,
     384},
    {u"AcDbSectionManager", u"SECTION_MANAGER", u"AcDbObject", u"ObjectDBX Classes", 26, 0, 1024,
     384},
    {u"AcDbDetailViewStyle", u"ACDBDETAILVIEWSTYLE", u"AcDbModelDocViewStyle", u"ObjectDBX Classes",
     25, 0, 1025, 384},
    {u"AcDbSectionViewStyle", u"ACDBSECTIONVIEWSTYLE", u"AcDbModelDocViewStyle",
     u"ObjectDBX Classes", 25, 0, 1025, 384},
    {u"AcDbUnderlayDefinition", u"UNDERLAYDEFINITION", u"AcDbObject", u"ObjectDBX Classes", 26, 0,
     1153, 384},
    {u"AcDbDwfDefinition", u"DWFDEFINITION", u"AcDbUnderlayDefinition", u"ObjectDBX Classes", 26, 0,
     1153, 384},
    {u"AcDbDgnDefinition", u"DGNDEFINITION", u"AcDbUnderlayDefinition", u"ObjectDBX Classes", 26, 0,
     1153, 384},
    {u"AcDbPdfDefinition", u"PDFDEFINITION", u"AcDbUnderlayDefinition", u"ObjectDBX Classes", 26, 0,
     1153, 384},
    {u"AcDbNavisworksModelDef", u"AcDbNavisworksModelDef", u"AcDbObject", u"ObjectDBX Classes", 31,
     105, 1024, 384},
    {u"AcDbUnderlayReference", u"UNDERLAYREFERENCE", u"AcDbEntity", u"ObjectDBX Classes", 26, 0,
     1153, 387},
    {u"AcDbPdfReference", u"PDFREFERENCE", u"AcDbUnderlayReference", u"ObjectDBX Classes", 26, 0,
     1153, 384},
    {u"AcDbDwfReference", u"DWFREFERENCE", u"AcDbUnderlayReference", u"ObjectDBX Classes", 26, 0,
     1153, 387},
    {u"AcDbDgnReference", u"DGNREFERENCE", u"AcDbUnderlayReference", u"ObjectDBX Classes", 26, 0,
     1153, 387},
    {u"AcDbNavisworksModel", u"Coordination Model", u"AcDbEntity", u"ObjectDBX Classes", 31, 105, 1,
     387},
    {u"AcDbDataTable", u"DATATABLE", u"AcDbObject", u"ObjectDBX Classes", 23, 20, 0, 384},
    {u"AcDbGeoPositionMarker", u"POSITIONMARKER", u"AcDbEntity", u"ObjectDBX Classes", 31, 0, 0,
     387},
    {u"vlo_VL", u"VLO-VL", u"AcDbObject", u"VL|AutoLISP based application", 22, 42, 129, 384},
};

enum Construction { kAbstract, kCreatable, kYieldsNull };

struct RuntimeRow {
  const char16_t* className;
  const char16_t* parent;
  Construction construction;
};

const RuntimeRow kRuntime[] = {
    {u"AcDbCurve", u"AcDbEntity", kYieldsNull},
    {u"AcDbFrame", u"AcDbEntity", kAbstract},
    {u"KvDbPointRef", u"KvRxObject", kAbstract},
    {u"KvDbOsnapPointRef", u"KvDbPointRef", kCreatable},
    {u"KvDbMLeaderRecomputePE", u"KvRxObject", kAbstract},
    {u"KvDbDimensionRecomputePE", u"KvRxObject", kAbstract},
    {u"HatchXDataFiler", u"KvDbDwgFiler", kAbstract},
    {u"KvModelerGeometry", u"KvRxObject", kAbstract},
    {u"KvModelerGeometryCreator", u"KvRxObject", kAbstract},
    {u"KvDbShModelerHistory", u"KvRxObject", kAbstract},
    {u"KvModelerTools", u"KvRxObject", kAbstract},
    {u"KvDummyModelerGeometry", u"KvModelerGeometry", kCreatable},
    {u"KvHatchPatternManager", u"KvRxObject", kCreatable},
    {u"KvModelerGeometryOnDemand", u"KvModelerGeometry", kCreatable},
    {u"KvValue", u"KvRxObject", kCreatable},
    {u"KvFieldValue", u"KvValue", kCreatable},
    {u"KvDb3dProfile", u"KvRxObject", kCreatable},
    {u"KvDb3dProfileData", u"KvRxObject", kCreatable},
    {u"KvDbCurvePE", u"KvRxObject", kAbstract},
    {u"KvDbHatchPE", u"KvRxObject", kAbstract},
    {u"KvFdFieldEvaluator", u"KvRxObject", kAbstract},
    {u"KvFdFieldEvaluatorLoader", u"KvRxObject", kAbstract},
    {u"KvFdFieldReactor", u"KvRxObject", kAbstract},
    {u"KvFdFieldEngine", u"KvRxObject", kCreatable},
    {u"KvFdFieldResult", u"KvRxObject", kAbstract},
    {u"KvFdFieldEnginePE", u"KvRxObject", kAbstract},
    {u"KvDbLayoutPaperPE", u"KvRxObject", kAbstract},
    {u"KvDbObjectContextHatchPE", u"KvDbObjectContextPE", kCreatable},
    {u"KvDbObjectContextMTextPE", u"KvDbObjectContextPE", kCreatable},
    {u"KvDbObjectContextTextPE", u"KvDbObjectContextPE", kCreatable},
    {u"KvDbObjectContextAttributePE", u"KvDbObjectContextTextPE", kCreatable},
    {u"KvDbObjectContextBlkRefPE", u"KvDbObjectContextPE", kCreatable},
    {u"KvDbObjectContextDimPE", u"KvDbObjectContextPE", kAbstract},
    {u"KvDbObjectContextAlDimPE", u"KvDbObjectContextDimPE", kCreatable},
    {u"KvDbObjectContextAngDimPE", u"KvDbObjectContextDimPE", kCreatable},
    {u"KvDbObjectContextDmDimPE", u"KvDbObjectContextDimPE", kCreatable},
    {u"KvDbObjectContextOrdDimPE", u"KvDbObjectContextDimPE", kCreatable},
    {u"KvDbObjectContextRaDimPE", u"KvDbObjectContextDimPE", kCreatable},
    {u"KvDbObjectContextRaDimLrgPE", u"KvDbObjectContextRaDimPE", kCreatable},
    {u"KvDbObjectContextLeaderPE", u"KvDbObjectContextPE", kCreatable},
    {u"KvDbObjectContextMLeaderPE", u"KvDbObjectContextPE", kCreatable},
    {u"KvDbObjectContextFcfPE", u"KvDbObjectContextPE", kCreatable},
    {u"KvDbCompoundObjectId", u"KvRxObject", kCreatable},
    {u"AcDbImpCompoundObjectId", u"KvRxObject", kAbstract},
    {u"AcDbImpBlockRefPathObjectId", u"AcDbImpCompoundObjectId", kCreatable},
    {u"KvDbParentTransformOfChildPE", u"KvRxObject", kAbstract},
    {u"KvDbSplinePE", u"KvRxObject", kAbstract},
    {u"KvDbJoinEntityPE", u"KvRxObject", kAbstract},
    {u"KvDbEmbeddedASMEntPropsPE", u"KvRxObject", kCreatable},
    {u"KvDbConstraintsInterfacePE", u"KvRxObject", kAbstract},
    {u"KvAveModule", u"KvRxModule", kAbstract},
    {u"KvDbGroupIterator", u"KvRxObject", kAbstract},
    {u"KvDbDataLinkManager", u"KvRxObject", kCreatable},
    {u"KvDbDataLinkUpdatePE", u"KvRxObject", kAbstract},
    {u"KvDbTableIterator", u"KvRxObject", kCreatable},
    {u"KvGiSectionGeometryManagerImpl", u"KvGiSectionGeometryManager", kCreatable},
    {u"AcDbModelDocViewStyle", u"AcDbObject", kAbstract},
    {u"KvDbDgnUnderlayItem", u"KvDbUnderlayItem", kAbstract},
    {u"KvDbUnderlayFile", u"KvRxObject", kAbstract},
    {u"KvDbUnderlayHostPE", u"KvRxObject", kAbstract},
    {u"KvDbDataColumn", u"KvRxObject", kCreatable},
    {u"KvDbDataCell", u"KvRxObject", kCreatable},
    {u"KvDbHyperlinkCollection", u"KvRxObject", kAbstract},
    {u"KvDbDatabaseCollection", u"KvRxObject", kCreatable},
};

struct Attachment {
  const char16_t* extension;
  std::vector<const char16_t*> targets;
};

// The extensions the load attaches, by target class.
const Attachment kAttachments[] = {
    {u"KvDbEvalWatcherPE",
     {u"AcDbLeader", u"AcDbDimension", u"AcDbFcf", u"AcDbBreakData", u"AcDbTable"}},
    {u"KvDbEntityHyperlinkPE", {u"AcDbField"}},
    {u"KvDbAnnotativeObjectPE",
     {u"AcDbMText", u"AcDbText", u"AcDbHatch", u"AcDbBlockReference", u"AcDbFcf", u"AcDbLeader",
      u"AcDbDimension", u"AcDbDimStyleTableRecord", u"AcDbTextStyleTableRecord",
      u"AcDbBlockTableRecord", u"AcDbMLeader"}},
    {u"KvDbObjectContextInterface",
     {u"AcDbHatch", u"AcDbMText", u"AcDbText", u"AcDbAttributeDefinition", u"AcDbAttribute",
      u"AcDbBlockReference", u"AcDbAlignedDimension", u"AcDb2LineAngularDimension",
      u"AcDb3PointAngularDimension", u"AcDbArcDimension", u"AcDbDiametricDimension",
      u"AcDbOrdinateDimension", u"AcDbRadialDimension", u"AcDbRadialDimensionLarge",
      u"AcDbRotatedDimension", u"AcDbLeader", u"AcDbFcf", u"AcDbMLeader"}},
    {u"KvDbParentTransformOfChildPE", {u"AcDbBlockReference", u"AcDbViewport"}},
    {u"KvDbEmbeddedASMEntPropsPE", {u"AcDbRegion", u"AcDb3dSolid", u"AcDbBody", u"AcDbSurface"}},
    {u"KvDbBaseHatchPE", {u"AcDbHatch"}},
};

// The one difference of a class from its row, or empty.
std::string compare(const char16_t* name, const char16_t* dxfName, const char16_t* parent,
                    const KvString& application, uint16_t version, uint16_t maintenance,
                    int32_t proxyFlags, uint32_t customFlags) {
  const KvRxClass* c = classNamed(name);
  const std::string who = ansi(KvString(name)) + ": ";
  if (!c) return who + "not registered";
  if (c->dxfClassName() != KvString(dxfName)) return who + "DXF name " + ansi(c->dxfClassName());
  if (!c->parentClass() || c->parentClass()->className() != KvString(parent))
    return who + "parent " + (c->parentClass() ? ansi(c->parentClass()->className()) : "none");
  if (c->applicationName() != application) return who + "application " + ansi(c->applicationName());
  uint16_t maint = 0;
  if (c->classVersion(&maint) != version || maint != maintenance)
    return who + "version " + std::to_string(c->classVersion()) + "." + std::to_string(maint);
  if (c->proxyBits() != proxyFlags) return who + "proxy flags " + std::to_string(c->proxyBits());
  if (c->customBits() != customFlags)
    return who + "custom flags " + std::to_string(c->customBits());
  return {};
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines)
    out += l + "\n";
  return out;
}

}  // namespace

class EntitiesRegistration : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { kvgiInstallClassRegistration(); }
  // The root module as well, which registers the hyperlink extension the load attaches to
  // fields.
  static constexpr KvRxStaticModuleRecord kModules[] = {
      {kvDbRootModuleName, kvDbRootModuleEntry},
      {kvdbCoreModuleName, kvdbCoreModuleEntry},
      {kKvGiModuleName, kvgiModuleEntry},
      {kvdbObjectsModuleName, kvdbObjectsModuleEntry},
      {kvdbEntitiesModuleName, kvdbEntitiesModuleEntry},
      {nullptr, nullptr},
  };
  void SetUp() override {
    kvrxSetStaticModuleTable(kModules);
    ASSERT_TRUE(kvrxStartRuntime(&services));
    for (const KvChar* name : {kvdbCoreModuleName, kvdbObjectsModuleName})
      ASSERT_NE(kvrxLoadModuleByName(KvString(name)).get(), nullptr);
    ASSERT_NE(classNamed(u"KvDbEntityHyperlinkPE"), nullptr);
    before = registeredNames();
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbEntitiesModuleName)).get(), nullptr);
  }
  void TearDown() override { kvdbStopEntitiesTestRuntime(); }

  KvDbEntitiesModuleImpl* entities() {
    return static_cast<KvDbEntitiesModuleImpl*>(
        kvrxLoadModuleByName(KvString(kvdbEntitiesModuleName)).get());
  }

  // Every difference between the registered classes and the tables.
  static std::vector<std::string> differences() {
    std::vector<std::string> out;
    // The list of classes still to be built stays honest.
    for (const std::string& name : kNotBuilt)
      if (classNamed(std::u16string(name.begin(), name.end()).c_str()))
        out.push_back(name + ": registered, so no longer to be passed over");
    for (const MapRow& r : kMap) {
      const std::string name = ansi(KvString(r.className));
      if (kNotBuilt.count(name)) continue;
      if (kvdbBuiltinClass(r.number) != classNamed(r.className)) {
        out.push_back(name + ": not the class of map entry " + std::to_string(r.number));
        continue;
      }
      const std::string d =
          compare(r.className, r.dxfName, r.parent, KvString(u"ObjectDBX Classes"), r.version, 0,
                  r.proxyFlags, r.customFlags);
      if (!d.empty()) out.push_back(d);
    }
    for (const ClassRow& r : kClasses) {
      const std::string name = ansi(KvString(r.className));
      // Every row stays data for the class lists, built or not.
      const KvDbEntitiesClassRow* row = kvdbEntitiesClassRow(KvString(r.className));
      if (!row) out.push_back(name + ": no row in the class table");
      if (kNotBuilt.count(name)) continue;
      const KvString application =
          r.application ? KvString(r.application) : KvString(row ? row->applicationName : u"");
      const std::string d = compare(r.className, r.dxfName, r.parent, application, r.version,
                                    r.maintenance, r.proxyFlags, r.customFlags);
      if (!d.empty()) out.push_back(d);
    }
    for (const RuntimeRow& r : kRuntime) {
      const std::string name = ansi(KvString(r.className));
      if (kNotBuilt.count(name)) continue;
      KvRxClass* c = classNamed(r.className);
      if (!c) {
        out.push_back(name + ": not registered");
        continue;
      }
      if (!c->parentClass() || c->parentClass()->className() != KvString(r.parent))
        out.push_back(name + ": parent " +
                      (c->parentClass() ? ansi(c->parentClass()->className()) : "none"));
      bool raised = false;
      KvRxObjectPtr made;
      try {
        made = c->newInstance();
      } catch (const KvError&) {
        raised = true;
      }
      const bool madeOne = made && made->dynamicClass() == c;
      if (r.construction == kCreatable && !madeOne) out.push_back(name + ": makes no instance");
      if (r.construction != kCreatable && madeOne) out.push_back(name + ": makes an instance");
      if (r.construction == kYieldsNull && (raised || made))
        out.push_back(name + ": its constructor does not answer null");
      // Only the curve base carries a DWG version among these.
      const uint16_t version = name == "AcDbCurve" ? 19 : 0;
      if (c->classVersion() != version)
        out.push_back(name + ": version " + std::to_string(c->classVersion()));
    }
    return out;
  }

  KvFakeSystemServices services;
  std::set<std::string> before;
};

TEST_F(EntitiesRegistration, EveryClassIsRegisteredWithTheValuesItsFilesCarry) {
  const std::vector<std::string> found = differences();
  EXPECT_TRUE(found.empty()) << joined(found);
}

TEST_F(EntitiesRegistration, TheLoadAttachesItsProtocolExtensions) {
  std::vector<std::string> missing;
  for (const Attachment& a : kAttachments) {
    const KvRxClass* extension = classNamed(a.extension);
    if (!extension) {
      missing.push_back(ansi(KvString(a.extension)) + ": not registered");
      continue;
    }
    for (const char16_t* target : a.targets) {
      const KvRxClass* c = classNamed(target);
      if (!c || !c->getExtension(extension))
        missing.push_back(ansi(KvString(a.extension)) + " on " + ansi(KvString(target)));
    }
  }
  // The multileader gets its recompute extension from the recompute module, not from this one.
  EXPECT_FALSE(classNamed(u"AcDbMLeader")->getExtension(classNamed(u"KvDbMLeaderRecomputePE")));
  EXPECT_TRUE(missing.empty()) << joined(missing);
}

TEST_F(EntitiesRegistration, UnloadLeavesWhatWasThereBeforeAndALoadAfterItRegistersAgain) {
  // The map entries the objects and core modules fill stay; the entities module's go.
  std::set<uint16_t> others;
  for (const MapRow& r : kMap)
    if (kvdbBuiltinClass(r.number) &&
        kvdbBuiltinClass(r.number)->owningModule() !=
            kvrxLoadModuleByName(KvString(kvdbEntitiesModuleName)).get())
      others.insert(r.number);
  entities()->onUnload();
  const std::set<std::string> after = registeredNames();
  std::vector<std::string> left, lost;
  std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                      std::back_inserter(left));
  std::set_difference(before.begin(), before.end(), after.begin(), after.end(),
                      std::back_inserter(lost));
  EXPECT_TRUE(left.empty()) << "left behind:\n" << joined(left);
  EXPECT_TRUE(lost.empty()) << "taken away:\n" << joined(lost);
  for (const MapRow& r : kMap) {
    EXPECT_EQ(kvdbBuiltinClass(r.number) != nullptr, others.count(r.number) == 1) << r.number;
  }

  entities()->onLoad();
  const std::vector<std::string> found = differences();
  EXPECT_TRUE(found.empty()) << joined(found);
  // A second load on top of the first fails at its first class and changes nothing.
  const size_t loaded = registeredNames().size();
  KvResult second = eOk;
  try {
    entities()->onLoad();
  } catch (const KvError& e) {
    second = e.resultCode();
  }
  EXPECT_EQ(second, eExtendedError);
  EXPECT_EQ(registeredNames().size(), loaded);
}

// The drawing's context makes the section service by its class name: one of the service class
// while the module is loaded, none once it is gone. A context without a drawing makes none.
TEST_F(EntitiesRegistration, DrawingContextsMakeTheSectionServiceWhileTheModuleIsLoaded) {
  KvGiContextForDbDatabase context;
  const KvRxObjectPtr service = context.createSectionGeometryManager();
  ASSERT_TRUE(service);
  EXPECT_EQ(service->dynamicClass(), classNamed(u"KvGiSectionGeometryManagerImpl"));
  EXPECT_TRUE(service->isKindOf(classNamed(u"KvGiSectionGeometryManager")));
  EXPECT_NE(context.createSectionGeometryManager().get(), service.get())
      << "a new service each time";
  EXPECT_FALSE(kvgiDummyContext().createSectionGeometryManager());
  entities()->onUnload();
  EXPECT_FALSE(context.createSectionGeometryManager());
  entities()->onLoad();
}

TEST_F(EntitiesRegistration, ObjectSnapPointReferencesRefuseAChainThatLoops) {
  const KvSmartPtr<KvDbOsnapPointRef> a = KvDbOsnapPointRef::createInstance();
  const KvSmartPtr<KvDbOsnapPointRef> b = KvDbOsnapPointRef::createInstance();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->snapType, KvDbOsnapPointRef::kEndPoint);
  EXPECT_TRUE(a->mainPath.ids.empty());
  EXPECT_EQ(a->lastPointRef().get(), nullptr);
  EXPECT_TRUE(a->dynamicClass()->derivesFrom(KvDbPointRef::staticClass()));
  a->setLastPointRef(b.get());
  EXPECT_EQ(a->lastPointRef().get(), b.get());
  EXPECT_EQ(eInvalidInput, [&] {
    try {
      b->setLastPointRef(a.get());
    } catch (const KvError& e) {
      return e.resultCode();
    }
    return eOk;
  }());
  EXPECT_EQ(b->lastPointRef().get(), nullptr);
  EXPECT_THROW(a->setLastPointRef(a.get()), KvError);
  a->setLastPointRef(nullptr);
  EXPECT_EQ(a->lastPointRef().get(), nullptr);
}

}  // namespace kvdbentitiesregistrationtest
