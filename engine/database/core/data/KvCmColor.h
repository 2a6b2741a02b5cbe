// The full colour value of the database: a packed colour (KvCmEntityColor) with an optional
// colour name and colour-book name, and its DWG and DXF forms.
#ifndef KV_CM_COLOR_H
#define KV_CM_COLOR_H

#include <cstdint>

#include "KvCmColorBase.h"
#include "KvCmEntityColor.h"
#include "KvString.h"

class KvAuditInfo;
class KvDbDwgFiler;
class KvDbDxfFiler;
class KvDbFiler;
class KvDbHostAppServices;
class KvDbObject;

// Setters that refuse their argument raise eInvalidInput (eNotApplicable for a component of a
// colour that is not a true colour) and leave the colour as it was.
class KvCmColor : public KvCmColorBase {
 public:
  // By layer, without names.
  KvCmColor() = default;
  KvCmColor(const KvCmColor& other) = default;
  explicit KvCmColor(const KvCmColorBase& other);
  // The method with an empty index or colour (Foreground gives index 7).
  explicit KvCmColor(KvCmEntityColor::ColorMethod method);
  KvCmColor& operator=(const KvCmColor& other) = default;
  KvCmColor& operator=(const KvCmColorBase& other);
  ~KvCmColor() override = default;

  bool operator==(const KvCmColor& other) const;
  bool operator!=(const KvCmColor& other) const { return !(*this == other); }

  uint8_t methodCode() const override;
  void changeMethod(uint8_t method) override;
  bool isRgb() const override;
  bool followsLayer() const override;
  bool followsBlock() const override;
  bool isIndexed() const override;
  bool isForegroundColor() const override;
  bool isLayerFrozenColor() const override;
  uint32_t packedColor() const override;
  void setPackedColor(uint32_t packed) override;
  void assignRgb(uint8_t red, uint8_t green, uint8_t blue) override;
  void assignRed(uint8_t red) override;
  void assignGreen(uint8_t green) override;
  void assignBlue(uint8_t blue) override;
  // A true colour's own bytes; an index colour's palette entry (0 for an index that has none);
  // 0 for every other method.
  uint8_t redValue() const override;
  uint8_t greenValue() const override;
  uint8_t blueValue() const override;
  int16_t indexValue() const override;
  void setIndexColor(int16_t index) override;
  // Takes the colour name and, when it is not empty, the book name. A colour without a name
  // belongs to no book: the book name is cleared and the answer is false when one was given.
  bool assignNames(const KvString& colorName, const KvString& bookName) override;
  KvString colorNameValue() const override;
  KvString bookNameValue() const override;
  KvString displayText() const override;

  // "<book or UNNAMED>$<colour name>", or empty for a colour without a name.
  KvString namedColorKey() const;
  // Splits a key made by namedColorKey at its first "$"; a key without "$" changes nothing and
  // gives false.
  bool assignNamesFromKey(const KvString& key);

  KvCmEntityColor entityColor() const { return color_; }

  // Up to AC1015 a 16-bit colour index; from AC1018 on the index (0), the packed colour, name
  // flags and the names. Invalid values read from a file are repaired to ByLayer and reported.
  void readDwg(KvDbDwgFiler& filer);
  void writeDwg(KvDbDwgFiler& filer) const;
  // The form of AC1018 and later whatever the filer's version: records that always carry it
  // (table styles, table data, tables) read and write it alike in every file.
  void readDwgFullColor(KvDbDwgFiler& filer);
  void writeDwgFullColor(KvDbDwgFiler& filer) const;
  // Groups 62, 420 and 430 moved by the offset; 420 and 430 from AC1018 on, for true colours.
  void readDxfGroups(KvDbDxfFiler& filer, int32_t codeOffset = 0);
  void writeDxfGroups(KvDbDxfFiler& filer, int32_t codeOffset = 0) const;

 private:
  KvCmEntityColor color_{uint32_t(KvCmEntityColor::kByLayer) << 24};
  KvString colorName_;
  KvString bookName_;
};

KvCmEntityColor kvcmEntityColorOf(const KvCmColorBase& color);

// Repairs a colour index read from a file: 0 to 257 stay, anything else becomes 256 (ByLayer)
// and is reported, to the filer's audit information when it has one, else as a host warning.
// The object (may be null) names what the colour belongs to; it must be open.
void kvcmFixColorIndex(int16_t& index, KvDbFiler* filer, const KvDbObject* object);

// The report of kvcmFixColorIndex with its destinations given: the audit counts one error found
// and fixed and prints "Color index <n>", the valid range and "Set to ByLayer"; without audit
// information the host gets "<object>: Color index <n>". Either destination may be null.
void kvcmReportColorIndex(int32_t index, KvAuditInfo* audit, KvDbHostAppServices* host,
                          const KvDbObject* object);

#endif  // KV_CM_COLOR_H
