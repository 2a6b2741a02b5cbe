#include "AcisBBValidator.h"

#include "AcisTolerantData.h"
#include "KvBrepBuilderBase.h"
#include "KvError.h"

AcisBBValidator::AcisBBValidator(const KvGeTolerance& acisTolerance,
                                 const KvGeTolerance& baseTolerance,
                                 const KvBrepBuilderBase* builder)
    : BrepBuilderValidator(baseTolerance, builder), acisTolerance_(acisTolerance) {}

void AcisBBValidator::validate() {
  if (builder_ == nullptr || !enabled_) return;
  const double tol = tol_.equalPoint;
  if (!checkLoopsNotEmpty() || !checkParameterIntervals(tol) || !checkEdgeTolerances(tol))
    raiseLast();
  skipFaces_.clear();
}

void AcisBBValidator::writeSectionHeaders(KvString& message, const KvString& title, int32_t face,
                                          int32_t loop) {
  if (face != -1 && facePending_) {
    KvString header;
    header.setFormatted(u"\n\nFace %i: %s", int(face), title.c_str());
    message += header;
    facePending_ = false;
  }
  if (loop != -1 && loopPending_) {
    KvString header;
    header.setFormatted(u"\nLoop %i", int(loop));
    message += header;
    loopPending_ = false;
  }
}

void AcisBBValidator::addError(KvResult code, const KvString& title, const KvString& detail,
                               int32_t face, int32_t loop) {
  KvString message;
  writeSectionHeaders(message, title, face, loop);
  message += KvString(u"\n\t");
  message += detail;
  BrepBuilderError error;
  error.code = code;
  error.message = message;
  errors_.pushBack(error);
}

bool AcisBBValidator::checkEdgeTolerances(double tol) {
  if (builder_ == nullptr) return false;
  if (!enabled_) return true;
  double threshold = tol;
  if (tolerantData_ != nullptr && tolerantData_->extents.isValidExtents()) {
    const double diagonal =
        (tolerantData_->extents.maxPoint - tolerantData_->extents.minPoint).length();
    if (diagonal / 100.0 > tol) threshold = diagonal / 100.0;
  }
  bool ok = true;
  const KvArray<BrepBuilderFace*>& faces = builder_->faces();
  for (int32_t f = 0; f < faces.length(); ++f) {
    facePending_ = true;
    for (uint32_t loopIndex : faces[f]->loops) {
      loopPending_ = true;
      for (const BrepBuilderCoedge& coedge : builder_->loopAt(int32_t(loopIndex)).coedges) {
        const int32_t e = int32_t(coedge.edge);
        const AcisTolerantEdge* record =
            tolerantData_ != nullptr && e < tolerantData_->edges.length() ? tolerantData_->edges[e]
                                                                          : nullptr;
        KvString detail;
        if (record == nullptr) {
          detail.setFormatted(u"\nEdge %i wasn't processed during tolerant geometry calculations.",
                              e);
          addError(eInvalidInput, KvString(u"Error - edge wasn't processed."), detail, -1, -1);
          ok = false;
          continue;
        }
        // Large tolerances are warnings: the document can carry them.
        if (record->tolerance > threshold) {
          detail.setFormatted(u"\nEdge %i has the tolerance (%.7f) which is greater than 0.01 of "
                              u"extense diagonal(%.7f).",
                              e, record->tolerance, threshold);
          addError(eInvalidInput, KvString(u"Warning - edge has too big tolerance."), detail, -1,
                   -1);
        }
        if (record->start != nullptr && record->start->tolerance > threshold) {
          detail.setFormatted(u"\nStart vertex of edge %i has the tolerance (%.7f) which is "
                              u"greater than 0.01 of extense diagonal(%.7f).",
                              e, record->start->tolerance, threshold);
          addError(eInvalidInput, KvString(u"Warning - vertex has too big tolerance."), detail, -1,
                   -1);
        }
        if (record->end != nullptr && record->end->tolerance > threshold) {
          detail.setFormatted(u"\nEnd vertex of edge %i has the tolerance (%.7f) which is greater "
                              u"than 0.01 of extense diagonal(%.7f).",
                              e, record->end->tolerance, threshold);
          addError(eInvalidInput, KvString(u"Warning - vertex has too big tolerance."), detail, -1,
                   -1);
        }
      }
    }
  }
  return ok;
}
