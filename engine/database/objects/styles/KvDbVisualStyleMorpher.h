// What a drawing visual style hands to the traits that draw with it. A style whose property 28
// is set asks to be drawn as the standard 2dWireframe configuration whatever else it stores:
// the wrapper then answers from a private store configured that way, otherwise from the
// style's own store. Silhouette colours are never drawn from a style: property 20 always reads
// as no colour.
#ifndef KV_DB_VISUAL_STYLE_MORPHER_H
#define KV_DB_VISUAL_STYLE_MORPHER_H

#include "KvGiVisualStyle.h"
#include "KvRxObject.h"

class KvGiVisualStyleDataContainer;

class KvDbVisualStyleMorpher : public KvGiVisualStyle {
 public:
  // The source does not count references: its owner detaches the wrapper before the source
  // goes away.
  static KvSmartPtr<KvDbVisualStyleMorpher> createObject(KvGiVisualStyle* source);

  explicit KvDbVisualStyleMorpher(KvGiVisualStyle* source);
  ~KvDbVisualStyleMorpher() override;

  // Chooses the style to answer from by property 28 of the source; the private 2dWireframe
  // store is made the first time it is needed and kept.
  void refresh();
  // From now on every operation answers as for an unknown property (false, -1, nothing
  // changed): a traits object may keep the wrapper longer than the style lives.
  void detachSource();
  // The style the wrapper answers from; null once detached.
  const KvGiVisualStyle* activeStyle() const { return active_; }

  bool configureForType(int32_t type) override;
  int32_t styleType() const override;
  bool assignProperty(uint32_t id, const KvGiVariantValue& value, int32_t operation) override;
  // Property 20 reads as no colour (method 0xC8); its operation code is left as the caller had it.
  bool property(uint32_t id, KvGiVariantValue& value, int32_t* operation) const override;
  bool assignPropertyOperation(uint32_t id, int32_t operation) override;
  int32_t propertyOperation(uint32_t id) const override;

 private:
  KvGiVisualStyle* source_;
  KvSmartPtr<KvGiVisualStyleDataContainer> derived_;
  KvGiVisualStyle* active_;
};

#endif  // KV_DB_VISUAL_STYLE_MORPHER_H
