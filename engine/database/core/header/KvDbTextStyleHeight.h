// What the header's TEXTSTYLE and TEXTSIZE setters need of the current text style record: its
// last height used (DXF group 42). The text style table record implements it; the setters reach
// it through the record opened from the TEXTSTYLE id.
#ifndef KV_DB_TEXT_STYLE_HEIGHT_H
#define KV_DB_TEXT_STYLE_HEIGHT_H

class KvDbTextStyleHeight {
 public:
  virtual double fetchLastHeight() const = 0;
  // Refuses a height of 0 or below with eInvalidInput; needs the record open for write.
  virtual void putLastHeight(double height) = 0;

 protected:
  ~KvDbTextStyleHeight() = default;
};

#endif  // KV_DB_TEXT_STYLE_HEIGHT_H
