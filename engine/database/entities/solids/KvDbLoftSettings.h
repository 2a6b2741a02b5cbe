// The loft settings a lofted surface owns: a handle on one heap block of the loft options, made
// with their defaults and copied field by field. When the block cannot be allocated the handle
// stays null: getters then answer the defaults and setters change nothing.
#ifndef KV_DB_LOFT_SETTINGS_H
#define KV_DB_LOFT_SETTINGS_H

#include <cstdint>
#include <memory>

#include "KvDbLoftOptions.h"

class KvDbLoftSettings {
 public:
  KvDbLoftSettings();
  // A block of its own with the other's fields.
  KvDbLoftSettings(const KvDbLoftSettings& other);
  // Copies every field into this handle's block; nothing when either block is missing.
  KvDbLoftSettings& operator=(const KvDbLoftSettings& other);
  ~KvDbLoftSettings();

  bool isNull() const { return !block_; }
  // All fields at once, as the loft operations take them.
  KvDbLoftOptions options() const;
  void setOptions(const KvDbLoftOptions& options);

  int32_t normalKind() const;
  void setNormalKind(int32_t kind);
  double startDraftAngle() const;
  void setStartDraftAngle(double angle);
  double endDraftAngle() const;
  void setEndDraftAngle(double angle);
  double startDraftMagnitude() const;
  void setStartDraftMagnitude(double magnitude);
  double endDraftMagnitude() const;
  void setEndDraftMagnitude(double magnitude);
  bool arcLengthParam() const;
  void setArcLengthParam(bool on);
  bool noTwist() const;
  void setNoTwist(bool on);
  bool alignDirection() const;
  void setAlignDirection(bool on);
  bool simplify() const;
  void setSimplify(bool on);
  bool closed() const;
  void setClosed(bool on);
  bool ruled() const;
  void setRuled(bool on);
  bool virtualGuide() const;
  void setVirtualGuide(bool on);

 private:
  std::unique_ptr<KvDbLoftOptions> block_;
};

#endif  // KV_DB_LOFT_SETTINGS_H
