// The ATTRIB entity: the value of one attribute of a block reference, a single-line text with a
// tag, attribute flags, a field length and a lock-position flag. Block references own their
// attributes; they are filled from the block's attribute definitions.
//
// A multiline attribute also holds a multiline text, derived from its single-line data and kept
// in step with its text string; files before 2018 get it split into single-line attributes.
#ifndef KV_DB_ATTRIBUTE_H
#define KV_DB_ATTRIBUTE_H

#include "KvDbText.h"

class KvDbAttributeDefinition;
class KvDbAttributeImpl;
class KvDbMText;

class KvDbAttribute : public KvDbText {
  KV_DB_DECLARE_BUILTIN_ENTITY(KvDbAttribute)

  KvDbAttribute();

  KvString fetchTag() const;
  void putTag(const KvString& tag);
  virtual bool isInvisible() const;
  void putInvisible(bool invisible);
  bool isConstant() const;
  bool isVerifiable() const;
  bool isPreset() const;
  bool isLockPosition() const;
  void putLockPosition(bool locked);
  // The four low attribute flags: invisible, constant, verify, preset.
  uint8_t fetchFlags() const;
  // Replaces the four low flags; the lock position stays.
  void putFlags(uint8_t flags);
  int16_t fetchFieldLength() const;
  void putFieldLength(int16_t length);
  bool isMTextAttribute() const;
  // The held multiline text (a new reference), null for a single-line attribute.
  KvSmartPtr<KvDbMText> fetchMText() const;
  // Holds the multiline text, whose contents become the text string; null makes the attribute
  // single-line.
  void putMText(KvDbMText* mtext);
  // To multiline (true) or back to single-line text (false).
  void convertIntoMTextAttribute(bool toMultiline = true);
  // Brings the held multiline text in line with the attribute's placement and style.
  void syncMText();
  // A changed resident multiline attribute re-synchronises its multiline text.
  void beforeClose() override;

  // Fills the attribute from the definition: its annotative state, common properties, extended
  // data, geometry, style, modes, tag, field length, flags, default text and scales, then the
  // block's transform.
  virtual KvResult setAttributeFromBlock(const KvDbAttributeDefinition* definition,
                                         const KvGeMatrix3d& blockTransform);
  // Transforms a freshly filled attribute by the block's matrix; its text is set aside meanwhile,
  // so that a mirroring matrix with MIRRTEXT off turns it to read forwards. With MIRRTEXT on a
  // mirroring matrix marks the text mirrored in X, or with flipInY mirrored in Y (the same
  // image, turned by half a turn less).
  KvResult applyBlockTransform(const KvGeMatrix3d& blockTransform, bool flipInY = false);

  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
  void writeR12DxfFields(KvDbDxfFiler& filer) const override;
  KvResult readR12DxfFields(KvDbDxfFiler& filer) override;

  KvDbAttributeImpl* attributeImpl() const;

  // Set by a block reference around drawing this attribute for one viewport, so that the
  // attribute's world drawing leaves it to the viewport pass, as an annotative one's does. It is
  // drawing state: it changes on an attribute open for read, and is neither filed nor undone.
  void putDrawnPerViewport(bool perViewport) const;
  bool isDrawnPerViewport() const;

 protected:
  // ATTMODE 0 draws no attribute, 1 the visible ones, 2 every one. An attribute drawn per
  // viewport answers false below the explode kind, leaving it to the viewport pass.
  bool onDrawWorld(KvGiWorldDraw* worldDraw) const override;
  void onDrawViewport(KvGiViewportDraw* viewportDraw) const override;

 private:
  void takeScalesFrom(const KvDbAttributeDefinition& definition, bool blockAnnotative,
                      bool wasAnnotative, const KvGeMatrix3d& blockTransform);
};

using KvDbAttributePtr = KvSmartPtr<KvDbAttribute>;

#endif  // KV_DB_ATTRIBUTE_H
