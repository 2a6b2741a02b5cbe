// The ATTDEF entity: the template from which block references get their attributes. Its text
// string is the default value, its tag names the attribute, its prompt is asked when a value is
// wanted. Outside block definitions it shows its tag.
#pragma once

#include "KvDbText.h"

class KvDbAttributeDefinitionImpl;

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
  // Always false: the multiline form is not held.
  bool isMTextAttributeDefinition() const;

  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
  void writeR12DxfFields(KvDbDxfFiler& filer) const override;
  KvResult readR12DxfFields(KvDbDxfFiler& filer) override;

  KvDbAttributeDefinitionImpl* definitionImpl() const;

 protected:
  // In model or paper space (or without owner) the tag; inside a block definition only a
  // constant definition that ATTMODE shows, with its default value.
  bool onDrawWorld(KvGiWorldDraw* worldDraw) const override;
};

using KvDbAttributeDefinitionPtr = KvSmartPtr<KvDbAttributeDefinition>;
