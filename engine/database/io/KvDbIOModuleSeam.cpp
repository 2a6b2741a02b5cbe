#include "KvDbIOModuleSeam.h"

#include "KvDbHeaderRoundTrip.h"

namespace {

KvRxClass* registeredClassOf(KvDbControllerClass rowClass) { return rowClass(); }

constexpr KvDbIOModuleSeam kModuleSeam = {registeredClassOf, kvdbConvertHeaderForVersion};

// Only a test's override changes it, on the test's thread.
const KvDbIOModuleSeam* gSeam = &kModuleSeam;

}  // namespace

const KvDbIOModuleSeam& kvdbIOModuleSeam() { return *gSeam; }

KvDbIOModuleSeamOverride::KvDbIOModuleSeamOverride(const KvDbIOModuleSeam& seam)
    : seam_(seam), previous_(gSeam) {
  if (!seam_.classOf) seam_.classOf = kModuleSeam.classOf;
  if (!seam_.convertHeader) seam_.convertHeader = kModuleSeam.convertHeader;
  gSeam = &seam_;
}

KvDbIOModuleSeamOverride::~KvDbIOModuleSeamOverride() { gSeam = previous_; }
