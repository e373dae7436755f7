// The rules that keep a table of virtual operations the same under the live library's compiler
// (Microsoft's, on Windows) and ours (GCC, on Linux and as MinGW-w64), for the three contract
// classes kivScene_api, kiv::RayDeckLive and kiv::QueryApi. Each rule and where it is enforced:
//
//   1. No virtual destructor. GCC gives one two table entries (complete and deleting), Microsoft's
//      compiler one (the deleting destructor, which takes flags). Slot 0 is therefore an ordinary
//      virtual operation of that shape, deleting_destructor(flags) returning a pointer, and the
//      destructor is protected and not virtual, so that nothing is deleted through an interface.
//      Compiler: kivcontract_rules.cpp (has_virtual_destructor, is_destructible).
//   2. No overloaded virtual operations: Microsoft's compiler puts overloads next to each other in
//      the table, in an order of its own. Compiler: every operation of the lists below has its
//      address taken by name, which does not compile for an overloaded name.
//   3. Single inheritance, no data members: one table pointer at the start of the object, and the
//      table is the class's own. Compiler: the size of each class is one pointer.
//   4. No operation returns a class type by value, and none takes one by value: Microsoft's
//      compiler returns such results through a hidden pointer placed after the object pointer,
//      even when they are small. Compiler: the result and parameter types of every operation of
//      the lists below.
//   5. bool is one byte and the enumerations passed as int32 are 32-bit; the value records have the
//      layouts the live library reads. Compiler: size and layout checks.
//   6. The slot numbers themselves, which no compiler check can see. Tests: the stand-in live
//      library lays its tables out by slot number in plain structures (tests/standin), so the
//      live suite calls every used slot through the numbers of the contract, and a test reads the
//      slot that this compiler gives each operation of the lists below.
//   7. The calling convention: the 64-bit Windows convention is the same for a member function
//      (object pointer first) as for a free function, and GCC follows it. Not checkable here; the
//      Windows suite runs the stand-in's free-function tables under Wine.
//
// The lists name each class's operations in slot order, as X(slot, class, operation).
#pragma once

// One operation a line, so that each slot is found by its number; the formatter would pack them.
// clang-format off
#define KIV_SCENE_API_SLOTS(X)                \
    X(0, kivScene_api, deleting_destructor)   \
    X(1, kivScene_api, reserved_hook)         \
    X(2, kivScene_api, connect)               \
    X(3, kivScene_api, disconnect)            \
    X(4, kivScene_api, reserved_request)      \
    X(5, kivScene_api, begin_group)           \
    X(6, kivScene_api, end_group)             \
    X(7, kivScene_api, begin_object)          \
    X(8, kivScene_api, end_object)            \
    X(9, kivScene_api, begin_geometry)        \
    X(10, kivScene_api, end_geometry)         \
    X(11, kivScene_api, begin_animation)      \
    X(12, kivScene_api, end_animation)        \
    X(13, kivScene_api, begin_load)           \
    X(14, kivScene_api, end_load)             \
    X(15, kivScene_api, begin_options)        \
    X(16, kivScene_api, end_options)          \
    X(17, kivScene_api, begin_camera)         \
    X(18, kivScene_api, end_camera)           \
    X(19, kivScene_api, begin_image)          \
    X(20, kivScene_api, end_image)            \
    X(21, kivScene_api, begin_output)         \
    X(22, kivScene_api, end_output)           \
    X(23, kivScene_api, begin_light)          \
    X(24, kivScene_api, end_light)            \
    X(25, kivScene_api, begin_accel)          \
    X(26, kivScene_api, end_accel)            \
    X(27, kivScene_api, transform)            \
    X(28, kivScene_api, set_transform)        \
    X(29, kivScene_api, scale)                \
    X(30, kivScene_api, rotate)               \
    X(31, kivScene_api, translate)            \
    X(32, kivScene_api, begin_matrix)         \
    X(33, kivScene_api, end_matrix)           \
    X(34, kivScene_api, begin_material)       \
    X(35, kivScene_api, use_material)         \
    X(36, kivScene_api, end_material)         \
    X(37, kivScene_api, set_shader)           \
    X(38, kivScene_api, set_shader_id)        \
    X(39, kivScene_api, begin_shader)         \
    X(40, kivScene_api, begin_shader_with_id) \
    X(41, kivScene_api, end_shader)           \
    X(42, kivScene_api, get_shader)           \
    X(43, kivScene_api, push_shader)          \
    X(44, kivScene_api, pop_shader)           \
    X(45, kivScene_api, set_parameter)        \
    X(46, kivScene_api, set_parameter_id)     \
    X(47, kivScene_api, set_parameter_shader) \
    X(48, kivScene_api, begin_array)          \
    X(49, kivScene_api, end_array)            \
    X(50, kivScene_api, add_array_value)      \
    X(51, kivScene_api, get_number)           \
    X(52, kivScene_api, get_number_for)       \
    X(53, kivScene_api, get_handle)           \
    X(54, kivScene_api, set_attribute)        \
    X(55, kivScene_api, raw_text)             \
    X(56, kivScene_api, set_output_flags)     \
    X(57, kivScene_api, set_version)          \
    X(58, kivScene_api, set_switch)           \
    X(59, kivScene_api, progress)             \
    X(60, kivScene_api, icon)                 \
    X(61, kivScene_api, blob)                 \
    X(62, kivScene_api, id)                   \
    X(63, kivScene_api, flags)                \
    X(64, kivScene_api, get_state)            \
    X(65, kivScene_api, render)               \
    X(66, kivScene_api, print)                \
    X(67, kivScene_api, error)

#define KIV_LIVE_SLOTS(X)                       \
    X(0, kiv::RayDeckLive, deleting_destructor) \
    X(1, kiv::RayDeckLive, scene_api)           \
    X(2, kiv::RayDeckLive, query_api)

// The query object's table has no destructor: its slots 1 to 7 lie at table positions 0 to 6.
#define KIV_QUERY_SLOTS(X)              \
    X(0, kiv::QueryApi, instances_xml)  \
    X(1, kiv::QueryApi, open_instance)  \
    X(2, kiv::QueryApi, unused_slot3)   \
    X(3, kiv::QueryApi, close_instance) \
    X(4, kiv::QueryApi, unused_slot5)   \
    X(5, kiv::QueryApi, unused_slot6)   \
    X(6, kiv::QueryApi, scene_xml)
// clang-format on
