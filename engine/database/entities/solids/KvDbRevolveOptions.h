// The options of the revolution that made a revolved surface or solid.
#ifndef KV_DB_REVOLVE_OPTIONS_H
#define KV_DB_REVOLVE_OPTIONS_H

struct KvDbRevolveOptions {
  double draftAngle = 0.0;
  double twistAngle = 0.0;
  bool closeToAxis = false;

  bool operator==(const KvDbRevolveOptions& other) const = default;
};

#endif  // KV_DB_REVOLVE_OPTIONS_H
