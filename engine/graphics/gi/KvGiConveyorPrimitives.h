// The drawn primitives of KvGiConveyorGeometry, each once, as X(name, parameters, arguments):
// the nodes that take every primitive declare them from this one list, so a primitive added to
// the interface reaches all of them at once and no node can miss or misspell one. The contracts
// stay with the interface in KvGiConveyorGeometry.h. Not in the list: extentsProc, queryProc,
// blockTestProc and boundaryBlockProc, which a node overrides only where it has a reason to.
#ifndef KV_GI_CONVEYOR_PRIMITIVES_H
#define KV_GI_CONVEYOR_PRIMITIVES_H

#include "KvGiConveyorGeometry.h"

// clang-format off
#define KVGI_CONVEYOR_PRIMITIVES(X)                                                              \
  X(plineProc,                                                                                   \
    (const KvGiPolyline& polyline, const KvGeMatrix3d* transform, uint32_t firstSegment,         \
     uint32_t endSegment),                                                                       \
    (polyline, transform, firstSegment, endSegment))                                             \
  X(polylineProc,                                                                                \
    (int32_t count, const KvGePoint3d* points, const KvGeVector3d* normal,                       \
     const KvGeVector3d* extrusion, intptr_t baseMarker),                                        \
    (count, points, normal, extrusion, baseMarker))                                              \
  X(polygonProc,                                                                                 \
    (int32_t count, const KvGePoint3d* points, const KvGeVector3d* normal,                       \
     const KvGeVector3d* extrusion),                                                             \
    (count, points, normal, extrusion))                                                          \
  X(xlineProc, (const KvGePoint3d& p1, const KvGePoint3d& p2), (p1, p2))                         \
  X(rayProc, (const KvGePoint3d& base, const KvGePoint3d& through), (base, through))             \
  X(xlineProc2, (const KvGePoint3d& base, const KvGeVector3d& direction), (base, direction))     \
  X(rayProc2, (const KvGePoint3d& base, const KvGeVector3d& direction), (base, direction))       \
  X(meshProc,                                                                                    \
    (int32_t rows, int32_t columns, const KvGePoint3d* vertices, const KvGiEdgeData* edgeData,   \
     const KvGiFaceData* faceData, const KvGiVertexData* vertexData),                            \
    (rows, columns, vertices, edgeData, faceData, vertexData))                                   \
  X(shellProc,                                                                                   \
    (int32_t vertexCount, const KvGePoint3d* vertices, int32_t faceListSize,                     \
     const int32_t* faceList, const KvGiEdgeData* edgeData, const KvGiFaceData* faceData,        \
     const KvGiVertexData* vertexData),                                                          \
    (vertexCount, vertices, faceListSize, faceList, edgeData, faceData, vertexData))             \
  X(ttfPolyDrawProc,                                                                             \
    (int32_t vertexCount, const KvGePoint3d* vertices, int32_t faceListSize,                     \
     const int32_t* faceList, const uint8_t* pointTypes, const KvGiFaceData* faceData),          \
    (vertexCount, vertices, faceListSize, faceList, pointTypes, faceData))                       \
  X(circle3ptProc,                                                                               \
    (const KvGePoint3d& p1, const KvGePoint3d& p2, const KvGePoint3d& p3,                        \
     const KvGeVector3d* extrusion),                                                             \
    (p1, p2, p3, extrusion))                                                                     \
  X(circleProc,                                                                                  \
    (const KvGePoint3d& center, double radius, const KvGeVector3d& normal,                       \
     const KvGeVector3d* extrusion),                                                             \
    (center, radius, normal, extrusion))                                                         \
  X(circleProc2,                                                                                 \
    (const KvGePoint3d& center, double radius, const KvGeVector3d& normal,                       \
     const KvGeVector3d& startVector, const KvGeVector3d* extrusion),                            \
    (center, radius, normal, startVector, extrusion))                                            \
  X(circArc3ptProc,                                                                              \
    (const KvGePoint3d& p1, const KvGePoint3d& p2, const KvGePoint3d& p3, int32_t arcType,       \
     const KvGeVector3d* extrusion),                                                             \
    (p1, p2, p3, arcType, extrusion))                                                            \
  X(circArcProc,                                                                                 \
    (const KvGePoint3d& center, double radius, const KvGeVector3d& normal,                       \
     const KvGeVector3d& startVector, double sweepAngle, int32_t arcType,                        \
     const KvGeVector3d* extrusion),                                                             \
    (center, radius, normal, startVector, sweepAngle, arcType, extrusion))                       \
  X(ellipArcProc,                                                                                \
    (const KvGeEllipArc3d& arc, const KvGePoint3d* endPoints, int32_t arcType,                   \
     const KvGeVector3d* extrusion),                                                             \
    (arc, endPoints, arcType, extrusion))                                                        \
  X(nurbsProc, (const KvGeNurbCurve3d& curve), (curve))                                          \
  X(textProc,                                                                                    \
    (const KvGePoint3d& position, const KvGeVector3d& u, const KvGeVector3d& v,                  \
     const KvChar* characters, int32_t length, bool raw, const KvGiTextStyle* style,             \
     const KvGeVector3d* extrusion),                                                             \
    (position, u, v, characters, length, raw, style, extrusion))                                 \
  X(textProc2,                                                                                   \
    (const KvGePoint3d& position, const KvGeVector3d& u, const KvGeVector3d& v,                  \
     const KvChar* characters, int32_t length, bool raw, const KvGiTextStyle* style,             \
     const KvGeVector3d* extrusion, const KvGePoint3d* extents),                                 \
    (position, u, v, characters, length, raw, style, extrusion, extents))                        \
  X(shapeProc,                                                                                   \
    (const KvGePoint3d& position, const KvGeVector3d& u, const KvGeVector3d& v,                  \
     int32_t shapeNumber, const KvGiTextStyle* style, const KvGeVector3d* extrusion),            \
    (position, u, v, shapeNumber, style, extrusion))                                             \
  X(rasterImageProc,                                                                             \
    (const KvGePoint3d& origin, const KvGeVector3d& u, const KvGeVector3d& v,                    \
     const KvGiRasterImage* image, int32_t boundaryCount, const KvGePoint2d* boundary,           \
     bool transparency, double brightness, double contrast, double fade),                        \
    (origin, u, v, image, boundaryCount, boundary, transparency, brightness, contrast, fade))    \
  X(metafileProc,                                                                                \
    (const KvGePoint3d& origin, const KvGeVector3d& u, const KvGeVector3d& v,                    \
     const KvGiMetafile* metafile, bool dependsOnViewport, bool dependsOnLayers),                \
    (origin, u, v, metafile, dependsOnViewport, dependsOnLayers))                                \
  X(polypointProc,                                                                               \
    (int32_t count, const KvGePoint3d* points, const KvCmEntityColor* colors,                    \
     const KvCmTransparency* transparencies, const KvGeVector3d* normals,                        \
     const KvGeVector3d* extrusions, const intptr_t* markers, int32_t pointSize),                \
    (count, points, colors, transparencies, normals, extrusions, markers, pointSize))            \
  X(rowOfDotsProc, (int32_t count, const KvGePoint3d& start, const KvGeVector3d& step),          \
    (count, start, step))                                                                        \
  X(pointCloudProc, (const KvGiPointCloud& cloud, const KvGiPointCloudFilter* filter),           \
    (cloud, filter))                                                                             \
  X(edgeProc, (const KvArray<KvGeCurve2d*>& curves, const KvGeMatrix3d* transform),              \
    (curves, transform))
// clang-format on

// One override declaration; the body is the node's own, in its source file.
#define KVGI_DECLARE_CONVEYOR_PRIMITIVE(name, parameters, arguments) void name parameters override;

// Inside a class body: declares every drawn primitive as an override.
#define KVGI_OVERRIDE_CONVEYOR_PRIMITIVES KVGI_CONVEYOR_PRIMITIVES(KVGI_DECLARE_CONVEYOR_PRIMITIVE)

#endif  // KV_GI_CONVEYOR_PRIMITIVES_H
