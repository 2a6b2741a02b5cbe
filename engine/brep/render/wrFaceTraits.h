// What a shaded face sets on the traits before its shell goes out: its material, fill, colour and
// fill values, read from the B-rep face and resolved through the drawing context. Shared by the
// replay of cached faces and the meshes drawn as they are built.
#ifndef WR_FACE_TRAITS_H
#define WR_FACE_TRAITS_H

#include "KvCmEntityColor.h"
#include "KvGePoint2d.h"
#include "KvGeVector2d.h"
#include "KvGiMapper.h"
#include "KvGiSubEntityTraits.h"

class KvBrFace;
class KvGiCommonDraw;
class KvGiContext;

// The face's two fill values as the face data of a shell carries them: a point and a vector of
// the face plane.
struct wrFillValues {
  KvGePoint2d first;
  KvGeVector2d second;
};

// The face's colour read into one preset to by-colour; none (method 200) without one.
KvCmEntityColor wrFaceColor(const KvBrFace& face);
// False, the values left zero, when the face has none.
bool wrReadFillValues(const KvBrFace& face, wrFillValues& values);
// The material of the face's handle, else of its name, as the context resolves it in the
// material source; nothing when neither resolves.
void wrApplyFaceMaterial(const KvBrFace& face, KvGiSubEntityTraits& traits,
                         const KvGiContext& context, const void* materialSource);
// The fill of the face's fill source: the source's traits, then a hatch pattern made from the
// traits' fill and filled in by the face. True with the face's fill values when the face filled
// the pattern in; false, nothing read, without source, id or drawable.
bool wrApplyFaceFill(const KvBrFace& face, KvGiSubEntityTraits& traits, const KvGiContext& context,
                     wrFillValues& values);

// Keeps the traits' material and mapper and puts them back when it goes.
class wrMaterialTraitsSaver {
 public:
  explicit wrMaterialTraitsSaver(KvGiSubEntityTraits& traits);
  ~wrMaterialTraitsSaver();
  wrMaterialTraitsSaver(const wrMaterialTraitsSaver&) = delete;
  wrMaterialTraitsSaver& operator=(const wrMaterialTraitsSaver&) = delete;

 private:
  KvGiSubEntityTraits& traits_;
  KvGiObjectId material_ = nullptr;
  bool hasMapper_ = false;
  KvGiMapper mapper_;
};

// The traits' draw flags for one face with display flags: bit 0x1 of the face moves a set
// draw-flag bit 0x4 into 0x1 (d & ~4 | 1), its absence a set bit 0x1 into 0x4 (d & ~1 | 4); the
// flags in force before are put back when it goes. Nothing happens for display flags 0.
class wrFaceDrawFlagsScope {
 public:
  wrFaceDrawFlagsScope(KvGiSubEntityTraits* traits, uint32_t displayFlags);
  ~wrFaceDrawFlagsScope();
  wrFaceDrawFlagsScope(const wrFaceDrawFlagsScope&) = delete;
  wrFaceDrawFlagsScope& operator=(const wrFaceDrawFlagsScope&) = delete;

  // The flags a face with these display flags draws with, from the flags d in force.
  static uint32_t faceFlags(uint32_t d, uint32_t displayFlags);

 private:
  KvGiSubEntityTraits* traits_ = nullptr;
  uint32_t saved_ = 0;
};

// Display flag bits of a face that hide it.
inline constexpr uint32_t kWrHiddenFaceFlags = 0xC;

#endif  // WR_FACE_TRAITS_H
