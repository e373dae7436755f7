// Finding a running RayDeck that suits the host, from the XML texts of the live library's query
// object, and launching RayDeck when none does. The XML texts are parsed with tinyxml2 (the
// maintained successor of TinyXML).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <tinyxml2.h>

#include "raydecklive_api.h"

namespace kiv {

// One running RayDeck. All fields zero is the empty record: nothing found.
struct InstanceInfo {
    std::int32_t version_major = 0;
    std::int32_t version_minor = 0;
    std::int64_t process_id = 0;
    // Port of the scene connection; negative: never chosen; 0 or less: use the registry's ports.
    std::int32_t tether_port = 0;

    bool found() const { return version_major > 0; }
};

// What the host accepts: an inclusive range of major versions, the model to look for, and whether
// an instance that already holds another scene may be used.
struct InstanceSelection {
    int min_version_major = 7;
    int max_version_major = 20;
    std::string model_name;
    bool accept_any_instance = false;
};

// The running instances within the version range, in document order. An instances text that is
// not XML or has no root, and an instance that lacks a field, are left out and logged.
std::vector<InstanceInfo> list_instances(QueryApi& query, const InstanceSelection& selection);

// The instance to use, or the empty record: the newest that shows the model, else (when allowed)
// the newest of any, else the newest with an empty scene. `model_loaded` tells whether the result
// shows the model.
InstanceInfo select_instance(QueryApi& query, const InstanceSelection& selection,
                             bool& model_loaded);

// The first element with that tag in depth-first document order, the element itself first.
const tinyxml2::XMLElement* find_element(const tinyxml2::XMLElement* element, const char* tag);

// The first element, at most `depth` levels down (the element itself is level 1), whose "name"
// attribute is `name`; subtrees under a "modelset" attribute other than "active" are passed over.
const tinyxml2::XMLElement* find_model(const tinyxml2::XMLElement* element, const std::string& name,
                                       int depth);

// How many levels of a scene text are searched for the model: 3 below version 7, else 4.
int model_search_depth(int version_major);

// True when the scene text's root describes an empty scene.
bool is_empty_scene(const tinyxml2::XMLElement* root);

// Starts the RayDeck executable that the registry names for the version range, with no command
// line; true when the process was created. It is not waited for.
bool launch(const InstanceSelection& selection);

}  // namespace kiv
