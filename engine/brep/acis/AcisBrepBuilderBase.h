// The builder that makes one solid-model (ACIS) document from the neutral builder input: a body
// with its lumps, shells, faces, loops, coedges, edges and vertices and their geometry records.
// The topology is done here; the records from geometry come from the document's build context.
#ifndef ACIS_BREP_BUILDER_BASE_H
#define ACIS_BREP_BUILDER_BASE_H

#include <cstdint>
#include <memory>

#include "AcisBBValidator.h"
#include "KvBrepBuilderBase.h"

class KvCmEntityColor;

namespace ACIS {
class ENTITY;
class File;
}  // namespace ACIS

class AcisBrepBuilderBase : public KvBrepBuilderBase {
 public:
  // Construction flag 1 builds a solid (single-sided faces, every edge between two faces);
  // anything else an open sheet with double-sided faces.
  explicit AcisBrepBuilderBase(int32_t constructionFlag);
  ~AcisBrepBuilderBase() override;

  // With validation on, a parameter curve must be a NURBS curve (eInvalidInput).
  KvBrepBuilderId addCoedge(const KvBrepBuilderId& loop, const KvBrepBuilderId& edge, bool reversed,
                            const KvGeCurve2d* parameterCurve) override;
  // Each build starts its own error records; the first fault of this build is what is thrown.
  KvRxObjectPtr build() override;
  BrepBuilderValidator* validator() const override { return validator_.get(); }
  AcisBBValidator& acisValidator() const { return *validator_; }

  // A new, empty document; the caller owns it.
  virtual ACIS::File* newDocument() const;
  // Sets the result, which owns the document from then on; on any code but eOk nothing may keep
  // the document, which the build then frees.
  virtual KvResult makeResult(ACIS::File* document, KvRxObjectPtr& result) = 0;

  // The collapsed edge at the apex of a cone or a pole of a sphere or torus.
  bool isPoleEdge(uint32_t face, uint32_t edge) const;
  // The parameter curve of the edge's other coedge, for solids; null otherwise.
  const KvGeCurve2d* partnerParamCurve(uint32_t edge, uint32_t face, int32_t loopPosition);
  // The colour as the document's colour attributes: a true colour with its nearest index, else
  // an index; methods without an index (pen, layer off, none) set nothing.
  static void applyColor(ACIS::ENTITY& record, const KvCmEntityColor& color);
  // The builder face's material mapping, material and colour, in that order, on its document
  // face.
  static void applyFaceAttributes(ACIS::ENTITY& documentFace, const BrepBuilderFace& face);

 private:
  std::unique_ptr<AcisBBValidator> validator_;
};

#endif  // ACIS_BREP_BUILDER_BASE_H
