#include "KvBrepBuilderBaseReplay.h"

#include <cmath>

#include "KvBrepBuilderBase.h"
#include "KvBrepBuilderHandle.h"
#include "KvError.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeExtents3d.h"
#include "KvGeJsonSerializer.h"
#include "KvGeParamBoxRoutines.h"
#include "KvGeParamInterval.h"
#include "KvGeSurface.h"
#include "KvGeUvBox.h"
#include "KvJsonData.h"
#include "KvRandomGen.h"

namespace {

// Geometry copies are plain base objects holding the copied implementation; the public classes
// have no fields of their own, so they are held through the family's class.
std::unique_ptr<KvGeCurve3d> replayCopyOf(const KvGeCurve3d& curve) {
  return std::unique_ptr<KvGeCurve3d>(static_cast<KvGeCurve3d*>(curve.copy().release()));
}
std::unique_ptr<KvGeCurve2d> replayCopyOf(const KvGeCurve2d& curve) {
  return std::unique_ptr<KvGeCurve2d>(static_cast<KvGeCurve2d*>(curve.copy().release()));
}
std::unique_ptr<KvGeSurface> replayCopyOf(const KvGeSurface& surface) {
  return std::unique_ptr<KvGeSurface>(static_cast<KvGeSurface*>(surface.copy().release()));
}

}  // namespace

KvBrepBuilderBaseReplay::KvBrepBuilderBaseReplay() = default;
KvBrepBuilderBaseReplay::~KvBrepBuilderBaseReplay() = default;

void KvBrepBuilderBaseReplay::captureInput(const KvBrepBuilderBase& builder) {
  try {
    constructionFlag_ = builder.constructionFlag();
    validation_ = builder.isValidationEnabled() ? 1 : 0;
    for (const BrepBuilderEdge* edge : builder.edges())
      edgeCurves_.push_back(edge->curve ? replayCopyOf(*edge->curve) : nullptr);
    for (const BrepBuilderComplex* complex : builder.complexes()) {
      ComplexEntry& complexEntry = complexes_.emplace_back();
      for (const uint32_t shellIndex : complex->shells) {
        ShellEntry& shellEntry = complexEntry.emplace_back();
        const BrepBuilderShell* shell = builder.shells().checkedAt(int32_t(shellIndex));
        for (const uint32_t faceIndex : shell->faces) {
          const BrepBuilderFace* face = builder.faces().checkedAt(int32_t(faceIndex));
          FaceEntry& faceEntry = shellEntry.emplace_back();
          if (face->surface) {
            surfaces_.push_back(replayCopyOf(*face->surface));
            faceEntry.surface = surfaces_.back().get();
          }
          faceEntry.reversed = face->reversed;
          for (const uint32_t loopIndex : face->loops) {
            LoopEntry& loopEntry = faceEntry.loops.emplace_back();
            for (const BrepBuilderCoedge& coedge : builder.loopAt(int32_t(loopIndex)).coedges) {
              CoedgeEntry entry;
              entry.edge = int32_t(coedge.edge);
              entry.reversed = coedge.reversed;
              if (coedge.parameterCurve) {
                parameterCurves_.push_back(replayCopyOf(*coedge.parameterCurve));
                entry.curve = parameterCurves_.back().get();
              }
              loopEntry.push_back(entry);
            }
          }
        }
      }
    }
  } catch (...) {
    // A recording must never change what the build does: what was captured so far stays.
  }
}

KvJsonData::JNode* KvBrepBuilderBaseReplay::writeInput(KvJsonData::JFile& file) const {
  KvJsonData::JNode* node = file.newObjectNode();
  KvJsonData::Writer w(file);
  w.resetTo(node);
  KvGeJsonSerializer geometry(w);
  w.addInt("constructionFlag", constructionFlag_);
  w.addInt("validation", validation_);
  w.addArray("edges");
  // A curve whose copy failed stays a place of its own (edges are known by position): none,
  // which a replay hands to addEdge and so reports.
  for (const auto& curve : edgeCurves_) {
    if (curve)
      geometry.writeCurve3d(nullptr, *curve);
    else
      w.newPropertyAt(w.entry(), nullptr);
  }
  w.exitNode();
  w.addArray("complexes");
  for (const ComplexEntry& complex : complexes_) {
    w.addArray(nullptr);
    for (const ShellEntry& shell : complex) {
      w.addArray(nullptr);
      for (const FaceEntry& face : shell) {
        w.addObject(nullptr);
        if (face.surface) geometry.writeSurface("surface", *face.surface);
        w.addBool("reversed", face.reversed);
        w.addArray("loops");
        for (const LoopEntry& loop : face.loops) {
          w.addArray(nullptr);
          for (const CoedgeEntry& coedge : loop) {
            w.addObject(nullptr);
            w.addInt("edge", coedge.edge);
            w.addBool("reversed", coedge.reversed);
            if (coedge.curve) geometry.writeCurve2d("curve", *coedge.curve);
            w.exitNode();
          }
          w.exitNode();
        }
        w.exitNode();
        w.exitNode();
      }
      w.exitNode();
    }
    w.exitNode();
  }
  w.exitNode();
  w.finishWriting();
  return node;
}

void KvBrepBuilderBaseReplay::readInput(KvJsonData::JNode* input) {
  KvJsonData::Reader r(input);
  KvGeJsonDeserializer geometry(r);
  constructionFlag_ = r.getIntOr("constructionFlag", constructionFlag_);
  validation_ = r.getIntOr("validation", validation_);
  const int32_t edgeCount = r.enterArray("edges");
  for (int32_t i = 0; i < edgeCount; ++i) {
    const KvJsonData::JProperty* next = r.find(r.entry(), nullptr);
    if (next && next->value().type() == KvJsonData::kNone) {
      r.findAndAdvance(r.entry(), nullptr);
      edgeCurves_.push_back(nullptr);
    } else {
      edgeCurves_.push_back(geometry.readCurve3d(nullptr));
    }
  }
  r.exitNode();
  const int32_t complexCount = r.enterArray("complexes");
  for (int32_t c = 0; c < complexCount; ++c) {
    ComplexEntry& complex = complexes_.emplace_back();
    const int32_t shellCount = r.enterArray(nullptr);
    for (int32_t s = 0; s < shellCount; ++s) {
      ShellEntry& shell = complex.emplace_back();
      const int32_t faceCount = r.enterArray(nullptr);
      for (int32_t f = 0; f < faceCount; ++f) {
        r.enterObject(nullptr);
        FaceEntry& face = shell.emplace_back();
        surfaces_.push_back(geometry.readSurface("surface"));
        face.surface = surfaces_.back().get();
        face.reversed = r.getBool("reversed");
        const int32_t loopCount = r.enterArray("loops");
        for (int32_t l = 0; l < loopCount; ++l) {
          LoopEntry& loop = face.loops.emplace_back();
          const int32_t coedgeCount = r.enterArray(nullptr);
          for (int32_t k = 0; k < coedgeCount; ++k) {
            r.enterObject(nullptr);
            CoedgeEntry entry;
            entry.edge = r.getInt("edge");
            entry.reversed = r.getBool("reversed");
            if (r.find(r.entry(), "curve")) {
              parameterCurves_.push_back(geometry.readCurve2d("curve"));
              entry.curve = parameterCurves_.back().get();
            }
            loop.push_back(entry);
            r.exitNode();
          }
          r.exitNode();
        }
        r.exitNode();
        r.exitNode();
      }
      r.exitNode();
    }
    r.exitNode();
  }
  r.exitNode();
  r.finishReading();
}

KvJsonData::JNode* KvBrepBuilderBaseReplay::writeOutput(KvJsonData::JFile&, bool) const {
  return nullptr;
}

KvResult KvBrepBuilderBaseReplay::rebuildInto(KvBrepBuilderHandle& handle,
                                              bool withoutShells) const {
  try {
    std::vector<KvBrepBuilderId> edges;
    edges.reserve(edgeCurves_.size());
    for (const auto& curve : edgeCurves_)
      edges.push_back(handle.addEdge(curve.get()));
    for (const ComplexEntry& complex : complexes_) {
      const KvBrepBuilderId complexId = withoutShells ? KvBrepBuilderId() : handle.addComplex();
      for (const ShellEntry& shell : complex) {
        const KvBrepBuilderId shellId =
            withoutShells ? KvBrepBuilderId::noShell() : handle.addShell(complexId);
        for (const FaceEntry& face : shell) {
          const KvBrepBuilderId faceId = handle.addFace(face.surface, face.reversed, shellId);
          for (const LoopEntry& loop : face.loops) {
            const KvBrepBuilderId loopId = handle.addLoop(faceId);
            for (const CoedgeEntry& coedge : loop) {
              if (coedge.edge < 0 || size_t(coedge.edge) >= edges.size())
                throw KvError(eInvalidIndex);
              handle.addCoedge(loopId, edges[size_t(coedge.edge)], coedge.reversed, coedge.curve);
            }
            handle.endLoop(loopId);
          }
          handle.endFace(faceId);
        }
        if (!withoutShells) handle.endShell(shellId);
      }
      if (!withoutShells) handle.endComplex(complexId);
    }
    handle.setValidationEnabled(validation_ != 0);
  } catch (const KvError& e) {
    return e.resultCode();
  } catch (...) {
    return eGeneralModelingFailure;
  }
  return eOk;
}

KvJsonData::JNode* KvBrepBuilderBaseReplay::writeExtraOutput(KvJsonData::JFile& out,
                                                             KvJsonData::JNode* input) {
  // Drawn from a recording of its own: reading into this operator would add the input to what
  // it holds, and a second call would draw every face twice.
  KvBrepBuilderBaseReplay recording;
  recording.readInput(input);

  KvGeExtents3d all;
  bool any = false;
  for (const auto& curve : recording.edgeCurves_) {
    if (!curve) continue;
    const KvGeExtents3d box = kvgeCurve3dTightExtents(*curve, nullptr);
    if (!any)
      all = box;
    else
      all.includeExtents(box);
    any = true;
  }
  const double step = any ? 0.01 * (all.maxPoint - all.minPoint).length() : 0.0;

  // A fixed start, so that the same recording is always drawn in the same colours.
  KvRandomSource random(std::make_unique<KvRandomGenMinstd>(1));
  auto colorOf = [&](KvReplayDisplayProps& properties) {
    for (double& channel : properties.color)
      channel = random.uniformInt(0, 255) / 255.0;
  };

  KvJsonData::JNode* node = out.newObjectNode();
  KvJsonData::Writer w(out);
  w.resetTo(node);
  KvGeJsonSerializer geometry(w);
  w.addArray("complexesVis");
  for (const ComplexEntry& complex : recording.complexes_) {
    w.addArray(nullptr);
    for (const ShellEntry& shell : complex) {
      w.addArray(nullptr);
      for (const FaceEntry& face : shell) {
        w.addObject(nullptr);
        geometry.writeSurface("surface", *face.surface);
        KvReplayDisplayProps faceProperties;
        colorOf(faceProperties);
        geometry.writeDisplayProps("faceProps", faceProperties, false);
        w.addArray("surfaceNormals");
        KvGeUvBox box;
        face.surface->getEnvelope(box);
        for (const KvReplayVisualArrow& arrow :
             kvGeSurfaceNormalArrows(*face.surface, !face.reversed, step, box)) {
          geometry.writeVisualArrow(nullptr, arrow, false);
          geometry.writeDisplayProps(nullptr, faceProperties, false);
        }
        w.exitNode();
        w.addArray("loops");
        for (const LoopEntry& loop : face.loops) {
          KvReplayDisplayProps loopProperties;
          loopProperties.width = 4.0;
          colorOf(loopProperties);
          w.addArray(nullptr);
          for (const CoedgeEntry& coedge : loop) {
            if (coedge.edge < 0 || coedge.edge >= recording.edgeCurveCount()) continue;
            const KvGeCurve3d* curve = recording.edgeCurveAt(coedge.edge);
            if (!curve) continue;
            geometry.writeCurve3d(nullptr, *curve);
            geometry.writeDisplayProps(nullptr, loopProperties, false);
            KvGeParamInterval interval;
            curve->getInterval(interval);
            KvReplayVisualArrow arrow;
            if (KvReplayVisualArrow::fromCurveEnd(*curve, !coedge.reversed, 0.4 * step, interval,
                                                  arrow)) {
              geometry.writeVisualArrow(nullptr, arrow, false);
              geometry.writeDisplayProps(nullptr, loopProperties, false);
            }
          }
          w.exitNode();
        }
        w.exitNode();
        w.exitNode();
      }
      w.exitNode();
    }
    w.exitNode();
  }
  w.exitNode();
  w.finishWriting();
  return node;
}
