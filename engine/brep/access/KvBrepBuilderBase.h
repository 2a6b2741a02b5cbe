// The common part of every B-rep builder: numbering, the element tables, reference checks, tags,
// flags, colours and materials, and the edge-use map the derived builders' build steps read.
#ifndef KV_BREP_BUILDER_BASE_H
#define KV_BREP_BUILDER_BASE_H

#include <cstdint>
#include <map>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeExtents2d.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint3d.h"
#include "KvIBrepBuilder.h"

class BrepBuilderValidator;

// Colours are kept as their packed word so this layer needs no graphics header; the method
// byte 0xC8 is "none".
constexpr uint32_t kBrepBuilderNoColor = 0xC8000000u;

struct BrepBuilderComplex {
  uint32_t flags = 0;
  KvArray<uint32_t> shells;
};

struct BrepBuilderShell {
  uint32_t flags = 0;
  KvArray<uint32_t> faces;
  uint32_t complex = 0;
};

// The mapping fields of a face, as the graphics mapper holds them.
struct BrepBuilderMapping {
  int32_t projection = 1;
  int32_t uTiling = 1;
  int32_t vTiling = 1;
  int32_t autoTransform = 1;
  KvGeMatrix3d transform;
};

struct BrepBuilderFace {
  uint32_t flags = 0;
  const KvGeSurface* surface = nullptr;
  KvArray<uint32_t> loops;
  bool reversed = false;
  bool colorSet = false;
  uint32_t color = kBrepBuilderNoColor;
  uintptr_t material = 0;
  bool mappingSet = false;
  BrepBuilderMapping mapping;

  // -1 when the position is not below the number of loops.
  int32_t loopIndexAt(int32_t position) const;
  // The colour is copied out only when one was set.
  template <class Color>
  bool readColor(Color& out) const {
    if (colorSet) out = Color(color);
    return colorSet;
  }
  template <class Mapper>
  bool readMapping(Mapper& out) const {
    if (!mappingSet) return false;
    out.projection = mapping.projection;
    out.uTiling = mapping.uTiling;
    out.vTiling = mapping.vTiling;
    out.autoTransform = mapping.autoTransform;
    out.transform = mapping.transform;
    return true;
  }
};

struct BrepBuilderCoedge {
  uint32_t flags = 0;
  uint32_t edge = 0;
  bool reversed = false;
  const KvGeCurve2d* parameterCurve = nullptr;
};

struct BrepBuilderLoop {
  uint32_t flags = 0;
  uint32_t face = 0;
  KvGeExtents2d box;  // kept for derived builders; the base never reads it
  KvArray<BrepBuilderCoedge> coedges;

  int32_t coedgeCount() const { return coedges.length(); }
  // Positions not below the coedge count raise eInvalidIndex.
  uint32_t edgeAt(int32_t position) const { return coedges.checkedAt(position).edge; }
  bool reversedAt(int32_t position) const { return coedges.checkedAt(position).reversed; }
  const KvGeCurve2d* parameterCurveAt(int32_t position) const {
    return coedges.checkedAt(position).parameterCurve;
  }
  // The coedges' edge indices, rebuilt when the cache's length differs from the coedge count.
  const KvArray<uint32_t>& edgeIndices() const;

 private:
  mutable KvArray<uint32_t> edgeCache_;
};

struct BrepBuilderEdge {
  uint32_t flags = 0;
  const KvGeCurve3d* curve = nullptr;
  bool colorSet = false;
  uint32_t color = kBrepBuilderNoColor;
  uint32_t start = KvBrepBuilderId::kNoVertex;  // a vertex index, or -5
  uint32_t end = KvBrepBuilderId::kNoVertex;

  template <class Color>
  bool readColor(Color& out) const {
    if (colorSet) out = Color(color);
    return colorSet;
  }
};

struct BrepBuilderVertex {
  uint32_t flags = 0;
  KvGePoint3d point;
};

// One edge's uses by loops: the first use fills loop B, the second loop A; -1 when absent.
struct BrepBuilderEdgeUses {
  int32_t loopA = -1;
  int32_t loopB = -1;
  int32_t positionA = -1;
  int32_t positionB = -1;
};

class KvBrepBuilderBase : public KvIBrepBuilder {
 public:
  explicit KvBrepBuilderBase(int32_t constructionFlag);
  ~KvBrepBuilderBase() override;
  KvBrepBuilderBase(const KvBrepBuilderBase&) = delete;
  KvBrepBuilderBase& operator=(const KvBrepBuilderBase&) = delete;

  int32_t constructionFlag() const override { return constructionFlag_; }
  KvBrepBuilderId addCoedge(const KvBrepBuilderId& loop, const KvBrepBuilderId& edge, bool reversed,
                            const KvGeCurve2d* parameterCurve) override;
  KvBrepBuilderId addEdge(const KvGeCurve3d* curve, const KvBrepBuilderId& start,
                          const KvBrepBuilderId& end) override;
  KvBrepBuilderId addEdge(const KvGeCurve3d* curve) override;
  KvBrepBuilderId addVertex(const KvGePoint3d& point) override;
  KvBrepBuilderId addFace(const KvGeSurface* surface, bool reversed,
                          const KvBrepBuilderId& shell) override;
  KvBrepBuilderId addLoop(const KvBrepBuilderId& face) override;
  KvBrepBuilderId addShell(const KvBrepBuilderId& complex) override;
  KvBrepBuilderId addComplex() override;
  void setTagStart(uint32_t tag) override;
  void setTag(const KvBrepBuilderId& element, uint32_t tag) override;
  void reserved1() override;
  void reserved2() override;
  // An invalid identifier raises KvError (eInvalidInput).
  bool endComplex(const KvBrepBuilderId& complex) override;
  bool endShell(const KvBrepBuilderId& shell) override;
  bool endFace(const KvBrepBuilderId& face) override;
  bool endLoop(const KvBrepBuilderId& loop) override;
  void reserved3() override;
  void reserved4() override;
  void reserved5() override;
  bool isValidEdge(const KvBrepBuilderId& id) const override;
  bool isValidComplex(const KvBrepBuilderId& id) const override;
  bool isValidShell(const KvBrepBuilderId& id) const override;
  bool isValidFace(const KvBrepBuilderId& id) const override;
  bool isValidLoop(const KvBrepBuilderId& id) const override;
  void reserved6() override;
  void reserved7() override;
  void setElementFlag(const KvBrepBuilderId& element, uint32_t flag, bool on) override;
  void setFaceMaterial(const KvBrepBuilderId& face, uintptr_t material) override;
  // The base has no colours, mappings or body of its own: these raise eNotImplementedYet.
  KvResult setFaceMaterialMapping(const KvBrepBuilderId& face, const KvGiMapper& mapping) override;
  KvResult setEdgeColor(const KvBrepBuilderId& edge, const KvCmEntityColor& color) override;
  KvResult setFaceColor(const KvBrepBuilderId& face, const KvCmEntityColor& color) override;
  KvRxObjectPtr build() override;
  void setValidationEnabled(bool on) override { validationEnabled_ = on; }
  const KvArray<BrepBuilderError>* validationErrors() const override;

  virtual bool isValidVertex(const KvBrepBuilderId& id) const;
  virtual BrepBuilderValidator* validator() const { return nullptr; }

  // Read access for derived builders and validators.
  bool isValidationEnabled() const { return validationEnabled_; }
  uint32_t tagMode() const { return tagMode_; }
  uint32_t nextTag() const { return nextTag_; }
  const KvArray<BrepBuilderComplex*>& complexes() const { return complexes_; }
  const KvArray<BrepBuilderShell*>& shells() const { return shells_; }
  const KvArray<BrepBuilderFace*>& faces() const { return faces_; }
  const KvArray<BrepBuilderVertex*>& vertices() const { return vertices_; }
  const KvArray<BrepBuilderEdge*>& edges() const { return edges_; }
  const KvArray<BrepBuilderLoop*>& loops() const { return loops_; }
  const KvArray<uint32_t>& faceTags() const { return faceTags_; }
  const KvArray<uint32_t>& edgeTags() const { return edgeTags_; }
  // Raises KvError (eInvalidIndex) for an index not below the loop count.
  const BrepBuilderLoop& loopAt(int32_t index) const;

  // The setters the derived builders' colour and mapping operations are: the identifier is
  // checked (eInvalidInput), the value stored and marked set.
  template <class Mapper>
  KvResult applyFaceMaterialMapping(const KvBrepBuilderId& face, const Mapper& mapping) {
    BrepBuilderFace& record = checkedFace(face);
    record.mapping.projection = mapping.projection;
    record.mapping.uTiling = mapping.uTiling;
    record.mapping.vTiling = mapping.vTiling;
    record.mapping.autoTransform = mapping.autoTransform;
    record.mapping.transform = mapping.transform;
    record.mappingSet = true;
    return eOk;
  }
  template <class Color>
  KvResult applyEdgeColor(const KvBrepBuilderId& edge, const Color& color) {
    return applyEdgeColorWord(edge, color.color());
  }
  template <class Color>
  KvResult applyFaceColor(const KvBrepBuilderId& face, const Color& color) {
    return applyFaceColorWord(face, color.color());
  }
  KvResult applyEdgeColorWord(const KvBrepBuilderId& edge, uint32_t packed);
  KvResult applyFaceColorWord(const KvBrepBuilderId& face, uint32_t packed);

  // The edge-use map. buildEdgeUses fills it once; it goes stale when faces are added later,
  // until clearEdgeUses empties it.
  void buildEdgeUses();
  void clearEdgeUses() { edgeUses_.clear(); }
  // Reads the map as it is, without building it.
  bool findPartnerCoedge(uint32_t edge, int32_t loop, int32_t& otherLoop, int32_t& position) const;
  // Builds the map first; the other loop's face is looked up in the caller's map.
  bool findAdjacentFaceValue(uint32_t edge, uint32_t& value, int32_t loop,
                             const std::map<uint32_t, uint32_t>& faceValues);

 private:
  BrepBuilderFace& checkedFace(const KvBrepBuilderId& face);
  uint32_t takeTag() { return nextTag_++; }

  uint32_t nextTag_ = 0;
  uint32_t tagMode_ = 0;  // 0 automatic, 1 start set, 2 explicit
  uint32_t loopCount_ = 0;
  uint32_t faceCount_ = 0;
  uint32_t coedgeCount_ = 0;
  uint32_t vertexCount_ = 0;
  uint32_t edgeCount_ = 0;
  uint32_t shellCount_ = 0;
  uint32_t complexCount_ = 0;
  int32_t constructionFlag_;
  bool validationEnabled_ = true;
  KvArray<BrepBuilderComplex*> complexes_;
  KvArray<BrepBuilderShell*> shells_;
  KvArray<BrepBuilderFace*> faces_;
  KvArray<BrepBuilderVertex*> vertices_;
  KvArray<BrepBuilderEdge*> edges_;
  KvArray<BrepBuilderLoop*> loops_;
  KvArray<uint32_t> faceTags_;
  KvArray<uint32_t> edgeTags_;
  std::map<uint32_t, BrepBuilderEdgeUses> edgeUses_;
};

#endif  // KV_BREP_BUILDER_BASE_H
