#include "KvGiGeometryRecorderTraits.h"

#include "KvGiHatchPattern.h"
#include "KvGiRecordStreamFormat.h"
#include "KvRaise.h"
#include "KvResult.h"

namespace rs = KvGiRecordStream;
namespace cf = KvGiSubEntityTraitsChangedFlags;

namespace {

void putModifiers(KvGiGeometryRecorder& r, const KvGiDgLinetypeModifiers& m);

}  // namespace

// The traits face: setters record and keep the value, getters answer what was set here and ask
// the wrapped traits for the rest. Counting references is the wrapped traits' business.
class KvGiGeometryRecorderTraits::TraitsFace : public KvGiSubEntityTraits {
 public:
  explicit TraitsFace(KvGiGeometryRecorderTraits& r) : r_(r) {}

  void addReference() const override {
    if (r_.wrappedTraits_) r_.wrappedTraits_->addReference();
  }
  void release() const override {
    if (r_.wrappedTraits_) r_.wrappedTraits_->release();
  }
  int32_t referenceCount() const override {
    return r_.wrappedTraits_ ? r_.wrappedTraits_->referenceCount() : 1;
  }

  void assignColorIndex(int16_t index) override {
    KvCmEntityColor color = r_.current_.trueColor;
    color.assignColorIndex(index);
    record(rs::kColor);
    r_.put(rs::kColorByIndex);
    r_.put(uint16_t(index));
    r_.current_.trueColor = color;
    r_.changed_ |= cf::kColorChanged;
  }
  void assignTrueColor(const KvCmEntityColor& color) override {
    record(rs::kColor);
    r_.put(rs::kColorTrue);
    r_.put(color.color());
    r_.current_.trueColor = color;
    r_.changed_ |= cf::kColorChanged;
  }
  void assignLayer(KvGiObjectId layer) override {
    recordValue(rs::kLayer, layer);
    r_.current_.assignLayer(layer);
    r_.changed_ |= cf::kLayerChanged;
  }
  void assignLineType(KvGiObjectId lineType) override {
    recordValue(rs::kLineType, lineType);
    r_.current_.lineType = lineType;
    r_.changed_ |= cf::kLineTypeChanged;
  }
  void assignSelectionMarker(intptr_t marker) override {
    recordValue(rs::kSelectionMarker, int64_t(marker));
  }
  void assignFillType(int32_t fillType) override {
    recordValue(rs::kFillType, fillType);
    r_.current_.fillType = fillType;
    r_.changed_ |= cf::kFillTypeChanged;
  }
  void assignFillPlane(const KvGeVector3d* normal) override {
    record(rs::kFillPlane);
    r_.put(uint8_t(normal != nullptr));
    if (normal) r_.put(*normal);
    if (r_.wrappedTraits_) r_.wrappedTraits_->assignFillPlane(normal);
  }
  void assignLineWeight(int32_t lineWeight) override {
    recordValue(rs::kLineWeight, lineWeight);
    r_.current_.lineWeight = lineWeight;
    r_.changed_ |= cf::kLineWeightChanged;
  }
  void assignLineTypeScale(double scale) override {
    recordValue(rs::kLineTypeScale, scale);
    r_.current_.lineTypeScale = scale;
    r_.changed_ |= cf::kLineTypeScaleChanged;
  }
  void assignThickness(double thickness) override {
    recordValue(rs::kThickness, thickness);
    r_.current_.thickness = thickness;
    r_.changed_ |= cf::kThicknessChanged;
  }
  void assignPlotStyle(int32_t nameType, KvGiObjectId plotStyle) override {
    record(rs::kPlotStyle);
    r_.put(nameType);
    r_.put(plotStyle);
    r_.current_.plotStyleNameType = nameType;
    r_.current_.plotStyleId = plotStyle;
    r_.changed_ |= cf::kPlotStyleChanged;
  }
  void assignMaterial(KvGiObjectId material) override {
    recordValue(rs::kMaterial, material);
    r_.current_.material = material;
    r_.changed_ |= cf::kMaterialChanged;
  }
  void assignMapper(const KvGiMapper* mapper) override {
    record(rs::kMapper);
    r_.put(uint8_t(mapper != nullptr));
    if (mapper) r_.put(*mapper);
    r_.current_.mapper = mapper;
    r_.changed_ |= cf::kMapperChanged;
  }
  void assignVisualStyle(KvGiObjectId visualStyle) override {
    recordValue(rs::kVisualStyle, visualStyle);
    r_.current_.visualStyle = visualStyle;
    r_.changed_ |= cf::kVisualStyleChanged;
  }
  void assignTransparency(const KvCmTransparency& transparency) override {
    recordValue(rs::kTransparency, transparency.serializeOut());
    r_.current_.transparency = transparency;
    r_.changed_ |= cf::kTransparencyChanged;
  }
  void assignDrawFlags(uint32_t flags) override {
    recordValue(rs::kDrawFlags, int32_t(flags));
    r_.current_.drawFlags = flags;
    r_.changed_ |= cf::kDrawFlagsChanged;
  }
  void assignLockFlags(uint32_t flags) override {
    recordValue(rs::kLockFlags, int32_t(flags));
    r_.current_.lockFlags = flags;
    r_.changed_ |= cf::kLockFlagsChanged;
  }
  void assignSelectionGeom(bool on) override {
    recordValue(rs::kSelectionGeom, uint8_t(on));
    setWordBit(KvGiSubEntityTraitsData::kSelectionGeom, on);
    r_.changed_ |= cf::kSelectionGeomChanged;
  }
  void assignShadowFlags(uint32_t flags) override {
    recordValue(rs::kShadowFlags, int32_t(flags));
    r_.current_.shadowFlags = flags;
    r_.changed_ |= cf::kShadowFlagsChanged;
  }
  void assignSectionable(bool on) override {
    recordValue(rs::kSectionable, uint8_t(on));
    setWordBit(KvGiSubEntityTraitsData::kSectionable, on);
    r_.changed_ |= cf::kSectionableChanged;
  }
  void assignSelectionFlags(uint8_t flags) override {
    recordValue(rs::kSelectionFlags, int32_t(flags));
    r_.current_.selectionWord = uint16_t((r_.current_.selectionWord & 0xFF00) | flags);
    r_.changed_ |= cf::kSelectionFlagsChanged;
  }
  void assignSecondaryTrueColor(const KvCmEntityColor& color) override {
    recordValue(rs::kSecondaryColor, color.color());
    r_.current_.secondaryTrueColor = color;
    r_.changed_ |= cf::kSecondaryColorChanged;
  }
  void assignLineStyleModifiers(const KvGiDgLinetypeModifiers* modifiers) override {
    record(rs::kLineStyleModifiers);
    r_.put(uint8_t(modifiers != nullptr));
    if (modifiers) putModifiers(r_, *modifiers);
    r_.current_.lineStyleModifiers = modifiers;
    r_.changed_ |= cf::kLineStyleModifiersChanged;
  }
  void assignFill(KvGiFill* fill) override {
    if (fill) r_.heldFills_.emplace_back(fill);
    recordValue(rs::kFill, fill);
    r_.current_.fill = fill;
    r_.changed_ |= cf::kFillChanged;
  }
  void assignAuxData(KvRxObject* data) override {
    if (r_.current_.auxiliaryData.get() != data) r_.current_.auxiliaryData = KvRxObjectPtr(data);
    r_.changed_ |= cf::kAuxDataChanged;
  }

  int16_t getColorIndex() const override {
    return own(cf::kColorChanged) ? r_.current_.trueColor.indexValue() : w().getColorIndex();
  }
  KvCmEntityColor getTrueColor() const override {
    return own(cf::kColorChanged) ? r_.current_.trueColor : w().getTrueColor();
  }
  KvGiObjectId getLayer() const override {
    return own(cf::kLayerChanged) ? r_.current_.layer : w().getLayer();
  }
  KvGiObjectId getLineType() const override {
    return own(cf::kLineTypeChanged) ? r_.current_.lineType : w().getLineType();
  }
  int32_t getFillType() const override {
    return own(cf::kFillTypeChanged) ? r_.current_.fillType : w().getFillType();
  }
  bool getFillPlane(KvGeVector3d& normal) const override {
    return r_.wrappedTraits_ ? r_.wrappedTraits_->getFillPlane(normal) : false;
  }
  int32_t getLineWeight() const override {
    return own(cf::kLineWeightChanged) ? r_.current_.lineWeight : w().getLineWeight();
  }
  double getLineTypeScale() const override {
    return own(cf::kLineTypeScaleChanged) ? r_.current_.lineTypeScale : w().getLineTypeScale();
  }
  double getThickness() const override {
    return own(cf::kThicknessChanged) ? r_.current_.thickness : w().getThickness();
  }
  int32_t getPlotStyleType() const override {
    return own(cf::kPlotStyleChanged) ? r_.current_.plotStyleNameType : w().getPlotStyleType();
  }
  KvGiObjectId getPlotStyleId() const override {
    return own(cf::kPlotStyleChanged) ? r_.current_.plotStyleId : w().getPlotStyleId();
  }
  KvGiObjectId getMaterial() const override {
    return own(cf::kMaterialChanged) ? r_.current_.material : w().getMaterial();
  }
  const KvGiMapper* getMapper() const override {
    return own(cf::kMapperChanged) ? r_.current_.mapper : w().getMapper();
  }
  KvGiObjectId getVisualStyle() const override {
    return own(cf::kVisualStyleChanged) ? r_.current_.visualStyle : w().getVisualStyle();
  }
  KvCmTransparency getTransparency() const override {
    return own(cf::kTransparencyChanged) ? r_.current_.transparency : w().getTransparency();
  }
  uint32_t getDrawFlags() const override {
    return own(cf::kDrawFlagsChanged) ? r_.current_.drawFlags : w().getDrawFlags();
  }
  uint32_t getLockFlags() const override {
    return own(cf::kLockFlagsChanged) ? r_.current_.lockFlags : w().getLockFlags();
  }
  bool getSelectionGeom() const override {
    return own(cf::kSelectionGeomChanged)
               ? (r_.current_.selectionWord & KvGiSubEntityTraitsData::kSelectionGeom) != 0
               : w().getSelectionGeom();
  }
  uint32_t getShadowFlags() const override {
    return own(cf::kShadowFlagsChanged) ? r_.current_.shadowFlags : w().getShadowFlags();
  }
  bool getSectionable() const override {
    return own(cf::kSectionableChanged)
               ? (r_.current_.selectionWord & KvGiSubEntityTraitsData::kSectionable) != 0
               : w().getSectionable();
  }
  uint8_t getSelectionFlags() const override {
    return own(cf::kSelectionFlagsChanged) ? uint8_t(r_.current_.selectionWord & 0xFF)
                                           : w().getSelectionFlags();
  }
  KvCmEntityColor getSecondaryTrueColor() const override {
    return own(cf::kSecondaryColorChanged) ? r_.current_.secondaryTrueColor
                                           : w().getSecondaryTrueColor();
  }
  const KvGiDgLinetypeModifiers* getLineStyleModifiers() const override {
    return own(cf::kLineStyleModifiersChanged) ? r_.current_.lineStyleModifiers
                                               : w().getLineStyleModifiers();
  }
  KvGiFill* getFill() const override {
    return own(cf::kFillChanged) ? r_.current_.fill : w().getFill();
  }
  KvRxObjectPtr getAuxData() const override {
    return own(cf::kAuxDataChanged) ? r_.current_.auxData() : w().getAuxData();
  }

 private:
  void record(int32_t opcode) { r_.putOpcode(opcode); }
  template <class T>
  void recordValue(int32_t opcode, const T& value) {
    r_.putOpcode(opcode);
    r_.put(value);
  }
  void setWordBit(uint16_t bit, bool on) {
    if (on)
      r_.current_.selectionWord |= bit;
    else
      r_.current_.selectionWord &= uint16_t(~bit);
  }
  // A trait set here, or one no wrapped traits can answer (a recorder bound to no context
  // answers its own defaults rather than fail).
  bool own(uint32_t bit) const { return (r_.changed_ & bit) || !r_.wrappedTraits_; }
  const KvGiSubEntityTraits& w() const { return *r_.wrappedTraits_; }

  KvGiGeometryRecorderTraits& r_;
};

namespace {

void putModifiers(KvGiGeometryRecorder& r, const KvGiDgLinetypeModifiers& m) {
  // Field by field: the reserved word takes no part.
  KvStreamBuf& s = r;
  s.writeBytes(&m.flags, 4);
  s.writeBytes(&m.dashScale, 8);
  s.writeBytes(&m.gapScale, 8);
  s.writeBytes(&m.startWidth, 8);
  s.writeBytes(&m.endWidth, 8);
  s.writeBytes(&m.shift, 8);
}

}  // namespace

KvGiGeometryRecorderTraits::KvGiGeometryRecorderTraits(KvGiConveyorContext* context)
    : face_(std::make_unique<TraitsFace>(*this)) {
  wrap(context);
  if (context) wrappedTraits_ = &context->traits();
}

KvGiGeometryRecorderTraits::~KvGiGeometryRecorderTraits() = default;

void KvGiGeometryRecorderTraits::setConveyorContext(KvGiConveyorContext* context) {
  wrap(context);
  if (context) wrappedTraits_ = &context->traits();
  changed_ = 0;
}

KvGiSubEntityTraits& KvGiGeometryRecorderTraits::subEntityTraits() const { return *face_; }

void KvGiGeometryRecorderTraits::flushTraits() { putOpcode(rs::kFlushTraits); }

// --- replay ------------------------------------------------------------------------------------

KvGiGeometryRecorderTraitsReader::KvGiGeometryRecorderTraitsReader(
    KvStreamBuf* stream, KvGiConveyorGeometry* geometry, KvGiConveyorContext* context,
    KvGiSubEntityTraits* traits, KvGiArraySet* arrays)
    : reader_(stream, geometry),
      stream_(stream),
      context_(context),
      traits_(traits ? traits : (context ? &context->traits() : nullptr)),
      arrays_(arrays) {}

uint32_t KvGiGeometryRecorderTraitsReader::replayAll() {
  return replay(uint32_t(stream_->size()));
}

namespace {

bool isTraitRecord(int32_t opcode) {
  return (opcode >= rs::kColor && opcode <= rs::kFillPlane) ||
         (opcode >= rs::kLineWeight && opcode <= rs::kPlotStyle) ||
         (opcode >= rs::kMaterial && opcode <= rs::kFill);
}

bool isArrayRecord(int32_t opcode) {
  return opcode == rs::kPolyline || opcode == rs::kPolygon || opcode == rs::kMesh ||
         opcode == rs::kShell || opcode == rs::kTtfPolyDraw;
}

KvCmEntityColor trueColorOf(uint32_t word) {
  KvCmEntityColor color(uint32_t(KvCmEntityColor::kByColor) << 24);
  color.assignColor(word);
  return color;
}

}  // namespace

uint32_t KvGiGeometryRecorderTraitsReader::replay(uint32_t end) {
  stream_->moveTo(0, KvStreamBuf::kBegin);
  KvGiRecordInput in(stream_);
  for (;;) {
    const uint64_t position = stream_->position();
    if ((position >> 32) != 0 || uint32_t(position) >= end) return uint32_t(position);
    const int32_t opcode = in.get<int32_t>();
    if (isTraitRecord(opcode)) {
      replayTrait(in, opcode);
    } else if (opcode == rs::kFlushTraits) {
      if (context_) context_->flushTraits();
    } else if (arrays_ && isArrayRecord(opcode)) {
      reader_.replayArrayRecord(opcode, arrays_);
      arrays_->clear();
    } else {
      stream_->moveTo(-4, KvStreamBuf::kCurrent);
      reader_.replay(uint32_t(position) + 4);
    }
  }
}

void KvGiGeometryRecorderTraitsReader::replayTrait(KvGiRecordInput& in, int32_t opcode) {
  KvGiSubEntityTraits* t = traits_;
  switch (opcode) {
    case rs::kColor: {
      const uint8_t kind = in.get<uint8_t>();
      if (kind == rs::kColorByIndex) {
        const auto index = int16_t(in.get<uint16_t>());
        if (t) t->assignColorIndex(index);
      } else {
        const KvCmEntityColor color = trueColorOf(in.get<uint32_t>());
        if (t) t->assignTrueColor(color);
      }
      return;
    }
    case rs::kLayer: {
      const auto id = in.get<KvGiObjectId>();
      if (t) t->assignLayer(id);
      return;
    }
    case rs::kLineType: {
      const auto id = in.get<KvGiObjectId>();
      if (t) t->assignLineType(id);
      return;
    }
    case rs::kSelectionMarker: {
      const auto marker = intptr_t(in.get<int64_t>());
      if (t) t->assignSelectionMarker(marker);
      return;
    }
    case rs::kFillType: {
      const auto value = in.get<int32_t>();
      if (t) t->assignFillType(value);
      return;
    }
    case rs::kFillPlane: {
      const bool present = in.get<uint8_t>() != 0;
      KvGeVector3d normal;
      if (present) normal = in.get<KvGeVector3d>();
      if (t) t->assignFillPlane(present ? &normal : nullptr);
      return;
    }
    case rs::kLineWeight: {
      const auto value = in.get<int32_t>();
      if (t) t->assignLineWeight(value);
      return;
    }
    case rs::kLineTypeScale: {
      const auto value = in.get<double>();
      if (t) t->assignLineTypeScale(value);
      return;
    }
    case rs::kThickness: {
      const auto value = in.get<double>();
      if (t) t->assignThickness(value);
      return;
    }
    case rs::kPlotStyle: {
      const auto type = in.get<int32_t>();
      const auto id = in.get<KvGiObjectId>();
      if (t) t->assignPlotStyle(type, id);
      return;
    }
    case rs::kMaterial: {
      const auto id = in.get<KvGiObjectId>();
      if (t) t->assignMaterial(id);
      return;
    }
    case rs::kMapper: {
      const bool present = in.get<uint8_t>() != 0;
      const KvGiMapper* mapper = nullptr;
      if (present) {
        mappers_.push_back(in.get<KvGiMapper>());
        mapper = &mappers_.back();
      }
      if (t) t->assignMapper(mapper);
      return;
    }
    case rs::kVisualStyle: {
      const auto id = in.get<KvGiObjectId>();
      if (t) t->assignVisualStyle(id);
      return;
    }
    case rs::kTransparency: {
      const KvCmTransparency value(in.get<uint32_t>());
      if (t) t->assignTransparency(value);
      return;
    }
    case rs::kDrawFlags: {
      const auto value = uint32_t(in.get<int32_t>());
      if (t) t->assignDrawFlags(value);
      return;
    }
    case rs::kLockFlags: {
      const auto value = uint32_t(in.get<int32_t>());
      if (t) t->assignLockFlags(value);
      return;
    }
    case rs::kSelectionGeom: {
      const bool value = in.get<uint8_t>() != 0;
      if (t) t->assignSelectionGeom(value);
      return;
    }
    case rs::kShadowFlags: {
      const auto value = uint32_t(in.get<int32_t>());
      if (t) t->assignShadowFlags(value);
      return;
    }
    case rs::kSectionable: {
      const bool value = in.get<uint8_t>() != 0;
      if (t) t->assignSectionable(value);
      return;
    }
    case rs::kSelectionFlags: {
      const auto value = uint8_t(in.get<int32_t>());
      if (t) t->assignSelectionFlags(value);
      return;
    }
    case rs::kSecondaryColor: {
      const KvCmEntityColor color = trueColorOf(in.get<uint32_t>());
      if (t) t->assignSecondaryTrueColor(color);
      return;
    }
    case rs::kLineStyleModifiers: {
      const bool present = in.get<uint8_t>() != 0;
      const KvGiDgLinetypeModifiers* modifiers = nullptr;
      if (present) {
        KvGiDgLinetypeModifiers m;
        m.flags = in.get<uint32_t>();
        m.dashScale = in.get<double>();
        m.gapScale = in.get<double>();
        m.startWidth = in.get<double>();
        m.endWidth = in.get<double>();
        m.shift = in.get<double>();
        modifiers_.push_back(m);
        modifiers = &modifiers_.back();
      }
      if (t) t->assignLineStyleModifiers(modifiers);
      return;
    }
    case rs::kFill: {
      auto* fill = in.get<KvGiFill*>();
      if (t) t->assignFill(fill);
      return;
    }
    default:
      kvThrowError(eInvalidInput);
  }
}
