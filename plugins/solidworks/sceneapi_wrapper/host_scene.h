// The open scene as the geometry and material calls need it.
#pragma once

#include <memory>
#include <utility>

#include "kivsceneapi_oo.h"

namespace sceneapi {

// The front end of the open scene when it drives a scene API, else null: these calls change
// nothing while no scene is open, or while a failed connection left a front end without one.
kiv::kivSceneapi_oo* open_front_end();

// Takes the node out of its holder and hands it to `write` with the open front end. Without an
// open scene the node stays where it is. The holder is emptied before writing, so a failed write
// leaves no half-used node behind.
template <typename Node, typename Write>
void take_and_write(std::shared_ptr<Node>& holder, Write&& write) {
    kiv::kivSceneapi_oo* fe = open_front_end();
    if (!fe || !holder) return;
    const std::shared_ptr<Node> node = std::move(holder);
    std::forward<Write>(write)(*node, *fe);
}

}  // namespace sceneapi
