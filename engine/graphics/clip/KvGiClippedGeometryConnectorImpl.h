// What a clipping node makes besides the clipped primitives (the section where a boundary cuts
// through solids, the part cut away) leaves it through a connector, which sends each primitive
// to nothing, to its own destination, or to an auxiliary output that draws it with traits of its
// own (the section's colour, say) into the geometry its source names. The section output can
// also draw shells as the closed outlines of their loops.
#ifndef KV_GI_CLIPPED_GEOMETRY_CONNECTOR_IMPL_H
#define KV_GI_CLIPPED_GEOMETRY_CONNECTOR_IMPL_H

#include <cstdint>
#include <memory>
#include <vector>

#include "KvGeBoundBlock3d.h"
#include "KvGiConveyorPrimitives.h"
#include "KvGiModuleClasses.h"
#include "KvGiSubEntityTraits.h"

class KvGiConveyorContext;

// Copies the traits named by the mask (changed bits of KvGiSubEntityTraits: 0x1 true colour,
// 0x2 layer, ... 0x400000 auxiliary data) from one traits object to another.
void kvgiCopyMaskedTraits(const KvGiSubEntityTraits& from, KvGiSubEntityTraits& to,
                          uint32_t mask);

class KvGiClippedGeometryOutput : public KvGiConveyorGeometry {
 public:
  // Where an output sends its primitives and whose traits it overrides while it does.
  class ClippedGeometryOutputInterface {
   public:
    virtual ~ClippedGeometryOutputInterface() = default;
    virtual KvGiConveyorGeometry& destinationGeometry() = 0;
    virtual KvGiConveyorContext* conveyorContext() = 0;
  };
  // Decides whether an output takes part in the drawing in a context.
  class EnableQuery {
   public:
    virtual ~EnableQuery() = default;
    virtual bool takesPart(const KvGiClippedGeometryOutput& output,
                           KvGiConveyorContext* context) = 0;
  };

  static constexpr uint32_t kEnabled = 0x1;
  static constexpr uint32_t kWantsSectionPolygons = 0x4;
  static constexpr uint32_t kWantsSectionOutlines = 0x8;
  // Honoured by the section output only.
  static constexpr uint32_t kShellsAsOutlines = 0x10;

  ~KvGiClippedGeometryOutput() override;

  // The counted object this output is.
  virtual KvRxObject& object() = 0;
  // Whether the output is a section output (its outlines and polygons are sections).
  virtual bool isSection() const { return false; }

  // Set by the connector that installs the output, cleared when that connector lets it go or
  // dies: primitives then raise eInvalidContext instead of reaching a connector that is gone.
  ClippedGeometryOutputInterface* sourceInterface() const { return source_; }
  void setSourceInterface(ClippedGeometryOutputInterface* source) { source_ = source; }

  uint32_t flags() const { return flags_; }
  void setFlags(uint32_t flags) { flags_ = flags; }
  bool isEnabled() const { return (flags_ & kEnabled) != 0; }
  uint32_t overrideMask() const { return overrideMask_; }
  void setOverrideMask(uint32_t mask) { overrideMask_ = mask; }
  KvGiSubEntityTraitsData& overrideTraits() { return overrideTraits_; }
  void setEnableQuery(std::shared_ptr<EnableQuery> query) { enableQuery_ = std::move(query); }

  // Asks the enable query, when there is one, in the source's context; eInvalidContext without
  // a source.
  void refreshEnabled();
  void applyTraitOverrides(KvGiConveyorContext* context);
  void restoreTraits(KvGiConveyorContext* context);

  KVGI_OVERRIDE_CONVEYOR_PRIMITIVES
  // Forwarded without trait overrides.
  void boundaryBlockProc(KvGeBoundBlock3d& block, uint32_t& flags) override;

 protected:
  KvGiClippedGeometryOutput() = default;
  // The enable query, flags, override mask and override traits of the other output; null
  // raises eInvalidInput.
  void copySettings(const KvGiClippedGeometryOutput* other);
  ClippedGeometryOutputInterface& source() const;

  // Overrides the source context's traits for one primitive and restores them on the way out,
  // also when the primitive raises.
  class Overriding {
   public:
    explicit Overriding(KvGiClippedGeometryOutput& output);
    ~Overriding();
    Overriding(const Overriding&) = delete;
    Overriding& operator=(const Overriding&) = delete;
    KvGiConveyorGeometry& target() const { return target_; }
    KvGiConveyorContext* context() const { return context_; }

   private:
    KvGiClippedGeometryOutput& output_;
    KvGiConveyorContext* context_;
    KvGiConveyorGeometry& target_;
  };

 private:
  ClippedGeometryOutputInterface* source_ = nullptr;
  std::shared_ptr<EnableQuery> enableQuery_;
  uint32_t flags_ = kEnabled;
  uint32_t overrideMask_ = 0;
  KvGiSubEntityTraitsData overrideTraits_;
  KvGiSubEntityTraitsData savedTraits_;
};

class KvGiSectionGeometryOutputImpl : public KvGiSectionGeometryOutput,
                                      public KvGiClippedGeometryOutput {
 public:
  KvGiSectionGeometryOutputImpl();
  KvRxObject& object() override { return *this; }
  bool isSection() const override { return true; }
  // eInvalidInput unless the other is a section output.
  void assignFrom(const KvRxObject* other) override;
  // With kShellsAsOutlines each loop of the face list (holes too) is drawn as a closed
  // polyline, extruded along its face normal by the traits' thickness when both are given.
  void shellProc(int32_t vertexCount, const KvGePoint3d* vertices, int32_t faceListSize,
                 const int32_t* faceList, const KvGiEdgeData* edgeData,
                 const KvGiFaceData* faceData, const KvGiVertexData* vertexData) override;

 private:
  std::vector<KvGePoint3d> outlinePoints_;
};

class KvGiCuttedGeometryOutputImpl : public KvGiCuttedGeometryOutput,
                                     public KvGiClippedGeometryOutput {
 public:
  KvRxObject& object() override { return *this; }
  // eInvalidInput unless the other is a cut output.
  void assignFrom(const KvRxObject* other) override;
};

class KvGiClippedGeometryConnectorImpl
    : public KvGiConveyorNodeImpl<KvGiClippedGeometryConnector>,
      public KvGiClippedGeometryOutput::ClippedGeometryOutputInterface {
 public:
  enum Route : int32_t { kToNothing = 0, kToDestination = 1, kToOutput = 2 };

  KvGiClippedGeometryConnectorImpl();
  ~KvGiClippedGeometryConnectorImpl() override;

  // Holds the output (null lets the current one go) and becomes its source.
  void setOutput(KvGiClippedGeometryOutput* output);
  KvGiClippedGeometryOutput* output() const { return output_; }
  bool hasOutput() const { return output_ != nullptr; }
  void setDrawContext(KvGiConveyorContext* context) override;
  // The interface whose geometry and context an output of this connector uses instead of the
  // connector's own (the clipping node upstream).
  void setUpstream(ClippedGeometryOutputInterface* upstream);
  ClippedGeometryOutputInterface& outputInterface() { return *this; }
  void setBypassAuxOutput(bool on);
  bool bypassAuxOutput() const { return (flags_ & kBypass) != 0; }
  void setDropAll(bool on);
  bool dropAll() const { return (flags_ & kDropAll) != 0; }
  bool wantsSectionPolygons() const;
  bool wantsSectionOutlines() const;
  // The destination, without re-pointing the sources.
  void storeDestination(KvGiConveyorGeometry* destination) { destination_ = destination; }
  Route route() const { return route_; }

  KvGiConveyorGeometry& destinationGeometry() override;
  KvGiConveyorContext* conveyorContext() override;

 protected:
  KvGiConveyorGeometry& target() override { return pass_; }

 private:
  static constexpr uint32_t kBypass = 0x1;
  static constexpr uint32_t kDropAll = 0x2;
  static constexpr uint32_t kOutputIsSection = 0x4;

  // What every source sends to: each primitive goes on along the route selected.
  class PassToDestination : public KvGiConveyorGeometry {
   public:
    explicit PassToDestination(KvGiClippedGeometryConnectorImpl& owner) : owner_(owner) {}
    KVGI_OVERRIDE_CONVEYOR_PRIMITIVES
    void boundaryBlockProc(KvGeBoundBlock3d& block, uint32_t& flags) override;

   private:
    KvGiConveyorGeometry& geometry() const;
    KvGiClippedGeometryConnectorImpl& owner_;
  };

  void selectRoute();
  void letOutputGo();

  PassToDestination pass_{*this};
  KvRxObjectPtr held_;
  KvGiClippedGeometryOutput* output_ = nullptr;
  KvGiConveyorContext* context_ = nullptr;
  ClippedGeometryOutputInterface* upstream_ = nullptr;
  uint32_t flags_ = 0;
  Route route_ = kToDestination;
};

// Installs the pseudo-constructors of the connector and of both outputs on their class objects
// (registered by the graphics interface module); nothing for a class not registered.
void kvgiInstallClippedGeometryClasses();

#endif  // KV_GI_CLIPPED_GEOMETRY_CONNECTOR_IMPL_H
