// The revolve settings a revolved surface owns: a handle on one heap block of the revolve
// options, made with their defaults and copied field by field. When the block cannot be
// allocated the handle stays null: getters then answer the defaults and setters change nothing.
#ifndef KV_DB_REVOLVE_SETTINGS_H
#define KV_DB_REVOLVE_SETTINGS_H

#include <memory>

#include "KvDbRevolveOptions.h"

class KvDbRevolveSettings {
 public:
  KvDbRevolveSettings();
  // A block of its own with the other's fields.
  KvDbRevolveSettings(const KvDbRevolveSettings& other);
  // Copies every field into this handle's block; nothing when either block is missing.
  KvDbRevolveSettings& operator=(const KvDbRevolveSettings& other);
  ~KvDbRevolveSettings();

  bool isNull() const { return !block_; }
  KvDbRevolveOptions options() const;
  void setOptions(const KvDbRevolveOptions& options);

  double draftAngle() const;
  void setDraftAngle(double angle);
  double twistAngle() const;
  void setTwistAngle(double angle);
  bool closeToAxis() const;
  void setCloseToAxis(bool on);

 private:
  std::unique_ptr<KvDbRevolveOptions> block_;
};

#endif  // KV_DB_REVOLVE_SETTINGS_H
