// Statuses of the B-rep access layer and the exception that carries one.
#ifndef KV_BR_EXCEPTION_H
#define KV_BR_EXCEPTION_H

#include <cstdint>

#include "KvError.h"

// Values below 3000 are the KvResult codes of the same number.
enum KvBrErrorStatus : int32_t {
  kBrOk = 0,
  kBrNotImplementedYet = 3,
  kBrWrongObjectType = 39,
  // No implementation or no owner path, a query failed, or a traverser's owner of another kind.
  kBrUnrecoverableErrors = 121,
  // No NURBS parameter curve was produced.
  kBrDegenerateGeometry = 147,
  // A subentity type other than 0 to 3, or no element under that type and index.
  kBrWrongSubentityType = 189,
  // A traverser found no first element or no position.
  kBrNotApplicable = 3013,
  // A loop-edge or edge-loop traverser found no usable first coedge.
  kBrUnsuitableTopology = 3020,
  // The handle or traverser has no implementation.
  kBrMissingTopology = 3021,
};

// Message "BREP error %d" with the status; its result code is eInvalidInput whatever the status.
class KvBrErrorContext : public KvErrorContext {
 public:
  explicit KvBrErrorContext(KvBrErrorStatus status) : status_(status) {}
  KvString messageText() const override;
  KvResult resultCode() const override { return eInvalidInput; }
  KvBrErrorStatus status() const { return status_; }

 private:
  KvBrErrorStatus status_;
};

// Thrown by value; a handler of KvError catches it too.
class KvBrException : public KvError {
 public:
  explicit KvBrException(KvBrErrorStatus status);
  // The status in the context; kBrOk for a context of another kind.
  KvBrErrorStatus status() const;
};

#endif  // KV_BR_EXCEPTION_H
