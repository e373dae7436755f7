// The ordered scene-operation interface shared by the text writer, the live library and NullApi.
// The order and parameter lists of the virtual operations are a binary contract with the RayDeck
// live library, whose objects are laid out by another compiler: never add, remove or move a slot.
// Implementations may append operations after the last one. The rules a table shared across
// compilers keeps are in kivcontract_rules.h.
#pragma once

#include <cstdint>

// Three doubles in a row with no other members, so its address can also be read as that of an
// array of three doubles.
struct kivVector {
    double x, y, z;
};

// Single precision, unlike kivVector: the two differ in size and cannot stand in for each other
// behind an untyped pointer.
struct kivColor {
    float r, g, b;
};

// Four rows of four, row by row: element (row r, column c) at index 4r + c.
struct kivMatrix {
    // Row 1, column 3 is at 4 * 1 + 3 = 7.
    double m[16];

    // The braces zero all sixteen elements first, so only the diagonal is left to set: 4r + r = 5r
    // gives the indexes 0, 5, 10 and 15.
    static kivMatrix identity() {
        kivMatrix id{};
        id.m[0] = id.m[5] = id.m[10] = id.m[15] = 1.0;
        return id;
    }
    // Copies a host array element by element: element i goes to row i / 4, column i % 4.
    static kivMatrix from_row_major(const double* values) {
        // The host array must hold at least sixteen doubles, as neither null nor length is
        // checked. Nothing is transposed: values[7] lands in m[7], and a host that stores columns
        // first must swap them before the call.
        kivMatrix out{};
        for (int i = 0; i < 16; ++i) out.m[i] = values[i];
        return out;
    }
};

using ShaderHandle = void*;

// The value of an array parameter: the elements lie one after the other in the element layout.
struct ArrayValue {
    // A borrowed pointer that this struct does not free. Whoever fills it in must keep the
    // elements alive while the value is being read.
    const void* data;
    // Nothing here tells the element type, so a reader has to learn it elsewhere before it can
    // step through the data.
    std::uint32_t count;
};

// The fixed 32-bit base makes these match the `type` argument of set_parameter and
// add_array_value. The numbers have gaps, such as 8 and 11, so each is written out; a new entry
// must not renumber the ones after it.
enum ParamType : std::int32_t {
    PT_COLOR = 1,
    PT_COLOR4 = 2,
    PT_FLOAT = 3,
    PT_DOUBLE = 4,
    PT_VECTOR = 5,
    PT_INT = 6,
    PT_BOOL = 7,
    PT_MATRIX = 9,
    PT_STRING = 10,
    PT_SUBSHADER = 12,
    PT_STRING_REF = 13,
    PT_FLOAT2 = 14,
    PT_FLOAT4 = 15,
    PT_INT2 = 16,
    PT_INT3 = 17,
    PT_INT4 = 18,
    PT_SHADER_ID = 23,
    // A single bit above the plain types: 1 to 23 fit in the low five bits, so 0x8000 shares no
    // bit with them.
    PT_ARRAY = 0x8000,
    // Lies above the low 16 bits, so it overlaps neither the plain types nor PT_ARRAY; a 16-bit
    // variable would cut it to 0.
    PT_SHADER = 0x10000,
};

// The text writer uses these numbers as indexes into its table of keywords, so a new kind needs an
// entry there and a wider range check. A number outside 0 to 3 is written as a surface shader.
enum ShaderKind : std::int32_t {
    SHADER_SURFACE = 0,
    SHADER_SHADOW = 1,
    SHADER_VOLUME = 2,
    SHADER_REFLECTION_MAP = 3,
};

// A scene is sent as nested begin and end calls. Most end calls take no argument, so an
// implementation has to remember what is open, and the caller must close blocks in the reverse
// order of opening them. The bool of a begin call can be a refusal: the text writer returns false
// for a camera inside another exclusive block and writes nothing for it.
class kivScene_api {
  public:
    // Slot 0 has the shape of the live library's deleting destructor: it takes the flags (bit 0:
    // free the object) and returns the object's address. The system never calls it: the live
    // library keeps its scene API, and our own implementations are destroyed by their owners
    // through their own types. The base frees nothing and returns the object.
    virtual void* deleting_destructor(std::uint32_t flags);                                  // 0
    // Pure although nothing is passed or returned, so each concrete class has to supply a body,
    // even an empty one, to fill the slot.
    virtual void reserved_hook() = 0;                                                        // 1
    // Has a body in the base that returns false, as do the next two slots, so an implementation
    // with no host to talk to can leave all three out.
    virtual bool connect(const char* host, std::int32_t port, std::int32_t mode);            // 2
    virtual bool disconnect();                                                               // 3
    // The arguments are as wide as a pointer, so each can carry an integer or an address without
    // changing the call.
    virtual bool reserved_request(std::intptr_t a, std::intptr_t b, std::intptr_t c);        // 4
    // With `placed` false the text writer puts "#define" before the block; with true it writes the
    // block on its own. Objects and materials follow the same rule.
    virtual bool begin_group(const char* name, bool placed) = 0;                             // 5
    virtual void end_group() = 0;                                                            // 6
    virtual bool begin_object(const char* name, bool placed) = 0;                            // 7
    virtual void end_object() = 0;                                                           // 8
    virtual bool begin_geometry(const char* type) = 0;                                       // 9
    virtual void end_geometry() = 0;                                                         // 10
    virtual bool begin_animation(const char* type, const char* name) = 0;                    // 11
    // The one end call with a result; the text writer and NullApi both return 0.
    virtual std::int32_t end_animation() = 0;                                                // 12
    virtual bool begin_load(const char* name) = 0;                                           // 13
    virtual void end_load() = 0;                                                             // 14
    // In the text writer, options, camera and image exclude one another and cannot start inside an
    // object. The result must therefore be checked before sending the block's contents.
    virtual bool begin_options() = 0;                                                        // 15
    virtual void end_options() = 0;                                                          // 16
    // The text writer accepts a null name and then writes the block without one.
    virtual bool begin_camera(const char* name) = 0;                                         // 17
    virtual void end_camera() = 0;                                                           // 18
    virtual bool begin_image() = 0;                                                          // 19
    virtual void end_image() = 0;                                                            // 20
    virtual bool begin_output(const char* a, const char* b, const char* c) = 0;              // 21
    virtual void end_output() = 0;                                                           // 22
    virtual bool begin_light(const char* name) = 0;                                          // 23
    virtual void end_light() = 0;                                                            // 24
    virtual bool begin_accel(const char* name) = 0;                                          // 25
    virtual void end_accel() = 0;                                                            // 26
    // The matrix goes by reference, which the usual calling conventions pass as one address, so
    // its 128 bytes are not copied onto the stack.
    virtual void transform(const kivMatrix& m) = 0;                                          // 27
    virtual void set_transform(const kivMatrix& m) = 0;                                      // 28
    // These doubles also go by reference, so the slot receives three addresses and not three
    // floating-point values. Changing them to plain doubles would compile but break the binary
    // call.
    virtual void scale(const double& x, const double& y, const double& z) = 0;               // 29
    virtual void rotate(const double& x, const double& y, const double& z) = 0;              // 30
    virtual void translate(const double& x, const double& y, const double& z) = 0;           // 31
    virtual bool begin_matrix(const char* name) = 0;                                         // 32
    virtual void end_matrix() = 0;                                                           // 33
    virtual bool begin_material(const char* name, bool placed) = 0;                          // 34
    // Names a material in a single statement and opens no block, so no end_material call belongs
    // to it.
    virtual bool use_material(const char* name) = 0;                                         // 35
    virtual void end_material() = 0;                                                         // 36
    // Takes a handle from get_shader. The text writer ignores a null one, so a failed or empty
    // lookup leaves no half-written statement.
    virtual void set_shader(std::int32_t kind, ShaderHandle shader) = 0;                     // 37
    // The counterpart for shaders begun with begin_shader_with_id: they are referred to by number
    // and need no handle.
    virtual void set_shader_id(std::int32_t kind, std::int32_t id) = 0;                      // 38
    // A null name matters: the text writer then stores the shader's text in memory and not in the
    // file, to be placed later through its handle.
    virtual bool begin_shader(const char* name, const char* type) = 0;                       // 39
    virtual bool begin_shader_with_id(const char* type, std::int32_t id) = 0;                // 40
    virtual void end_shader() = 0;                                                           // 41
    // To be called after end_shader and before the next unnamed begin_shader, which makes a new
    // shader the current one.
    virtual ShaderHandle get_shader() = 0;                                                   // 42
    // To build one unnamed shader inside another, push before the inner one begins and pop after
    // its handle has been fetched. Without the pop, the inner shader would stay current and
    // receive the rest of the outer one's text.
    virtual void push_shader() = 0;                                                          // 43
    virtual void pop_shader() = 0;                                                           // 44
    // The pointer carries no type of its own, so `type` has to describe exactly what `value`
    // points to; the compiler cannot catch a mismatch.
    virtual bool set_parameter(const char* name, std::int32_t type, const void* value) = 0;  // 45
    virtual bool set_parameter_id(const char* name, std::int32_t id) = 0;                    // 46
    virtual bool set_parameter_shader(const char* name, ShaderHandle shader) = 0;            // 47
    virtual bool begin_array(const char* name) = 0;                                          // 48
    virtual void end_array() = 0;                                                            // 49
    virtual void add_array_value(std::int32_t type, const void* value) = 0;                  // 50
    virtual std::int32_t get_number() = 0;                                                   // 51
    virtual std::int32_t get_number_for(std::intptr_t what) = 0;                             // 52
    virtual std::intptr_t get_handle() = 0;                                                  // 53
    virtual void set_attribute(const char* name, const char* value) = 0;                     // 54
    virtual void raw_text(const char* text) = 0;                                             // 55
    // Replaces the whole set of flags: a bit left out of the call is switched off, so callers pass
    // all the bits they want together.
    virtual void set_output_flags(std::uint32_t flags) = 0;                                  // 56
    // The text writer turns -1 into its default of 20.
    virtual void set_version(std::int32_t version) = 0;                                      // 57
    virtual void set_switch(bool on) = 0;                                                    // 58
    virtual void progress(const char* text, float fraction) = 0;                             // 59
    // The size is signed. The text writer treats zero, a negative size or null data as an empty
    // block.
    virtual void icon(const void* data, std::int32_t size) = 0;                              // 60
    virtual void blob(const char* name, const void* data, std::int32_t size) = 0;            // 61
    virtual void id(std::uint32_t id) = 0;                                                   // 62
    virtual void flags(std::uint32_t flags) = 0;                                             // 63
    virtual bool get_state() = 0;                                                            // 64
    virtual bool render() = 0;                                                               // 65
    virtual void print(const char* text) = 0;                                                // 66
    virtual void error(const char* text) = 0;                                                // 67

  protected:
    // Not virtual, so that the table has no destructor entries of this compiler's own; nothing is
    // deleted through the interface.
    ~kivScene_api() = default;
};

// Receives everything and does nothing; for a front end that must drive nothing.
class NullApi final : public kivScene_api {
  public:
    // Each pure slot needs a body here, or the class could not be created. Slot 0 is inherited and
    // returns the object without freeing it.
    void reserved_hook() override {}
    bool connect(const char*, std::int32_t, std::int32_t) override { return false; }
    bool disconnect() override { return false; }
    bool reserved_request(std::intptr_t, std::intptr_t, std::intptr_t) override { return false; }
    // False from the begin calls tells a front end that no block was opened, so one that checks
    // the result can skip the contents.
    bool begin_group(const char*, bool) override { return false; }
    void end_group() override {}
    bool begin_object(const char*, bool) override { return false; }
    void end_object() override {}
    bool begin_geometry(const char*) override { return false; }
    void end_geometry() override {}
    bool begin_animation(const char*, const char*) override { return false; }
    std::int32_t end_animation() override { return 0; }
    bool begin_load(const char*) override { return false; }
    void end_load() override {}
    bool begin_options() override { return false; }
    void end_options() override {}
    bool begin_camera(const char*) override { return false; }
    void end_camera() override {}
    bool begin_image() override { return false; }
    void end_image() override {}
    bool begin_output(const char*, const char*, const char*) override { return false; }
    void end_output() override {}
    bool begin_light(const char*) override { return false; }
    void end_light() override {}
    bool begin_accel(const char*) override { return false; }
    void end_accel() override {}
    void transform(const kivMatrix&) override {}
    void set_transform(const kivMatrix&) override {}
    void scale(const double&, const double&, const double&) override {}
    void rotate(const double&, const double&, const double&) override {}
    void translate(const double&, const double&, const double&) override {}
    bool begin_matrix(const char*) override { return false; }
    void end_matrix() override {}
    bool begin_material(const char*, bool) override { return false; }
    bool use_material(const char*) override { return false; }
    void end_material() override {}
    void set_shader(std::int32_t, ShaderHandle) override {}
    void set_shader_id(std::int32_t, std::int32_t) override {}
    bool begin_shader(const char*, const char*) override { return false; }
    bool begin_shader_with_id(const char*, std::int32_t) override { return false; }
    void end_shader() override {}
    // Null is a handle that set_shader may be given, so a front end can pass this result on
    // without a check of its own.
    ShaderHandle get_shader() override { return nullptr; }
    void push_shader() override {}
    void pop_shader() override {}
    bool set_parameter(const char*, std::int32_t, const void*) override { return false; }
    bool set_parameter_id(const char*, std::int32_t) override { return false; }
    bool set_parameter_shader(const char*, ShaderHandle) override { return false; }
    bool begin_array(const char*) override { return false; }
    void end_array() override {}
    void add_array_value(std::int32_t, const void*) override {}
    std::int32_t get_number() override { return 0; }
    std::int32_t get_number_for(std::intptr_t) override { return 0; }
    std::intptr_t get_handle() override { return 0; }
    void set_attribute(const char*, const char*) override {}
    void raw_text(const char*) override {}
    void set_output_flags(std::uint32_t) override {}
    void set_version(std::int32_t) override {}
    void set_switch(bool) override {}
    void progress(const char*, float) override {}
    void icon(const void*, std::int32_t) override {}
    void blob(const char*, const void*, std::int32_t) override {}
    void id(std::uint32_t) override {}
    void flags(std::uint32_t) override {}
    bool get_state() override { return false; }
    // Reports that nothing was rendered, where the text writer returns true once the statement is
    // written.
    bool render() override { return false; }
    void print(const char*) override {}
    void error(const char*) override {}
};
