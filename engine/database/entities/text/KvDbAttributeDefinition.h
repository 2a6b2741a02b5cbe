// The ATTDEF entity: the template from which block references get their attributes. Its text
// string is the default value, its tag names the attribute, its prompt is asked when a value is
// wanted. Outside block definitions it shows its tag.
#ifndef KV_DB_ATTRIBUTE_DEFINITION_H
#define KV_DB_ATTRIBUTE_DEFINITION_H

#include "KvDbText.h"

class KvDbAttributeDefinitionImpl;
class KvDbMText;

class KvDbAttributeDefinition : public KvDbText {
  KV_DB_DECLARE_BUILTIN_ENTITY(KvDbAttributeDefinition)

  KvDbAttributeDefinition();

  KvString fetchTag() const;
  void putTag(const KvString& tag);
  KvString fetchPrompt() const;
  void putPrompt(const KvString& prompt);
  bool isInvisible() const;
  void putInvisible(bool invisible);
  virtual bool isConstant() const;
  void putConstant(bool constant);
  bool isVerifiable() const;
  void putVerifiable(bool verify);
  bool isPreset() const;
  void putPreset(bool preset);
  bool isLockPosition() const;
  void putLockPosition(bool locked);
  uint8_t fetchFlags() const;
  void putFlags(uint8_t flags);
  int16_t fetchFieldLength() const;
  void putFieldLength(int16_t length);
  bool isMTextAttributeDefinition() const;
  // The held multiline text (a new reference), null for a single-line definition.
  KvSmartPtr<KvDbMText> fetchMText() const;
  // Holds the multiline text, whose contents become the default value; null makes the
  // definition single-line.
  void putMText(KvDbMText* mtext);
  // To multiline (true) or back to single-line text (false).
  void convertIntoMTextAttributeDefinition(bool toMultiline = true);
  // Brings the held multiline text in line with the definition's placement and style.
  void syncMText();
  // A changed resident multiline definition re-synchronises its multiline text.
  void beforeClose() override;

  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
  void writeR12DxfFields(KvDbDxfFiler& filer) const override;
  KvResult readR12DxfFields(KvDbDxfFiler& filer) override;

  KvDbAttributeDefinitionImpl* definitionImpl() const;

 protected:
  // In model or paper space (or without owner) the tag, or the field text of a definition whose
  // "TEXT" field is not marked as the definition's own; inside a block definition only a
  // constant definition that ATTMODE shows, with its default value.
  bool onDrawWorld(KvGiWorldDraw* worldDraw) const override;
  void onDrawViewport(KvGiViewportDraw* viewportDraw) const override;
  // A definition that the block definition holding it does not show is not drawn at all
  // (drawable flag 0x10).
  uint32_t applyTraitsDefault(KvGiDrawableTraits* traits) const override;
};

using KvDbAttributeDefinitionPtr = KvSmartPtr<KvDbAttributeDefinition>;

#endif  // KV_DB_ATTRIBUTE_DEFINITION_H
