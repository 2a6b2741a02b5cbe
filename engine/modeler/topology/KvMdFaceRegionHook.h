#ifndef KV_MD_FACE_REGION_HOOK_H
#define KV_MD_FACE_REGION_HOOK_H

// The topology sits below the checking library that brings a face's coedge period shifts up to
// date, so it reaches that work through one installed function. The checking library installs
// it (kvmdInstallFaceRegionAssembler); until then faces keep the shifts their coedges hold.

class KvMdFace;

using KvMdFaceAssembleFunction = void (*)(KvMdFace* face);

// Returns the previous function; null removes it. Safe to call from any thread.
KvMdFaceAssembleFunction kvmdSetFaceAssembleFunction(KvMdFaceAssembleFunction function);
KvMdFaceAssembleFunction kvmdFaceAssembleFunction();
// Runs the installed function on the face; false when none is installed or the face is null.
bool kvmdAssembleFaceRegion(KvMdFace* face);

#endif  // KV_MD_FACE_REGION_HOOK_H
