/*
 * Turns the path recorded in a trace into a name in the current folder, in three steps: cut to the
 * file name, make that a scene's name, then look whether something already has it. An empty name
 * from either of the first two steps means there is nothing to write, and the last function turns
 * that into a refusal.
 */
#include "scene_paths.h"

#include <filesystem>
#include <system_error>

#include "kiv_text.h"

namespace sceneapi::replay {

// UTF-8 of a host text; an unpaired surrogate becomes U+FFFD, as the library makes of it.
std::string utf8_of(std::u16string_view units) { return kiv::utf16_to_utf8(units); }

std::u16string recorded_file_name(std::u16string_view recorded) {
    const auto separator = recorded.find_last_of(u"/\\");
    std::u16string_view name =
        separator == std::u16string_view::npos ? recorded : recorded.substr(separator + 1);
    // "C:Gear.rdscene" is relative to drive C's current folder on Windows.
    const auto is_letter = [](char16_t c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    };
    // Dropping the drive comes before the dot test, so "C:.." also ends up empty.
    if (name.size() >= 2 && is_letter(name[0]) && name[1] == u':') name.remove_prefix(2);
    if (name == u"." || name == u"..") return {};
    return std::u16string(name);
}

// "..run.sh" becomes "run.sh.rdscene", while "Gear.RDS" stays as it is.
std::u16string safe_scene_name(std::u16string_view name) {
    // A leading dot makes a hidden file, one a shell or a tool may read as its settings.
    while (!name.empty() && name.front() == u'.') name.remove_prefix(1);
    if (name.empty()) return {};
    std::u16string safe(name);
    const auto ends_with = [&](std::u16string_view extension) {
        if (safe.size() <= extension.size()) return false;
        const std::u16string_view tail =
            std::u16string_view(safe).substr(safe.size() - extension.size());
        // Only ASCII capitals are folded, so the extension passed in must be lower case.
        for (std::size_t i = 0; i < extension.size(); ++i) {
            const char16_t c = tail[i] >= u'A' && tail[i] <= u'Z' ? tail[i] - u'A' + u'a' : tail[i];
            if (c != extension[i]) return false;
        }
        return true;
    };
    if (!ends_with(u".rdscene") && !ends_with(u".rds")) safe += u".rdscene";
    return safe;
}

ScenePath scene_path_in_current_folder(std::u16string_view recorded, bool overwrite) {
    ScenePath result;
    const std::string shown = utf8_of(recorded);
    const std::u16string name = safe_scene_name(recorded_file_name(recorded));
    if (name.empty()) {
        result.refusal = "the recorded path \"" + shown + "\" has no file name; give --out FILE";
        return result;
    }
    const std::string utf8_name = utf8_of(name);
    std::error_code error;
    // A symbolic link counts as existing even when its target is missing. The error code keeps a
    // failed lookup from throwing; its type is not `not_found`, so it is refused too.
    const auto status = std::filesystem::symlink_status(std::filesystem::u8path(utf8_name), error);
    if (!overwrite && status.type() != std::filesystem::file_type::not_found) {
        result.refusal = "\"" + utf8_name +
                         "\" exists in the current folder; give --overwrite to replace it or "
                         "--out FILE";
        return result;
    }
    result.path = name;
    // Compared with the whole recorded path, so dropping just a folder is noted too.
    if (name != recorded)
        result.note = "the scene recorded as \"" + shown + "\" is written to \"" + utf8_name +
                      "\" in the current folder";
    return result;
}

}  // namespace sceneapi::replay
