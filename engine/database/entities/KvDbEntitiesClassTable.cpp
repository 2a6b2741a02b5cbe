#include "KvDbEntitiesClassTable.h"

#include "KvError.h"

namespace {

// One text in double quotes of four fields joined by "|".
constexpr const KvChar* kDimAssocApplication =
    u"\"AcDbDimAssoc|Product Desc:     AcDim ARX App For Dimension|"
    u"Company:          Autodesk, Inc.|WEB Address:      www.autodesk.com\"";

constexpr KvDbEntitiesClassRow kRows[] = {
    {53, u"AcDbArcDimension", u"ARC_DIMENSION", u"AcDbDimension", u"ObjectDBX Classes", 25, 0, 1025,
     387},
    {54, u"AcDbRadialDimensionLarge", u"LARGE_RADIAL_DIMENSION", u"AcDbDimension",
     u"ObjectDBX Classes", 25, 0, 1025, 387},
    {55, u"AcDbDimAssoc", u"DIMASSOC", u"AcDbObject", kDimAssocApplication, 19, 0, 0, 384},
    {58, u"AcDbMLeaderStyle", u"MLEADERSTYLE", u"AcDbObject", u"ACDB_MLEADERSTYLE_CLASS", 27, 25,
     4095, 384},
    {59, u"AcDbMLeader", u"MULTILEADER", u"AcDbEntity", u"ACDB_MLEADER_CLASS", 27, 25, 1025, 387},
    {62, u"AcDbBreakData", u"BREAKDATA", u"AcDbObject", u"ObjectDBX Classes", 26, 0, 1024, 384},
    {63, u"AcDbBreakPointRef", u"BREAKPOINTREF", u"AcDbObject", u"ObjectDBX Classes", 26, 0, 1024,
     384},
    {65, u"AcDbSubDMesh", u"MESH", u"AcDbEntity", u"AcDbSubDMesh|Description: AutoCAD subD mesh",
     29, 0, 0, 387},
    {75, u"AcDbField", u"FIELD", u"AcDbObject", u"ObjectDBX Classes", 25, 0, 1152, 384},
    {76, u"AcDbFieldList", u"FIELDLIST", u"AcDbObject", u"ObjectDBX Classes", 25, 0, 1152, 384},
    {77, u"AcDbHelix", u"HELIX", u"AcDbSpline", u"ObjectDBX Classes", 27, 1, 4095, 387},
    {78, u"AcDbSurface", u"SURFACE", u"AcDbEntity", u"ObjectDBX Classes", 26, 0, 4095, 387},
    {81, u"AcDbSweptSurface", u"SWEPTSURFACE", u"AcDbSurface", u"ObjectDBX Classes", 26, 0, 4093,
     387},
    {82, u"AcDbPlaneSurface", u"PLANESURFACE", u"AcDbSurface", u"ObjectDBX Classes", 26, 0, 4095,
     387},
    {83, u"AcDbRevolvedSurface", u"REVOLVEDSURFACE", u"AcDbSurface", u"ObjectDBX Classes", 26, 0,
     4093, 387},
    {84, u"AcDbExtrudedSurface", u"EXTRUDEDSURFACE", u"AcDbSurface", u"ObjectDBX Classes", 26, 0,
     4093, 387},
    {85, u"AcDbLoftedSurface", u"LOFTEDSURFACE", u"AcDbSurface", u"ObjectDBX Classes", 26, 0, 4093,
     387},
    {86, u"AcDbNurbSurface", u"NURBSURFACE", u"AcDbSurface", u"ObjectDBX Classes", 29, 0, 0, 387},
    {96, u"AcDbAnnotScaleObjectContextData", u"ACDB_ANNOTSCALEOBJECTCONTEXTDATA_CLASS",
     u"AcDbObjectContextData", u"ObjectDBX Classes", 27, 0, 1153, 384},
    {97, u"AcDbMTextObjectContextData", u"ACDB_MTEXTOBJECTCONTEXTDATA_CLASS",
     u"AcDbAnnotScaleObjectContextData", u"ObjectDBX Classes", 27, 0, 1153, 384},
    {98, u"AcDbBlkRefObjectContextData", u"ACDB_BLKREFOBJECTCONTEXTDATA_CLASS",
     u"AcDbAnnotScaleObjectContextData", u"ObjectDBX Classes", 27, 0, 1153, 384},
    {99, u"AcDbDimensionObjectContextData", u"ACDB_DIMENSIONOBJECTCONTEXTDATA_CLASS",
     u"AcDbAnnotScaleObjectContextData", u"ObjectDBX Classes", 27, 0, 1153, 384},
    {100, u"AcDbAlignedDimensionObjectContextData", u"ACDB_ALDIMOBJECTCONTEXTDATA_CLASS",
     u"AcDbDimensionObjectContextData", u"ObjectDBX Classes", 27, 0, 1153, 384},
    {101, u"AcDbAngularDimensionObjectContextData", u"ACDB_ANGDIMOBJECTCONTEXTDATA_CLASS",
     u"AcDbDimensionObjectContextData", u"ObjectDBX Classes", 27, 0, 1153, 384},
    {102, u"AcDbDiametricDimensionObjectContextData", u"ACDB_DMDIMOBJECTCONTEXTDATA_CLASS",
     u"AcDbDimensionObjectContextData", u"ObjectDBX Classes", 27, 0, 1153, 384},
    {103, u"AcDbOrdinateDimensionObjectContextData", u"ACDB_ORDDIMOBJECTCONTEXTDATA_CLASS",
     u"AcDbDimensionObjectContextData", u"ObjectDBX Classes", 27, 0, 1153, 384},
    {104, u"AcDbRadialDimensionObjectContextData", u"ACDB_RADIMOBJECTCONTEXTDATA_CLASS",
     u"AcDbDimensionObjectContextData", u"ObjectDBX Classes", 27, 0, 1153, 384},
    {105, u"AcDbRadialDimensionLargeObjectContextData", u"ACDB_RADIMLGOBJECTCONTEXTDATA_CLASS",
     u"AcDbRadialDimensionObjectContextData", u"ObjectDBX Classes", 27, 0, 1153, 384},
    {106, u"AcDbFcfObjectContextData", u"ACDB_FCFOBJECTCONTEXTDATA_CLASS",
     u"AcDbAnnotScaleObjectContextData", u"ObjectDBX Classes", 27, 0, 1153, 384},
    {107, u"AcDbHatchScaleContextData", u"ACDB_HATCHSCALECONTEXTDATA_CLASS",
     u"AcDbAnnotScaleObjectContextData", u"ObjectDBX Classes", 27, 0, 1153, 384},
    {108, u"AcDbHatchViewContextData", u"ACDB_HATCHVIEWCONTEXTDATA_CLASS",
     u"AcDbHatchScaleContextData", u"ObjectDBX Classes", 27, 0, 1153, 384},
    {109, u"AcDbLeaderObjectContextData", u"ACDB_LEADEROBJECTCONTEXTDATA_CLASS",
     u"AcDbAnnotScaleObjectContextData", u"ObjectDBX Classes", 27, 0, 1153, 384},
    {110, u"AcDbMLeaderObjectContextData", u"ACDB_MLEADEROBJECTCONTEXTDATA_CLASS",
     u"AcDbAnnotScaleObjectContextData", u"ObjectDBX Classes", 27, 0, 1153, 384},
    {111, u"AcDbTextObjectContextData", u"ACDB_TEXTOBJECTCONTEXTDATA_CLASS",
     u"AcDbAnnotScaleObjectContextData", u"ObjectDBX Classes", 27, 0, 1153, 384},
    {112, u"AcDbMTextAttributeObjectContextData", u"ACDB_MTEXTATTRIBUTEOBJECTCONTEXTDATA_CLASS",
     u"AcDbTextObjectContextData", u"ObjectDBX Classes", 27, 0, 1153, 384},
    {137, u"CAseDLPNTableRecord", u"OBJECT_PTR", u"AcDbObject", u"ASE-LPNTableRecord", 19, 0, 1,
     384},
    {139, u"AcDbTable", u"ACAD_TABLE", u"AcDbBlockReference", u"ObjectDBX Classes", 25, 0, 1025,
     387},
    {140, u"AcDbTableStyle", u"TABLESTYLE", u"AcDbObject", u"ObjectDBX Classes", 25, 0, 4095, 384},
    {141, u"AcDbCellStyleMap", u"CELLSTYLEMAP", u"AcDbObject", u"ObjectDBX Classes", 27, 1, 1152,
     384},
    {142, u"AcDbTableGeometry", u"TABLEGEOMETRY", u"AcDbObject", u"ObjectDBX Classes", 27, 1, 1152,
     384},
    {143, u"AcDbLinkedData", u"", u"AcDbObject", u"", 27, 25, 1152, 384},
    {144, u"AcDbLinkedTableData", u"", u"AcDbLinkedData", u"", 27, 25, 1152, 384},
    {145, u"AcDbFormattedTableData", u"", u"AcDbLinkedTableData", u"", 27, 25, 1152, 384},
    {146, u"AcDbTableContent", u"TABLECONTENT", u"AcDbFormattedTableData", u"ObjectDBX Classes", 25,
     21, 1152, 384},
    {147, u"AcDbDataLink", u"DATALINK", u"AcDbObject", u"ObjectDBX Classes", 27, 25, 1152, 384},
    {151, u"AcDbTableTemplate", u"TABLETEMPLATE", u"AcDbTableContent", u"ObjectDBX Classes", 25, 21,
     1152, 384},
    {152, u"AcDbSection", u"SECTIONOBJECT", u"AcDbEntity", u"ObjectDBX Classes", 26, 0, 1025, 387},
    {153, u"AcDbSectionSettings", u"SECTION_SETTINGS", u"AcDbObject", u"ObjectDBX Classes", 26, 0,
     1024, 384},
    {154, u"AcDbSectionManager", u"SECTION_MANAGER", u"AcDbObject", u"ObjectDBX Classes", 26, 0,
     1024, 384},
    {157, u"AcDbDetailViewStyle", u"ACDBDETAILVIEWSTYLE", u"AcDbModelDocViewStyle",
     u"ObjectDBX Classes", 25, 0, 1025, 384},
    {158, u"AcDbSectionViewStyle", u"ACDBSECTIONVIEWSTYLE", u"AcDbModelDocViewStyle",
     u"ObjectDBX Classes", 25, 0, 1025, 384},
    {159, u"AcDbUnderlayDefinition", u"UNDERLAYDEFINITION", u"AcDbObject", u"ObjectDBX Classes", 26,
     0, 1153, 384},
    {160, u"AcDbDwfDefinition", u"DWFDEFINITION", u"AcDbUnderlayDefinition", u"ObjectDBX Classes",
     26, 0, 1153, 384},
    {161, u"AcDbDgnDefinition", u"DGNDEFINITION", u"AcDbUnderlayDefinition", u"ObjectDBX Classes",
     26, 0, 1153, 384},
    {162, u"AcDbPdfDefinition", u"PDFDEFINITION", u"AcDbUnderlayDefinition", u"ObjectDBX Classes",
     26, 0, 1153, 384},
    {163, u"AcDbNavisworksModelDef", u"AcDbNavisworksModelDef", u"AcDbObject", u"ObjectDBX Classes",
     31, 105, 1024, 384},
    {164, u"AcDbUnderlayReference", u"UNDERLAYREFERENCE", u"AcDbEntity", u"ObjectDBX Classes", 26,
     0, 1153, 387},
    {165, u"AcDbPdfReference", u"PDFREFERENCE", u"AcDbUnderlayReference", u"ObjectDBX Classes", 26,
     0, 1153, 384},
    {166, u"AcDbDwfReference", u"DWFREFERENCE", u"AcDbUnderlayReference", u"ObjectDBX Classes", 26,
     0, 1153, 387},
    {167, u"AcDbDgnReference", u"DGNREFERENCE", u"AcDbUnderlayReference", u"ObjectDBX Classes", 26,
     0, 1153, 387},
    {168, u"AcDbNavisworksModel", u"Coordination Model", u"AcDbEntity", u"ObjectDBX Classes", 31,
     105, 1, 387},
    {172, u"AcDbDataTable", u"DATATABLE", u"AcDbObject", u"ObjectDBX Classes", 23, 20, 0, 384},
    {175, u"AcDbGeoPositionMarker", u"POSITIONMARKER", u"AcDbEntity", u"ObjectDBX Classes", 31, 0,
     0, 387},
    {176, u"vlo_VL", u"VLO-VL", u"AcDbObject", u"VL|AutoLISP based application", 22, 42, 129, 384},
};

}  // namespace

std::span<const KvDbEntitiesClassRow> kvdbEntitiesClassRows() { return kRows; }

const KvDbEntitiesClassRow* kvdbEntitiesClassRow(const KvString& className) {
  for (const KvDbEntitiesClassRow& row : kRows)
    if (className == KvString(row.className)) return &row;
  return nullptr;
}

void kvdbRegisterEntitiesClass(KvRxClass*& slot, const KvChar* className, KvRxClass* parent,
                               KvPseudoConstructor constructor) {
  const KvDbEntitiesClassRow* row = kvdbEntitiesClassRow(KvString(className));
  if (!row) throw KvError(eNotInitializedYet);
  KvRxClassDescription d;
  d.name = KvString(className);
  d.parent = parent;
  d.constructor = constructor;
  d.dwgVersion = row->dwgVersion;
  d.maintenanceVersion = row->maintenanceVersion;
  d.proxyFlags = int32_t(row->proxyFlags);
  // The three bases of the table data have no record name and no application.
  if (row->dxfName[0]) d.dxfClassName = KvString(row->dxfName);
  if (row->applicationName[0]) d.applicationName = KvString(row->applicationName);
  d.customFlags = row->customFlags;
  kvrxRegisterClassInto(slot, d);
}
