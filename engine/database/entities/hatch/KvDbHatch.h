// The HATCH entity: a planar area bounded by loops (closed polylines with bulges, or chains of
// line, circular arc, elliptic arc and spline edges) filled with a pattern of dashed line
// families, a solid fill or a colour gradient. Everything is held in 2D coordinates of the
// hatch's plane (the object coordinate system of the normal, at the elevation).
#ifndef KV_DB_HATCH_H
#define KV_DB_HATCH_H

#include <cstdint>
#include <vector>

#include "KvArray.h"
#include "KvCmColor.h"
#include "KvDbBuiltinEntityMembers.h"
#include "KvDbEntity.h"
#include "KvGePoint2d.h"
#include "KvGeVector2d.h"
#include "KvHatchPatternLine.h"

class KvDbRegion;
class KvGeMatrix2d;
class KvGeMatrix3d;
class KvGePlane;

// One boundary edge. The kind is the number the files give it; the fields that a kind does not
// use keep their defaults.
struct KvDbHatchEdge {
  enum Kind : uint8_t { kLine = 1, kCircArc = 2, kEllipArc = 3, kSpline = 4 };
  Kind kind = kLine;
  // Line.
  KvGePoint2d start;
  KvGePoint2d end;
  // Circular and elliptic arc: angles of the circle, parameters of the ellipse, in radians.
  KvGePoint2d center;
  double radius = 0.0;
  KvGeVector2d majorAxis;  // the end point of the major axis relative to the centre
  double ratio = 1.0;      // minor over major radius
  double startAngle = 0.0;
  double endAngle = 0.0;
  bool counterClockwise = true;
  // Spline.
  int32_t degree = 3;
  bool rational = false;
  bool periodic = false;
  KvArray<double> knots;
  KvArray<KvGePoint2d> controlPoints;
  KvArray<double> weights;
  KvArray<KvGePoint2d> fitPoints;
  KvGeVector2d startTangent;
  KvGeVector2d endTangent;

  static KvDbHatchEdge line(const KvGePoint2d& start, const KvGePoint2d& end);
  static KvDbHatchEdge arc(const KvGePoint2d& center, double radius, double startAngle,
                           double endAngle, bool counterClockwise);
  static KvDbHatchEdge ellipse(const KvGePoint2d& center, const KvGeVector2d& majorAxis,
                               double ratio, double startParam, double endParam,
                               bool counterClockwise);
};

// One boundary loop. A polyline loop (type bit 0x2) holds vertices with bulges; any other loop
// holds edges. A closed chain never repeats its first vertex at the end.
struct KvDbHatchLoop {
  enum TypeBits : int32_t {
    kExternal = 0x1,
    kPolyline = 0x2,
    kDerived = 0x4,
    kTextbox = 0x8,
    kNotClosed = 0x20,
    kTextIsland = 0x80,
    kDuplicate = 0x100,
    kAnnotative = 0x200,
  };
  KvArray<KvDbObjectId> sourceIds;
  int32_t typeFlags = 0;
  KvArray<KvGePoint2d> vertices;
  KvArray<double> bulges;  // empty, or one per vertex
  bool closed = true;
  std::vector<KvDbHatchEdge> edges;
  uint8_t flagByte = 0;
  // The per-scale hatch data holds no chain for a polyline loop that is not annotative, only
  // whether the loop is empty: kept as read, so that the data is written as it was read.
  bool emptyAtScale = false;

  bool isPolyline() const { return (typeFlags & kPolyline) != 0; }
  // Whether the per-scale hatch data records the loop as empty: for a polyline loop that is not
  // annotative, as it was read; otherwise when the loop has no geometry.
  bool isEmptyAtScale() const {
    return isPolyline() && !(typeFlags & kAnnotative) ? emptyAtScale : !hasGeometry();
  }
  bool hasBulges() const;
  bool hasGeometry() const { return isPolyline() ? !vertices.isEmpty() : !edges.empty(); }
  // Carries the loop through a matrix of the hatch plane. A polyline loop stays one when it has
  // no bulges, when the matrix is a uniform scaling, or when keepChain is set; otherwise it
  // becomes an edge loop of lines and arcs. Under a matrix that is not a uniform scaling
  // circular arcs become elliptic arcs.
  void transformBy(const KvGeMatrix2d& matrix, bool keepChain);
  // Orders the edges into one closed chain: each edge starts where the one before it ends (an
  // edge met the wrong way round is reversed), and the last ends where the first starts. Ends
  // meet within 1e-6, or 1e-6 times width plus height of the loop's extents when those exceed
  // 1. A polyline loop is only checked. KvError eInvalidInput when the loop cannot close; the
  // loop is then left as it was.
  void chainEdges();
};

class KvDbHatch : public KvDbEntity {
  KV_DB_DECLARE_BUILTIN_ENTITY(KvDbHatch)

  enum HatchStyle : int32_t { kStyleNormal = 0, kStyleOuter = 1, kStyleIgnore = 2 };
  enum HatchPatternType : int32_t { kUserPattern = 0, kPreDefined = 1, kCustomPattern = 2 };
  enum HatchObjectType : uint8_t { kPatternHatch = 0, kGradientHatch = 1 };

  KvDbHatch();

  bool isSolidFill() const;
  HatchPatternType fetchPatternType() const;
  KvString fetchPatternName() const;
  double fetchPatternAngle() const;
  double fetchPatternScale() const;
  bool isPatternDouble() const;
  HatchStyle fetchHatchStyle() const;
  bool isGradient() const;
  bool isHatch() const;
  bool isAssociative() const;
  double fetchElevation() const;
  KvGeVector3d fetchNormal() const;
  double fetchPixelSize() const;
  // The arbitrary-axis frame of the normal.
  KvGeMatrix3d fetchEcs() const;
  // The plane through normal times elevation; planarity 1, always eOk.
  KvResult fetchPlane(KvGePlane& plane, int32_t& planarity) const override;
  // The first 1010 point of the "ACAD" extended data, (0, 0) without one: the point about
  // which the pattern is scaled and turned.
  KvGePoint2d fetchOriginPoint() const;
  // The colour of the "HATCHBACKGROUNDCOLOR" extended data: a packed colour (1071) followed,
  // optionally, by its colour and book names (two 1000 strings); no colour (method 0xC8)
  // without such data.
  KvCmColor fetchBackgroundColor() const;

  void putHatchStyle(HatchStyle style);
  void putElevation(double elevation);
  // eInvalidInput for a vector not longer than 1e-10; stored made unit.
  void putNormal(const KvGeVector3d& normal);
  void putPixelSize(double size);
  // Pattern type and name; a ",_I" or ",_O" suffix sets the island style, "SOLID" or "_SOLID"
  // (any case) a solid fill, which only a predefined type may name (eInvalidInput). The pattern
  // lines are built at once: a user pattern from its angle, spacing and doubling, a named one
  // from the pattern manager of the database's host (eNoDatabase outside a database). A name no
  // source defines raises eHatchInvalidPatternName and keeps the previous pattern.
  void setPattern(HatchPatternType type, const KvString& name);
  // A solid fill raises eNotApplicable (eInvalidInput for the spacing); a non-user pattern
  // raises eInvalidInput for the double flag. The lines are taken back to the pattern's own
  // size and direction and built again with the new value; a failure keeps the old value.
  void putPatternAngle(double angle);
  void putPatternScale(double scale);
  void putPatternSpace(double space);
  void putPatternDouble(bool isDouble);
  int32_t numPatternDefinitions() const;
  // eNotApplicable for a solid fill, eInvalidIndex out of range.
  const KvHatchPatternLine& patternDefinitionAt(int32_t index) const;
  // The line of the definition at the index, the definition built first when it is empty and
  // the scale is not 0. eNotApplicable for a solid fill, eInvalidIndex out of range.
  void fetchPatternDefinitionAt(int32_t index, double& angle, double& baseX, double& baseY,
                                double& offsetX, double& offsetY, KvArray<double>& dashes) const;

  // Switching off detaches the hatch from its boundary objects and empties every loop's ids.
  void putAssociative(bool associative);

  int32_t numLoops() const;
  // eInvalidIndex out of range.
  const KvDbHatchLoop& loopAt(int32_t index) const;
  int32_t loopTypeAt(int32_t index) const;
  // The type must hold bit 0x2 (eNotApplicable); no vertices raise eInvalidIndex; a last
  // vertex equal to the first is dropped.
  void appendPolylineLoop(int32_t loopType, const KvArray<KvGePoint2d>& vertices,
                          const KvArray<double>& bulges);
  void insertPolylineLoop(int32_t index, int32_t loopType, const KvArray<KvGePoint2d>& vertices,
                          const KvArray<double>& bulges);
  // A type with bit 0x2 raises eNotApplicable; clockwise arcs are stored with the x axis as
  // reference. The source ids (optional) are kept with the loop.
  void appendEdgeLoop(int32_t loopType, const std::vector<KvDbHatchEdge>& edges,
                      const KvArray<KvDbObjectId>& sourceIds = {});
  // eNotApplicable without loops, eInvalidIndex out of range.
  void removeLoopAt(int32_t index);

  int32_t numSeedPoints() const;
  KvGePoint2d seedPointAt(int32_t index) const;
  void appendSeedPoint(const KvGePoint2d& point);

  // The gradient: a name ("LINEAR", "INVSPHERICAL"...), one value per colour. Making a hatch a
  // gradient makes it a solid fill of the predefined type.
  void setGradient(const KvString& name, const KvArray<KvCmColor>& colors,
                   const KvArray<double>& values);
  KvString fetchGradientName() const;
  KvArray<KvCmColor> fetchGradientColors() const;
  KvArray<double> fetchGradientValues() const;
  bool fetchGradientOneColor() const;
  double fetchGradientShift() const;
  double fetchGradientTint() const;
  void putGradientOneColor(bool oneColor);
  void putGradientShift(double shift);
  void putGradientTint(double tint);

  // The filled area inside the loops, holes and islands counted by the island style, in the
  // plane's units squared (never negative). The same loop given twice cancels itself. Loops
  // that cross themselves, or edge loops whose edges cannot be chained, give eInvalidInput.
  // Loops that cross each other are measured on the fill's triangles, which only a cached fill
  // fine enough for the boundary supplies: eNotImplementedYet otherwise. The area is left as
  // given when the boundary is refused.
  virtual KvResult computeArea(double& area) const;
  // A new region, in no database, in the plane's own coordinates, covering what the hatch fills:
  // a region per loop made by the modeller, islands united and holes subtracted. Null when the
  // boundary is refused (as for the area), when loops cross each other, or when the modeller
  // makes no region; the hatch itself never changes.
  virtual KvSmartPtr<KvDbRegion> buildRegion() const;

  // The evaluated pattern: its line pieces (edge parts of type 2, numbered from 1), counted
  // after an evaluation when the cache holds none; 0 for a solid fill, which never evaluates.
  int32_t numHatchLines() const;
  // Evaluates for the current scale with the host's element limit, or without a practical one.
  // eHatchTooDense when the pattern was given up for a fill.
  KvResult evaluate(bool limited) const;
  // Piece i (from 0) in the hatch plane; eInvalidIndex outside the evaluated pieces.
  void fetchHatchLine(int32_t index, KvGePoint2d& start, KvGePoint2d& end) const;

  // Pattern pieces as parts: type 2, index = marker = piece number. A solid fill: eInvalidInput.
  KvResult subentPathsAtMarkerDefault(int32_t type, intptr_t marker, const KvGePoint3d& pick,
                                      const KvGeMatrix3d& view,
                                      KvArray<KvDbFullSubentPath>& paths,
                                      const KvArray<KvDbObjectId>* insertStack) const override;
  KvResult markersAtSubentPathDefault(const KvDbFullSubentPath& path,
                                      KvArray<intptr_t>& markers) const override;
  // A LINE of the piece in world coordinates; null for anything else.
  KvSmartPtr<KvDbEntity> subentObjectDefault(const KvDbFullSubentPath& path) const override;
  // Fills as 2D solids (one per face of three or four corners), pattern pieces as lines.
  KvResult explodeDefault(KvArray<KvDbObjectPtr>& pieces) const override;

  // Associativity: a change of a boundary object marks the loops made from it; the next close
  // makes them again, or ends the associativity when they cannot be made. The first close in a
  // drawing puts the hatch among its sources' reactors.
  // The entity base handles no other notification from other objects, so there is nothing of
  // its own for the hatch to skip while the database loads or the notifier is undone.
  void reactToChanged(const KvDbObject* object) override;
  void beforeClose() override;
  // A copy stays associative only when every boundary object of the hatch it was copied from
  // was copied with it; otherwise it lets go of every object it was linked to and keeps its
  // loops without source ids. KvError_NotThatKindOfClass when the pair's source is no hatch.
  bool addCloneToOwner(KvDbCloneIdPair& pair, KvDbObject* owner, KvDbIdMapping& map) override;

  // eCannotScaleNonUniformly, changing nothing, unless the matrix is uniform and orthogonal. A
  // mirror mirrors the pattern only while the database's MIRRHATCH is on; otherwise the pattern
  // keeps its direction and handedness. A real move of an associative hatch in a database that
  // is neither loading nor converting ends its associativity. The public transform
  // (transformEntity) of the entity base lands here.
  KvResult transformByMatrix(const KvGeMatrix3d& matrix) override;
  KvResult transformBy(const KvGeMatrix3d& matrix) { return transformByMatrix(matrix); }
  KvResult copyTransformed(const KvGeMatrix3d& matrix, KvSmartPtr<KvDbEntity>& copy) const override;
  // The entity base's defaults hook is the hatch's applyHatchDefaults.
  // After the drawing's current properties: HPCOLOR, HPLAYER and HPTRANSPARENCY replace the
  // current colour, layer and transparency where the hatch still has those (each unless it says
  // "use the current one").
  KvResult databaseDefaultsHook(KvDbDatabase* database, bool subEntities) override;

  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  // Release 12 DXF has no hatch: it is replaced before such a save (replacementForSave).
  void writeDxf(KvDbDxfFiler& filer) const override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
  // Release 13 and older: an insert of an anonymous block carrying the hatch in its "ACAD"
  // extended data.
  void replacementForSave(KvDb::DwgVersion version, int32_t maintenanceRelease,
                          KvSmartPtr<KvDbObject>& replacement, KvDbObjectId& replacementId,
                          bool& keepData) const override;

 protected:
  // Extents (regeneration kind 7) are the boundary's alone; FILLMODE off draws nothing; an
  // annotative hatch draws per viewport.
  bool onDrawWorld(KvGiWorldDraw* worldDraw) const override;
  void onDrawViewport(KvGiViewportDraw* viewportDraw) const override;
};

using KvDbHatchPtr = KvSmartPtr<KvDbHatch>;

class KvDbBlockReference;
// A resident block reference whose "ACAD" extended data carries a hatch (written for a file
// version without hatches) gives its identity to that hatch, placed by the reference's insert
// transform; true when it did. A reference whose data does not read stays as it is.
bool kvdbRestoreHatchFromBlockReference(KvDbBlockReference* reference);

// The shape number of a gradient name ("SPHERICAL" 1, "HEMISPHERICAL" 2, "CURVED" 3, "LINEAR"
// 4, "CYLINDER" 5, anything else 0) and whether an "INV" prefix inverts it; exact comparison.
int32_t kvdbDecodeGradientName(const KvString& name, bool& inverted);

#endif  // KV_DB_HATCH_H
