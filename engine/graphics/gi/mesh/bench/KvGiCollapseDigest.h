#ifndef KV_GI_COLLAPSE_DIGEST_H
#define KV_GI_COLLAPSE_DIGEST_H

// A 64-bit digest of everything a simplification recorded, in collapse order: a speed change
// that alters no result leaves it as it was for one mesh and one seed. Doubles enter by their
// bits, so a change in the last place shows.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "KvGiFullMesh.h"
#include "KvGiMeshSimplifier.h"

class KvGiCollapseDigest {
 public:
  void add(uint64_t word) {
    for (int k = 0; k < 8; ++k) {
      state_ ^= (word >> (8 * k)) & 0xFFu;
      state_ *= 0x100000001B3ull;
    }
  }
  void add(double value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    add(bits);
  }
  void add(int32_t value) { add(uint64_t(uint32_t(value))); }
  void add(const KvGePoint3d& p) {
    add(p.x);
    add(p.y);
    add(p.z);
  }
  void add(const KvGeVector3d& v) {
    add(v.x);
    add(v.y);
    add(v.z);
  }
  void add(const KvGiMeshSimplifier::CollapseRecord::CornerEntry& c) {
    add(c.vertexId);
    add(c.faceId);
    add(uint64_t(c.data.color.color()));
    add(c.data.normal);
    add(c.data.mapping);
    add(c.index);
  }
  void add(const KvGiMeshSimplifier::CollapseRecord& r) {
    add(r.keptId);
    add(r.removedId);
    add(r.leftVertexId);
    add(r.rightVertexId);
    add(r.leftFaceId);
    add(r.rightFaceId);
    add(uint64_t(r.placement));
    add(r.newPosition);
    add(r.mu);
    add(r.delta);
    for (const auto& c : r.oppositeCorners)
      add(c);
    for (const auto& c : r.cornersAfter)
      add(c);
    for (const auto& g : r.vertexGroups) {
      add(g.id);
      add(g.position);
      for (const auto& c : g.corners)
        add(c);
    }
    for (const auto& f : r.removedFaces) {
      add(f.id);
      add(f.attributeId);
      for (int32_t x : f.vertices)
        add(x);
      for (int32_t x : f.edgeData)
        add(x);
    }
  }
  // The records, then the mesh they leave: its vertices' places and its faces' cycles.
  static std::string of(const KvGiMeshSimplifier& simplifier, const KvGiFullMesh& mesh) {
    KvGiCollapseDigest d;
    d.add(uint64_t(simplifier.collapses().size()));
    for (const auto& r : simplifier.collapses())
      d.add(r);
    for (const auto& entry : mesh.vertices()) {
      d.add(entry.first);
      d.add(entry.second->position);
    }
    for (const auto& entry : mesh.faces()) {
      d.add(entry.first);
      for (const KvGiFullMesh::Vertex* v : KvGiFullMesh::faceVertices(entry.second.get()))
        d.add(v->id);
    }
    char text[32];
    std::snprintf(text, sizeof text, "digest %016llx", static_cast<unsigned long long>(d.state_));
    return text;
  }

 private:
  uint64_t state_ = 0xCBF29CE484222325ull;
};

#endif  // KV_GI_COLLAPSE_DIGEST_H
