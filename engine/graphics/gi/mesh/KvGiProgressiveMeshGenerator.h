#ifndef KV_GI_PROGRESSIVE_MESH_GENERATOR_H
#define KV_GI_PROGRESSIVE_MESH_GENERATOR_H

// Turns one shell into a progressive mesh: loads its triangles into a full mesh (quadrilaterals
// split in two), reports the faces it could not take, attaches the shell's attributes and
// simplifies. Also reads a progressive mesh from a stream. Made for one operation and deleted
// after it; not a runtime object.

#include <cstdint>
#include <memory>
#include <utility>

#include "KvGiFullMesh.h"
#include "KvGiMeshSimplifier.h"
#include "KvGiProgressiveMesh.h"

class KvGiProgressiveMeshGenerator {
 public:
  virtual ~KvGiProgressiveMeshGenerator() = default;
  // Replaces the full mesh with the shell's triangles; the report bits tell what was left out.
  virtual uint8_t setShell(int32_t vertexCount, const KvGePoint3d* vertices, int32_t faceListLength,
                           const int32_t* faceList) = 0;
  // Null when no shell was set or the shell is not a manifold. The attribute arrays hold one
  // entry per vertex, per face and per edge (face-list order) of the shell; an id beyond them
  // raises eInvalidIndex, so face and edge data fit only a shell whose faces were all taken as
  // they stand (report 0).
  virtual KvGiProgressiveMeshPtr generate(const KvGiVertexData* vertexData,
                                          const KvGiFaceData* faceData,
                                          const KvGiEdgeData* edgeData) = 0;
  // A core record into a new mesh; null when the record does not read. Errors raised by the
  // reader propagate.
  virtual KvGiProgressiveMeshPtr read(KvStreamBuf* stream, KvGiMeshHandleResolver* resolver,
                                      int32_t version) = 0;
  virtual KvGiProgressiveMeshPtr readStreamed(KvStreamBuf* stream, KvGiVertexSplitReader* splits,
                                              KvGiMeshHandleResolver* resolver,
                                              int32_t version) = 0;
  virtual const KvGiProgressiveMeshOptions& options() const = 0;
  virtual KvGiProgressiveMeshOptions& options() = 0;
  virtual void setOptions(const KvGiProgressiveMeshOptions& options) = 0;
};

class KvGiProgressiveMeshGeneratorImpl : public KvGiProgressiveMeshGenerator {
 public:
  uint8_t setShell(int32_t vertexCount, const KvGePoint3d* vertices, int32_t faceListLength,
                   const int32_t* faceList) override;
  KvGiProgressiveMeshPtr generate(const KvGiVertexData* vertexData, const KvGiFaceData* faceData,
                                  const KvGiEdgeData* edgeData) override;
  KvGiProgressiveMeshPtr read(KvStreamBuf* stream, KvGiMeshHandleResolver* resolver,
                              int32_t version) override;
  KvGiProgressiveMeshPtr readStreamed(KvStreamBuf* stream, KvGiVertexSplitReader* splits,
                                      KvGiMeshHandleResolver* resolver,
                                      int32_t version) override;
  const KvGiProgressiveMeshOptions& options() const override { return options_; }
  KvGiProgressiveMeshOptions& options() override { return options_; }
  void setOptions(const KvGiProgressiveMeshOptions& options) override { options_ = options; }

  // Where the manifold check of generate tells why a shell is refused; none by default, and
  // then nothing is written. Kept for every later shell.
  void setDiagnosticSink(KvGiFullMesh::DiagnosticSink sink) {
    sink_ = std::move(sink);
    if (mesh_) mesh_->setDiagnosticSink(sink_);
  }

  // One triangle of the walk: vertex indices from 0, face id from 1.
  void addTriangle(int32_t faceId, int32_t i0, int32_t i1, int32_t i2);
  const KvGiFullMesh* fullMesh() const { return mesh_.get(); }
  uint8_t report() const { return report_; }

 private:
  std::unique_ptr<KvGiFullMesh> mesh_;
  uint8_t report_ = 0;
  KvGiProgressiveMeshOptions options_;
  KvGiFullMesh::DiagnosticSink sink_;
  // What the caller's attribute arrays hold: the vertex count, and the faces and edges of the
  // face list's complete faces with positive counts.
  int32_t shellVertices_ = 0;
  int32_t shellFaces_ = 0;
  int64_t shellEdges_ = 0;
};

#endif  // KV_GI_PROGRESSIVE_MESH_GENERATOR_H
