#include "RepeatLinkFactory.h"

#include <algorithm>

#include "install_registry.h"
#include "kiv_sys.h"
#include "kivlog.h"
#include "raydecklive_loader.h"
#include "renderer_port_check.h"

namespace kiv {

namespace {

constexpr int kHighestPort = 65535;

}  // namespace

RepeatLinkFactory::~RepeatLinkFactory() { close(); }

InstanceSelection RepeatLinkFactory::selection() const {
    InstanceSelection s;
    s.min_version_major = min_version_major_;
    s.max_version_major = max_version_major_;
    s.model_name = model_name_;
    s.accept_any_instance = accept_any_instance_;
    return s;
}

kivScene_api* RepeatLinkFactory::get_api() {
    error_.clear();
    if (!api_ && !open_link()) error_ = kPrefix + error_;
    return api_;
}

void RepeatLinkFactory::close() {
    if (!api_) return;
    api_->disconnect();
    kiv_unload_live();
    api_ = nullptr;
}

bool RepeatLinkFactory::probe() {
    QueryApi* query = query_api();
    return query && select_instance(*query, selection(), model_loaded_).found();
}

QueryApi* RepeatLinkFactory::query_api() {
    QueryApi* query = kiv_get_query_api(min_version_major_, max_version_major_);
    if (!query) error_ = kNoQueryApi;
    return query;
}

bool RepeatLinkFactory::open_link() {
    QueryApi* query = query_api();
    return query && connect_to_instance(find_or_launch(*query));
}

InstanceInfo RepeatLinkFactory::find_or_launch(QueryApi& query) {
    const InstanceSelection wanted = selection();
    InstanceInfo instance = select_instance(query, wanted, model_loaded_);
    if (instance.found()) return instance;
    if (!launch(wanted)) {
        error_ = kLaunchFailed;
        return InstanceInfo{};
    }
    // The first search comes at once; each search is followed by a pause.
    for (auto n = static_cast<std::int32_t>(attempts_);;) {
        n = n - 1;
        if (n <= 0 || instance.found()) break;
        instance = select_instance(query, wanted, model_loaded_);
        sleep_ms(retry_delay_ms_);
    }
    return instance;
}

bool RepeatLinkFactory::connect_to_instance(const InstanceInfo& instance) {
    api_ = kiv_get_scene_api(min_version_major_, max_version_major_);
    if (!api_) {
        error_ = kNoSceneApi;
        return false;
    }
    api_->id(scene_id_);
    bool connected = false;
    // Why ports were passed over, for the error text.
    std::string refusals;
    const auto refuse = [&](const std::string& finding) {
        KIV_LOG(WARNING) << finding;
        refusals += (refusals.empty() ? "" : " ") + finding;
    };
    // Only a port whose listener is the chosen instance (or, with none chosen, of this user) is
    // handed to the live library; one where nothing listens is not handed over either, since
    // anyone could start listening there before the live library connects.
    const auto checked_connect = [&](const char* host, int port, std::int32_t mode) {
        const PortCheck check = check_renderer_port(port, instance.process_id);
        if (check.outcome == PortCheck::Outcome::refused) {
            refuse(check.finding);
        } else if (!check.finding.empty()) {
            KIV_LOG(WARNING) << check.finding;
        }
        return check.trusted() && api_->connect(host, port, mode);
    };
    if (instance.tether_port > 0) {
        connected = checked_connect(kLoopbackName, instance.tether_port, kAnnouncedPortMode);
    } else {
        int first = -1;
        int last = -1;
        const int code = InstallRegistry::instance().read_tether_ports(
            kAnyInstallVersions.lowest, kAnyInstallVersions.highest, first, last);
        if (code >= -1) {
            // Only real port numbers are tried, so a broken range stays short; and only those
            // where something listens, found in one reading of the system's tables.
            const PortCandidates candidates =
                listening_ports(std::max(first, 1), std::min(last, kHighestPort));
            if (!candidates.finding.empty()) refuse(candidates.finding);
            for (auto port = candidates.ports.begin(); port != candidates.ports.end() && !connected;
                 ++port)
                connected = checked_connect(kLoopbackAddress, *port, kPortRangeMode);
        }
    }
    if (!connected) {
        if (refusals.empty())
            error_ = kNoPort;
        else if (instance.tether_port > 0)
            error_ = refusals;  // the announced port was the only candidate
        else
            error_ = std::string(kNoPort) + " " + refusals;
        api_ = nullptr;
    }
    return connected;
}

}  // namespace kiv
