// The data of a hatch; shared by its operations, its filing and its conversion.
#ifndef KV_DB_HATCH_IMPL_H
#define KV_DB_HATCH_IMPL_H

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "KvArray.h"
#include "KvCmColor.h"
#include "KvDbEntityImpl.h"
#include "KvDbHatch.h"
#include "KvGeHatchStrokes.h"
#include "KvGeRegionCutter.h"
#include "KvGePoint3d.h"
#include "KvGeTolerance.h"
#include "KvGeVector3d.h"

class KvDbDatabase;
class KvDbDwgFiler;
class KvDbDxfFiler;
class KvGeCurve3d;
class KvGeMatrix2d;
class KvResBuf;
class KvDbHatchScaleContextData;
class KvDbObjectContextData;
class KvDbRegion;
class KvGiCommonDraw;
class KvGiGeometry;
class KvGiViewportDraw;

// The host's settings for hatch evaluation and drawing, read from the database's host services.
// Without a host the element limit stays at its default and the rest are off.
struct KvDbHatchLimits {
  uint32_t elementLimit = 100000;
  // Loops beyond half of it, or segments beyond it, are not evaluated; 0: no limit.
  uint32_t boundaryLimit = 100000;
  // Fills of more boundary points work on a coarsened boundary; 0: never.
  uint32_t fillPointLimit = 7500;
  // Boundary curves at no deviation sampled by fixed counts.
  bool fixedArcSampling = false;
  // 0: hatches draw continuous, whatever linetype the entity has.
  int16_t linetypeFromEntity = 0;
};
KvDbHatchLimits kvdbHatchLimits(const KvDbDatabase* database);
// The area inside the boundary under the style as a shell of triangles, by the region cutter's
// fill; false (and an empty shell) when the cutter refused the boundary.
bool kvdbHatchFillShell(const KvGeHatchBoundary& boundary, int32_t style, KvGeHatchFillShell& shell,
                        const KvGeTolerance& tolerance = kvgeDefaultTolerance);
// The tolerance a pattern and a fill are laid with over a boundary of these extents: a millionth
// of a millionth of its size (at least of 1), a tenth of that where it is coarser than the
// default and the hatch was never drawn at a deviation.
KvGeTolerance kvdbHatchSegmentsTolerance(double width, double height, double cacheDeviation);

// The curves in world coordinates an entity gives a hatch boundary: lines, arcs, ellipses,
// polylines and splines as themselves, texts and frames by their outlines, other entities by
// the pieces of their explode. False when nothing handled the entity. eDegenerateGeometry for a
// polyline without vertices.
bool kvdbHatchCurvesFromEntity(std::vector<std::unique_ptr<KvGeCurve3d>>& curves,
                               const KvDbEntity* entity);
// Those curves as loop edges in the plane of the normal at the elevation, each seen along the
// normal: a circle or ellipse in a tilted plane becomes the ellipse it is seen as (an arc when
// that is round), a spline keeps its knots and weights; only a conic seen edge-on is followed
// by chords.
std::vector<KvDbHatchEdge> kvdbHatchEdgesFromEntity(const KvDbEntity* entity,
                                                    const KvGeVector3d& normal, double elevation);

// What a hatch's region is built with: by default the regions' own operations, which the
// modeller answers.
class KvDbHatchRegionMaker {
 public:
  virtual ~KvDbHatchRegionMaker() = default;
  virtual KvResult createFromCurves(const KvArray<KvDbEntity*>& curves,
                                    KvArray<KvDbObjectPtr>& regions);
  // 0 unite, 1 intersect, 2 subtract.
  virtual KvResult booleanOperation(KvDbRegion& region, int32_t operation, KvDbRegion* other);
  // The z component of the region's normal, which tells the turning sense of its outline.
  virtual double normalZ(const KvDbRegion& region);
};

// KvDbHatch::buildRegion with the given maker.
KvSmartPtr<KvDbRegion> kvdbBuildHatchRegion(const KvDbHatch* hatch, KvDbHatchRegionMaker& maker);

// The curve entities of one loop in the plane's coordinates (z 0), in the loop's order and
// sense or both turned round: lines, arcs (a circle for a closed one), ellipses and splines.
// False, nothing made, for a polyline loop of fewer than two vertices or an edge that makes no
// entity.
bool kvdbHatchLoopEntities(const KvDbHatchLoop& loop, bool reversed,
                           std::vector<KvSmartPtr<KvDbEntity>>& out);

// The gradient colour at t between two colours, each channel rounded half up, as a packed true
// colour (method 0xC2).
uint32_t kvdbInterpolateGradientColor(double t, uint8_t r1, uint8_t g1, uint8_t b1, uint8_t r2,
                                      uint8_t g2, uint8_t b2);

// A 2D solid of a fill face of three or four corners in ring order: solid points 0, 1, 3, 2 take
// corners 0 to 3 (a triangle repeats its last corner), so the solid's crossed order runs round
// the face. The normal given, else the corners' own (exactly (0, 0, 1) when that is within
// tolerance); null for other counts and for corners that span no plane.
KvSmartPtr<KvDbEntity> kvdbSolidFromFace(int32_t count, const KvGePoint3d* corners,
                                         const KvGeVector3d* normal);

// The area of a hatch as triangles in its plane: the shell a solid fill or gradient is drawn
// with.
struct KvDbHatchFillData {
  KvArray<KvGePoint3d> vertices;  // hatch plane coordinates, z 0
  // Per face: the vertex count, then that many vertex indices.
  KvArray<int32_t> faces;
  // One byte per edge of the face list, in its order.
  KvArray<uint8_t> edgeVisibility;
  // One packed true colour per vertex, for gradients only.
  KvArray<uint32_t> vertexColors;
};

// What the last pattern evaluation produced: the pieces of the pattern lines in the hatch
// plane, and the fill shell. Evaluation fills it; every change of the hatch empties it. The
// shell is shared with whoever holds it for a while (a drawing in progress): the last holder
// frees it, and a change here replaces it rather than writing into it.
struct KvDbHatchEvaluationCache {
  KvArray<KvGePoint2d> hatchLineStarts;
  KvArray<KvGePoint2d> hatchLineEnds;
  std::shared_ptr<const KvDbHatchFillData> fillShell;
  double cacheDeviation = 0.0;
  bool cacheValid = false;
  bool shellRequested = false;
};

class KvDbHatchScaleContextDataImpl;

class KvDbHatchImpl : public KvDbEntityImpl {
 public:
  // Hatches keep scale and view representations.
  KvDbHatchImpl() { createContextDataManager(); }
  using Loop = KvDbHatchLoop;

  static KvDbHatchImpl* of(const KvDbHatch* hatch) {
    return static_cast<KvDbHatchImpl*>(KvDbEntityImpl::of(hatch));
  }

  bool hasDerivedLoop() const;
  // A gradient read from a file is a solid fill of the predefined type; an inconsistent one is
  // repaired and reported through the filer's audit or the host.
  void fixGradientConsistency(KvDbFiler& filer);
  void resetEvaluationCache();
  // The pattern origin: the first 1010 point of the "ACAD" extended data, else (0, 0).
  KvGePoint2d originPoint() const;
  // Builds patternLines from the pattern's source (the user parameters, or the pattern manager
  // for a named pattern, looked up without its ",_I" or ",_O" suffix) in the current user
  // coordinate system, with the hatch's scale and angle about the origin. Without force an
  // existing definition, or a scale of 0, is kept as it is. A source that gives nothing leaves
  // the lines as they were, transformed. eNoDatabase for a named pattern outside a database.
  const KvArray<KvHatchPatternLine>& buildPatternDefinition(bool force);
  // The origin as the per-scale copies take it: carried into the hatch plane through the
  // database's current user coordinate system, unchanged when there is none.
  static KvGePoint2d patternOriginInPlane(const KvGePoint2d& origin, KvDbDatabase* database,
                                          const KvGeVector3d& normal);
  // Every scale and view representation takes the pattern lines scaled by the inverse of its
  // scale factor about the origin in the plane (a factor of 0 takes them as they are); its
  // evaluated strokes are dropped.
  void updateScalePatterns();
  // The scale representations, then the view representations, each working copy once; they
  // live as long as the hatch's context data manager keeps them. Entries of another class (a
  // file may file anything there) are no representations of the hatch and are left out.
  std::vector<KvDbHatchScaleContextData*> representations() const;
  // Turns the pattern direction of every scale and view representation about the normal.
  void rotateContextDirections(double angle);
  void clearSourceIds();
  // Carries the hatch into the plane the matrix makes of its plane; the pattern is mirrored
  // only when the hatch has no database or its MIRRHATCH is on. Refuses nothing: a matrix that
  // is not a uniform scaling turns polyline loops with bulges into edge loops and circular arcs
  // into elliptic ones.
  KvResult transformBy(const KvGeMatrix3d& matrix);

  // The DWG record after the entity's fields.
  void readDwgData(KvDbDwgFiler& filer);
  void writeDwgData(KvDbDwgFiler& filer) const;
  // The groups of the "AcDbHatch" subclass up to the end of the subclass data; the entity's own
  // groups met on the way go to the entity.
  // target: the representation whose loops and pattern lines a bag filer files in place of the
  // hatch's (null for every other filer); the other groups are always the hatch's. Writing takes
  // the target's loop count, each loop without geometry from the hatch (eInvalidIndex past the
  // hatch's loops), and the hatch's pattern lines when the target has none.
  KvResult readDxfData(KvDbDxfFiler& filer, KvDbEntity& self,
                       KvDbHatchScaleContextDataImpl* target = nullptr);
  void writeDxfData(KvDbDxfFiler& filer,
                    const KvDbHatchScaleContextDataImpl* target = nullptr) const;
  // The current scale's representation when a bag filer files the hatch and it is not the
  // default one; else null. A representation of another class raises
  // KvError_NotThatKindOfClass.
  KvDbHatchScaleContextDataImpl* bagFilerTarget(const KvDbDxfFiler& filer);
  // After a bag filer read a predefined pattern: its lines come from the pattern files, or stay
  // as read when the files do not know the name (or the hatch has no database).
  void rebuildReadPattern();

  // The "ACAD" extended data that carries the hatch through files without the entity, after
  // the 1001 group; false (the hatch partly filled) when the chain is not such data.
  bool restoreFromR14HatchData(const KvResBuf* afterApplication, KvDbDatabase* database);

  void audit(KvDbObject* self, KvAuditInfo& info) override;
  // Saves before 2004 keep a gradient in the round-trip xrecord of the extension dictionary;
  // loads take it back and remove the record.
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  void upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  // A scale representation's pattern lines become the hatch's (a representation without lines
  // leaves the hatch's own); the evaluation goes with the old lines.
  void applyContextData(KvDbObject* self, KvDbObjectContextData* data) override;
  // The gradient a save before 2004 kept in the round-trip xrecord, taken back; the record goes.
  void restoreGradientRoundTrip(KvDbObject* self);
  // Every loop that runs through the same segments as an earlier one (either way round, from
  // any of its points) gets the duplicate flag; loops flagged already are left out.
  void markDuplicateLoops();

  KvGeVector3d normal_{0.0, 0.0, 1.0};
  double elevation_ = 0.0;
  KvString patternName_;
  std::vector<Loop> loops_;
  double patternAngle_ = 0.0;
  double patternScale_ = 1.0;
  bool isAssociative_ = true;
  bool isSolidFill_ = false;
  uint8_t hatchObjectType_ = KvDbHatch::kPatternHatch;
  bool isPatternDouble_ = false;
  double pixelSize_ = 0.0;
  KvArray<KvGePoint2d> seedPoints_;
  int32_t hatchStyle_ = KvDbHatch::kStyleNormal;
  int32_t patternType_ = KvDbHatch::kUserPattern;
  bool gradientOneColor_ = true;
  double gradientShift_ = 0.0;
  double gradientTint_ = 0.0;
  KvString gradientName_;
  // The fill of an MPolygon: its one-loop density check allows only the line limit, not ten
  // times it. Set by the MPolygon that owns the hatch; never filed.
  bool isEmbeddedInMPolygon_ = false;
  // --- evaluation and drawing ---------------------------------------------------------------
  // Identity, lifted by the elevation and carried onto the normal's plane.
  KvGeMatrix3d planeToWorld() const;
  // The representation of the current annotation scale (held in `held`); null when the hatch
  // keeps none.
  KvDbHatchScaleContextData* contextForEvaluation(KvSmartPtr<KvDbObjectContextData>& held);
  // The loops as segments tagged with their loop numbers, sampled at the cache's deviation (at
  // no deviation by fixed counts when the limits ask for it); a fill leaves out loops that do
  // not close, duplicates and text islands, joins its edges, and coarsens a boundary of more
  // points than the fill point limit.
  // With closedSplineAlone, a closed spline edge in a loop of several edges is the loop alone.
  void tessellateLoops(const std::vector<Loop>& loops, bool fill, bool ignoreLimits,
                       const KvDbHatchLimits& limits, KvGeHatchBoundary& out,
                       bool closedSplineAlone = false) const;
  // Pattern pieces and fill into the cache (and the representation when given). eHatchTooDense
  // when the boundary exceeds the limits (nothing made) or the pattern was given up for a fill
  // (shellRequested then set). The pattern is turned by minus the angle.
  KvResult evaluateHatch(const KvDbHatch* self, uint32_t maxLines,
                         KvDbHatchScaleContextData* context, double angle, bool ignoreLimits);
  // Gradient colours into the fill, refined for the kinds that are not linear. eInvalidInput for
  // an unknown kind never happens: an unknown name is taken as linear.
  void computeGradientColors(KvDbHatchFillData& fill) const;
  bool isEvaluationEmpty(const KvDbHatchScaleContextData* context) const;
  void dropEvaluation(KvDbHatchScaleContextData* context);
  void drawHatch(const KvDbHatch* hatch, KvGiCommonDraw& draw, KvGiGeometry& geometry,
                 bool perViewport);
  // The turn a paper-space viewport gives the pattern of a scale representation.
  double paperPatternAngle(const KvGiViewportDraw* draw, const KvDbDatabase* db,
                           const KvDbHatchScaleContextData* context) const;

  // --- associativity ------------------------------------------------------------------------
  // The loops made from the sources that changed, again from the sources as they are; false
  // when the hatch can no longer follow them (the caller then ends the associativity).
  bool updateChangedLoops(KvDbHatch* self);
  // One loop from its sources in the hatch plane: false when it has none left (or an external
  // loop lost one); eInvalidInput raised when the sources give no edges.
  bool rebuildLoopFromSources(Loop& rebuilt, const Loop& old) const;
  // After the loops changed: every scale representation (a hatch that is not annotative first
  // gets one for each scale of its annotative sources) takes the loops again, those with
  // annotative sources made from the sources with that scale current, so that text boxes have
  // that scale's size. TILEMODE and the current scale are put back whatever happens; a loop
  // that cannot be made at a scale takes the hatch's own there.
  void updateScaleLoops(KvDbHatch* self);
  // One representation's loop from the sources with its scale current; raises what the sources
  // raise, eInvalidInput when they give no edges, and a solid fill's chaining error.
  void rebuildScaleLoopFromSources(Loop& entry, const KvArray<KvDbObjectId>& ids, int32_t flags,
                                   bool associative) const;

  KvDbHatchEvaluationCache evaluationCache_;
  // Loops whose sources changed since the last close; never filed.
  std::set<int32_t> changedLoops_;
  // Whether the sources have been checked for the hatch among their reactors this session.
  bool sourcesLinked_ = false;
  KvArray<KvCmColor> gradientColors_;
  KvArray<double> gradientValues_;
  KvArray<KvHatchPatternLine> patternLines_;
};

// The forms of the DWG loop record. The hatch files its loops whole. The conversion runs the
// same record on an extended-data filer, which gives an edge's kind and a spline's degree as
// 16-bit values and no fit data. The per-scale hatch data follows the type flags with an empty
// flag (nothing more when it is set) and, in a file, holds a polyline loop's chain only when the
// loop is annotative (bit 0x200): its other polyline loops are the hatch's own.
// The caller names the form rather than the filing asking whether its filer is the extended-
// data filer: the per-scale form is a third one that no filer class tells apart.
enum class KvDbHatchLoopForm { kHatch, kXData, kScaleData };

// Loop and edge records of the DWG form; xdataForm on an edge as for KvDbHatchLoopForm::kXData.
void kvdbWriteHatchLoopDwg(KvDbDwgFiler& filer, const KvDbHatchLoop& loop,
                           KvDbHatchLoopForm form);
void kvdbReadHatchLoopDwg(KvDbDwgFiler& filer, KvDbHatchLoop& loop, KvDbHatchLoopForm form);
void kvdbWriteHatchEdgeDwg(KvDbDwgFiler& filer, const KvDbHatchEdge& edge, bool xdataForm);
// eInvalidInput for an edge that cannot stand (a spline without control and fit points).
void kvdbReadHatchEdgeDwg(KvDbDwgFiler& filer, KvDbHatchEdge& edge, bool xdataForm);
void kvdbWriteHatchChainDwg(KvDbDwgFiler& filer, const KvDbHatchLoop& loop);
void kvdbReadHatchChainDwg(KvDbDwgFiler& filer, KvDbHatchLoop& loop);
// Drops a last vertex (with its bulge) equal to the first of a closed chain.
void kvdbDropClosingVertex(KvDbHatchLoop& loop);
// The pattern lines (DWG: 16-bit count, then angle, base, offset and dashes; DXF: 78, then 53,
// 43 to 46, 79 and the 49s, read with the 78 current), one edge in DXF (72 and its groups; read
// with the 72 taken and the kind set) and a polyline loop's DXF groups (72, 73, 93, 10 and 42),
// as the hatch files them; the per-scale hatch records use the same forms. Malformed DXF raises
// eInvalidGroupCode.
void kvdbWriteHatchPatternDwg(KvDbDwgFiler& filer, const KvArray<KvHatchPatternLine>& lines);
void kvdbReadHatchPatternDwg(KvDbDwgFiler& filer, KvArray<KvHatchPatternLine>& lines);
void kvdbWriteHatchPatternDxf(KvDbDxfFiler& filer, const KvArray<KvHatchPatternLine>& lines);
void kvdbReadHatchPatternDxf(KvDbDxfFiler& filer, KvArray<KvHatchPatternLine>& lines);
void kvdbWriteHatchEdgeDxf(KvDbDxfFiler& filer, const KvDbHatchEdge& edge);
void kvdbReadHatchEdgeDxf(KvDbDxfFiler& filer, KvDbHatchEdge& edge);
void kvdbWriteHatchPolylineDxf(KvDbDxfFiler& filer, const KvDbHatchLoop& loop);
void kvdbReadHatchPolylineDxf(KvDbDxfFiler& filer, KvDbHatchLoop& loop);
void kvdbTransformHatchPattern(KvArray<KvHatchPatternLine>& lines, const KvGePoint2d& origin,
                               double scale, double angle);
void kvdbUntransformHatchPattern(KvArray<KvHatchPatternLine>& lines, double scale, double angle,
                                 const KvGePoint2d& origin);

#endif  // KV_DB_HATCH_IMPL_H
