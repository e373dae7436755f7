// The scene API that writes the RayDeck scene text format to a stdio stream.
//
// Every operation is built from a few output primitives (indented write, plain write, byte
// write, quoted name, shader copy); the exact bytes matter because RayDeck parses them. Numbers
// are formatted without printf and without the process locale, which the writer never touches.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kivordered_blocks.h"
#include "kivoutput_sink.h"
#include "kivscene_api.h"

class kivScene_api_file final : public kivScene_api {
  public:
    // Output flags (set_output_flags). Two bits mean something to this writer:
    // arrays of the kinds that have a binary form are written as binary blocks;
    static constexpr std::uint32_t kBinaryArrays = 0x2;
    // no line gets leading blanks, at any level.
    static constexpr std::uint32_t kNoIndent = 0x400000;
    // Bit 0 has no effect here; the two settings the format uses both carry it.
    static constexpr std::uint32_t kFlagsBase = 0x1;
    // A writer given no flags: no indentation (binary arrays as the constructor says).
    static constexpr std::uint32_t kInitialFlags = kNoIndent | kFlagsBase;  // 0x400001
    // Indented text with every array as text: the form of a scene file.
    static constexpr std::uint32_t kIndentedText = kFlagsBase;  // 1
    // Blocks nested deeper than this are indented as this many levels.
    static constexpr int kMaxIndent = 64;

    // The stream is not owned; with a null stream nothing is written.
    kivScene_api_file(std::FILE* stream, bool binary_arrays);
    ~kivScene_api_file();
    kivScene_api_file(const kivScene_api_file&) = delete;
    kivScene_api_file& operator=(const kivScene_api_file&) = delete;

    void reserved_hook() override {}
    bool begin_group(const char* name, bool placed) override;
    void end_group() override;
    bool begin_object(const char* name, bool placed) override;
    void end_object() override;
    bool begin_geometry(const char* type) override;
    void end_geometry() override;
    bool begin_animation(const char* type, const char* name) override;
    std::int32_t end_animation() override;
    bool begin_load(const char* name) override;
    void end_load() override;
    bool begin_options() override;
    void end_options() override;
    bool begin_camera(const char* name) override;
    void end_camera() override;
    bool begin_image() override;
    void end_image() override;
    bool begin_output(const char* a, const char* b, const char* c) override;
    void end_output() override;
    bool begin_light(const char* name) override;
    void end_light() override;
    bool begin_accel(const char* name) override;
    void end_accel() override;
    void transform(const kivMatrix& m) override;
    void set_transform(const kivMatrix& m) override;
    void scale(const double& x, const double& y, const double& z) override;
    void rotate(const double& x, const double& y, const double& z) override;
    void translate(const double& x, const double& y, const double& z) override;
    bool begin_matrix(const char* name) override;
    void end_matrix() override;
    bool begin_material(const char* name, bool placed) override;
    bool use_material(const char* name) override;
    void end_material() override;
    void set_shader(std::int32_t kind, ShaderHandle shader) override;
    void set_shader_id(std::int32_t kind, std::int32_t id) override;
    bool begin_shader(const char* name, const char* type) override;
    bool begin_shader_with_id(const char* type, std::int32_t id) override;
    void end_shader() override;
    ShaderHandle get_shader() override;
    void push_shader() override;
    void pop_shader() override;
    bool set_parameter(const char* name, std::int32_t type, const void* value) override;
    bool set_parameter_id(const char* name, std::int32_t id) override;
    bool set_parameter_shader(const char* name, ShaderHandle shader) override;
    bool begin_array(const char* name) override;
    void end_array() override;
    void add_array_value(std::int32_t type, const void* value) override;
    std::int32_t get_number() override { return 10; }
    std::int32_t get_number_for(std::intptr_t) override { return 10; }
    std::intptr_t get_handle() override { return 0; }
    void set_attribute(const char* name, const char* value) override;
    void raw_text(const char* text) override;
    void set_output_flags(std::uint32_t flags) override;
    void set_version(std::int32_t version) override;
    void set_switch(bool) override {}
    void progress(const char* text, float fraction) override;
    void icon(const void* data, std::int32_t size) override;
    void blob(const char* name, const void* data, std::int32_t size) override;
    void id(std::uint32_t id) override;
    void flags(std::uint32_t flags) override;
    bool get_state() override { return false; }
    bool render() override;
    void print(const char* text) override;
    void error(const char* text) override;

    // Writes "#modify " and opens the camera block through the table of virtual operations.
    virtual bool modify_camera(const char* name);
    // Writes out everything buffered; false when any write to the stream has failed.
    virtual bool finish();

  private:
    struct ShaderCapture {
        std::string text;
        bool raw = false;
    };
    enum class Block { none, options, camera, image, object };
    // How a nested block sets the statement mode: keeps it, or saves it and chooses one.
    enum class Body { inherit, statements, list };

    // Output primitives.
    bool capturing() const { return capture_ && current_shader_ != nullptr; }
    int effective_level() const;
    void emit(const char* data, std::size_t size);
    void emit(std::string_view text) { emit(text.data(), text.size()); }
    void blanks(int count);
    void write_indented(std::string_view text);                // I
    void write_plain(std::string_view text);                   // P
    void write_bytes(const void* data, std::size_t size);      // B
    void write_quoted(const char* text);                       // Q
    void write_name(const char* text);                         // N
    void write_hex_block(const void* data, std::size_t size);  // H
    void write_shader(ShaderHandle shader);                    // S
    // Room for formatting `size` bytes straight into the output; finish with end_direct.
    char* begin_direct(std::size_t size);
    void end_direct(char* end);

    void open_body(Body body);
    void close_body(Body body);
    void open_exclusive(Block block, std::string_view opening);
    void close_exclusive(Block block);
    // "<prefix><value>\n" at the current level (prefix of at most 20 bytes).
    void write_uint_line(std::string_view prefix, std::uint32_t value);
    // A "#print"/"#error" line: the opening with its quote, the text, the closing quote.
    void write_directive(std::string_view opening, const char* text);
    // Saves the capture, shader and statement state that end_shader restores.
    void enter_shader();
    // The 16 values of a matrix, each as "%g" of a float, blank-separated.
    static char* format_matrix(char* out, const kivMatrix& m);
    void write_matrix_line(const char* prefix, const kivMatrix& m);
    void write_three_doubles(const char* prefix, double x, double y, double z);
    void write_shader_kind(std::int32_t kind, bool trailing_blank);

    // Values (V) and arrays.
    void write_value(std::int32_t type, const void* value);
    void write_array(std::int32_t element_type, const ArrayValue& array);
    void write_text_array(std::int32_t element_type, const ArrayValue& array);
    template <typename Format>
    void write_text_elements(const unsigned char* p, std::size_t size, std::uint32_t count,
                             std::size_t max_text, Format format);
    void write_matrix_array(const ArrayValue& array);
    void write_string_array(const ArrayValue& array);
    void write_binary_block(char tag, const void* values, std::uint32_t count, std::size_t width);

    void push_bool(std::vector<bool>& stack, bool value) { stack.push_back(value); }
    static bool pop_bool(std::vector<bool>& stack);

    std::FILE* stream_;
    std::unique_ptr<kiv::OutputSink> sink_;
    kiv::BlockRoom block_room_;  // the blocks of long arrays, kept for the next one
    std::string scratch_;
    int level_ = 0;
    std::uint32_t output_flags_ = kInitialFlags;
    bool binary_arrays_;
    bool statement_mode_ = false;
    Block block_ = Block::none;
    std::uint32_t object_flags_ = 0;
    bool capture_ = false;
    ShaderCapture* current_shader_ = nullptr;
    std::vector<std::unique_ptr<ShaderCapture>> captures_;
    std::vector<ShaderCapture*> shader_stack_;
    std::vector<bool> capture_stack_;
    std::vector<bool> statement_stack_;
    std::vector<int> level_stack_;
    std::int32_t element_count_ = 0;
    std::vector<std::uint32_t> binary_buffer_;
    char binary_tag_ = 0;
};
