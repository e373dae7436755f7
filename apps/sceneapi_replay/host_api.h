// The exported functions of the library under replay, as pointers: loaded from the library by
// name, or given (by the tests, to replay into functions of their own).
#pragma once

#include "sceneapi_wrapper.h"

namespace sceneapi::replay {

// Every exported function, in the order of the trace format's table.
// clang-format off
#define SCENEAPI_REPLAY_FUNCTIONS(X)                                                               \
    X(openFile) X(closeFile) X(disconnect) X(getVersion) X(setProgress) X(freeMemory)              \
    X(beginTriangleObject) X(addVertex) X(addNormal) X(addUV) X(addTriangle) X(addNormalIndex)     \
    X(addUVIndex) X(setTriangleObjectFlags) X(endTriangleObject) X(beginNURBSObject)               \
    X(setKnotDomain) X(setOrderUV) X(addUKnot) X(addVKnot) X(addControlPoint) X(endNURBSObject)    \
    X(beginTrim) X(addTrimCurve) X(setTrimDomain) X(setTrimOrder) X(addTrimNumKnots)               \
    X(addTrimKnot) X(addTrimControlPoint) X(endTrim) X(beginInstanceObject) X(setInstanceId)       \
    X(endInstanceObject) X(beginGroup) X(endGroup) X(setFlags) X(setAttribute) X(transform)        \
    X(addPointLight) X(addIesLight) X(addLineLight) X(beginCamera) X(setCamera) X(endCamera)       \
    X(beginAnimation) X(setFolder) X(addFrame) X(endAnimation) X(addFrameDeformable)               \
    X(insertDeformableAnimation) X(setDiffuse) X(setPlastic) X(setMetal) X(setGlass)               \
    X(setEmissive) X(setGeneric) X(setMaterial) X(connectToRaydeck) X(probeRayDeck)                \
    X(findResourcePath)
// clang-format on

struct HostApi {
#define SCENEAPI_REPLAY_MEMBER(name) decltype(&::name) name = nullptr;
    SCENEAPI_REPLAY_FUNCTIONS(SCENEAPI_REPLAY_MEMBER)
#undef SCENEAPI_REPLAY_MEMBER
};

}  // namespace sceneapi::replay
