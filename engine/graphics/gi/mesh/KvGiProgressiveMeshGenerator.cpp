#include "KvGiProgressiveMeshGenerator.h"

#include <cstdlib>
#include <vector>

#include "KvGiEdgeData.h"
#include "KvGiFaceData.h"
#include "KvGiProgressiveMeshCore.h"
#include "KvGiProgressiveMeshImpl.h"

uint8_t KvGiProgressiveMeshGeneratorImpl::setShell(int32_t vertexCount, const KvGePoint3d* vertices,
                                                   int32_t faceListLength,
                                                   const int32_t* faceList) {
  report_ = 0;
  mesh_ = std::make_unique<KvGiFullMesh>();
  if (sink_) mesh_->setDiagnosticSink(sink_);
  shellVertices_ = vertices && vertexCount > 0 ? vertexCount : 0;
  shellFaces_ = 0;
  shellEdges_ = 0;
  for (int32_t i = 0; i < shellVertices_; ++i)
    mesh_->addVertex(i + 1, vertices[i]);
  int32_t faceId = 1;
  for (int64_t i = 0; faceList && i < faceListLength;) {
    const int32_t c = faceList[i];
    const int64_t span = std::llabs(static_cast<int64_t>(c));
    // A face running past the end of the list is not taken, and nothing follows it.
    if (i + span >= faceListLength) {
      report_ |= kKvGiShellBadFace;
      break;
    }
    if (c > 0) {
      ++shellFaces_;
      shellEdges_ += c;
    }
    if (c == 3) {
      addTriangle(faceId, faceList[i + 1], faceList[i + 2], faceList[i + 3]);
      faceId += 1;
    } else if (c == 4) {
      report_ |= kKvGiShellQuadsSplit;
      addTriangle(faceId, faceList[i + 1], faceList[i + 2], faceList[i + 3]);
      addTriangle(faceId + 1, faceList[i + 1], faceList[i + 3], faceList[i + 4]);
      faceId += 2;
    } else {
      report_ |= kKvGiShellBadFace;
    }
    i += span + 1;
  }
  return report_;
}

void KvGiProgressiveMeshGeneratorImpl::addTriangle(int32_t faceId, int32_t i0, int32_t i1,
                                                   int32_t i2) {
  if (!mesh_) mesh_ = std::make_unique<KvGiFullMesh>();
  std::vector<KvGiFullMesh::Vertex*> loop;
  for (int32_t i : {i0, i1, i2}) {
    KvGiFullMesh::Vertex* v = i >= 0 && i < INT32_MAX ? mesh_->vertexById(i + 1) : nullptr;
    if (!v) {
      report_ |= kKvGiShellBadFace;
      return;
    }
    loop.push_back(v);
  }
  switch (mesh_->validateFace(loop, true)) {
    case KvGiFullMesh::kFaceOk:
      mesh_->addFace(faceId, loop);
      break;
    case KvGiFullMesh::kRepeatedVertex:
      report_ |= kKvGiShellRepeatedVertex;
      break;
    case KvGiFullMesh::kDirectedEdgeInUse:
      report_ |= kKvGiShellDirectedEdgeInUse;
      break;
    case KvGiFullMesh::kDegenerateNormal:
      report_ |= kKvGiShellDegenerateNormal;
      break;
    default:
      report_ |= kKvGiShellBadFace;
      break;
  }
}

namespace {

template <typename T>
std::vector<T> copied(const T* values, int64_t count) {
  return values && count > 0 ? std::vector<T>(values, values + count) : std::vector<T>();
}

// A shell's colour index as a face colour: 0 by block, 1 to 255 that index, anything larger
// (256 by layer, 257 none and beyond) by layer.
KvCmEntityColor colorOfIndex(int16_t index) {
  const uint16_t u = static_cast<uint16_t>(index);
  KvCmEntityColor color(uint32_t(KvCmEntityColor::kByLayer) << 24);
  if (u <= 255) color.assignColorIndex(static_cast<int16_t>(u));
  return color;
}

}  // namespace

KvGiProgressiveMeshPtr KvGiProgressiveMeshGeneratorImpl::generate(const KvGiVertexData* vertexData,
                                                                  const KvGiFaceData* faceData,
                                                                  const KvGiEdgeData* edgeData) {
  // A shell none of whose faces could be taken has no surface to build from.
  if (!mesh_ || mesh_->faces().empty() || !mesh_->isNice()) return KvGiProgressiveMeshPtr();
  uint8_t faceFlags = kKvGiFaceNormals;
  uint8_t vertexFlags = 0;
  uint8_t edgeFlags = 0;
  if (faceData) {
    std::vector<KvCmEntityColor> colors;
    std::vector<const void*> materials;
    const bool withColors = faceData->colors || faceData->trueColors;
    // The caller's arrays hold one entry per face of the shell, so that many are read: counting
    // the full mesh's triangles instead would read past them where quadrilaterals were split.
    if (faceData->colors) {
      colors.reserve(size_t(shellFaces_));
      for (int32_t i = 0; i < shellFaces_; ++i)
        colors.push_back(colorOfIndex(faceData->colors[i]));
      faceFlags = kKvGiFaceNormals | kKvGiFaceColors;
    } else if (faceData->trueColors) {
      colors = copied(faceData->trueColors, shellFaces_);
      faceFlags = kKvGiFaceNormals | kKvGiFaceColors;
    }
    if (faceData->materials) {
      materials.assign(faceData->materials, faceData->materials + shellFaces_);
      faceFlags |= kKvGiFaceMaterials;
    }
    mesh_->setFaceData(withColors ? &colors : nullptr, faceData->materials ? &materials : nullptr);
  }
  // Face normals are always delivered, and the core makes them from its corners' normals: so
  // the corners get normals from the faces around them even when no vertex data is given.
  const std::vector<KvGeVector3d> normals =
      copied(vertexData ? vertexData->normals : nullptr, shellVertices_);
  const std::vector<KvCmEntityColor> colors =
      copied(vertexData ? vertexData->trueColors : nullptr, shellVertices_);
  const std::vector<KvGePoint3d> mappings =
      copied(vertexData ? vertexData->mappingCoords : nullptr, shellVertices_);
  if (vertexData && vertexData->normals) vertexFlags |= kKvGiVertexNormals;
  if (vertexData && vertexData->trueColors) vertexFlags |= kKvGiVertexColors;
  if (vertexData && vertexData->mappingCoords) vertexFlags |= kKvGiVertexMappings;
  mesh_->setVertexData((vertexFlags & kKvGiVertexNormals) ? &normals : nullptr,
                       (vertexFlags & kKvGiVertexColors) ? &colors : nullptr,
                       (vertexFlags & kKvGiVertexMappings) ? &mappings : nullptr);
  if (edgeData) {
    const std::vector<uint8_t> bytes = copied(edgeData->visibility(), shellEdges_);
    if (edgeData->visibility()) edgeFlags = kKvGiEdgeValues;
    mesh_->setEdgeData(edgeData->visibility() ? &bytes : nullptr);
  }
  KvGiMeshSimplifier simplifier(*mesh_);
  simplifier.setOptions(options_);
  simplifier.simplify();
  std::unique_ptr<KvGiProgressiveMeshCore> core = simplifier.buildProgressiveMesh();
  if (core) core->setDataFlags(vertexFlags, faceFlags, edgeFlags);
  return KvGiProgressiveMeshImpl::createFor(std::move(core));
}

KvGiProgressiveMeshPtr KvGiProgressiveMeshGeneratorImpl::read(KvStreamBuf* stream,
                                                              KvGiMeshHandleResolver* resolver,
                                                              int32_t version) {
  auto core = std::make_unique<KvGiProgressiveMeshCore>();
  if (!core->read(stream, version, resolver)) return KvGiProgressiveMeshPtr();
  return KvGiProgressiveMeshImpl::createFor(std::move(core));
}

KvGiProgressiveMeshPtr KvGiProgressiveMeshGeneratorImpl::readStreamed(
    KvStreamBuf* stream, KvGiVertexSplitReader* splits, KvGiMeshHandleResolver* resolver,
    int32_t version) {
  if (!splits) return read(stream, resolver, version);
  auto core = std::make_unique<KvGiProgressiveMeshCore>();
  if (!core->readStreamed(stream, splits, version, resolver)) return KvGiProgressiveMeshPtr();
  return KvGiProgressiveMeshImpl::createFor(std::move(core));
}
