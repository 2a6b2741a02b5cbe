#ifndef KV_GS_PREVIEW_H
#define KV_GS_PREVIEW_H

// The two ways a host finds a device for a drawing's preview image.

#include "KvRuntimeInterfaces.h"

// The part of a device rectangle that a preview snapshots: the largest square centred in it.
KvGsDCRect kvGsPreviewArea(const KvGsDCRect& deviceRect);

// A device holding a snapshot of what the view's device shows, over the preview area of its
// output rectangle; null when the view has no device or the snapshot is empty.
KvSmartPtr<KvGsDevice> kvGsPreviewFromView(KvGsView* view);

// The bitmap device of the vectorizer module "WinOpenGL.vxv", or of the bitmap-device module
// "WinBitmap.vxv" when the runtime has no OpenGL one; null when it has neither or any step raises
// KvError.
KvSmartPtr<KvGsDevice> kvGsBitmapDeviceFromModule();

#endif  // KV_GS_PREVIEW_H
