// The owning handle callers hold a builder through; it refuses every call without a builder.
#ifndef KV_BREP_BUILDER_HANDLE_H
#define KV_BREP_BUILDER_HANDLE_H

#include <cstdint>
#include <memory>

#include "KvIBrepBuilder.h"

class KvBrepBuilderHandle {
 public:
  KvBrepBuilderHandle() = default;
  explicit KvBrepBuilderHandle(std::unique_ptr<KvIBrepBuilder> builder)
      : builder_(std::move(builder)) {}

  // A creator stores its new builder here; the previous one is deleted.
  void set(std::unique_ptr<KvIBrepBuilder> builder) { builder_ = std::move(builder); }
  bool isValid() const { return builder_ != nullptr; }
  KvIBrepBuilder* builder() const { return builder_.get(); }

  // Each call on an empty handle raises KvBrException (3021) before anything else happens.
  KvBrepBuilderId addCoedge(const KvBrepBuilderId& loop, const KvBrepBuilderId& edge,
                            int32_t reversed, const KvGeCurve2d* parameterCurve);
  KvBrepBuilderId addEdge(const KvGeCurve3d* curve, const KvBrepBuilderId& start,
                          const KvBrepBuilderId& end);
  KvBrepBuilderId addEdge(const KvGeCurve3d* curve);
  KvBrepBuilderId addVertex(const KvGePoint3d& point);
  KvBrepBuilderId addFace(const KvGeSurface* surface, int32_t reversed,
                          const KvBrepBuilderId& shell);
  KvBrepBuilderId addLoop(const KvBrepBuilderId& face);
  KvBrepBuilderId addShell(const KvBrepBuilderId& complex);
  KvBrepBuilderId addComplex();
  void setTag(const KvBrepBuilderId& element, uint32_t tag);
  bool endComplex(const KvBrepBuilderId& complex);
  bool endShell(const KvBrepBuilderId& shell);
  bool endFace(const KvBrepBuilderId& face);
  bool endLoop(const KvBrepBuilderId& loop);
  void setFaceMaterial(const KvBrepBuilderId& face, uintptr_t material);
  KvResult setFaceMaterialMapping(const KvBrepBuilderId& face, const KvGiMapper& mapping);
  KvResult setEdgeColor(const KvBrepBuilderId& edge, const KvCmEntityColor& color);
  KvResult setFaceColor(const KvBrepBuilderId& face, const KvCmEntityColor& color);
  KvRxObjectPtr build();
  void setValidationEnabled(bool on);
  const KvArray<BrepBuilderError>* validationErrors() const;

 private:
  KvIBrepBuilder& checked() const;
  std::unique_ptr<KvIBrepBuilder> builder_;
};

#endif  // KV_BREP_BUILDER_HANDLE_H
