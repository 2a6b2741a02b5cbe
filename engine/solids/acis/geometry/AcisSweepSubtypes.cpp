// Sweep surfaces: the flat sweep record of curves, vectors, ranges and laws, and the sweep
// surface whose data live in a profile manager and a path manager chosen by integer kinds.
// Both are kept so that documents are written back unchanged; their geometry is the base's
// approximation.
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "AcisBspline.h"
#include "AcisFile.h"
#include "AcisLaw.h"
#include "AcisNamedDefinition.h"
#include "AcisStreams.h"
#include "AcisSubtypeCores.h"
#include "AcisSubtypeFamilies.h"

namespace ACIS {

namespace {

const LogicalWords kAUXLogicalNormal = {"normal", "angled"};
const LogicalWords kAUXLogicalNotOnXY = {"on_xy", "not_on"};
const LogicalWords kAUXLogicalIsPlanar = {"is_planar", "not_planar"};
const LogicalWords kAUXLogicalHasZ = {"no_z", "has_z"};
const LogicalWords kAUXLogicalHasScale = {"has_scale", "no_scale"};
const LogicalWords kAUXLogicalTwistPeriodic = {"yes_twist_periodic", "no_twist_periodic"};
const LogicalWords kAUXLogicalHasRail = {"no_rail", "has_rail"};
const LogicalWords kAUXLogicalPeriodic = {"periodic", "not_periodic"};
const LogicalWords kAUXLogicalYesXScaling = {"yes_x_scaling", "no_x_scaling"};
const LogicalWords kAUXLogicalYesYScaling = {"yes_y_scaling", "no_y_scaling"};
const LogicalWords kAUXLogicalHasPCurve = {"has_pcurve", "no_pcurve"};
const LogicalWords kAUXLogicalHasSVec = {"has_svec", "no_svec"};
const LogicalWords kAUXLogicalHasCorrection = {"has_correction", "no_correction"};

// The fewest bytes a law data object or a double can take in either encoding.
constexpr size_t kSweepMinItemBytes = 2;

constexpr int32_t kProfileDraft = -2;
constexpr int32_t kPathLaw = 1;
constexpr int32_t kPath2Rail = 2;
constexpr int32_t kPathNormal = 3;

}  // namespace

// ---- the flat sweep ---------------------------------------------------------------------------

class Sweep_spl_sur : public SplSurSubtype {
 public:
  explicit Sweep_spl_sur(File* document) : SplSurSubtype(document) { setDefaultLaws(); }

  std::string subtypeName(int32_t version) const override {
    if (version >= 21200) return "sweep_spl_sur";
    return version >= 400 ? "sweepsur" : "exactsur";
  }
  // A law the modeller marks as a trail cannot go to an old version.
  bool collectMatching(int32_t) const override {
    for (const auto* law : {law1.get(), law2.get(), law3.get()})
      if (law && law->collectMatching()) return true;
    return false;
  }

  void readFields(AUXStreamIn& in) override {
    profileCurve = NamedDefinition(false);
    pathCurve = NamedDefinition(false);
    const int32_t v = in.version();
    orientation1 = in.readLogical(kAUXLogicalNormal);
    profileCurve.read(document_, in);
    pathCurve.read(document_, in);
    orientation2 = in.readLogical(kAUXLogicalNormal);
    in.readVector(vector1);
    if (v >= 21200)
      in.readVector(vector2);
    else
      vector2[0] = vector2[1] = vector2[2] = 0.0;
    in.readPosition(rootPoint);
    in.readVector(axisX);
    in.readVector(axisY);
    in.readVector(axisZ);
    if (v < 500) {
      uRange[0] = in.readDouble();
      uRange[1] = in.readDouble();
    }
    range2[0] = in.readDouble();
    range2[1] = in.readDouble();
    range3[0] = in.readDouble();
    range3[1] = in.readDouble();
    if (v >= 202) {
      for (LawDef* law : {law1.get(), law2.get(), law3.get()})
        law->readFields(in);
    } else {
      setDefaultLaws();
    }
    base.read(in, document_);
    if (v >= 500) {
      // The base's own range stands for the u range from 5.0.
      Interval range = base.uRange;
      if (base.level == Enum::kLevelFull && !base.approx.isNull() && !base.approx.uKnots.empty())
        range = boundedInterval(base.approx.uKnots.front(), base.approx.uKnots.back());
      else if (base.level == Enum::kLevelSummary)
        range = base.summary.range(true);
      if (!range.boundedBelow || !range.boundedAbove)
        throw ABException(6, "sweep surface whose u range is unbounded");
      uRange[0] = range.lower;
      uRange[1] = range.upper;
    }
  }

  void writeFields(AUXStreamOut& out) override {
    const int32_t v = out.version();
    if (v < 400) return writeExactFallback(out);
    out.writeLogical(kAUXLogicalNormal, orientation1);
    out.newLine();
    profileCurve.write(out);
    out.newLine();
    pathCurve.write(out);
    out.newLine();
    out.writeLogical(kAUXLogicalNormal, orientation2);
    out.newLine();
    out.writeVector(vector1);
    out.newLine();
    if (v >= 21200) {
      out.writeVector(vector2);
      out.newLine();
    }
    out.writePosition(rootPoint);
    out.newLine();
    for (const double* axis : {axisX, axisY, axisZ}) {
      out.writeVector(axis);
      out.newLine();
    }
    if (v < 500) {
      out.writeDouble(uRange[0]);
      out.writeDouble(uRange[1]);
    }
    out.writeDouble(range2[0]);
    out.writeDouble(range2[1]);
    out.newLine();
    out.writeDouble(range3[0]);
    out.writeDouble(range3[1]);
    for (const LawDef* law : {law1.get(), law2.get(), law3.get()})
      law->writeFields(out);
    base.write(out, document_);
  }

  bool orientation1 = false;
  NamedDefinition profileCurve{false};
  NamedDefinition pathCurve{false};
  bool orientation2 = false;
  double vector1[3] = {0, 0, 1};
  double vector2[3] = {0, 0, 0};
  double rootPoint[3] = {0, 0, 0};
  double axisX[3] = {1, 0, 0}, axisY[3] = {0, 1, 0}, axisZ[3] = {0, 0, 1};
  double uRange[2] = {0, 1}, range2[2] = {0, 1}, range3[2] = {0, 1};
  std::unique_ptr<LawDef> law1, law2, law3;

 private:
  // What files before 2.02 stand for in place of the laws.
  void setDefaultLaws() {
    law1 = std::make_unique<LawDef>(document_);
    law2 = std::make_unique<LawDef>(document_);
    law3 = std::make_unique<LawDef>(document_);
    static const double kZero[3] = {0, 0, 0}, kOne[3] = {1, 1, 1};
    law1->setVector(kZero);
    law2->setNumber(0.0);
    law3->setVector(kOne);
  }
};

// ---- managers of the sweep surface ------------------------------------------------------------

// A law part of a manager: the expression, then its data objects by name.
struct SweepLawPart {
  std::string law;
  std::vector<std::unique_ptr<Law_Data>> data;
};

// Reads a law data object's name and fields; a name without a creator is reported and
// throws code 6.
std::unique_ptr<Law_Data> readLawData(File* document, AUXStreamIn& in) {
  const std::string name = in.readString();
  std::unique_ptr<Law_Data> entry = createLawData(name);
  if (!entry) {
    reportUnknownEntity(document, name);
    throw ABException(6, "Unknown entity " + name);
  }
  entry->readFields(document, in);
  return entry;
}

void readLawPart(File* document, AUXStreamIn& in, SweepLawPart& part) {
  part.data.clear();
  part.law = in.readString();
  const int32_t count = readCount(in, kSweepMinItemBytes);
  for (int32_t i = 0; i < count; ++i)
    part.data.push_back(readLawData(document, in));
}

void writeLawPart(AUXStreamOut& out, const SweepLawPart& part) {
  out.writeString(part.law);
  out.writeInt32(int32_t(part.data.size()));
  for (const auto& entry : part.data) {
    out.newLine();
    out.writeString(entry->typeName(out.version()));
    entry->writeFields(out);
  }
}

class SweepProfileManager {
 public:
  explicit SweepProfileManager(File* document) : document_(document) {}
  virtual ~SweepProfileManager() = default;
  virtual void readFields(AUXStreamIn& in) = 0;
  virtual void writeFields(AUXStreamOut& out) = 0;

 protected:
  File* document_;
};

class ProfileManager : public SweepProfileManager {
 public:
  using SweepProfileManager::SweepProfileManager;

  void readFields(AUXStreamIn& in) override { readProfile(in); }
  void writeFields(AUXStreamOut& out) override {
    writeProfile(out);
    out.newLine();
  }

  NamedDefinition profileCurve{false};
  Interval profileRange;
  bool planar = true;
  double planeRoot[3] = {0, 0, 0};
  double planeNormal[3] = {0, 0, 0};
  // Origin, then the x, y and z axes.
  double frame[4][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};

 protected:
  void readProfile(AUXStreamIn& in) {
    profileCurve = NamedDefinition(false);
    profileCurve.read(document_, in);
    profileRange = in.readInterval();
    planar = in.readLogical(kAUXLogicalIsPlanar);
    if (planar) {
      in.readPosition(planeRoot);
      in.readVector(planeNormal);
      const double length =
          std::sqrt(planeNormal[0] * planeNormal[0] + planeNormal[1] * planeNormal[1] +
                    planeNormal[2] * planeNormal[2]);
      if (length > 0.0 && std::isfinite(length))
        for (double& c : planeNormal)
          c /= length;
    }
    if (in.version() >= 21500)
      for (auto& row : frame)
        in.readPosition(row);
  }
  void writeProfile(AUXStreamOut& out) {
    profileCurve.write(out);
    out.writeInterval(profileRange);
    out.writeLogical(kAUXLogicalIsPlanar, planar);
    if (planar) {
      out.writePosition(planeRoot);
      out.writeVector(planeNormal);
    }
    if (out.version() >= 21500) {
      out.writePosition(frame[0]);
      for (int i = 1; i < 4; ++i)
        out.writeVector(frame[i]);
    }
  }
};

class ProfileDraftManager : public ProfileManager {
 public:
  using ProfileManager::ProfileManager;

  void readFields(AUXStreamIn& in) override {
    readProfile(in);
    readLawPart(document_, in, draft);
    draftRange = in.readInterval();
    in.readVector(draftVector);
  }
  void writeFields(AUXStreamOut& out) override {
    writeProfile(out);
    writeLawPart(out, draft);
    out.writeInterval(draftRange);
    out.writeVector(draftVector);
    out.newLine();
  }

  SweepLawPart draft;
  Interval draftRange;
  double draftVector[3] = {0, 0, 0};
};

class SweepPathManager {
 public:
  explicit SweepPathManager(File* document) : document_(document) {}
  virtual ~SweepPathManager() = default;
  virtual void readFields(AUXStreamIn& in) = 0;
  virtual void writeFields(AUXStreamOut& out) = 0;

  bool hasZ = false;
  NamedDefinition pathCurve{false};
  Interval pathRange;
  double pathValue = 0.0;
  bool hasScale = false;
  SweepLawPart scale;

 protected:
  void readCommon(AUXStreamIn& in) {
    hasZ = in.readLogical(kAUXLogicalHasZ);
    pathCurve = NamedDefinition(false);
    pathCurve.read(document_, in);
    pathRange = in.readInterval();
    pathValue = in.readDouble();
    hasScale = in.readLogical(kAUXLogicalHasScale);
    scale = SweepLawPart();
    if (hasScale) readLawPart(document_, in, scale);
  }
  void writeCommon(AUXStreamOut& out) {
    out.writeLogical(kAUXLogicalHasZ, hasZ);
    out.newLine();
    pathCurve.write(out);
    out.newLine();
    out.writeInterval(pathRange);
    out.writeDouble(pathValue);
    out.writeLogical(kAUXLogicalHasScale, hasScale);
    if (hasScale) writeLawPart(out, scale);
  }

  File* document_;
};

class PathLawManager : public SweepPathManager {
 public:
  using SweepPathManager::SweepPathManager;
  void readFields(AUXStreamIn& in) override {
    readCommon(in);
    readLawPart(document_, in, path);
    twistPeriodic = in.version() >= 21800 ? in.readLogical(kAUXLogicalTwistPeriodic) : false;
  }
  void writeFields(AUXStreamOut& out) override {
    writeCommon(out);
    writeLawPart(out, path);
    if (out.version() >= 21800) out.writeLogical(kAUXLogicalTwistPeriodic, twistPeriodic);
  }

  SweepLawPart path;
  bool twistPeriodic = false;
};

class Path2RailManager : public SweepPathManager {
 public:
  using SweepPathManager::SweepPathManager;
  void readFields(AUXStreamIn& in) override {
    readCommon(in);
    railValues1.clear();
    railValues2.clear();
    railCurve = NamedDefinition(false);
    noRail = in.readLogical(kAUXLogicalHasRail);
    if (noRail) {
      railCurve.read(document_, in);
      railRange = in.readInterval();
      railCount1 = in.readInt32();
      railCount2 = in.readInt32();
      // Both lists come from the file: neither count may be negative or outrun the bytes.
      if (railCount1 < 0 || railCount2 < railCount1 ||
          uint64_t(railCount2) + uint64_t(railCount2 - railCount1) >
              in.remaining() / kSweepMinItemBytes)
        throw ABException(
            2, "rail counts " + std::to_string(railCount1) + " " + std::to_string(railCount2));
      railValues1.resize(size_t(railCount2));
      for (double& value : railValues1)
        value = in.readDouble();
      railValues2.resize(size_t(railCount2 - railCount1));
      for (double& value : railValues2)
        value = in.readDouble();
      railPeriodic = in.version() >= 21500 ? in.readLogical(kAUXLogicalPeriodic) : false;
    } else {
      in.readPosition(railPoint);
    }
    xScaling = in.readLogical(kAUXLogicalYesXScaling);
    yScaling = in.readLogical(kAUXLogicalYesYScaling);
  }
  void writeFields(AUXStreamOut& out) override {
    writeCommon(out);
    out.writeLogical(kAUXLogicalHasRail, noRail);
    if (noRail) {
      railCurve.write(out);
      out.writeInterval(railRange);
      // The counts as the lists hold them, so that a reader finds what they say.
      const size_t first = railValues1.size();
      const size_t second = railValues2.size() <= first ? railValues2.size() : first;
      out.writeInt32(int32_t(first - second));
      out.writeInt32(int32_t(first));
      for (double value : railValues1)
        out.writeDouble(value);
      for (size_t i = 0; i < second; ++i)
        out.writeDouble(railValues2[i]);
      if (out.version() >= 21500) out.writeLogical(kAUXLogicalPeriodic, railPeriodic);
    } else {
      out.writePosition(railPoint);
    }
    out.writeLogical(kAUXLogicalYesXScaling, xScaling);
    out.writeLogical(kAUXLogicalYesYScaling, yScaling);
  }

  bool noRail = false;
  NamedDefinition railCurve{false};
  Interval railRange;
  int32_t railCount1 = 0, railCount2 = 0;
  std::vector<double> railValues1, railValues2;
  bool railPeriodic = false;
  double railPoint[3] = {0, 0, 0};
  bool xScaling = false, yScaling = false;
};

class PathNormalManager : public SweepPathManager {
 public:
  using SweepPathManager::SweepPathManager;
  void readFields(AUXStreamIn& in) override {
    const int32_t v = in.version();
    readCommon(in);
    normalSurface = NamedDefinition(true);
    normalPcurve = NamedDefinition(false);
    normalSurface.read(document_, in);
    hasPcurve = in.readLogical(kAUXLogicalHasPCurve);
    if (hasPcurve) normalPcurve.read(document_, in);
    hasSvec = v < 21900 ? in.readLogical(kAUXLogicalHasSVec) : false;
    hasCorrection = v >= 21500 ? in.readLogical(kAUXLogicalHasCorrection) : false;
    if (hasCorrection) {
      in.readVector(correction1);
      in.readVector(correction2);
    }
  }
  void writeFields(AUXStreamOut& out) override {
    const int32_t v = out.version();
    writeCommon(out);
    normalSurface.write(out);
    out.newLine();
    out.writeLogical(kAUXLogicalHasPCurve, hasPcurve);
    if (hasPcurve) normalPcurve.write(out);
    if (v < 21900) out.writeLogical(kAUXLogicalHasSVec, hasSvec);
    if (v >= 21500) {
      out.writeLogical(kAUXLogicalHasCorrection, hasCorrection);
      if (hasCorrection) {
        out.writeVector(correction1);
        out.writeVector(correction2);
      }
    }
  }

  NamedDefinition normalSurface{true};
  bool hasPcurve = false;
  NamedDefinition normalPcurve{false};
  bool hasSvec = false;
  bool hasCorrection = false;
  double correction1[3] = {0, 0, 0}, correction2[3] = {0, 0, 0};
};

// ---- the sweep surface ------------------------------------------------------------------------

class Sweep_sur : public SplSurSubtype {
 public:
  using SplSurSubtype::SplSurSubtype;
  int32_t defaultSubtypeVersion() const override { return 21201; }

  std::string subtypeName(int32_t version) const override {
    return exactForm(version) ? "exactsur" : "sweep_sur";
  }
  // The form logical follows the fields; the exact form has none.
  void readSuffix(AUXStreamIn& in) override { formFlag = in.readLogical(kLogicalTF); }
  void writeSuffix(AUXStreamOut& out) override {
    if (!exactForm(out.version())) out.writeLogical(kLogicalTF, formFlag);
  }

  void readFields(AUXStreamIn& in) override {
    profile.reset();
    path.reset();
    readVersion = in.version();
    onXY = in.readLogical(kAUXLogicalNotOnXY);
    profileKind = in.readInt32();
    if (profileKind == kProfileDraft)
      profile = std::make_unique<ProfileDraftManager>(document_);
    else
      profile = std::make_unique<ProfileManager>(document_);
    profile->readFields(in);
    pathKind = in.readInt32();
    if (pathKind == kPathLaw)
      path = std::make_unique<PathLawManager>(document_);
    else if (pathKind == kPath2Rail)
      path = std::make_unique<Path2RailManager>(document_);
    else if (pathKind == kPathNormal)
      path = std::make_unique<PathNormalManager>(document_);
    else
      throw ABException(5, "sweep path kind " + std::to_string(pathKind));
    path->readFields(in);
    base.read(in, document_);
  }

  void writeFields(AUXStreamOut& out) override {
    if (exactForm(out.version())) return writeExactFallback(out);
    if (!profile || !path) throw ABException(6, "sweep surface without its managers");
    out.writeLogical(kAUXLogicalNotOnXY, onXY);
    out.newLine();
    out.writeInt32(profileKind);
    profile->writeFields(out);
    out.newLine();
    out.writeInt32(pathKind);
    out.newLine();
    path->writeFields(out);
    base.write(out, document_);
  }

  bool onXY = false;
  int32_t profileKind = 0;
  std::unique_ptr<SweepProfileManager> profile;
  int32_t pathKind = kPathLaw;
  std::unique_ptr<SweepPathManager> path;
  // The version the surface was read from; 0 for one made here.
  int32_t readVersion = 0;

 private:
  // A law path read from a newer version holds what an older one cannot.
  bool exactForm(int32_t version) const {
    return version < 21200 || (pathKind == kPathLaw && version < readVersion);
  }
};

template <class T>
std::unique_ptr<SUBTYPE_OBJECT> makeSweep(File* document) {
  return std::make_unique<T>(document);
}

std::span<const SubtypeClassEntry> sweepSubtypes() {
  static const SubtypeClassEntry entries[] = {
      {{"sweepsur", "sweep_spl_sur", nullptr}, makeSweep<Sweep_spl_sur>},
      {{"sweep_sur", nullptr, nullptr}, makeSweep<Sweep_sur>},
  };
  return entries;
}

}  // namespace ACIS
