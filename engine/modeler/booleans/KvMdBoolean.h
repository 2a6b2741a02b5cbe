#ifndef KV_MD_BOOLEAN_H
#define KV_MD_BOOLEAN_H

// The public face of a boolean of two modeller bodies: union, subtraction or intersection, with
// the result in place of the first input. One object serves one run: construct, set the inputs,
// run, take the result, destroy. Destroying it releases whatever inputs and intermediate bodies
// it still holds; a result taken belongs to the caller.

#include <cstdint>

#include "KvGeTolerance.h"
#include "KvString.h"

class KvMdBody;
class KvMdBooleanCallbacks;
class KvMdBooleanImpl;
class KvMdBooleanSettings;

class KvMdBoolean {
 public:
  // The result codes of booleans and sculpts.
  enum ErrorCode : int32_t {
    kSuccess = 0,
    kNotImplemented = 1,
    kNullInputBody = 2,
    kNullOutputBody = 3,
    kBadTolerance = 4,
    kInvalidInput = 5,
    kInvalidInputBody = 6,
    kCreateSeamEdgesCrash = 7,
    kInvalidSubdividedBody = 8,
    kInvalidOutputBody = 9,
    kInvalidIntersectionGraph = 10,
    kIncorrectIntersections = 11,
    kUnknownError = 12,
    kFindShellComponentsFailed = 13,
    kFilterShellComponentsFailed = 14,
    kMergeShellComponentsFailed = 15,
    kRestoreOverlapsCrash = 16,
    kBodySubdivisionCrash = 17,
    kSolidBooleanCrash = 18,
    kSheetBooleanCrash = 19,
    kVoidSubtractionCrash = 20,
    kBodyJoinCrash = 21,
    kMassBooleanCrash = 22,
    kSplitBodyCrash = 23,
    kSheetSolidBooleanCrash = 24,
    kSculptCrash = 25,
  };

  // The settings are copied.
  explicit KvMdBoolean(const KvMdBooleanSettings& settings);
  ~KvMdBoolean();
  KvMdBoolean(const KvMdBoolean&) = delete;
  KvMdBoolean& operator=(const KvMdBoolean&) = delete;

  // Index 0 or 1. Without takeOwnership the boolean works on a deep copy and leaves the caller's
  // body untouched.
  void setInputBody(int32_t index, KvMdBody* body, bool takeOwnership);
  // Not owned; must outlive the run. Null installs none.
  void setCallbacks(KvMdBooleanCallbacks* callbacks);
  // A KvError (code 5) leaves for a second run and for a non-regularized request other than an
  // intersection of sheets; every other failure is a returned code.
  ErrorCode run();
  // The caller owns what it gets; null after a failed run.
  KvMdBody* takeResultBody();
  // The tolerance the run ended with (preprocessing may raise it).
  KvGeTolerance& tolerance();

  // The text of a code; "Unknown message (code: %d)" outside 0 to 25.
  static KvString errorText(int32_t code);

 private:
  KvMdBooleanImpl* impl_;
};

#endif  // KV_MD_BOOLEAN_H
