// The neutral B-rep builder: a body's complexes, shells, faces, loops, coedges, edges and vertices
// are handed over piece by piece with their geometry, and a builder of some kind makes a body of
// its own kind from them.
#ifndef KV_IBREP_BUILDER_H
#define KV_IBREP_BUILDER_H

#include <cstdint>

#include "BrepBuilderError.h"
#include "KvArray.h"
#include "KvResult.h"
#include "KvRxObject.h"

class KvCmEntityColor;
class KvGeCurve2d;
class KvGeCurve3d;
class KvGePoint3d;
class KvGeSurface;
class KvGiMapper;

// The element kind in the top four bits, the element's index within its kind in the low 28. An
// identifier with all four top bits set is special: its index is the whole value.
class KvBrepBuilderId {
 public:
  enum Kind : uint32_t {
    kComplex = 1,
    kShell = 2,
    kFace = 3,
    kLoop = 4,
    kCoedge = 5,
    kEdge = 6,
    kVertex = 7,
    kSpecial = 15,
  };
  // A face that belongs to no shell, and an edge end without a vertex: the only special values.
  static constexpr uint32_t kNoShell = 0xFFFFFFFDu;   // -3
  static constexpr uint32_t kNoVertex = 0xFFFFFFFBu;  // -5
  static constexpr uint32_t kIndexMask = 0x0FFFFFFFu;

  constexpr KvBrepBuilderId() = default;
  constexpr explicit KvBrepBuilderId(uint32_t value) : value_(value) {}
  constexpr KvBrepBuilderId(Kind kind, uint32_t index)
      : value_((uint32_t(kind) << 28) | (index & kIndexMask)) {}

  static constexpr KvBrepBuilderId noShell() { return KvBrepBuilderId(kNoShell); }
  static constexpr KvBrepBuilderId noVertex() { return KvBrepBuilderId(kNoVertex); }

  constexpr uint32_t value() const { return value_; }
  constexpr uint32_t kind() const { return value_ >> 28; }
  constexpr bool isSpecial() const { return kind() == kSpecial; }
  // The whole value for a special identifier.
  constexpr uint32_t index() const { return isSpecial() ? value_ : (value_ & kIndexMask); }
  constexpr bool operator==(const KvBrepBuilderId& other) const { return value_ == other.value_; }
  constexpr bool operator!=(const KvBrepBuilderId& other) const { return value_ != other.value_; }

 private:
  uint32_t value_ = 0xFFFFFFFFu;
};

// Slot order is the contract between builders, the filler and the replay; do not reorder.
// A builder never owns the curves, surfaces and parameter curves it is given: the caller keeps
// them alive until build has run.
class KvIBrepBuilder {
 public:
  virtual ~KvIBrepBuilder() = default;

  virtual int32_t constructionFlag() const = 0;
  virtual KvBrepBuilderId addCoedge(const KvBrepBuilderId& loop, const KvBrepBuilderId& edge,
                                    bool reversed, const KvGeCurve2d* parameterCurve) = 0;
  virtual KvBrepBuilderId addEdge(const KvGeCurve3d* curve, const KvBrepBuilderId& start,
                                  const KvBrepBuilderId& end) = 0;
  virtual KvBrepBuilderId addEdge(const KvGeCurve3d* curve) = 0;
  virtual KvBrepBuilderId addVertex(const KvGePoint3d& point) = 0;
  virtual KvBrepBuilderId addFace(const KvGeSurface* surface, bool reversed,
                                  const KvBrepBuilderId& shell) = 0;
  virtual KvBrepBuilderId addLoop(const KvBrepBuilderId& face) = 0;
  virtual KvBrepBuilderId addShell(const KvBrepBuilderId& complex) = 0;
  virtual KvBrepBuilderId addComplex() = 0;
  virtual void setTagStart(uint32_t tag) = 0;
  virtual void setTag(const KvBrepBuilderId& element, uint32_t tag) = 0;
  virtual void reserved1() = 0;
  virtual void reserved2() = 0;
  virtual bool endComplex(const KvBrepBuilderId& complex) = 0;
  virtual bool endShell(const KvBrepBuilderId& shell) = 0;
  virtual bool endFace(const KvBrepBuilderId& face) = 0;
  virtual bool endLoop(const KvBrepBuilderId& loop) = 0;
  virtual void reserved3() = 0;
  virtual void reserved4() = 0;
  virtual void reserved5() = 0;
  virtual bool isValidEdge(const KvBrepBuilderId& id) const = 0;
  virtual bool isValidComplex(const KvBrepBuilderId& id) const = 0;
  virtual bool isValidShell(const KvBrepBuilderId& id) const = 0;
  virtual bool isValidFace(const KvBrepBuilderId& id) const = 0;
  virtual bool isValidLoop(const KvBrepBuilderId& id) const = 0;
  virtual void reserved6() = 0;
  virtual void reserved7() = 0;
  virtual void setElementFlag(const KvBrepBuilderId& element, uint32_t flag, bool on) = 0;
  // The material travels as the pointer-sized value of its object identifier.
  virtual void setFaceMaterial(const KvBrepBuilderId& face, uintptr_t material) = 0;
  virtual KvResult setFaceMaterialMapping(const KvBrepBuilderId& face,
                                          const KvGiMapper& mapping) = 0;
  virtual KvResult setEdgeColor(const KvBrepBuilderId& edge, const KvCmEntityColor& color) = 0;
  virtual KvResult setFaceColor(const KvBrepBuilderId& face, const KvCmEntityColor& color) = 0;
  virtual KvRxObjectPtr build() = 0;
  virtual void setValidationEnabled(bool on) = 0;
  // The validator's error list after a build, or null for a builder without a validator.
  virtual const KvArray<BrepBuilderError>* validationErrors() const = 0;
};

#endif  // KV_IBREP_BUILDER_H
