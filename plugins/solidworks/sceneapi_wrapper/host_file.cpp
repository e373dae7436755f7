// openFile: a scene written as a RayDeck scene text file.
#include <memory>
#include <stdexcept>

#include "LightFileFactory.h"
#include "host_guard.h"
#include "host_import_options.h"
#include "host_report.h"
#include "host_state.h"
#include "host_text.h"
#include "host_trace.h"
#include "kivlog.h"
#include "sceneapi_wrapper.h"

using namespace sceneapi;

SCENEAPI_FN(int)
openFile(const kiv_wchar* path, void* unused, unsigned up, float scale, const kiv_wchar* camera,
         unsigned file_id) {
    check_from_registry();
    auto trace = SCENEAPI_TRACE_STEP(openFile, (path, unused, up, scale, camera, file_id));
    return trace.result(guarded_keeping("openFile", -1, [&] {
        if (library_gone()) throw std::runtime_error(kGoneText);
        const kiv::LogOperation log_operation;
        // Opening comes first: when it fails the open scene stays as it was.
        auto factory = std::make_unique<kiv::LightFileFactory>(host_text(path));
        factory->set_id(file_id);
        open_scene(std::move(factory), "openFile");

        kiv::DefaultRTModule module = import_options(SceneKind::file, up, scale, host_text(camera));
        front_end()->add_node(module);
        return 0;
    }));
}
