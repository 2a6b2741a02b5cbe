#include "KvGeSurfacesIntersector.h"

bool KvGeSurfacesIntersector::dispatchAnalyticCases() { return false; }
bool KvGeSurfacesIntersector::intersectPlanes() { return false; }
bool KvGeSurfacesIntersector::intersectPlanesGiven(const KvGePoint3d&, const KvGePoint3d&,
                                                   const KvGeVector3d&, const KvGeVector3d&) {
  return false;
}
bool KvGeSurfacesIntersector::intersectSpheres() { return false; }
bool KvGeSurfacesIntersector::intersectPlaneSphere() { return false; }
bool KvGeSurfacesIntersector::intersectPlaneCylinder() { return false; }
bool KvGeSurfacesIntersector::intersectCylinders() { return false; }
bool KvGeSurfacesIntersector::intersectCylinderSphere() { return false; }
bool KvGeSurfacesIntersector::intersectConeSphere() { return false; }
bool KvGeSurfacesIntersector::intersectRevolutions() { return false; }
bool KvGeSurfacesIntersector::intersectRevolutionExtrusion() { return false; }
bool KvGeSurfacesIntersector::intersectExtrusions() { return false; }
