// The B-rep builder of the modeller: the complexes, shells, faces, loops, coedges, edges and
// vertices recorded through the common builder interface become one modeller body, built
// through a topology factory, with the recorded colours, materials and mappings handed to an
// attribute setter. The body comes back inside a KvMdBrepBuilderHelpers::KvMdBodyResult.
#ifndef MD_BREP_BUILDER_H
#define MD_BREP_BUILDER_H

#include <cstdint>
#include <memory>

#include "KvArray.h"
#include "KvBrepBuilderBase.h"
#include "MdBBValidator.h"

class KvBrepBuilderHandle;
class KvGeCurve3d;
class KvMdBrepBuilderAttribSetter;
class KvMdTopologyFactory;
class KvMdVertex;
class MdVertexGrid;

class MdBrepBuilder : public KvBrepBuilderBase {
 public:
  // The setter is not owned and must outlive every build; null makes no attributes.
  MdBrepBuilder(int32_t constructionFlag, KvMdBrepBuilderAttribSetter* attribSetter);
  ~MdBrepBuilder() override;

  // An id the base does not take for a face (an edge for the edge colour) raises eInvalidInput.
  KvResult setFaceMaterialMapping(const KvBrepBuilderId& face, const KvGiMapper& mapping) override;
  // A colour of a method other than by layer, by block, by colour, by index, foreground or
  // none is refused with eInvalidInput and not stored.
  KvResult setEdgeColor(const KvBrepBuilderId& edge, const KvCmEntityColor& color) override;
  KvResult setFaceColor(const KvBrepBuilderId& face, const KvCmEntityColor& color) override;
  // A KvMdBrepBuilderHelpers::KvMdBodyResult holding the new body, which the result owns.
  // Every fault raises KvError and returns nothing; the faults it records go to the validator's
  // list first, and the first of them is the error's message. A fault that the build could step
  // over (a coedge the factory did not make, a face without the loops its surface needs) still
  // fails the build: a body with a hole would pass for the drawing's solid.
  KvRxObjectPtr build() override;
  BrepBuilderValidator* validator() const override { return &m_validator; }

  MdBBValidator& mdValidator() const { return m_validator; }
  KvMdBrepBuilderAttribSetter* attribSetter() const { return m_attribSetter; }
  void setAttribSetter(KvMdBrepBuilderAttribSetter* setter) { m_attribSetter = setter; }

 private:
  // The first vertex made so far within the tolerance of the curve's start (end 0) or end
  // (end 1) point, else a new one appended to m_vertices; a curve without that end raises
  // eInfinite.
  KvMdVertex* findOrCreateVertexAt(KvMdTopologyFactory& factory, const KvGeCurve3d& curve,
                                   int32_t end);
  // The vertex of builder vertex id, made at its point on first use; eInvalidIndex for an id
  // beyond the table.
  KvMdVertex* recordedVertex(KvMdTopologyFactory& factory, uint32_t id);

  KvMdBrepBuilderAttribSetter* m_attribSetter;
  mutable MdBBValidator m_validator;
  // During a build: entry i is the vertex of builder vertex i (null until used); vertices made
  // at curve ends follow them. Emptied when the build ends: the vertices go with the body.
  KvArray<KvMdVertex*> m_vertices;
  std::unique_ptr<MdVertexGrid> vertexGrid_;
};

// A new modeller builder of the construction flag with the attribute setter (not owned), put
// into the holder, which deletes the builder it held.
void kvmdCreateMdBrepBuilder(KvBrepBuilderHandle& holder, int32_t constructionFlag,
                             KvMdBrepBuilderAttribSetter* attribSetter);

#endif  // MD_BREP_BUILDER_H
