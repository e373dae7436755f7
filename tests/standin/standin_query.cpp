/*
 * Answers queries from files that renderers leave in a shared folder. open_instance takes a copy
 * of one renderer's scene, which scene_xml hands out until close_instance or another open_instance
 * replaces it.
 */
#include "standin_query.h"

#include <fstream>
#include <iterator>

#include "instance_folder.h"

namespace standin {

std::filesystem::path StandinQuery::folder() const {
    return folder_.empty() ? folder_from_environment() : folder_;
}

const char* StandinQuery::instances_xml() {
    const auto dir = folder();
    if (dir.empty()) return nullptr;
    append_note(dir, "query.log", "instances");
    append_note(dir, "searches.log", std::to_string(steady_ms()));
    std::ifstream override_text(instances_override(dir), std::ios::binary);
    if (override_text) {
        instances_.assign(std::istreambuf_iterator<char>(override_text),
                          std::istreambuf_iterator<char>());
    } else {
        instances_ = standin::instances_xml(read_instances(dir));
    }
    // The pointer leads into instances_, so the next call of this method may invalidate it.
    return instances_.c_str();
}

bool StandinQuery::open_instance(std::int64_t process_id) {
    const auto dir = folder();
    append_note(dir, "query.log", "open " + std::to_string(process_id));
    // A failed open also ends the previous one, after which scene_xml returns null.
    open_ = !dir.empty() && read_instance(dir, process_id).has_value();
    scene_ = open_ ? read_scene(dir, process_id) : std::nullopt;
    return open_;
}

bool StandinQuery::close_instance() {
    append_note(folder(), "query.log", "close");
    const bool was_open = open_;
    open_ = false;
    scene_.reset();
    return was_open;
}

// Null also when the instance opened but read_scene gave no text.
const char* StandinQuery::scene_xml() { return open_ && scene_ ? scene_->c_str() : nullptr; }

}  // namespace standin
