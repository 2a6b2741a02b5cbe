// The document's own exception turned into the engine's error where the document answers code
// outside it (the B-rep access views, the modeller's queries): callers above the document know
// only KvError.
#ifndef ACIS_ENGINE_ERROR_H
#define ACIS_ENGINE_ERROR_H

#include <cstdint>

#include "AcisStreams.h"
#include "KvError.h"
#include "KvResult.h"

namespace ACIS {

// The result code that stands for an ABException code (see ABException for their meanings).
inline KvResult resultOfAbException(int32_t code) {
  switch (code) {
    case 1:
      return eOutOfMemory;
    case 2:
    case 3:
    case 4:
    case 6:
    case 14:
      return eInvalidInput;
    case 5:
      return eNotImplementedYet;
    case 10:
      return eNotApplicable;
    case 11:
      return eCannotRestoreFromAcisFile;
    case 13:
      return eWrongObjectType;
    default:
      return eGeneralModelingFailure;
  }
}

[[noreturn]] inline void throwAsEngineError(const ABException& e) {
  throw KvError(resultOfAbException(e.code()));
}

}  // namespace ACIS

#endif
