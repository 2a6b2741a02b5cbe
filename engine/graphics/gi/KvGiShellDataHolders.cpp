#include "KvGiShellDataHolders.h"

namespace {

template <class T>
const T* exposed(const KvArray<T>& array) {
  return array.isEmpty() ? nullptr : array.data();
}

// Whether a member is selected: by a mask that carries it, or by no mask at all.
template <class M>
bool selected(const void* mask, M member) {
  return !mask || member;
}

template <class T>
void reserveIf(bool on, KvArray<T>& array, int32_t count) {
  if (on && count > 0) array.reserve(count);
}

template <class T>
void clearIf(bool on, KvArray<T>& array) {
  if (on) array.clear();
}

}  // namespace

void KvGiEdgeDataHolder::expose(const KvGiShellEdgeData* m) {
  if (selected(m, m ? m->colors() : nullptr)) data.setColors(exposed(colors));
  if (selected(m, m ? m->trueColors() : nullptr)) data.setTrueColors(exposed(trueColors));
  if (selected(m, m ? m->layers() : nullptr)) data.setLayers(exposed(layers));
  if (selected(m, m ? m->linetypes() : nullptr)) data.setLinetypes(exposed(linetypes));
  if (selected(m, m ? m->selectionMarkers() : nullptr))
    data.setSelectionMarkers(exposed(selectionMarkers));
  if (selected(m, m ? m->visibility() : nullptr)) data.setVisibility(exposed(visibility));
}

void KvGiEdgeDataHolder::reserve(const KvGiShellEdgeData* m, int32_t count) {
  reserveIf(selected(m, m ? m->colors() : nullptr), colors, count);
  reserveIf(selected(m, m ? m->trueColors() : nullptr), trueColors, count);
  reserveIf(selected(m, m ? m->layers() : nullptr), layers, count);
  reserveIf(selected(m, m ? m->linetypes() : nullptr), linetypes, count);
  reserveIf(selected(m, m ? m->selectionMarkers() : nullptr), selectionMarkers, count);
  reserveIf(selected(m, m ? m->visibility() : nullptr), visibility, count);
}

void KvGiEdgeDataHolder::clear(const KvGiShellEdgeData* m) {
  clearIf(selected(m, m ? m->colors() : nullptr), colors);
  clearIf(selected(m, m ? m->trueColors() : nullptr), trueColors);
  clearIf(selected(m, m ? m->layers() : nullptr), layers);
  clearIf(selected(m, m ? m->linetypes() : nullptr), linetypes);
  clearIf(selected(m, m ? m->selectionMarkers() : nullptr), selectionMarkers);
  clearIf(selected(m, m ? m->visibility() : nullptr), visibility);
}

void KvGiFaceDataHolder::expose(const KvGiFaceData* m) {
  if (selected(m, m ? m->colors : nullptr)) data.colors = exposed(colors);
  if (selected(m, m ? m->trueColors : nullptr)) data.trueColors = exposed(trueColors);
  if (selected(m, m ? m->layers : nullptr)) data.layers = exposed(layers);
  if (selected(m, m ? m->selectionMarkers : nullptr))
    data.selectionMarkers = exposed(selectionMarkers);
  if (selected(m, m ? m->visibility : nullptr)) data.visibility = exposed(visibility);
  if (selected(m, m ? m->normals : nullptr)) data.normals = exposed(normals);
  if (selected(m, m ? m->materials : nullptr)) data.materials = exposed(materials);
  if (selected(m, m ? m->mappers : nullptr)) data.mappers = exposed(mappers);
  if (selected(m, m ? m->transparencies : nullptr)) data.transparencies = exposed(transparencies);
}

void KvGiFaceDataHolder::reserve(const KvGiFaceData* m, int32_t count) {
  reserveIf(selected(m, m ? m->colors : nullptr), colors, count);
  reserveIf(selected(m, m ? m->trueColors : nullptr), trueColors, count);
  reserveIf(selected(m, m ? m->layers : nullptr), layers, count);
  reserveIf(selected(m, m ? m->selectionMarkers : nullptr), selectionMarkers, count);
  reserveIf(selected(m, m ? m->visibility : nullptr), visibility, count);
  reserveIf(selected(m, m ? m->normals : nullptr), normals, count);
  reserveIf(selected(m, m ? m->materials : nullptr), materials, count);
  reserveIf(selected(m, m ? m->mappers : nullptr), mappers, count);
  reserveIf(selected(m, m ? m->transparencies : nullptr), transparencies, count);
}

void KvGiFaceDataHolder::clear(const KvGiFaceData* m) {
  clearIf(selected(m, m ? m->colors : nullptr), colors);
  clearIf(selected(m, m ? m->trueColors : nullptr), trueColors);
  clearIf(selected(m, m ? m->layers : nullptr), layers);
  clearIf(selected(m, m ? m->selectionMarkers : nullptr), selectionMarkers);
  clearIf(selected(m, m ? m->visibility : nullptr), visibility);
  clearIf(selected(m, m ? m->normals : nullptr), normals);
  clearIf(selected(m, m ? m->materials : nullptr), materials);
  clearIf(selected(m, m ? m->mappers : nullptr), mappers);
  clearIf(selected(m, m ? m->transparencies : nullptr), transparencies);
}

void KvGiShellDataHolder::expose(const KvGiShellEdgeData* edgeMask, const KvGiFaceData* faceMask,
                                 const KvGiShellVertexData* vertexMask) {
  vertexList = exposed(vertices);
  faceListData = exposed(faceList);
  edgeData = nullptr;
  faceData = nullptr;
  vertexData = nullptr;
  if (edgeMask) {
    edges.expose(edgeMask);
    edgeData = &edges.data;
  }
  if (faceMask) {
    faces.expose(faceMask);
    faceData = &faces.data;
  }
  if (vertexMask) {
    if (vertexMask->normals) vertexAttributes.normals = exposed(vertexNormals);
    if (vertexMask->trueColors) vertexAttributes.trueColors = exposed(vertexColors);
    if (vertexMask->mappingCoords) vertexAttributes.mappingCoords = exposed(vertexPoints);
    vertexData = &vertexAttributes;
  }
}

void KvGiShellDataHolder::reserve(const KvGiShellEdgeData* edgeMask, const KvGiFaceData* faceMask,
                                  const KvGiShellVertexData* vertexMask, int32_t vertexCount,
                                  int32_t faceListSize, int32_t edgeCount, int32_t faceCount) {
  reserveIf(true, vertices, vertexCount);
  reserveIf(true, faceList, faceListSize);
  if (edgeMask) edges.reserve(edgeMask, edgeCount);
  if (faceMask) faces.reserve(faceMask, faceCount);
  if (vertexMask) {
    reserveIf(vertexMask->normals != nullptr, vertexNormals, vertexCount);
    reserveIf(vertexMask->trueColors != nullptr, vertexColors, vertexCount);
    reserveIf(vertexMask->mappingCoords != nullptr, vertexPoints, vertexCount);
  }
}

void KvGiShellDataHolder::clear(const KvGiShellEdgeData* edgeMask, const KvGiFaceData* faceMask,
                                const KvGiShellVertexData* vertexMask) {
  vertices.clear();
  faceList.clear();
  if (edgeMask) edges.clear(edgeMask);
  if (faceMask) faces.clear(faceMask);
  if (vertexMask) {
    clearIf(vertexMask->normals != nullptr, vertexNormals);
    clearIf(vertexMask->trueColors != nullptr, vertexColors);
    clearIf(vertexMask->mappingCoords != nullptr, vertexPoints);
  }
}
