// The stand-in's scene API and query object as table objects: one entry per slot of the contract,
// each forwarding to the stand-in's C++ object. Entries are written with the contract's parameter
// lists, not taken from the system's headers, so that the tables are an independent statement.
#include <array>
#include <cstdint>
#include <string>

#include "instance_folder.h"
#include "standin_query.h"
#include "standin_scene_api.h"
#include "standin_tables.h"

namespace standin {
namespace {

namespace scene_slot {

// Takes the plain object pointer back to the C++ object. Neither cast is checked: self must point
// at a TableObject, and its impl must have been stored from a StandinSceneApi pointer, otherwise
// every entry below works on the wrong memory.
StandinSceneApi& scene(void* self) {
    return *static_cast<StandinSceneApi*>(static_cast<TableObject*>(self)->impl);
}

// Slot 0: the live library keeps its scene API; the system never destroys it. A call is noted so
// that a test sees it, and frees nothing.
void* deleting_destructor(void* self, std::uint32_t flags) {
    // The flags are logged and not acted on. In the Microsoft C++ ABI bit 0 of this argument asks
    // for the memory to be freed as well, so the note shows which kind of destruction the caller
    // wanted.
    append_note(folder_from_environment(), "library.log",
                "scene api slot 0, flags " + std::to_string(flags));
    // A deleting destructor of that ABI returns the object pointer, hence the return type; the
    // object stays usable after the call.
    return self;
}
// From here on the entries share one form: object pointer first, then the contract's arguments,
// passed on unchanged. The compiler checks them against StandinSceneApi only. slot_entry erases
// the function type, so a parameter list that differs from the contract would still build and go
// wrong at the call.
void reserved_hook(void* self) { scene(self).reserved_hook(); }
bool connect(void* self, const char* host, std::int32_t port, std::int32_t mode) {
    return scene(self).connect(host, port, mode);
}
bool disconnect(void* self) { return scene(self).disconnect(); }
// The three pointer-sized arguments are there to complete the parameter list; the method ignores
// their values and answers false.
bool reserved_request(void* self, std::intptr_t a, std::intptr_t b, std::intptr_t c) {
    return scene(self).reserved_request(a, b, c);
}
bool begin_group(void* self, const char* name, bool placed) {
    return scene(self).begin_group(name, placed);
}
void end_group(void* self) { scene(self).end_group(); }
bool begin_object(void* self, const char* name, bool placed) {
    return scene(self).begin_object(name, placed);
}
void end_object(void* self) { scene(self).end_object(); }
bool begin_geometry(void* self, const char* type) { return scene(self).begin_geometry(type); }
void end_geometry(void* self) { scene(self).end_geometry(); }
bool begin_animation(void* self, const char* type, const char* name) {
    return scene(self).begin_animation(type, name);
}
std::int32_t end_animation(void* self) { return scene(self).end_animation(); }
bool begin_load(void* self, const char* name) { return scene(self).begin_load(name); }
void end_load(void* self) { scene(self).end_load(); }
bool begin_options(void* self) { return scene(self).begin_options(); }
void end_options(void* self) { scene(self).end_options(); }
bool begin_camera(void* self, const char* name) { return scene(self).begin_camera(name); }
void end_camera(void* self) { scene(self).end_camera(); }
bool begin_image(void* self) { return scene(self).begin_image(); }
void end_image(void* self) { scene(self).end_image(); }
bool begin_output(void* self, const char* a, const char* b, const char* c) {
    return scene(self).begin_output(a, b, c);
}
void end_output(void* self) { scene(self).end_output(); }
bool begin_light(void* self, const char* name) { return scene(self).begin_light(name); }
void end_light(void* self) { scene(self).end_light(); }
bool begin_accel(void* self, const char* name) { return scene(self).begin_accel(name); }
void end_accel(void* self) { scene(self).end_accel(); }
void transform(void* self, const kivMatrix& m) { scene(self).transform(m); }
void set_transform(void* self, const kivMatrix& m) { scene(self).set_transform(m); }
// The numbers come by reference, so what the caller passes is three addresses, not three
// floating-point values. Changing these parameters to plain doubles would compile and then read
// the wrong registers.
void scale(void* self, const double& x, const double& y, const double& z) {
    scene(self).scale(x, y, z);
}
void rotate(void* self, const double& x, const double& y, const double& z) {
    scene(self).rotate(x, y, z);
}
void translate(void* self, const double& x, const double& y, const double& z) {
    scene(self).translate(x, y, z);
}
bool begin_matrix(void* self, const char* name) { return scene(self).begin_matrix(name); }
void end_matrix(void* self) { scene(self).end_matrix(); }
bool begin_material(void* self, const char* name, bool placed) {
    return scene(self).begin_material(name, placed);
}
bool use_material(void* self, const char* name) { return scene(self).use_material(name); }
void end_material(void* self) { scene(self).end_material(); }
void set_shader(void* self, std::int32_t kind, ShaderHandle shader) {
    scene(self).set_shader(kind, shader);
}
void set_shader_id(void* self, std::int32_t kind, std::int32_t id) {
    scene(self).set_shader_id(kind, id);
}
bool begin_shader(void* self, const char* name, const char* type) {
    return scene(self).begin_shader(name, type);
}
bool begin_shader_with_id(void* self, const char* type, std::int32_t id) {
    return scene(self).begin_shader_with_id(type, id);
}
void end_shader(void* self) { scene(self).end_shader(); }
ShaderHandle get_shader(void* self) { return scene(self).get_shader(); }
void push_shader(void* self) { scene(self).push_shader(); }
void pop_shader(void* self) { scene(self).pop_shader(); }
bool set_parameter(void* self, const char* name, std::int32_t type, const void* value) {
    return scene(self).set_parameter(name, type, value);
}
bool set_parameter_id(void* self, const char* name, std::int32_t id) {
    return scene(self).set_parameter_id(name, id);
}
bool set_parameter_shader(void* self, const char* name, ShaderHandle shader) {
    return scene(self).set_parameter_shader(name, shader);
}
bool begin_array(void* self, const char* name) { return scene(self).begin_array(name); }
void end_array(void* self) { scene(self).end_array(); }
void add_array_value(void* self, std::int32_t type, const void* value) {
    scene(self).add_array_value(type, value);
}
std::int32_t get_number(void* self) { return scene(self).get_number(); }
// The argument is passed on but doesn't affect the answer, which is zero.
std::int32_t get_number_for(void* self, std::intptr_t what) {
    return scene(self).get_number_for(what);
}
std::intptr_t get_handle(void* self) { return scene(self).get_handle(); }
void set_attribute(void* self, const char* name, const char* value) {
    scene(self).set_attribute(name, value);
}
void raw_text(void* self, const char* text) { scene(self).raw_text(text); }
void set_output_flags(void* self, std::uint32_t flags) { scene(self).set_output_flags(flags); }
void set_version(void* self, std::int32_t version) { scene(self).set_version(version); }
void set_switch(void* self, bool on) { scene(self).set_switch(on); }
void progress(void* self, const char* text, float fraction) {
    scene(self).progress(text, fraction);
}
void icon(void* self, const void* data, std::int32_t size) { scene(self).icon(data, size); }
void blob(void* self, const char* name, const void* data, std::int32_t size) {
    scene(self).blob(name, data, size);
}
// Inside the body the parameter hides the function of the same name: the bare id is the number,
// scene(self).id the method. The same goes for flags below.
void id(void* self, std::uint32_t id) { scene(self).id(id); }
void flags(void* self, std::uint32_t flags) { scene(self).flags(flags); }
bool get_state(void* self) { return scene(self).get_state(); }
bool render(void* self) { return scene(self).render(); }
void print(void* self, const char* text) { scene(self).print(text); }
void error(void* self, const char* text) { scene(self).error(text); }

}  // namespace scene_slot

namespace query_slot {

// Counterpart of scene() for the other kind of object. Both tables use the same TableObject
// layout, so an object must be paired with the table that fits its impl; a mix-up would not be
// noticed here.
StandinQuery& query(void* self) {
    return *static_cast<StandinQuery*>(static_cast<TableObject*>(self)->impl);
}

const char* instances_xml(void* self) { return query(self).instances_xml(); }
bool open_instance(void* self, std::int64_t process_id) {
    return query(self).open_instance(process_id);
}
bool close_instance(void* self) { return query(self).close_instance(); }
const char* scene_xml(void* self) { return query(self).scene_xml(); }
// The operations the system never calls; a call is noted.
template <int Position>
bool unused(void*) {
    // Position counts from 1, as the contract numbers the query operations. Being a template
    // argument, it gives each unused place a function of its own, so the note names the operation
    // that was called: unused<3> writes "unused 3".
    append_note(folder_from_environment(), "query.log", "unused " + std::to_string(Position));
    return false;
}

}  // namespace query_slot

// Detects a slot that was left out, since an entry never assigned stays null. Two entries in each
// other's place pass this check.
template <std::size_t N>
bool filled(const std::array<SlotFn, N>& table) {
    for (SlotFn entry : table)
        if (!entry) return false;
    return true;
}

}  // namespace

// Builds the table on the first call and returns the same pointer from then on. Function-local
// statics are initialised once even when several threads arrive together, so callers need no lock.
const SlotFn* scene_table() {
    using namespace scene_slot;
    // The table is const, so it is filled inside a lambda that runs once; this lets each entry be
    // written beside its slot number instead of relying on the order of a long list.
    static const std::array<SlotFn, kSceneSlots> table = [] {
        // The empty braces set all entries to null, which is what filled() relies on to find a
        // gap.
        std::array<SlotFn, kSceneSlots> t{};
        // Slot 0 has no operation code on the wire. From slot 1 on, the index here equals the
        // value in the slot enumeration of wire.h, for instance 42 for get_shader, so a moved
        // entry must be moved in both places.
        t[0] = slot_entry(deleting_destructor);
        t[1] = slot_entry(reserved_hook);
        // The using directive makes the entries visible as if they were declared in standin, so
        // this name is found before a global function called connect.
        t[2] = slot_entry(connect);
        t[3] = slot_entry(disconnect);
        t[4] = slot_entry(reserved_request);
        t[5] = slot_entry(begin_group);
        t[6] = slot_entry(end_group);
        t[7] = slot_entry(begin_object);
        t[8] = slot_entry(end_object);
        t[9] = slot_entry(begin_geometry);
        t[10] = slot_entry(end_geometry);
        t[11] = slot_entry(begin_animation);
        t[12] = slot_entry(end_animation);
        t[13] = slot_entry(begin_load);
        t[14] = slot_entry(end_load);
        t[15] = slot_entry(begin_options);
        t[16] = slot_entry(end_options);
        t[17] = slot_entry(begin_camera);
        t[18] = slot_entry(end_camera);
        t[19] = slot_entry(begin_image);
        t[20] = slot_entry(end_image);
        t[21] = slot_entry(begin_output);
        t[22] = slot_entry(end_output);
        t[23] = slot_entry(begin_light);
        t[24] = slot_entry(end_light);
        t[25] = slot_entry(begin_accel);
        t[26] = slot_entry(end_accel);
        t[27] = slot_entry(transform);
        t[28] = slot_entry(set_transform);
        t[29] = slot_entry(scale);
        t[30] = slot_entry(rotate);
        t[31] = slot_entry(translate);
        t[32] = slot_entry(begin_matrix);
        t[33] = slot_entry(end_matrix);
        t[34] = slot_entry(begin_material);
        t[35] = slot_entry(use_material);
        t[36] = slot_entry(end_material);
        t[37] = slot_entry(set_shader);
        t[38] = slot_entry(set_shader_id);
        t[39] = slot_entry(begin_shader);
        t[40] = slot_entry(begin_shader_with_id);
        // Two operations open a shader, this one and slot 39, and both are closed through slot 41.
        t[41] = slot_entry(end_shader);
        t[42] = slot_entry(get_shader);
        t[43] = slot_entry(push_shader);
        t[44] = slot_entry(pop_shader);
        t[45] = slot_entry(set_parameter);
        t[46] = slot_entry(set_parameter_id);
        t[47] = slot_entry(set_parameter_shader);
        t[48] = slot_entry(begin_array);
        t[49] = slot_entry(end_array);
        t[50] = slot_entry(add_array_value);
        t[51] = slot_entry(get_number);
        t[52] = slot_entry(get_number_for);
        t[53] = slot_entry(get_handle);
        t[54] = slot_entry(set_attribute);
        t[55] = slot_entry(raw_text);
        t[56] = slot_entry(set_output_flags);
        t[57] = slot_entry(set_version);
        t[58] = slot_entry(set_switch);
        t[59] = slot_entry(progress);
        t[60] = slot_entry(icon);
        t[61] = slot_entry(blob);
        t[62] = slot_entry(id);
        t[63] = slot_entry(flags);
        t[64] = slot_entry(get_state);
        t[65] = slot_entry(render);
        t[66] = slot_entry(print);
        // The last index is kSceneSlots - 1. A further slot needs a larger kSceneSlots first,
        // because operator[] doesn't check its index.
        t[67] = slot_entry(error);
        return t;
    }();
    // Must come after the table, which it reads; like the table, it is computed once.
    static const bool complete = filled(table);
    // With a gap the caller gets no table at all, which shows at once, instead of a table with one
    // null entry that fails only when that operation is called.
    return complete ? table.data() : nullptr;
}

// This table has no destructor entry, so the operation numbered 1 stands at index 0 and unused<3>
// at index 2. The entries are placed by their order alone: removing a line would shift the later
// ones up and leave a null at the end.
const SlotFn* query_table() {
    using namespace query_slot;
    static const std::array<SlotFn, kQuerySlots> table = {
        slot_entry(query_slot::instances_xml),
        slot_entry(open_instance),
        slot_entry(unused<3>),
        slot_entry(close_instance),
        slot_entry(unused<5>),
        slot_entry(unused<6>),
        slot_entry(query_slot::scene_xml),
    };
    // The array is static, so the pointer stays valid for the rest of the program and objects may
    // keep it.
    return table.data();
}

}  // namespace standin
