// The explode engine: an entity draws itself through the base vectorizer into this object, and
// every primitive it receives becomes a new entity (not yet in a database), collected in drawing
// order. Primitives met on the world geometry face (model coordinates) are turned into entities
// there; everything else passes the model-to-view processor and reaches the geometry simplifier
// behind it, where circles, arcs, meshes, shells and the tessellated output of every other curve
// are turned into entities in world coordinates.
//
// Variants: the MText forms (text always as TEXT, styles created when missing) and the Release 12
// form (only Release 12 entity kinds: no lightweight polyline copies, no unbounded lines, no
// ellipses or splines, sector fills as SOLID triangles, shape-font text styles).
#ifndef KV_GI_DRAW_OBJECT_FOR_EXPLODE_H
#define KV_GI_DRAW_OBJECT_FOR_EXPLODE_H

#include <cstdint>
#include <memory>
#include <vector>

#include "KvArray.h"
#include "KvCmColor.h"
#include "KvDbObject.h"
#include "KvDbObjectId.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint2d.h"
#include "KvGeVector3d.h"
#include "KvGiTextStyle.h"
#include "KvResult.h"

class KvDbDatabase;
class KvDbDimension;
class KvDbEntity;
class KvGeEllipArc3d;
class KvGeNurbCurve3d;
class KvGePoint3d;
class KvGiAbstractClipBoundary;
class KvGiBaseVectorizer;
class KvGiClipBoundary;
class KvGiExplodeSimplifier;
class KvGiExplodeVectorizer;
class KvGiDrawable;
class KvGiEdgeData;
class KvGiFaceData;
class KvGiGeometrySimplifier;
class KvGiPolyline;
class KvGiVertexData;
struct KvGiSubEntityTraitsData;

class KvGiDrawObjectForExplode {
 public:
  // The regeneration kind an explode draws with; 2 is the kind of an explode to geometry.
  static constexpr int32_t kExplodeKind = 5;
  static constexpr int32_t kGeometryKind = 2;
  // Shells above this many vertices are split into several polyface meshes: a face record
  // numbers its vertices in 16 bits.
  static constexpr int32_t kMaxPolyfaceVertices = 32766;

  KvGiDrawObjectForExplode();
  virtual ~KvGiDrawObjectForExplode();
  KvGiDrawObjectForExplode(const KvGiDrawObjectForExplode&) = delete;
  KvGiDrawObjectForExplode& operator=(const KvGiDrawObjectForExplode&) = delete;

  int32_t regenKind() const;
  void setRegenKind(int32_t kind);
  KvDbObjectId viewportId() const { return viewportId_; }
  virtual void setViewportId(KvDbObjectId id) { viewportId_ = id; }
  // The simplifier's deviations by kind (0 circles and arcs, 1 other curves, ...); five zeros
  // after construction.
  void setDeviations(const KvArray<double>& values);

  // Draws the entity and appends the entities made, in drawing order. eOk when at least one was
  // appended; eCannotExplodeEntity otherwise, also when the drawing raised an error (the output
  // is then left as it was).
  virtual KvResult collectEntities(const KvDbEntity* entity, KvArray<KvDbObjectPtr>& out);
  // The objects made so far by the current call.
  const KvArray<KvDbObjectPtr>& collected() const { return collected_; }
  // Whether the last collectEntities ended in an error (rather than in drawing nothing).
  bool drawingFailed() const { return failed_; }

  // The text style record for a graphics text style: same fonts and the same vertical, backward
  // and upside-down switches; the record the style names is tried first. Null when none matches.
  virtual KvDbObjectId findTextStyleId(const KvGiTextStyle& style);
  // A new record "MtXpl_" and the font's name; a taken name gets a number appended.
  virtual KvDbObjectId createTextStyle(const KvGiTextStyle& style);
  // True: primitives take the vectorizer's own path (clipping and tessellation).
  virtual bool isClippingActive() const { return false; }

 protected:
  friend class KvGiExplodeVectorizer;
  friend class KvGiExplodeSimplifier;

  virtual void drawEntity(const KvDbEntity* entity);
  virtual void appendCollectedTo(KvArray<KvDbObjectPtr>& out);
  // The common end of every conversion: transformed by the model-to-world matrix when asked,
  // given the current traits, collected. Selection-only geometry is not collected.
  virtual void addEntity(const KvSmartPtr<KvDbEntity>& entity, bool transform);
  virtual void addObject(const KvDbObjectPtr& object);
  // The current traits into the entity; false for selection-only geometry.
  bool applyTraitsTo(KvDbEntity& entity) const;
  // LINE for two points, a 2D polyline for coplanar points, else a 3D polyline; a chain whose
  // last point is its first is closed. Null for fewer than two points.
  KvSmartPtr<KvDbEntity> makePolylineEntity(int32_t count, const KvGePoint3d* points) const;

  // --- the world geometry face (model coordinates) --------------------------------------------
  virtual void emitPolyline(int32_t count, const KvGePoint3d* points, const KvGeVector3d* normal,
                            intptr_t baseMarker);
  virtual void emitPolygon(int32_t count, const KvGePoint3d* points, const KvGeVector3d* normal);
  virtual void emitLwPolyline(const KvGiPolyline& polyline, uint32_t first, uint32_t count);
  virtual void emitXline(const KvGePoint3d& first, const KvGePoint3d& second);
  virtual void emitRay(const KvGePoint3d& first, const KvGePoint3d& second);
  virtual void emitText(const KvGePoint3d& position, const KvGeVector3d& normal,
                        const KvGeVector3d& direction, const KvChar* characters, int32_t length,
                        bool raw, const KvGiTextStyle* style);
  virtual void emitTextScaled(const KvGePoint3d& position, const KvGeVector3d& normal,
                              const KvGeVector3d& direction, double height, double widthFactor,
                              double oblique, const KvChar* string);
  virtual bool drawNested(const KvGiDrawable* drawable);
  // Clip boundaries a drawable pushes; the plain explode ignores them.
  virtual void pushClipRegion(KvGiClipBoundary* boundary, KvGiAbstractClipBoundary* extended);
  virtual void popClipRegion();
  // A nested entity's copy placed by the model-to-world matrix; the base collects it.
  virtual void addNestedCopy(const KvDbEntity& source, const KvSmartPtr<KvDbEntity>& copy);
  // A nested entity whose placed copy failed with the result; the base explodes what must be
  // exploded before a transform and draws its pieces nested.
  virtual void nestedCopyFailed(const KvDbEntity& entity, KvResult result);
  // The drawable's primitives through the vectorizer (placed, clipped and tessellated there).
  bool drawThroughVectorizer(const KvGiDrawable* drawable);
  // The vectorizer's own handling of a boundary: its model-to-view processor clips from now on.
  void vectorizerPushClip(KvGiClipBoundary* boundary, KvGiAbstractClipBoundary* extended);
  void vectorizerPopClip();

  // --- the simplifier's primitives (world coordinates) ----------------------------------------
  virtual void circleProc(const KvGePoint3d& center, double radius, const KvGeVector3d& normal,
                          const KvGeVector3d* extrusion);
  virtual void circle3ptProc(const KvGePoint3d& p1, const KvGePoint3d& p2, const KvGePoint3d& p3,
                             const KvGeVector3d* extrusion);
  virtual void circArcProc(const KvGePoint3d& center, double radius, const KvGeVector3d& normal,
                           const KvGeVector3d& startVector, double sweep, int32_t arcType,
                           const KvGeVector3d* extrusion);
  virtual void circArc3ptProc(const KvGePoint3d& p1, const KvGePoint3d& p2,
                              const KvGePoint3d& p3, int32_t arcType,
                              const KvGeVector3d* extrusion);
  virtual void meshProc(int32_t rows, int32_t columns, const KvGePoint3d* vertices,
                        const KvGiEdgeData* edges, const KvGiFaceData* faces,
                        const KvGiVertexData* vertexData);
  virtual void shellProc(int32_t vertexCount, const KvGePoint3d* vertices, int32_t faceListSize,
                         const int32_t* faceList, const KvGiEdgeData* edges,
                         const KvGiFaceData* faces, const KvGiVertexData* vertexData);
  virtual void ellipArcProc(const KvGeEllipArc3d& arc, const KvGePoint3d* endPoints,
                            int32_t arcType, const KvGeVector3d* extrusion);
  virtual void nurbsProc(const KvGeNurbCurve3d& curve);
  virtual void polylineOut(int32_t count, const KvGePoint3d* points);
  // The fill of a sector (arc type 1) or chord (2) arc already collected; the base adds a
  // solid-fill HATCH at the arc's elevation.
  virtual void addArcFill(const KvGePoint3d& center, double radius, const KvGeVector3d& normal,
                          double startAngle, double endAngle, int32_t arcType);
  // One face of a shell split by splitShellFaces: at most four vertex indices, the shell's edge
  // numbers (-1 for an edge the triangulation made) and the face's normal when the split had to
  // compute one (null otherwise). The base appends it to the polyface being made from the shell.
  virtual void shellFaceOut(int32_t count, const int32_t* face, const int32_t* edgeNumbers,
                            const KvGeVector3d* normal);
  // Hands the shell's faces to shellFaceOut in order, each of at most four vertices: larger
  // faces and faces with holes are triangulated first. The list must have been checked.
  void splitShellFaces(int32_t vertexCount, const KvGePoint3d* vertices, int32_t faceListSize,
                       const int32_t* faceList, const KvGiFaceData* faces);

  // The base forms, for variants that hand a primitive back to the vectorizer or simplifier.
  KvGiBaseVectorizer& vectorizer() const;
  KvGiGeometrySimplifier& simplifier() const;
  const KvGiSubEntityTraitsData& traitsData() const;
  const KvGeMatrix3d& modelToWorld() const;
  KvDbDatabase* database() const { return database_; }
  // A TEXT from a text primitive; the style id is found by the variant's findTextStyleId.
  void addTextEntity(const KvString& text, const KvGePoint3d& position, const KvGeVector3d& normal,
                     const KvGeVector3d& direction, bool raw, const KvGiTextStyle& style);
  void addMTextEntity(const KvString& text, const KvGePoint3d& position,
                      const KvGeVector3d& normal, const KvGeVector3d& direction,
                      const KvGiTextStyle& style);

 private:
  void groupShell(int32_t vertexCount, const KvGePoint3d* vertices, int32_t faceListSize,
                  const int32_t* faceList, const KvGiEdgeData* edges, const KvGiFaceData* faces,
                  const KvGiVertexData* vertexData);

  KvDbObjectId viewportId_;
  KvArray<KvDbObjectPtr> collected_;
  bool failed_ = false;
  KvDbDatabase* database_ = nullptr;
  std::unique_ptr<KvGiExplodeVectorizer> vectorizer_;
  std::unique_ptr<KvGiExplodeSimplifier> simplifier_;
  // The polyface being filled by shellFaceOut, with the edge visibility of its shell.
  KvDbEntity* polyface_ = nullptr;
  const uint8_t* edgeVisibility_ = nullptr;
  int32_t edgeCount_ = 0;
};

// The MText explode: every text primitive becomes a TEXT (raw "%%" doubled, underline and
// overline as "%%U" and "%%O"), and a style that no record matches gets a new record.
class KvGiDrawObjectForExplodeMText : public KvGiDrawObjectForExplode {
 public:
  KvDbObjectId findTextStyleId(const KvGiTextStyle& style) override;
  // The record of the exploded MText itself; tried before the others.
  KvDbObjectId textStyleId;

 protected:
  void emitText(const KvGePoint3d& position, const KvGeVector3d& normal,
                const KvGeVector3d& direction, const KvChar* characters, int32_t length, bool raw,
                const KvGiTextStyle* style) override;
};

// The MText explode to geometry (regeneration kind 2).
class KvGiDrawObjectForExplodeMTextGeometry : public KvGiDrawObjectForExplodeMText {
 public:
  KvGiDrawObjectForExplodeMTextGeometry() { setRegenKind(kGeometryKind); }
};

// The Release 12 explode: only entity kinds that Release 12 holds.
class KvGiDrawObjectForExplodeAsR12 : public KvGiDrawObjectForExplode {
 public:
  KvGiDrawObjectForExplodeAsR12();
  KvDbObjectId findTextStyleId(const KvGiTextStyle& style) override;
  // "MtXpl_" and the typeface (or font file), at most 20 characters, blanks and full stops as
  // "_"; an existing record of that name is reused. Font "txt.shx" unless the style's own font
  // is a shape font.
  KvDbObjectId createTextStyle(const KvGiTextStyle& style) override;

 protected:
  void drawEntity(const KvDbEntity* entity) override;
  void emitLwPolyline(const KvGiPolyline& polyline, uint32_t first, uint32_t count) override;
  void emitText(const KvGePoint3d& position, const KvGeVector3d& normal,
                const KvGeVector3d& direction, const KvChar* characters, int32_t length, bool raw,
                const KvGiTextStyle* style) override;
  void emitXline(const KvGePoint3d& first, const KvGePoint3d& second) override;
  void emitRay(const KvGePoint3d& first, const KvGePoint3d& second) override;
  void ellipArcProc(const KvGeEllipArc3d& arc, const KvGePoint3d* endPoints, int32_t arcType,
                    const KvGeVector3d* extrusion) override;
  void nurbsProc(const KvGeNurbCurve3d& curve) override;
  // Release 12 has no hatch: the fill becomes SOLID triangles.
  void addArcFill(const KvGePoint3d& center, double radius, const KvGeVector3d& normal,
                  double startAngle, double endAngle, int32_t arcType) override;
};

// The hatch's explode (into entities and to geometry alike): the faces of a shell, which is how
// solid and gradient fills are drawn, become one 2D solid each, split to three or four corners,
// instead of a polyface mesh; pattern lines and the rest take the base conversion. The solids
// face the way the hatch does, whichever way its loops run.
class KvGiDrawObjectForExplodeHatch : public KvGiDrawObjectForExplode {
 public:
  KvResult collectEntities(const KvDbEntity* entity, KvArray<KvDbObjectPtr>& out) override;

 protected:
  void shellProc(int32_t vertexCount, const KvGePoint3d* vertices, int32_t faceListSize,
                 const int32_t* faceList, const KvGiEdgeData* edges, const KvGiFaceData* faces,
                 const KvGiVertexData* vertexData) override;
  void shellFaceOut(int32_t count, const int32_t* face, const int32_t* edgeNumbers,
                    const KvGeVector3d* normal) override;

 private:
  // The shell whose faces are being split.
  int32_t shellVertexCount_ = 0;
  const KvGePoint3d* shellVertices_ = nullptr;
  // The normal of the hatch being exploded; zero for another entity.
  KvGeVector3d facing_;
};

// The explode of nested entities as placed copies: an MText whose height
// the placement changes keeps its absolute height codes as relative ones, a dimension under a
// scale keeps its measurement text (DIMSCALE times, DIMLFAC divided by the scale), and what
// cannot be copied under a stretch goes as its pieces, or as its drawing. Text styles missing
// from the drawing are made.
class KvGiDrawObjectForExplodeGeometry : public KvGiDrawObjectForExplode {
 public:
  KvDbObjectId findTextStyleId(const KvGiTextStyle& style) override;
  // True while a clip boundary is pushed: what is drawn then passes the clipper and arrives cut,
  // as tessellated or clipped primitives, instead of as copies.
  bool isClippingActive() const override { return clipDepth_ > 0; }
  // Like findTextStyleId, but the record's text height must be the style's too (within 1e-10);
  // a new record when none is.
  virtual KvDbObjectId findTextStyleIdWithSize(const KvGiTextStyle& style);

 protected:
  void addNestedCopy(const KvDbEntity& source, const KvSmartPtr<KvDbEntity>& copy) override;
  void nestedCopyFailed(const KvDbEntity& entity, KvResult result) override;
  // Boundaries reach the vectorizer's model-to-view processor; a frame not meant to be seen is
  // not drawn.
  void pushClipRegion(KvGiClipBoundary* boundary, KvGiAbstractClipBoundary* extended) override;
  void popClipRegion() override;
  // The entity's box, placed by the current transform, against the active boundaries: 1 wholly
  // inside, -1 wholly outside, 0 crossing or not known (no box, no clipper). measured tells
  // whether the entity had a box.
  int32_t clipSideOf(const KvDbEntity& entity, bool* measured = nullptr) const;
  // A placed dimension whose text style has a fixed height: DIMTXT takes the height and the copy
  // a style of the same fonts and height 0.
  void takeVariableTextHeight(const KvDbDimension& source, KvDbDimension& copy);

 private:
  int32_t clipDepth_ = 0;
};

// The explode of a polyline into its pieces through its drawing: every straight segment a LINE,
// every bulged one an ARC, every wide one a SOLID; never a 2D or 3D polyline.
class KvGiDrawObjectForExplodePolylineGeometry : public KvGiDrawObjectForExplodeGeometry {
 protected:
  void addEntity(const KvSmartPtr<KvDbEntity>& entity, bool transform) override;
  void emitPolyline(int32_t count, const KvGePoint3d* points, const KvGeVector3d* normal,
                    intptr_t baseMarker) override;
  void emitLwPolyline(const KvGiPolyline& polyline, uint32_t first, uint32_t count) override;
  void polylineOut(int32_t count, const KvGePoint3d* points) override;
  void shellProc(int32_t vertexCount, const KvGePoint3d* vertices, int32_t faceListSize,
                 const int32_t* faceList, const KvGiEdgeData* edges, const KvGiFaceData* faces,
                 const KvGiVertexData* vertexData) override;

 private:
  // One LINE per pair of consecutive points (a single point: a LINE of no length).
  void makeSegmentLines(int32_t count, const KvGePoint3d* points, bool transform);
  // While set, points arrive in world coordinates already.
  bool worldPointsPending_ = false;
};

// The explode of a leader or a multileader: a spline path stays a SPLINE.
class KvGiDrawObjectForExplodeLeader : public KvGiDrawObjectForExplode {
 protected:
  void nurbsProc(const KvGeNurbCurve3d& curve) override;
};

// A block reference's explode: the block's entities placed by the reference and given its
// properties where they ask for them (layer "0"; linetype, lineweight, material and colour by
// block, the reference's by-layer values resolved through its layer; its invisibility).
// Attribute definitions stay out, and so do entities on layers frozen in the viewport given.
class KvGiDrawObjectForExplodeBlockRefGeometry : public KvGiDrawObjectForExplodeGeometry {
 public:
  // Raises the not-that-kind-of-class error for an id that is no viewport.
  void setViewportId(KvDbObjectId id) override;
  // The reference's properties into an entity made from its block.
  void applyBlockRefProperties(KvDbEntity& entity) const;
  // Taken from the reference before its block is drawn.
  void takeReferenceProperties(const KvDbEntity& reference);
  // False while a nested entity wholly inside the boundaries is drawn: it is copied whole.
  bool isClippingActive() const override {
    return !insideClip_ && KvGiDrawObjectForExplodeGeometry::isClippingActive();
  }

 protected:
  void drawEntity(const KvDbEntity* entity) override;
  void addObject(const KvDbObjectPtr& object) override;
  bool drawNested(const KvGiDrawable* drawable) override;
  // A boundary pushed by a reference drawn whole inside another's clips it again.
  void pushClipRegion(KvGiClipBoundary* boundary, KvGiAbstractClipBoundary* extended) override;
  void popClipRegion() override;

 private:
  bool insideClip_ = false;
  std::vector<bool> insideBeforePush_;
  KvDbObjectId refLayerId_, refLinetypeId_, refMaterialId_;
  int32_t refLineWeight_ = -3;
  KvCmColor refColor_;
  int32_t refVisibility_ = 0;
  KvDbObjectId layerZeroId_, byBlockLinetypeId_, byLayerLinetypeId_, byBlockMaterialId_,
      byLayerMaterialId_;
  KvArray<KvDbObjectId> frozenLayers_;
};

// A dimension's explode: its block like a block reference's, without the definition points
// (POINT entities); by-block properties resolve against the dimension's own. With a block set,
// that block (a representation's, for an annotative dimension) is drawn under the placement
// instead of the dimension's own drawing.
class KvGiDrawObjectForExplodeDimension : public KvGiDrawObjectForExplodeBlockRefGeometry {
 public:
  void setBlock(const KvDbObject* block, const KvGeMatrix3d& placement);

 protected:
  void drawEntity(const KvDbEntity* entity) override;
  bool drawNested(const KvGiDrawable* drawable) override;

 private:
  const KvDbObject* block_ = nullptr;
  KvGeMatrix3d placement_;
};

// The model shown by a paper-space viewport, exploded onto paper: model space drawn as a reference
// under the viewport's model-to-paper transform and clipped by its outline (several contours by
// the even-odd rule, front and back planes when the viewport clips them). Elliptical arcs the
// clipper leaves stay ellipses, or arcs when they are circular.
class KvGiDrawObjectForExplodeViewportGeometry : public KvGiDrawObjectForExplodeBlockRefGeometry {
 public:
  // Layers frozen in the drawing are shown in no viewport: their entities are left out.
  KvGiDrawObjectForExplodeViewportGeometry();
  // The transform and the outline, in paper coordinates, applied while the reference is drawn.
  void setPlacement(const KvGeMatrix3d& modelToPaper);
  void setOutline(const KvArray<int32_t>& counts, const KvArray<KvGePoint2d>& points,
                  bool clipFront, double front, bool clipBack, double back);
  void clearOutline() { outlineCounts_.clear(); }
  // A perspective view: the placement is eyeFromModel (into the view's eye space, looking down
  // its z axis) followed by project (eye space onto paper, the division by the distance from
  // the eye included). What lies beyond the limits along eye z is cut there, before the
  // division: kept is lower <= z (while clipLower) and z <= upper, upper short of the eye, so
  // nothing behind the eye comes out mirrored through it. The outline then cuts on paper; the
  // depth given to setOutline is not used.
  void setPerspective(const KvGeMatrix3d& eyeFromModel, const KvGeMatrix3d& project,
                      bool clipLower, double lower, double upper);
  void clearPerspective() { perspective_ = false; }

 protected:
  void drawEntity(const KvDbEntity* entity) override;
  void ellipArcProc(const KvGeEllipArc3d& arc, const KvGePoint3d* endPoints, int32_t arcType,
                    const KvGeVector3d* extrusion) override;

 private:
  void drawInPerspective(const KvDbEntity* entity);

  KvGeMatrix3d placement_;
  KvArray<int32_t> outlineCounts_;
  KvArray<KvGePoint2d> outlinePoints_;
  bool clipFront_ = false, clipBack_ = false;
  double front_ = 0.0, back_ = 0.0;
  bool perspective_ = false;
  KvGeMatrix3d eyeFromModel_, project_;
  bool clipEyeLower_ = false;
  double eyeLower_ = 0.0, eyeUpper_ = 0.0;
};

// The name a text style record made by an explode takes: "MtXpl_" and, for a shape font, the
// font file's name without folder and extension and "_shx", else the typeface.
KvString kvdbExplodeStyleName(const KvGiTextStyle& style);
// The Release 12 form: "MtXpl_" and the typeface (the font file's name when there is none), cut
// to 20 characters, blanks and full stops as "_".
KvString kvdbExplodeStyleNameR12(const KvGiTextStyle& style);

// Points per quarter turn of a curve tessellated for Release 12.
int32_t kvdbCurveSegmentSetting(const KvDbDatabase* database);

// The module's entries: one stack explode object per call.
KvResult kvdbExplodeToEntities(const KvDbEntity* entity, KvArray<KvDbObjectPtr>& out);
// A lightweight, 2D or 3D polyline into lines, arcs and solids through its drawing.
KvResult kvdbExplodePolylineGeometry(const KvDbEntity* polyline, KvArray<KvDbObjectPtr>& out);
KvResult kvdbExplodeGeometryToEntities(const KvDbEntity* entity, KvArray<KvDbObjectPtr>& out);
// A block reference into the block's entities and, behind them, its attributes as TEXT (MTEXT
// for a multiline one) with the reference's properties; ATTMODE 0 makes every one invisible, 1
// the invisible ones, 2 none. The block's explode failing is answered and nothing is appended;
// clippedAway (when given) tells whether the reference's clip boundary left nothing to draw.
KvResult kvdbExplodeBlockReference(const KvDbEntity* reference, KvArray<KvDbObjectPtr>& out,
                                   bool* clippedAway = nullptr);
// The deviations (by kind, as the simplifier's own five) go to the simplifier; success shows in
// the output array.
void kvdbExplodeAsR12(const KvDbEntity* entity, const KvArray<double>& deviations,
                      KvArray<KvDbObjectPtr>& out);

#endif  // KV_GI_DRAW_OBJECT_FOR_EXPLODE_H
