#ifndef KV_TONE_RECORDING_VIEWPORT_TRAITS_H
#define KV_TONE_RECORDING_VIEWPORT_TRAITS_H

// Viewport traits that write down every call in order, for tests of what views and viewports
// hand to the graphics system. Ids are shown as the handle text of the database id they stand
// for.

#include <string>
#include <vector>

#include "KvDbObjectId.h"
#include "KvGiToneOperatorParameters.h"
#include "KvGiViewportTraits.h"
#include "KvString.h"

class KvToneRecordingViewportTraits : public KvGiViewportTraits {
 public:
  KvToneRecordingViewportTraits() = default;
  void addReference() const override {}
  void release() const override {}
  int32_t referenceCount() const override { return 1; }

  void setVisualStyle(KvGiObjectId id) override { add("visualStyle", id); }
  void setSun(KvGiObjectId id) override { add("sun", id); }
  void setBackground(KvGiObjectId id) override { add("background", id); }
  void setDefaultLightingOn(bool on) override {
    calls.push_back(on ? "lightingOn" : "lightingOff");
  }
  void setDefaultLightingType(DefaultLightingType type) override {
    calls.push_back("lightingType " + std::to_string(int(type)));
  }
  void setAmbientLightColor(const KvCmEntityColor& color) override {
    calls.push_back("ambient " + std::to_string(color.color()));
  }
  void setBrightness(double brightness) override {
    calls.push_back("brightness " + std::to_string(brightness));
  }
  void setContrast(double contrast) override {
    calls.push_back("contrast " + std::to_string(contrast));
  }
  void setRenderEnvironment(KvGiObjectId id) override { add("environment", id); }
  void setRenderSettings(KvGiObjectId id) override { add("settings", id); }
  void setToneOperatorParameters(const KvGiToneOperatorParameters& parameters) override {
    calls.push_back(kvgiPhotographicParameters(&parameters) ? "tone photographic" : "tone");
    kvgiCopyToneOperatorParameters(tone, parameters);
    if (const auto* p = kvgiPhotographicParameters(&parameters)) {
      exposure = p->exposure();
      temperature = p->temperature();
    }
  }

  static std::string idText(KvDbObjectId id) { return id.handleText().toAnsi(); }

  std::vector<std::string> calls;
  KvStaticRxObject<KvGiToneOperatorParameters> tone;
  double exposure = 0.0;
  double temperature = 0.0;

 private:
  void add(const char* what, KvGiObjectId id) {
    calls.push_back(std::string(what) + " " + idText(KvDbObjectId(id)));
  }
};

#endif  // KV_TONE_RECORDING_VIEWPORT_TRAITS_H
