// The replay operator of a builder's input: what the build needs to reproduce the body's shape
// (faces with their surfaces and loops, coedges with their parameter curves, the edges' curves),
// captured from a builder, written to and read from a replay file, fed into a fresh builder,
// and drawn for inspection. Vertices, tags, colours, materials, mappings and element flags are
// not recorded; edges are replayed without vertices. The concrete builders' operators derive
// from it and add running the build.
#ifndef KV_BREP_BUILDER_BASE_REPLAY_H
#define KV_BREP_BUILDER_BASE_REPLAY_H

#include <cstdint>
#include <memory>
#include <vector>

#include "KvGeReplayHooks.h"
#include "KvResult.h"

namespace KvJsonData {
class JFile;
class JNode;
}  // namespace KvJsonData

class KvBrepBuilderBase;
class KvBrepBuilderHandle;
class KvGeCurve2d;
class KvGeCurve3d;
class KvGeSurface;

class KvBrepBuilderBaseReplay : public KvReplay::Operator {
 public:
  struct CoedgeEntry {
    // A position in the edge curves.
    int32_t edge = 0;
    bool reversed = false;
    // Into the parameter curves, or null.
    const KvGeCurve2d* curve = nullptr;
  };
  using LoopEntry = std::vector<CoedgeEntry>;
  struct FaceEntry {
    const KvGeSurface* surface = nullptr;
    bool reversed = false;
    std::vector<LoopEntry> loops;
  };
  using ShellEntry = std::vector<FaceEntry>;
  using ComplexEntry = std::vector<ShellEntry>;

  KvBrepBuilderBaseReplay();
  ~KvBrepBuilderBaseReplay() override;

  KvString name() const override { return u"BrepBuilderBase"; }
  // The builder's construction flag and validation switch travel with the recording (keys
  // "constructionFlag" and "validation"), so that a replay builds the body the recorded build
  // made; a node without them leaves the construction values. Reading errors are
  // KvDataReaderError with the path of the property.
  void readInput(KvJsonData::JNode* input) override;
  // A new object node of the document holding the input.
  KvJsonData::JNode* writeInput(KvJsonData::JFile& file) const override;
  // Nothing: the base operator has no output of its own (null).
  KvJsonData::JNode* writeOutput(KvJsonData::JFile& file, bool asReference) const override;
  // A new object node of out that draws the recording whose input node is given: every face
  // with its surface, colour and normal arrows, every loop's edge curves with direction arrows.
  // The same input gives the same node on every call.
  virtual KvJsonData::JNode* writeExtraOutput(KvJsonData::JFile& out, KvJsonData::JNode* input);
  // Records the builder's input; never raises: what was captured before a failure stays.
  // Faces that belong to no shell are not captured.
  virtual void captureInput(const KvBrepBuilderBase& builder);

  // Feeds the recording into the handle's builder and then sets its validation switch to the
  // recorded one. The KvError's code, or eGeneralModelingFailure for any other exception; what
  // was added before a failure stays in the builder.
  KvResult rebuildInto(KvBrepBuilderHandle& handle, bool withoutShells) const;

  int32_t validation() const { return validation_; }
  int32_t constructionFlag() const { return constructionFlag_; }
  const std::vector<ComplexEntry>& complexes() const { return complexes_; }
  int32_t edgeCurveCount() const { return int32_t(edgeCurves_.size()); }
  const KvGeCurve3d* edgeCurveAt(int32_t index) const { return edgeCurves_[size_t(index)].get(); }

 private:
  int32_t validation_ = 0;
  int32_t constructionFlag_ = 2;
  std::vector<ComplexEntry> complexes_;
  // The operator owns every curve and surface here; the builders it feeds never do.
  std::vector<std::unique_ptr<KvGeCurve3d>> edgeCurves_;
  std::vector<std::unique_ptr<KvGeCurve2d>> parameterCurves_;
  std::vector<std::unique_ptr<KvGeSurface>> surfaces_;
};

#endif  // KV_BREP_BUILDER_BASE_REPLAY_H
