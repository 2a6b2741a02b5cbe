// The modeller's share of section geometry: the body cut by the section plane, the cut faces
// turned into boundary curves and fill hatches, and the section settings' properties given to
// every produced entity.
#ifndef MODELER_GEOMETRY_SECTION_H
#define MODELER_GEOMETRY_SECTION_H

#include <cstdint>

#include "KvArray.h"
#include "KvDbObjectId.h"
#include "KvModelerGeometry.h"
#include "KvResult.h"
#include "KvString.h"

class KvBrBrep;
class KvBrFace;
class KvDbDatabase;
class KvDbHatch;
class KvDbSectionSettings;
class KvGeCurve2d;
class KvGeMatrix2d;
class KvGeNurbCurve2d;
class KvGePlane;
struct KvDbSectionGeometryContext;

namespace ModelerGeometryUtilsVZ {

// The section plane through the section's first vertex with its back direction as normal; the
// cut faces join the context's work entities. With background or foreground to be produced the
// solid is parted by the plane: the part on the normal's side joins the background, the other
// the foreground, each that is asked for (eNotImplementedYet for a body that cannot be parted),
// and the produced flag stays false. Else the produced flag, when given, tells whether the body
// lies below the plane.
KvResult cutBySectionPlane(const KvModelerGeometry& modeller, KvDbEntity* entity, bool* produced,
                           KvDbSectionGeometryContext& context);
// Decided by the first vertex off the plane, else the first of five samples on each edge off it,
// else the first face middle off it: below means a signed distance under -1e-10. A body lying
// in the plane is not below it.
bool isBodyBelowPlane(const KvModelerGeometry& modeller, const KvGePlane& plane);
// The work entities as boundary curves and, for regions and surfaces, fill hatches, each list
// given its section properties.
void processSectionPieces(KvDbSectionGeometryContext& context);
// Solids, regions, bodies and surfaces exploded down to their curves; other entities appended.
void explodeToCurves(const KvDbEntity* entity, KvArray<KvDbEntityPtr>& output);
// One hatch per face with loops, in face order, attached to the database when one is given.
void hatchesFromBrep(const KvBrBrep& brep, KvDbDatabase* database, KvArray<KvDbEntityPtr>& output);
// The hatch in the plane of the face at the first curve's start, and the map from the face's
// parameter space onto the hatch's plane.
void hatchForFace(const KvBrBrep& brep, const KvBrFace& face, KvGeMatrix2d& transform,
                  KvSmartPtr<KvDbHatch>& hatch, const KvGeCurve2d& firstCurve,
                  KvDbDatabase* database);
void applySectionProperties(KvDbSectionGeometryContext& context, int32_t kind,
                            KvArray<KvDbEntityPtr>& entities);
void applySectionHatchPattern(KvDbHatch& hatch, int32_t kind, const KvDbSectionSettings& settings,
                              int32_t sectionType);
// Degree 1, two control points, not rational or both weights 1 within 1e-10.
bool isStraightNurbs2d(const KvGeNurbCurve2d& curve);
// The record of the name in the drawing's linetype or layer table; null without a database or
// for a name the table lacks.
KvDbObjectId linetypeIdByName(KvDbDatabase* database, const KvString& name);
KvDbObjectId layerIdByName(KvDbDatabase* database, const KvString& name);

}  // namespace ModelerGeometryUtilsVZ

#endif  // MODELER_GEOMETRY_SECTION_H
