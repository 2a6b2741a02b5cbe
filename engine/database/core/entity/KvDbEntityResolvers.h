// Facts about an entity read from DXF that can only be settled once the whole file is loaded:
// the colour object of a named colour, a layer the file names but never defines.
#ifndef KV_DB_ENTITY_RESOLVERS_H
#define KV_DB_ENTITY_RESOLVERS_H

#include <memory>

#include "KvDbObjectId.h"
#include "KvString.h"

class KvDbDatabase;
class KvDbDxfFiler;
class KvDbEntity;

// A deferred DXF load action.
class DxfLoadResolver {
 public:
  virtual ~DxfLoadResolver() = default;
  virtual void resolve(KvDbDatabase* database) = 0;
};

// Puts an entity on the layer of the name, creating the layer (a record of the class registered
// as "AcDbLayerTableRecord") when the layer table still lacks it. An entity erased meanwhile is
// left alone; a name beginning with "*" leaves the entity on its layer. Without the layer record
// class the host is warned and the entity keeps its layer.
class MissingLayerReferenceResolver : public DxfLoadResolver {
 public:
  MissingLayerReferenceResolver(KvDbObjectId entity, KvString layerName)
      : entity_(entity), layerName_(std::move(layerName)) {}
  void resolve(KvDbDatabase* database) override;

 private:
  KvDbObjectId entity_;
  KvString layerName_;
};

// Gives the entity the colour object of a colour key ("<book or UNNAMED>$<colour name>") from
// the "ACAD_COLOR" dictionary, made there for a true colour that lacks one, when that object's
// colour equals the entity's packed colour (kvdbColorIdForName). An entity erased meanwhile is
// left alone.
class ColorNameDxfLoadResolver : public DxfLoadResolver {
 public:
  ColorNameDxfLoadResolver(KvDbObjectId entity, KvString key)
      : entity_(entity), key_(std::move(key)) {}
  void resolve(KvDbDatabase* database) override;

 private:
  KvDbObjectId entity_;
  KvString key_;
};

std::unique_ptr<DxfLoadResolver> kvdbCreateColorNameResolver(const KvDbEntity* entity,
                                                             const KvString& key);

std::unique_ptr<DxfLoadResolver> kvdbCreateMissingLayerResolver(const KvDbEntity* entity,
                                                                const KvString& layerName);

// Hands the resolver to the DXF loading controller of the filer, which runs it after the file
// is read (KvDbFilerController::runDxfLoadResolvers); without one it runs at once.
void kvdbAddDxfLoadResolver(KvDbDxfFiler& filer, std::unique_ptr<DxfLoadResolver> resolver);

#endif  // KV_DB_ENTITY_RESOLVERS_H
