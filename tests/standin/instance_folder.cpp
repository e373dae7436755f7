#include "instance_folder.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <thread>

namespace standin {

namespace fs = std::filesystem;

namespace {

fs::path instance_file(const fs::path& folder, std::int64_t pid) {
    return folder / (std::to_string(pid) + ".instance");
}

fs::path scene_file(const fs::path& folder, std::int64_t pid) {
    return folder / (std::to_string(pid) + ".scene.xml");
}

void write_whole(const fs::path& path, const std::string& text) {
    // The temporary name ends in ".tmp", as in "12.instance.tmp", so the folder scans below, which
    // go by the last extension, pass over it.
    const fs::path temporary = path.string() + ".tmp";
    {
        // The inner scope closes the stream, so the text is written out and the file is no longer
        // open when it is renamed.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
    }
    // Windows refuses to replace a file while a reader has it open; readers are quick.
    for (int attempt = 0; attempt < 200; ++attempt) {
        // 200 attempts 5 ms apart give readers about a second. After that the temporary file is
        // removed and the earlier file, if there was one, stays in place.
        std::error_code error;
        fs::rename(temporary, path, error);
        if (!error) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::error_code ignored;
    fs::remove(temporary, ignored);
}

std::optional<std::string> read_whole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::optional<InstanceRecord> parse_record(const std::string& text) {
    InstanceRecord r;
    std::istringstream in(text);
    std::string key;
    long long value = 0;
    int seen = 0;
    // Stops at the end of the text or at the first value that is not a number. Unknown keys are
    // read over, and the count is taken back for them.
    while (in >> key >> value) {
        ++seen;
        if (key == "version_major")
            r.version_major = static_cast<std::int32_t>(value);
        else if (key == "version_minor")
            r.version_minor = static_cast<std::int32_t>(value);
        else if (key == "process_id")
            r.process_id = value;
        else if (key == "tether_port")
            r.tether_port = static_cast<std::int32_t>(value);
        else if (key == "listen_port")
            r.listen_port = static_cast<std::int32_t>(value);
        else if (key == "started")
            r.started = value;
        else
            --seen;
    }
    // All six fields are expected; a text cut off after five of them gives no record rather than
    // one with defaults.
    if (seen < 6) return std::nullopt;
    return r;
}

}  // namespace

fs::path folder_from_environment() {
    const char* folder = std::getenv(kFolderVariable);
    // A variable that is set but empty counts as not set.
    return folder && *folder ? fs::path(folder) : fs::path();
}

void write_instance(const fs::path& folder, const InstanceRecord& r) {
    std::ostringstream out;
    // The keys must stay the same as those parse_record compares with, or the record is no longer
    // accepted.
    out << "version_major " << r.version_major << "\nversion_minor " << r.version_minor
        << "\nprocess_id " << r.process_id << "\ntether_port " << r.tether_port << "\nlisten_port "
        << r.listen_port << "\nstarted " << r.started << "\n";
    write_whole(instance_file(folder, r.process_id), out.str());
}

void write_scene(const fs::path& folder, std::int64_t pid, const std::string& xml) {
    write_whole(scene_file(folder, pid), xml);
}

void remove_instance(const fs::path& folder, std::int64_t pid) {
    std::error_code ignored;
    // The ".started" mark is left behind on purpose. Files that are already gone are no error.
    fs::remove(instance_file(folder, pid), ignored);
    fs::remove(scene_file(folder, pid), ignored);
}

void mark_started(const fs::path& folder, std::int64_t pid) {
    write_whole(folder / (std::to_string(pid) + ".started"), "");
}

std::vector<std::int64_t> started_processes(const fs::path& folder) {
    std::vector<std::int64_t> pids;
    std::error_code error;
    // A folder that cannot be opened gives an empty list, since the error goes into the variable
    // instead of being thrown.
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        // The process id is taken from the name alone: "123.started" gives 123. The file itself is
        // empty.
        if (entry.path().extension() == ".started")
            pids.push_back(std::atoll(entry.path().stem().string().c_str()));
    }
    return pids;
}

std::vector<InstanceRecord> read_instances(const fs::path& folder) {
    std::vector<InstanceRecord> records;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (entry.path().extension() != ".instance") continue;
        // A file may vanish between the listing and the reading when its renderer ends; it is then
        // skipped.
        if (auto text = read_whole(entry.path()))
            if (auto record = parse_record(*text)) records.push_back(*record);
    }
    // Directory order is unspecified, so sorting is what makes the list repeatable.
    std::sort(records.begin(), records.end(), [](const InstanceRecord& a, const InstanceRecord& b) {
        return a.started != b.started ? a.started < b.started : a.process_id < b.process_id;
    });
    return records;
}

std::optional<InstanceRecord> read_instance(const fs::path& folder, std::int64_t pid) {
    auto text = read_whole(instance_file(folder, pid));
    return text ? parse_record(*text) : std::nullopt;
}

std::optional<std::string> read_scene(const fs::path& folder, std::int64_t pid) {
    return read_whole(scene_file(folder, pid));
}

std::string instances_xml(const std::vector<InstanceRecord>& records) {
    std::ostringstream out;
    out << "<?xml version=\"1.0\"?>\n<raydeck_instances>\n";
    for (const InstanceRecord& r : records) {
        // Only the announced port is given; the listening port and the start order stay inside the
        // folder.
        out << "  <raydeck_instance>\n"
            << "    <version><version_major>" << r.version_major
            << "</version_major><version_minor>" << r.version_minor
            << "</version_minor></version>\n"
            << "    <process_id>" << r.process_id << "</process_id>\n"
            << "    <tether_port>" << r.tether_port << "</tether_port>\n"
            << "  </raydeck_instance>\n";
    }
    out << "</raydeck_instances>\n";
    return out.str();
}

fs::path instances_override(const fs::path& folder) { return folder / "instances.xml"; }

void append_note(const fs::path& folder, const char* log, const std::string& line) {
    if (folder.empty()) return;
    // Opened and closed for each line, so a note can be read as soon as the call returns.
    std::ofstream out(folder / log, std::ios::binary | std::ios::app);
    out << line << '\n';
}

std::vector<std::string> read_notes(const fs::path& folder, const char* log) {
    std::vector<std::string> lines;
    std::ifstream in(folder / log, std::ios::binary);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string xml_escape(const std::string& text) {
    std::string out;
    // Goes through the input once, so the ampersand of an inserted "&lt;" is not escaped again.
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::int64_t steady_ms() {
    using namespace std::chrono;
    // The steady clock does not jump when the system time is set, so differences between notes
    // hold.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace standin
