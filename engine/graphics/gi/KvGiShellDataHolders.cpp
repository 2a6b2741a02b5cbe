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

void kvgiCopyEdgeData(KvGiEdgeDataHolder& holder, const KvGiShellEdgeData& data, int64_t count) {
  kvgiCopyRecordArray(holder.colors, data.colors(), count);
  kvgiCopyRecordArray(holder.trueColors, data.trueColors(), count);
  kvgiCopyRecordArray(holder.layers, data.layers(), count);
  kvgiCopyRecordArray(holder.linetypes, data.linetypes(), count);
  kvgiCopyRecordArray(holder.selectionMarkers, data.selectionMarkers(), count);
  kvgiCopyRecordArray(holder.visibility, data.visibility(), count);
  holder.data = KvGiShellEdgeData();
  holder.expose(&data);
}

void kvgiCopyFaceData(KvGiFaceDataHolder& holder, const KvGiFaceData& data, int64_t count) {
  kvgiCopyRecordArray(holder.colors, data.colors, count);
  kvgiCopyRecordArray(holder.trueColors, data.trueColors, count);
  kvgiCopyRecordArray(holder.layers, data.layers, count);
  kvgiCopyRecordArray(holder.selectionMarkers, data.selectionMarkers, count);
  kvgiCopyRecordArray(holder.visibility, data.visibility, count);
  kvgiCopyRecordArray(holder.normals, data.normals, count);
  kvgiCopyRecordArray(holder.materials, data.materials, count);
  kvgiCopyRecordArray(holder.mappers, data.mappers, count);
  kvgiCopyRecordArray(holder.transparencies, data.transparencies, count);
  holder.data = KvGiFaceData();
  holder.expose(&data);
}

void kvgiCopyShellData(KvGiShellDataHolder& holder, const KvGiShellDataCounts& counts,
                       const KvGePoint3d* vertices, const int32_t* faceList,
                       const KvGiShellEdgeData* edgeData, const KvGiFaceData* faceData,
                       const KvGiShellVertexData* vertexData) {
  kvgiCopyRecordArray(holder.vertices, vertices, counts.vertexCount);
  kvgiCopyRecordArray(holder.faceList, faceList, counts.faceListSize);
  const KvGiShellEdgeData* edgeMask = edgeData && counts.edgeCount > 0 ? edgeData : nullptr;
  const KvGiFaceData* faceMask = faceData && counts.faceCount > 0 ? faceData : nullptr;
  const KvGiShellVertexData* vertexMask =
      vertexData && counts.vertexCount > 0 ? vertexData : nullptr;
  if (edgeMask) kvgiCopyEdgeData(holder.edges, *edgeMask, counts.edgeCount);
  if (faceMask) kvgiCopyFaceData(holder.faces, *faceMask, counts.faceCount);
  holder.vertexAttributes = KvGiShellVertexData();
  if (vertexMask) {
    kvgiCopyRecordArray(holder.vertexNormals, vertexMask->normals, counts.vertexCount);
    kvgiCopyRecordArray(holder.vertexColors, vertexMask->trueColors, counts.vertexCount);
    kvgiCopyRecordArray(holder.vertexPoints, vertexMask->mappingCoords, counts.vertexCount);
    // One value for the whole primitive, not an array: it travels as it is.
    holder.vertexAttributes.orientation = vertexMask->orientation;
  }
  holder.expose(edgeMask, faceMask, vertexMask);
}
