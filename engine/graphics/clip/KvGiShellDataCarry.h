// Carrying a shell's per-edge, per-face and per-vertex data through a cut: the values new
// vertices get (normals, true colours, mapping coordinates interpolated over their face), the
// test that tells a new edge lying on an input edge, and output arrays that collect the entries
// of the pieces before they go downstream as one shell.
#ifndef KV_GI_SHELL_DATA_CARRY_H
#define KV_GI_SHELL_DATA_CARRY_H

#include <cstdint>
#include <vector>

#include "KvCmEntityColor.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvGiEdgeData.h"
#include "KvGiFaceData.h"
#include "KvGiMapper.h"

// Inverse squared-distance weights of the two vertices nearest the point (the third gets 0); a
// point on a vertex gets that vertex alone.
void kvgiNearestPairWeights(const KvGePoint3d& point, const KvGePoint3d& a, const KvGePoint3d& b,
                            const KvGePoint3d& c, double weights[3]);
// Components rounded half up; the low 8 bits of each kept; method byte 0xC2.
KvCmEntityColor kvgiRgbFromComponents(double red, double green, double blue);
// Whether a and b lie on the line of the edge p-q (or are its two ends), within 1e-10.
bool kvgiEdgeLiesOnLine(const KvGePoint3d& p, const KvGePoint3d& q, const KvGePoint3d& a,
                        const KvGePoint3d& b);

namespace InterpolateVertData {
// Linear over the triangle of vertices i0, i1, i2 (nearest-pair weights when it has no area).
KvGeVector3d interpolateOnTriangle(const KvGeVector3d* values, const KvGePoint3d* vertices,
                                   int32_t i0, int32_t i1, int32_t i2, const KvGePoint3d& point);
KvGePoint3d interpolateOnTriangle(const KvGePoint3d* values, const KvGePoint3d* vertices,
                                  int32_t i0, int32_t i1, int32_t i2, const KvGePoint3d& point);
KvCmEntityColor interpolateOnTriangle(const KvCmEntityColor* values, const KvGePoint3d* vertices,
                                      int32_t i0, int32_t i1, int32_t i2, const KvGePoint3d& point);
// Over the triangle of a face of four or more vertices that holds the point (the face laid flat
// and cut into triangles); zero, or black with method 0xC2, when none holds it.
KvGeVector3d interpolateOnPolygon(const KvGeVector3d* values, const KvGePoint3d* vertices,
                                  int32_t count, const int32_t* indices, const KvGePoint3d& point);
KvGePoint3d interpolateOnPolygon(const KvGePoint3d* values, const KvGePoint3d* vertices,
                                 int32_t count, const int32_t* indices, const KvGePoint3d& point);
KvCmEntityColor interpolateOnPolygon(const KvCmEntityColor* values, const KvGePoint3d* vertices,
                                     int32_t count, const int32_t* indices,
                                     const KvGePoint3d& point);
// The triangle form for three indices, the polygon form for more.
KvGeVector3d interpolate(const KvGeVector3d* values, const KvGePoint3d* vertices, int32_t count,
                         const int32_t* indices, const KvGePoint3d& point);
KvGePoint3d interpolate(const KvGePoint3d* values, const KvGePoint3d* vertices, int32_t count,
                        const int32_t* indices, const KvGePoint3d& point);
KvCmEntityColor interpolate(const KvCmEntityColor* values, const KvGePoint3d* vertices,
                            int32_t count, const int32_t* indices, const KvGePoint3d& point);
}  // namespace InterpolateVertData

// The output arrays of a cut shell, one vector per kind; a kind is filled only when the input
// had it (the has* flags), so the shell goes on with exactly the input's kinds.
struct KvGiShellDataOut {
  // Edge data.
  std::vector<int16_t> edgeColors;
  std::vector<KvCmEntityColor> edgeTrueColors;
  std::vector<KvGiObjectId> edgeLayers, edgeLinetypes;
  std::vector<intptr_t> edgeMarkers;
  std::vector<uint8_t> edgeVisibility;
  // Face data.
  std::vector<int16_t> faceColors;
  std::vector<KvCmEntityColor> faceTrueColors;
  std::vector<KvGiObjectId> faceLayers, faceMaterials;
  std::vector<intptr_t> faceMarkers;
  std::vector<uint8_t> faceVisibility;
  std::vector<KvGeVector3d> faceNormals;
  std::vector<KvGiMapper> faceMappers;
  std::vector<KvCmTransparency> faceTransparencies;
  // Vertex data.
  std::vector<KvGeVector3d> vertexNormals;
  std::vector<KvCmEntityColor> vertexTrueColors;
  std::vector<KvGePoint3d> vertexMappingCoords;

  // The input vertex's own entries.
  void appendVertexEntry(const KvGiVertexData* input, int32_t index);

  // Views of the arrays for the shell output: edge data with the input's arrays, the visibility
  // only when some byte is 0 (or the input had one); null when none applies.
  const KvGiEdgeData* edgeData(const KvGiEdgeData* input, KvGiEdgeData& view) const;
  const KvGiFaceData* faceData(const KvGiFaceData* input, KvGiFaceData& view) const;
  const KvGiVertexData* vertexData(const KvGiVertexData* input, KvGiVertexData& view) const;
};

// The entry of input edge `index`: each present array's entry, visibility 1 when the input has
// none.
void kvgiAppendEdgeDataEntry(const KvGiEdgeData* input, int32_t index, KvGiShellDataOut& out);
// A cut edge: default entries in the present arrays, always an invisible visibility byte.
void kvgiAppendDefaultEdgeData(const KvGiEdgeData* input, KvGiShellDataOut& out);
void kvgiAppendFaceDataEntry(const KvGiFaceData* input, int32_t index, KvGiShellDataOut& out);
// The vertex data of a new point on the face whose `count` vertex indices are given:
// interpolated over the face, or, without a face of three or more vertices, the fallbacks (zero
// normal, colour (255, 255, 0), origin).
void kvgiInterpolateVertexData(int32_t count, const int32_t* indices, KvGiShellDataOut& out,
                               const KvGiVertexData* input, const KvGePoint3d* vertices,
                               const KvGePoint3d& point);

#endif  // KV_GI_SHELL_DATA_CARRY_H
