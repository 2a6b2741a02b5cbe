// The explode engine: an entity draws itself into it and every primitive it receives becomes a
// new database entity (not yet in a database). Text primitives become TEXT entities in a text
// style of the entity's database that matches the primitive's style; two-point polylines
// become lines and longer polylines and polygons lightweight polylines in their plane. The
// other primitives are not turned into entities yet: they are counted, so that a caller knows
// that the pieces do not draw the whole entity.
#pragma once

#include <cstdint>
#include <memory>

#include "KvArray.h"
#include "KvDbObject.h"
#include "KvDbObjectId.h"
#include "KvGiTextStyle.h"
#include "KvResult.h"

class KvDbDatabase;
class KvDbEntity;
class KvGiContext;
class KvGeVector3d;
class KvGePoint3d;

class KvGiDrawObjectForExplode {
 public:
  // The regeneration kind an explode draws with; 2 is the kind of an explode to geometry.
  static constexpr int32_t kExplodeKind = 5;
  static constexpr int32_t kGeometryKind = 2;

  KvGiDrawObjectForExplode();
  virtual ~KvGiDrawObjectForExplode();
  KvGiDrawObjectForExplode(const KvGiDrawObjectForExplode&) = delete;
  KvGiDrawObjectForExplode& operator=(const KvGiDrawObjectForExplode&) = delete;

  int32_t regenKind() const { return regenKind_; }
  void setRegenKind(int32_t kind) { regenKind_ = kind; }

  // Draws the entity with its database as context and appends the entities made. eOk, or
  // eNotApplicable when the entity's drawing gave nothing the engine turns into entities.
  KvResult collectEntities(const KvDbEntity* entity, KvArray<KvDbObjectPtr>& out);
  // Primitives the engine received but made no entity of.
  int32_t primitivesLeftOut() const { return leftOut_; }

  // Handlers of the drawing: the engine's current traits go with every entity made.
  virtual void onText(const KvGePoint3d& position, const KvGeVector3d& normal,
                      const KvGeVector3d& direction, const KvChar* characters, int32_t length,
                      bool raw, const KvGiTextStyle& style);
  void onPolyline(int32_t count, const KvGePoint3d* points, const KvGeVector3d* normal);
  void onLeftOut() { ++leftOut_; }

 protected:
  // The text style record for the primitive's style: a record of the database whose font and
  // big font files (or typeface) are the style's; null when none matches.
  virtual KvDbObjectId resolveTextStyle(const KvGiTextStyle& style);
  void addText(const KvString& text, const KvGePoint3d& position, const KvGeVector3d& normal,
               const KvGeVector3d& direction, const KvGiTextStyle& style);
  KvDbDatabase* database() const { return database_; }

 private:
  class Draw;
  friend class Draw;
  void applyTraits(KvDbEntity& entity) const;

  int32_t regenKind_ = kExplodeKind;
  KvDbDatabase* database_ = nullptr;
  KvGiContext* context_ = nullptr;
  KvArray<KvDbObjectPtr>* out_ = nullptr;
  int32_t made_ = 0;
  int32_t leftOut_ = 0;
  std::unique_ptr<Draw> draw_;
};

// The MText variant: raw text keeps its "%" characters ("%%" in the text entity), the style's
// underline and overline travel as "%%U" and "%%O" in front of the text, and a style that no
// record of the database matches gets a new record "MtXpl_" and the font's name.
class KvGiDrawObjectForExplodeMText : public KvGiDrawObjectForExplode {
 public:
  void onText(const KvGePoint3d& position, const KvGeVector3d& normal,
              const KvGeVector3d& direction, const KvChar* characters, int32_t length, bool raw,
              const KvGiTextStyle& style) override;
  KvDbObjectId textStyleId;

 protected:
  KvDbObjectId resolveTextStyle(const KvGiTextStyle& style) override;
};

// The name of the text style record an MText explode makes for a style: "MtXpl_" and the font
// name (a shape font's file name without extension and "_shx"), blanks and full stops as "_",
// at most 20 characters.
KvString kvdbExplodeStyleName(const KvGiTextStyle& style);
