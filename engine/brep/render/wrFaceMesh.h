// The last steps of a shaded face: its triangles, cornered by nodes of the parameter-space graph
// or by cell-tree loop vertices, become the face's mesh record (points, normals, index buffers,
// edge kinds), which goes into the render cache, is drawn at once as a shell, or both.
#ifndef WR_FACE_MESH_H
#define WR_FACE_MESH_H

#include <cstdint>

#include "KvArray.h"
#include "KvBrepRenderCache.h"
#include "KvGePoint3d.h"
#include "wrFaceTessellator.h"
#include "wrLoopVertex.h"

class KvBrFace;
class KvGiCommonDraw;
class wrSurface;
struct wrParamDomain;

// The mesh of a face triangulated over the graph. Each triangle holds three nodes; a node's
// sample names a point of sharedPoints (below its length Q) or, at Q + i, a vertex this face made;
// -1 is a node without one yet. Face-local samples are reset afterwards so the nodes serve a later
// face afresh; the graph edges between the triangles keep the kinds given them here. Triangles
// whose parameter-space area is at most areaTolerance stay in the cached copy and are left out of
// the shell drawn. Nothing without triangles; nothing drawn without a draw, nothing cached
// without a cache. KvError eInvalidIndex for a triangle of fewer than three nodes or an index
// outside its array.
void wrBuildFaceMesh(KvGiCommonDraw* draw, const KvArray<stLoop2d>& triangles, const KvBrFace& face,
                     wrSurface& surface, const KvArray<KvGePoint3d>& sharedPoints,
                     wrRenderCache* cache, int32_t faceMarker, double areaTolerance);

// The mesh of a face tessellated through the cell tree: faces is a shell face list of triangles
// {3, a, b, c} over vertices (count 0: a triangle removed). Coincident vertices are welded,
// vertices interpolated on loop segments (onEdge in every welded copy) are removed by
// re-triangulating the ring around them, and boundary edges take the markers (and, through
// edgeColors, the colours) of their B-rep edges. faces gains the ring triangulations and loses
// the triangles they replace. True when at least one triangle remained.
bool wrAssembleFace(KvGiCommonDraw* draw, KvArray<wrLoopVertex>& vertices, KvArray<int32_t>& faces,
                    const KvBrFace& face, wrSurface& surface, wrRenderCache* cache,
                    int32_t faceMarker, const wrEdgeColorMap* edgeColors,
                    const wrParamDomain& domain);

// Draws a face's mesh as one shell in the face's colour: edge visibilities from edgeValues (and
// colours of the edge markers through edgeColors when both are there), every face visibility
// m.visible, the face's fill values when it has them, and either the triangle normals (planar:
// repeated when one stands for all) or the vertex normals. A planar face passes no vertex data,
// or an empty record with emptyVertexRecord.
void wrDrawFaceMesh(KvGiCommonDraw& draw, const KvBrFace& face, const wrRenderCacheElement& m,
                    const KvArray<uint8_t>& edgeValues, const wrEdgeColorMap* edgeColors,
                    bool planar, bool emptyVertexRecord);

#endif  // WR_FACE_MESH_H
