/*
 * Turns the query object's XML texts into a choice of one running instance. list_instances parses
 * the instances text and keeps the records that are complete and within the version range.
 * select_instance then opens each candidate in turn, reads its scene text for two facts (empty,
 * model present), closes it again, and ranks the results by kind of match and then by major
 * version. The query object holds the state of the open instance, so a scene text is asked for
 * only between open_instance and close_instance. launch is separate and takes its program name
 * from the install registry.
 */
#include "instance_discovery.h"

#include <cstring>
#include <limits>
#include <optional>

#include "install_registry.h"
#include "kiv_process.h"
#include "kivlog.h"

namespace kiv {

namespace {

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

// The peer's texts come from another process: what is wrong with them is logged, never trusted.
void report_peer_text(const std::string& what) { KIV_LOG(WARNING) << what; }

// Decimal reading as the C library's strtol does it (leading white space, optional sign, digits
// up to the first other character, 0 without digits), clamped to the range of T, without locale.
template <typename T>
T decimal(const char* text) {
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    // Accumulate towards the sign so that the most negative value is reachable.
    constexpr T lowest = std::numeric_limits<T>::min();
    constexpr T highest = std::numeric_limits<T>::max();
    T value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        const T digit = static_cast<T>(*p - '0');
        if (negative) {
            // The limit is tested before multiplying, so nothing overflows. For 32 bits,
            // -214748364 followed by digit 8 gives exactly -2147483648; followed by 9 the bound is
            // -214748363, and the value is clamped to the lowest. Further digits leave it there.
            value = value < (lowest + digit) / 10 ? lowest : static_cast<T>(value * 10 - digit);
        } else {
            // Mirror case: 214748364 followed by 7 gives 2147483647, while followed by 8 it
            // exceeds the bound 214748363 and becomes the highest value.
            value = value > (highest - digit) / 10 ? highest : static_cast<T>(value * 10 + digit);
        }
    }
    return value;
}

// The text of the first child node of the first element with that tag below `instance`.
std::optional<std::string> field_text(const XMLElement* instance, const char* tag) {
    const XMLElement* field = find_element(instance, tag);
    // An element without content, such as an empty tag, counts as a missing field and not as zero.
    if (!field || !field->FirstChild() || !field->FirstChild()->Value()) return std::nullopt;
    return std::string(field->FirstChild()->Value());
}

// Parses a peer's text; null (and a report) when it is not XML or has no root element.
const XMLElement* parse_root(XMLDocument& document, const char* text, const std::string& what) {
    if (document.Parse(text) != tinyxml2::XML_SUCCESS) {
        report_peer_text(what + " is not XML: " + document.ErrorStr());
        return nullptr;
    }
    const XMLElement* root = document.RootElement();
    if (!root) report_peer_text(what + " has no root element");
    return root;
}

// Yields nothing for a record to be left out. The position is used only in the log, to tell which
// instance was incomplete.
std::optional<InstanceInfo> read_instance(const XMLElement* element,
                                          const InstanceSelection& selection, int position) {
    const auto missing = [&](const char* tag) {
        report_peer_text("instance " + std::to_string(position) + " lacks " + tag + "; left out");
        return std::nullopt;
    };
    const auto major = field_text(element, "version_major");
    if (!major) return missing("version_major");
    InstanceInfo info;
    info.version_major = decimal<std::int32_t>(major->c_str());
    // The range is tested before the other fields are read, so an instance of an unwanted version
    // is dropped without a log entry even if it is incomplete.
    if (info.version_major < selection.min_version_major ||
        info.version_major > selection.max_version_major)
        return std::nullopt;
    const auto pid = field_text(element, "process_id");
    if (!pid) return missing("process_id");
    const auto port = field_text(element, "tether_port");
    if (!port) return missing("tether_port");
    const auto minor = field_text(element, "version_minor");
    if (!minor) return missing("version_minor");
    info.process_id = decimal<std::int64_t>(pid->c_str());
    info.tether_port = decimal<std::int32_t>(port->c_str());
    info.version_minor = decimal<std::int32_t>(minor->c_str());
    return info;
}

struct SceneFacts {
    bool empty = false;
    bool model_present = false;
};

// What the open instance's scene text says; nothing when there is no usable text.
std::optional<SceneFacts> scene_facts(QueryApi& query, const InstanceInfo& instance,
                                      const InstanceSelection& selection) {
    // Answers for the instance that is open on the query object, so the caller must have opened
    // this one first.
    const char* text = query.scene_xml();
    if (!text) return std::nullopt;
    XMLDocument document;
    const XMLElement* root =
        parse_root(document, text, "scene text of process " + std::to_string(instance.process_id));
    if (!root) return std::nullopt;
    SceneFacts facts;
    facts.empty = is_empty_scene(root);
    // Without a model name nothing can match, so an unnamed scene never counts as loaded.
    facts.model_present = !selection.model_name.empty() &&
                          find_model(root, selection.model_name,
                                     model_search_depth(instance.version_major)) != nullptr;
    return facts;
}

}  // namespace

const XMLElement* find_element(const XMLElement* element, const char* tag) {
    // Pre-order walk without recursion: a deep peer document cannot exhaust the stack.
    const XMLElement* const top = element;
    const XMLElement* current = element;
    while (current) {
        if (std::strcmp(current->Name(), tag) == 0) return current;
        if (const XMLElement* child = current->FirstChildElement()) {
            current = child;
            continue;
        }
        // Climb until an ancestor has a next sibling, but not above the starting element: its own
        // siblings lie outside the search, and reaching it means the subtree is done.
        while (current != top && !current->NextSiblingElement())
            current = current->Parent()->ToElement();
        if (current == top) return nullptr;
        current = current->NextSiblingElement();
    }
    return nullptr;
}

// Recursion goes no deeper than depth, whatever the nesting of the document. An element with a
// foreign modelset is rejected before its name is compared, so it cannot match itself either.
const XMLElement* find_model(const XMLElement* element, const std::string& name, int depth) {
    if (!element || depth <= 0) return nullptr;
    const char* modelset = element->Attribute("modelset");
    if (modelset && std::strcmp(modelset, "active") != 0) return nullptr;
    const char* own_name = element->Attribute("name");
    if (own_name && name == own_name) return element;
    for (const XMLElement* child = element->FirstChildElement(); child;
         child = child->NextSiblingElement()) {
        if (const XMLElement* found = find_model(child, name, depth - 1)) return found;
    }
    return nullptr;
}

int model_search_depth(int version_major) { return version_major < 7 ? 3 : 4; }

bool is_empty_scene(const XMLElement* root) {
    const XMLElement* first = root ? root->FirstChildElement() : nullptr;
    // A root without child elements is not taken for an empty scene.
    if (!first) return false;
    for (const XMLElement* child = first->FirstChildElement(); child;
         child = child->NextSiblingElement()) {
        // Grandchildren of the root may exist, but one that holds an element of its own means
        // there is content. Only the root's first child element is examined.
        if (child->FirstChildElement()) return false;
    }
    return true;
}

std::vector<InstanceInfo> list_instances(QueryApi& query, const InstanceSelection& selection) {
    std::vector<InstanceInfo> instances;
    const char* text = query.instances_xml();
    if (!text) return instances;
    XMLDocument document;
    const XMLElement* root = parse_root(document, text, "instances text");
    if (!root) return instances;
    int position = 0;
    for (const XMLElement* element = root->FirstChildElement(); element;
         element = element->NextSiblingElement()) {
        // The position advances for every element, also for those left out, so logged numbers
        // match the document.
        if (auto info = read_instance(element, selection, ++position)) instances.push_back(*info);
    }
    return instances;
}

InstanceInfo select_instance(QueryApi& query, const InstanceSelection& selection,
                             bool& model_loaded) {
    // The best candidate of each kind so far. They start at version 0, so the first match replaces
    // them, and the strict comparisons below keep the earlier instance when versions are equal.
    InstanceInfo empty_scene, any, model;
    for (const InstanceInfo& instance : list_instances(query, selection)) {
        if (instance.tether_port < 0) continue;
        // Nothing was opened, so there is nothing to close.
        if (!query.open_instance(instance.process_id)) continue;
        if (const auto facts = scene_facts(query, instance, selection)) {
            if (facts->empty && instance.version_major > empty_scene.version_major)
                empty_scene = instance;
            if (selection.accept_any_instance && instance.version_major > any.version_major)
                any = instance;
            if (facts->model_present && instance.version_major > model.version_major)
                model = instance;
        }
        // Reached also when the scene text was unusable, so that each successful open is paired
        // with a close.
        query.close_instance();
    }
    model_loaded = model.found();
    // Kind outranks version: an instance of version 8 showing the model is preferred to an empty
    // one of version 12.
    if (model_loaded) return model;
    if (any.found()) return any;
    return empty_scene;
}

bool launch(const InstanceSelection& selection) {
    const std::u16string program = InstallRegistry::instance().read_bin_name(
        selection.min_version_major, selection.max_version_major);
    // An empty name means the registry gave no program for the range, and no start is attempted.
    return !program.empty() && start_program(program);
}

}  // namespace kiv
