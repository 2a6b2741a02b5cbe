// The kernel's replay operators in replay documents, found by operator name: the table the
// program gives the operation recorder at start, and the operand every geometry operator holds
// its curves and surfaces in, written and read as a typed object under a key.
#ifndef KV_GE_REPLAY_CODECS_H
#define KV_GE_REPLAY_CODECS_H

#include <memory>
#include <vector>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeReplayHooks.h"
#include "KvGeSilhouettePiece.h"

class KvGeCurve2d;
class KvGeCurve3d;
class KvGeReplayEntityRef;
struct KvJsonEnumName;
namespace KvJsonData {
class NodeCursor;
}  // namespace KvJsonData

// Every geometry operator's codec, ended by a row with a null name.
extern const KvReplay::OperatorCodec kvGeReplayOperatorCodecs[];

// The operand's object as a typed object under the key: a 2D curve, a 3D curve or a surface,
// recorded as the node links to the object resolve to (the cursor must be a KvJsonData::Writer).
// KvError eBadObjType for an empty operand.
void kvGeWriteReplayOperand(KvJsonData::NodeCursor& cursor, const char* key,
                            const KvGeReplayEntityRef& operand);
// The typed object under the key read as a new object the operand owns, by the first of the 2D
// curve, 3D curve and surface tables that names its "type", recorded as the node's object for
// links read elsewhere (the cursor must be a KvJsonData::Reader); KvError eBadObjType when none
// does.
void kvGeReadReplayOperand(KvJsonData::NodeCursor& cursor, const char* key,
                           KvGeReplayEntityRef& operand);

// The operator as the class its codec serves; KvError eWrongObjectType for another one.
template <class Op>
Op& kvGeReplayOperatorAs(KvReplay::Operator& op) {
  auto* cast = dynamic_cast<Op*>(&op);
  if (!cast) throw KvError(eWrongObjectType, "Replay operator of another class");
  return *cast;
}
template <class Op>
const Op& kvGeReplayOperatorAs(const KvReplay::Operator& op) {
  auto* cast = dynamic_cast<const Op*>(&op);
  if (!cast) throw KvError(eWrongObjectType, "Replay operator of another class");
  return *cast;
}

// The codecs of the operators, one per operation; their slots are the table's rows.
struct KvGeProjectPointCodec {
  static KvReplay::Operator* create();
  static KvJsonData::JNode* writeInput(const KvReplay::Operator& op, KvJsonData::JFile& file);
  static KvJsonData::JNode* writeOutput(const KvReplay::Operator& op, KvJsonData::JFile& file,
                                        bool asReference);
  static void readInput(KvReplay::Operator& op, KvJsonData::JNode* input);
};

struct KvGeFindBoundingBoxCodec {
  static KvReplay::Operator* create();
  static KvJsonData::JNode* writeInput(const KvReplay::Operator& op, KvJsonData::JFile& file);
  static KvJsonData::JNode* writeOutput(const KvReplay::Operator& op, KvJsonData::JFile& file,
                                        bool asReference);
  static void readInput(KvReplay::Operator& op, KvJsonData::JNode* input);
  static void readOutput(KvReplay::Operator& op, KvJsonData::JNode* output);
};

// The sides of a surface join: 1 "kLowerU", 2 "kUpperU", 3 "kLowerV", 4 "kUpperV".
extern const KvJsonEnumName kvGeReplaySideNames[];

struct KvGeJoinWithCodec {
  static KvReplay::Operator* create();
  static KvJsonData::JNode* writeInput(const KvReplay::Operator& op, KvJsonData::JFile& file);
  static KvJsonData::JNode* writeOutput(const KvReplay::Operator& op, KvJsonData::JFile& file,
                                        bool asReference);
  static void readInput(KvReplay::Operator& op, KvJsonData::JNode* input);
};

// The operand kinds by name: 4097 "curve2d", 4098 "curve3d", 4099 "surface".
extern const KvJsonEnumName kvGeReplayCurveTypeNames[];
// 0 "chord", 1 "sqrtChord", 2 "uniform", 15 "customParameterization", 16 "notDefinedKnotParam".
extern const KvJsonEnumName kvGeReplayKnotParameterizationNames[];

struct KvGeSetFitInfoCodec {
  static KvReplay::Operator* create();
  static KvJsonData::JNode* writeInput(const KvReplay::Operator& op, KvJsonData::JFile& file);
  static KvJsonData::JNode* writeOutput(const KvReplay::Operator& op, KvJsonData::JFile& file,
                                        bool asReference);
  static void readInput(KvReplay::Operator& op, KvJsonData::JNode* input);
};

// "CurveSurfInt": the curve, the surface and the tolerance; the points with their curve
// parameters and surface pairs, the overlaps' ranges and their curves in the surface's
// parameter space, each curve and surface a link target.
struct KvGeCurveSurfIntCodec {
  static KvReplay::Operator* create();
  static KvJsonData::JNode* writeInput(const KvReplay::Operator& op, KvJsonData::JFile& file);
  static KvJsonData::JNode* writeOutput(const KvReplay::Operator& op, KvJsonData::JFile& file,
                                        bool asReference);
  static void readInput(KvReplay::Operator& op, KvJsonData::JNode* input);
  static void readOutput(KvReplay::Operator& op, KvJsonData::JNode* output);
};

// "SurfSurfInt": the two surfaces and the tolerance; the points with their pairs on both
// surfaces, the curves with their parameter-space curves, each a link target, and the overlap
// flag when it is set.
struct KvGeSurfSurfIntCodec {
  static KvReplay::Operator* create();
  static KvJsonData::JNode* writeInput(const KvReplay::Operator& op, KvJsonData::JFile& file);
  static KvJsonData::JNode* writeOutput(const KvReplay::Operator& op, KvJsonData::JFile& file,
                                        bool asReference);
  static void readInput(KvReplay::Operator& op, KvJsonData::JNode* input);
  static void readOutput(KvReplay::Operator& op, KvJsonData::JNode* output);
};

// "closestpoint": the query by method name, its operands and inputs, and its result.
struct KvGeClosestPointCodec {
  static KvReplay::Operator* create();
  static KvJsonData::JNode* writeInput(const KvReplay::Operator& op, KvJsonData::JFile& file);
  static KvJsonData::JNode* writeOutput(const KvReplay::Operator& op, KvJsonData::JFile& file,
                                        bool asReference);
  static void readInput(KvReplay::Operator& op, KvJsonData::JNode* input);
};

// A point's place against a region: 0 "inside", 1 "outside", 2 "onBoundary".
extern const KvJsonEnumName kvGeReplayContainmentNames[];

// "RegionIndicator": the region with the indicator's tolerances, the point and the non-oriented
// flag; the classification as output, two of which compare by value.
struct KvGeRegionIndicatorCodec {
  static KvReplay::Operator* create();
  static KvJsonData::JNode* writeInput(const KvReplay::Operator& op, KvJsonData::JFile& file);
  static KvJsonData::JNode* writeOutput(const KvReplay::Operator& op, KvJsonData::JFile& file,
                                        bool asReference);
  static void readInput(KvReplay::Operator& op, KvJsonData::JNode* input);
  static KvReplay::Verdict compareOutput(const KvReplay::Operator& op, KvJsonData::JNode* first,
                                         KvJsonData::JNode* second);
};

// "nurbsurfacemodification": the surface before the change, the keys of "set" or "setFitData",
// the points, both knot vectors, the tolerance and the operation name last; the changed surface
// as output.
struct KvGeNurbSurfaceModificationCodec {
  static KvReplay::Operator* create();
  static KvJsonData::JNode* writeInput(const KvReplay::Operator& op, KvJsonData::JFile& file);
  static KvJsonData::JNode* writeOutput(const KvReplay::Operator& op, KvJsonData::JFile& file,
                                        bool asReference);
  static void readInput(KvReplay::Operator& op, KvJsonData::JNode* input);
};

// "projectcomputeisolines": the surface, its kind, the operation name and the constant "U" or
// "V"; the name of the operation that gave it and the isoline as output.
struct KvGeComputeIsolinesCodec {
  static KvReplay::Operator* create();
  static KvJsonData::JNode* writeInput(const KvReplay::Operator& op, KvJsonData::JFile& file);
  static KvJsonData::JNode* writeOutput(const KvReplay::Operator& op, KvJsonData::JFile& file,
                                        bool asReference);
  static void readInput(KvReplay::Operator& op, KvJsonData::JNode* input);
};

// "ProjectCurveOnSurface": the curve, its range, the surface and the tolerance, the projection
// options that are not their defaults; the parameter-space curve with its range when there is
// one, and the success.
struct KvGeProjectCurveOnSurfaceCodec {
  static KvReplay::Operator* create();
  static KvJsonData::JNode* writeInput(const KvReplay::Operator& op, KvJsonData::JFile& file);
  static KvJsonData::JNode* writeOutput(const KvReplay::Operator& op, KvJsonData::JFile& file,
                                        bool asReference);
  static void readInput(KvReplay::Operator& op, KvJsonData::JNode* input);
};

// "Sweptsurface": the contours and the path, each a link target, the scalings and twists where
// they are not the sweep's defaults, and the tolerance; the surface built when there is one,
// which reads back as the operator's.
struct KvGeSweptSurfaceCodec {
  static KvReplay::Operator* create();
  static KvJsonData::JNode* writeInput(const KvReplay::Operator& op, KvJsonData::JFile& file);
  static KvJsonData::JNode* writeOutput(const KvReplay::Operator& op, KvJsonData::JFile& file,
                                        bool asReference);
  static void readInput(KvReplay::Operator& op, KvJsonData::JNode* input);
  static void readOutput(KvReplay::Operator& op, KvJsonData::JNode* output);
};

// "Silhouette": the curve with its interval, or the surface (or the region bringing it) with its
// box, the tolerance, the direction and the options that differ from their defaults; the pieces
// found, each with its ranges, and the run's flags. Two outputs compare by geometry: every piece
// of the first must coincide with a piece of the second not claimed before.
struct KvGeSilhouetteCodec {
  static KvReplay::Operator* create();
  static KvJsonData::JNode* writeInput(const KvReplay::Operator& op, KvJsonData::JFile& file);
  static KvJsonData::JNode* writeOutput(const KvReplay::Operator& op, KvJsonData::JFile& file,
                                        bool asReference);
  static void readInput(KvReplay::Operator& op, KvJsonData::JNode* input);
  static KvReplay::Verdict compareOutput(const KvReplay::Operator& op, KvJsonData::JNode* first,
                                         KvJsonData::JNode* second);

  // The pieces as an array under the name: a piece's curves are not link targets, an open end
  // of a range is an unbounded side. The cursor must be a KvJsonData::Writer.
  static void writeSilhouettes(KvJsonData::NodeCursor& cursor, const char* name,
                               const KvArray<KvGeSilhouettePiece>& pieces);
  // The array under the name read into pieces whose curves are new objects appended to the
  // owner lists (so that a failure halfway loses none); an unbounded side reads as -1e100 or
  // 1e100. The cursor must be a KvJsonData::Reader.
  static void readSilhouettes(KvJsonData::NodeCursor& cursor, const char* name,
                              KvArray<KvGeSilhouettePiece>& pieces,
                              std::vector<std::unique_ptr<KvGeCurve3d>>& curves3d,
                              std::vector<std::unique_ptr<KvGeCurve2d>>& curves2d);
  // An output's "silhouettes" and, for the flags asked for, "isAnalytic" (default false) and
  // "success" (required); the pieces and their curves are replaced only once all was read.
  static void readOutputSilhouettes(KvJsonData::JNode* output,
                                    KvArray<KvGeSilhouettePiece>& pieces,
                                    std::vector<std::unique_ptr<KvGeCurve3d>>& curves3d,
                                    std::vector<std::unique_ptr<KvGeCurve2d>>& curves2d,
                                    bool* isAnalytic, bool* success);
};

// "curve2d3dmodification": the curve before the edit, its type and the method with its
// arguments (an intersection's curve and tolerance, a join's other curve) under the method's
// keys; the curve after it, the boolean answer and the query's points and parameters where the
// method has them.
struct KvGeCurve2d3dModificationCodec {
  static KvReplay::Operator* create();
  static KvJsonData::JNode* writeInput(const KvReplay::Operator& op, KvJsonData::JFile& file);
  static KvJsonData::JNode* writeOutput(const KvReplay::Operator& op, KvJsonData::JFile& file,
                                        bool asReference);
  static void readInput(KvReplay::Operator& op, KvJsonData::JNode* input);
};

// "Converttonurbs": the 2D curve, 3D curve or surface under its kind's key, the interval or uv
// box when there is one, the tolerance and the same-parametrization flag when set; the NURBS
// result under its kind's key, read back as the operator's own.
struct KvGeConvertToNurbsCodec {
  static KvReplay::Operator* create();
  static KvJsonData::JNode* writeInput(const KvReplay::Operator& op, KvJsonData::JFile& file);
  static KvJsonData::JNode* writeOutput(const KvReplay::Operator& op, KvJsonData::JFile& file,
                                        bool asReference);
  static void readInput(KvReplay::Operator& op, KvJsonData::JNode* input);
  static void readOutput(KvReplay::Operator& op, KvJsonData::JNode* output);
};

#endif  // KV_GE_REPLAY_CODECS_H
