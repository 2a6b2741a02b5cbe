// The interface through which underlay definitions reach their documents. The database never
// decodes a DWF, DGN, PDF or Navisworks file: a host module, loaded by name when a definition
// first needs its document, registers a KvDbUnderlayHostPE on the definition classes, opens the
// documents and hands out their items (sheets, models, pages). All these objects are reference
// counted; a host module derives its own from them.
#ifndef KV_DB_UNDERLAY_HOST_H
#define KV_DB_UNDERLAY_HOST_H

#include <cstdint>

#include "KvArray.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvResult.h"
#include "KvRxClass.h"
#include "KvRxObject.h"
#include "KvString.h"

class KvDbDatabase;
class KvGiViewportDraw;
class KvGiWorldDraw;

// A layer of a layered document: on (state 1) unless the reference turns it off (0).
struct KvUnderlayLayer {
  KvString name;
  int32_t state = 1;
};

// What a reference hands its item for every drawing call.
struct KvUnderlayDrawParams {
  uint8_t contrast = 0;
  uint8_t fade = 0;
  bool monochrome = false;
  bool adjustForBackground = false;
  // Empty in the world pass; in the viewport pass one entry per layer of the item.
  KvArray<KvUnderlayLayer> layers;
};

// One sheet, model or page of an opened document.
class KvDbUnderlayItem : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbUnderlayItem)
 public:
  // The item's box in its own 2D space; false when it has none.
  virtual bool extents(KvGePoint2d& lowerLeft, KvGePoint2d& upperRight) const = 0;
  virtual void drawWorld(KvGiWorldDraw* draw, const KvUnderlayDrawParams& params) const = 0;
  virtual void drawViewport(KvGiViewportDraw* draw, const KvUnderlayDrawParams& params) const = 0;
  // The snap points of the item placed by the matrix, for the entity's snap query.
  virtual KvResult getOsnapPoints(const KvGeMatrix3d& placement, int32_t mode, intptr_t marker,
                                  const KvGePoint3d& pick, const KvGePoint3d& last,
                                  const KvGeMatrix3d& view, KvArray<KvGePoint3d>& points) const = 0;
  virtual uint32_t layerCount() const = 0;
  virtual KvResult layerAt(uint32_t index, KvUnderlayLayer& layer) const = 0;
};

// The item kind of DGN documents (their models).
class KvDbDgnUnderlayItem : public KvDbUnderlayItem {
  KV_RX_DECLARE_MEMBERS(KvDbDgnUnderlayItem)
};

// An opened document.
class KvDbUnderlayFile : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbUnderlayFile)
 public:
  // Null when the document has no item of that name.
  virtual KvSmartPtr<KvDbUnderlayItem> itemByName(const KvString& name) const = 0;
  // Index 0 is the first item; null past the last.
  virtual KvSmartPtr<KvDbUnderlayItem> itemByIndex(int32_t index) const = 0;
};

// What a host module registers on the definition classes.
class KvDbUnderlayHostPE : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbUnderlayHostPE)
 public:
  // Opens the document at the path; eInvalidPassword when it needs another password.
  virtual KvResult openFile(KvDbDatabase* database, const KvString& path, const KvString& password,
                            KvSmartPtr<KvDbUnderlayFile>& document) = 0;
};

#endif  // KV_DB_UNDERLAY_HOST_H
