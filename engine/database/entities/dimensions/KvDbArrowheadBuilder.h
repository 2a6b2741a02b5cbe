// The blocks of the nineteen standard arrowheads ("_Closed", "_Dot", ...), made on demand when a
// drawing names one whose block it lacks. Each block is drawn for an arrow of size 1 in the XY
// plane around the point the arrowhead marks (the block origin): pointed shapes have their tip
// there and point along +X, round, square and slanted shapes are centred on it, and tails run
// along -X to x = -1. Users scale and turn the insertion.
#ifndef KV_DB_ARROWHEAD_BUILDER_H
#define KV_DB_ARROWHEAD_BUILDER_H

#include "KvDbBlockTableRecord.h"
#include "KvDbObjectId.h"
#include "KvGePoint2d.h"
#include "KvString.h"

class KvDbDatabase;
class KvDbEntity;
class KvGePoint3d;

// Makes the block of the standard arrowhead of the name and gives its id. The name matches an
// arrowhead's block name, or that name without its leading "_", as a whole and without regard to
// case; the block is always named as the standard spells it ("_Closed"). Any other name gives the
// null id and changes nothing. It does not look for an existing block: callers build only what
// the drawing lacks. "_Dot", "_ArchTick" and "_DotSmall" are traced lightweight polylines (a
// two-vertex polyline of constant width; closed with bulge 1 it is a circle); in a drawing of
// Release 12 or older (read from such a file, or saying it is of one), which holds no lightweight
// polylines, they are 2D polylines of the same vertices, bulges and width. Errors after the block
// is made leave what was made in the drawing.
KvDbObjectId kvdbBuildStandardArrowheadBlock(KvDbDatabase* database, const KvChar* name);

// Lives for one build: holds the block record open for write from its creation to its own end.
class KvArrowheadBlockBuilder {
 public:
  explicit KvArrowheadBlockBuilder(KvDbDatabase* database);
  KvArrowheadBlockBuilder(const KvArrowheadBlockBuilder&) = delete;
  KvArrowheadBlockBuilder& operator=(const KvArrowheadBlockBuilder&) = delete;

  KvDbObjectId buildByName(const KvString& name);
  // The empty block of the name, added to the block table with its begin and end objects.
  void createBlockRecord(const KvString& blockName);

  void addClosed();
  void addDot();
  void addClosedBlank();
  void addOblique();
  void addArchTick();
  void addOpen();
  void addOrigin();
  void addOrigin2();
  void addOpen90();
  void addOpen30();
  void addDotBlank();
  void addDotSmall();
  void addBoxFilled();
  void addBoxBlank();
  void addDatumFilled();
  void addDatumBlank();
  void addIntegral();
  void addSmall();

 private:
  // Colour ByBlock and the ByBlock linetype for every entity; lines, circles and arcs also get
  // lineweight ByBlock. Then the entity joins the block.
  void append(KvDbEntity* entity, bool byBlockLineweight);
  void addLine(const KvGePoint3d& from, const KvGePoint3d& to);
  void addCircle(const KvGePoint3d& center, double radius);
  void addArc(const KvGePoint3d& center, double radius, double startAngle, double endAngle);
  void addSolid(const KvGePoint3d& p0, const KvGePoint3d& p1, const KvGePoint3d& p2,
                const KvGePoint3d& p3);
  // Two vertices with the same bulge, no vertex widths; filled, so no lineweight of its own.
  void addTracedPolyline(const KvGePoint2d& first, const KvGePoint2d& second, double bulge,
                         double width, bool closed);

  KvDbDatabase* database_;
  KvDbObjectId byBlockLinetype_;
  KvDbBlockTableRecordPtr blockRecord_;
};

#endif  // KV_DB_ARROWHEAD_BUILDER_H
