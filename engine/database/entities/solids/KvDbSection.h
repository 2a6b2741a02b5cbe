// The SECTIONOBJECT entity ("AcDbSection"): a cut through the drawing. Its section line is a
// polyline whose segments lie in planes sharing one vertical direction; in the boundary and
// volume states a back line closes it towards the back side, and in the volume state two heights
// bound it above and below. It owns one section settings object and is listed by the drawing's
// section manager. What the cut produces (section geometry, the cutting bodies) needs the
// modeller; this class keeps and files the section's data.
#ifndef KV_DB_SECTION_H
#define KV_DB_SECTION_H

#include <cstdint>

#include "KvArray.h"
#include "KvCmColor.h"
#include "KvDbEntity.h"
#include "KvDbObjectId.h"
#include "KvDbSectionSettings.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvInterlockedCounter.h"
#include "KvModelerGeometry.h"
#include "KvResult.h"
#include "KvString.h"

class KvGeMatrix3d;

// One cutting body a live section keeps for its cuts, for the height range along the vertical
// direction it covers. Shared by count: a node is freed with its body when the last holder
// lets go.
struct KvDbSectionCutterNode {
  KvDbSectionCutterNode* next = nullptr;
  KvInterlockedCounter references{1};
  KvModelerGeometryPtr body;
  double lowerHeight = 0.0;
  double upperHeight = 0.0;
};
void kvdbReleaseCutterNode(KvDbSectionCutterNode* node);

class KvDbSection : public KvDbEntity {
 public:
  enum State : int32_t { kPlane = 1, kBoundary = 2, kVolume = 4 };

  // Registered from the entities module's class table under "AcDbSection"
  // (DXF "SECTIONOBJECT").
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvRxObjectPtr pseudoConstructor();
  // Through the registered class: eNotInitializedYet while it is not registered.
  static KvSmartPtr<KvDbSection> createInstance();
  // A new section whose section line is the points; the direction is taken when it is valid.
  static KvSmartPtr<KvDbSection> createWithVertices(const KvArray<KvGePoint3d>& points,
                                                    const KvGeVector3d& verticalDirection);
  static KvSmartPtr<KvDbSection> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbSection>::fromObject(object);
  }
  static KvSmartPtr<KvDbSection> query(const KvRxObject* object) {
    return KvSmartPtr<KvDbSection>::queryFrom(object);
  }

  // Plane state, heights 5 and 5, transparency 70, fill colour index 9, zero direction, the back
  // on the normal's side.
  KvDbSection();

  int32_t fetchState() const;
  // Leaving the plane state makes the back line when there is none or the line crosses itself.
  void putState(int32_t state);
  KvString fetchName() const;
  void putName(const KvString& name);
  KvCmColor fetchIndicatorFillColor() const;
  void putIndicatorFillColor(const KvCmColor& color);
  int32_t fetchIndicatorTransparency() const;
  void putIndicatorTransparency(int32_t percent);
  bool isLiveSectionEnabled() const;
  void putLiveSectionEnabled(bool enabled);
  bool isBackOnNormalSide() const;
  void putBackOnNormalSide(bool onNormalSide);
  // Heights not above 1e-10 give eInvalidInput and change nothing.
  double fetchTopHeight() const;
  KvResult putTopHeight(double height);
  double fetchBottomHeight() const;
  KvResult putBottomHeight(double height);
  KvGeVector3d fetchVerticalDirection() const;
  // A zero vector, or one parallel to the first segment, gives eInvalidInput; else stored as a
  // unit vector.
  KvResult putVerticalDirection(const KvGeVector3d& direction);
  // The values older files carry in extended data ("IsSlice", "ThicknessDepth").
  bool isSlice() const;
  void putIsSlice(bool slice);
  double fetchThicknessDepth() const;
  void putThicknessDepth(double depth);

  // The section-line vertices in the plane state, else those and the back line.
  int32_t numVertices() const;
  KvResult fetchVertex(int32_t index, KvGePoint3d& point) const;
  void fetchVertices(KvArray<KvGePoint3d>& points) const;
  // The count of section-line vertices as stored (a DXF record may state more than it holds).
  int32_t fetchSectionLineCount() const;
  // Every stored point: the section line, then the back line.
  const KvArray<KvGePoint3d>& fetchAllPoints() const;
  // Replaces the section line (the back line goes); used by the cut's own operations.
  void putSectionLine(const KvArray<KvGePoint3d>& points);

  // Direction × first segment, normalised; zero when the section has too few points or the
  // first segment is degenerate or vertical.
  KvGeVector3d fetchPlaneNormal() const;
  KvGeVector3d fetchBackDirection() const;
  // The owned settings: made (and added to the drawing with the section as owner) when the
  // section is in a drawing and has none yet, also for a section open for read.
  KvDbObjectId fetchSettingsId();
  KvDbObjectId storedSettingsId() const;
  // The settings held in memory by a section outside any drawing, else the owned one opened in
  // the mode; null when there is none.
  KvSmartPtr<KvDbSectionSettings> fetchSettings(KvDb::OpenMode mode = KvDb::openForReading);
  // Holds the settings in memory (null lets them go) and gives settings without a drawing the
  // section's.
  void setSettingsObject(KvDbSectionSettings* settings);

  // Whether the section line (closed by the back line outside the plane state) crosses itself.
  bool isSelfIntersecting() const;
  // Replaces the back line by one computed from the section line.
  void computeBackLine();

  // The section line (selection markers from 2), in the boundary and volume states the back line
  // on the drawing's "Defpoints" layer when it has one and the closing line, in the volume state
  // the outlines at both heights and two vertical edges. Too few points for the state raise
  // eInvalidIndex. Answers false for the regeneration kinds 2 to 4, which draw per viewport.
  bool onDrawWorld(KvGiWorldDraw* draw) const override;
  // In viewports that render (render mode above 0): the indicator band, one four-sided face per
  // segment between the two heights, in the fill colour, the transparency and the section's
  // visual style.
  void onDrawViewport(KvGiViewportDraw* draw) const override;
  // A new, modified or erased or unerased section is listed by (or taken off) the drawing's
  // section manager, which is made when the drawing has none; a new one also gets its settings
  // and visual style. Nothing happens while loading or converting.
  void beforeClose() override;

  // The section's visual style, stored in the visual style dictionary under "AcSection" and the
  // handle; made with create when there is none. Null for a section outside a drawing.
  KvDbObjectId fetchVisualStyleId(bool create);

  // The cut of one entity with solid-model data into its boundary, fill, background, foreground
  // and tangency geometry (the tangency list is never filled); the produced entities belong to
  // no database. Fewer than two vertices, or an entity without data (a subdivision mesh
  // excepted, eOk) give eInvalidInput with the lists untouched. The cutting bodies are combined
  // with the entity's body by the modeller's booleans, which run only while the modeller module
  // is loaded (else eGeneralModelingFailure); any failure leaves all five lists empty.
  // useLiveSettings reads the live section type's settings instead of the current type's.
  KvResult generateSectionGeometry(const KvDbEntity* entity, KvArray<KvDbEntityPtr>& boundary,
                                   KvArray<KvDbEntityPtr>& fill,
                                   KvArray<KvDbEntityPtr>& background,
                                   KvArray<KvDbEntityPtr>& foreground,
                                   KvArray<KvDbEntityPtr>& tangency, bool useLiveSettings);
  // The cutting bodies a live section keeps: a node taken off the list (a new one when it is
  // empty) is the caller's until it is given back with its reference; geometry changes let go
  // of the bodies, a change of the live switch frees the nodes.
  KvDbSectionCutterNode* takeCutterNode();
  void returnCutterNode(KvDbSectionCutterNode* node);
  int32_t cachedCutterCount() const;
  // The key of the drawing's pool lock under which the list is taken from and given back to.
  const void* cutterListLockKey() const;

  // A singular matrix changes nothing; otherwise the direction (not normalised again), every
  // point and the extended data are transformed.
  KvResult transformByMatrix(const KvGeMatrix3d& matrix) override;

  // DWG (the same in every version): state, flags (1 live, 4 back on the normal side), name,
  // direction, heights, transparency (16-bit), fill colour in its full form, the section line
  // and the back line, then the settings as a hard owner.
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
};

#endif  // KV_DB_SECTION_H
