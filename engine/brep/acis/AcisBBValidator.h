// The input validator of the ACIS builder: the base's empty-loop and interval checks, and the
// checks that matter once the input becomes a solid-model document (edge and vertex tolerances
// against the size of the model).
#ifndef ACIS_BB_VALIDATOR_H
#define ACIS_BB_VALIDATOR_H

#include <cstdint>

#include "BrepBuilderValidator.h"
#include "KvArray.h"
#include "KvGeTolerance.h"
#include "KvString.h"

class AcisTolerantData;

class AcisBBValidator : public BrepBuilderValidator {
 public:
  AcisBBValidator(const KvGeTolerance& acisTolerance, const KvGeTolerance& baseTolerance,
                  const KvBrepBuilderBase* builder);

  // Unlike the base, keeps the records of earlier validations in front of the new ones.
  void validate() override;

  bool checkEdgeTolerances(double tol);

  // A record of code, all indices -1, whose message starts with the headers that are due.
  void addError(KvResult code, const KvString& title, const KvString& detail, int32_t face,
                int32_t loop);

  const KvGeTolerance& acisTolerance() const { return acisTolerance_; }
  // Set by the builder before validation; not owned.
  void setTolerantData(const AcisTolerantData* data) { tolerantData_ = data; }
  const AcisTolerantData* tolerantData() const { return tolerantData_; }
  // Positions in a shell's face list of the faces the build leaves out.
  const KvArray<int32_t>& skipFaces() const { return skipFaces_; }

 private:
  void writeSectionHeaders(KvString& message, const KvString& title, int32_t face, int32_t loop);

  KvGeTolerance acisTolerance_;
  bool complexPending_ = true;
  bool shellPending_ = true;
  bool facePending_ = true;
  bool loopPending_ = true;
  const AcisTolerantData* tolerantData_ = nullptr;
  KvArray<int32_t> skipFaces_;
};

#endif  // ACIS_BB_VALIDATOR_H
