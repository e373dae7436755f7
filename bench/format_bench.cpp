// Speed of the number formatter against snprintf and std::to_chars, and of the text writer's
// array forms built on it. Every benchmark reports the time per value.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "kivnumber_format.h"
#include "kivscene_api_file.h"

namespace numfmt = kiv::numfmt;

namespace {

// Values formatted in one iteration, so the cost of the timing loop is spread over 4096 of them.
constexpr std::size_t kBatch = 4096;

// Time per value: the inverted rate of values per iteration, shown as seconds with a prefix
// ("11.2n" is 11.2 ns).
void report_values(benchmark::State& state, double values_per_iteration) {
    // The rate flag multiplies by the iterations and divides by the time, and kInvert turns the
    // result over. An iteration of 40.96 us over 4096 values gives 10 ns.
    state.counters["per_value"] =
        benchmark::Counter(values_per_iteration, benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
}

// Vertex coordinates of a model of about a metre, in millimetres: mostly six significant digits.
std::vector<float> coordinates(std::size_t n) {
    // The fixed seed gives the compared formatters the same input, and later runs of the same
    // build too.
    std::mt19937 random(42);
    std::uniform_real_distribution<float> value(-500.0f, 500.0f);
    std::vector<float> v(n);
    for (float& x : v) x = value(random);
    return v;
}

// Doubles that are not floats, so they miss the float path of format_g(double).
std::vector<double> wide_doubles(std::size_t n) {
    std::mt19937 random(43);
    std::uniform_real_distribution<double> value(-500.0, 500.0);
    std::vector<double> v(n);
    for (double& x : v) x = value(random);
    return v;
}

// Triangle corners of a mesh of 500,000 vertices.
std::vector<std::int32_t> indices(std::size_t n) {
    // From 0 to 499999, so at most six digits and no minus sign.
    std::mt19937 random(44);
    std::uniform_int_distribution<std::int32_t> value(0, 499999);
    std::vector<std::int32_t> v(n);
    for (std::int32_t& x : v) x = value(random);
    return v;
}

// Formats one batch of values, blank-separated as in the writer's values.
template <class T, class Format>
void format_batch(benchmark::State& state, const std::vector<T>& values, std::size_t room,
                  Format format) {
    // `room` is the longest text of one value and the extra character is its blank, so even a
    // batch of longest values fits.
    std::vector<char> buffer(values.size() * (room + 1));
    for (auto _ : state) {
        // Each iteration starts again at the front of the buffer; the allocation above is not
        // timed.
        char* out = buffer.data();
        for (const T& v : values) {
            out = format(out, v);
            *out++ = ' ';
        }
        // Makes the compiler treat the end pointer and the written memory as used, or it could
        // drop the formatting whose result nobody reads.
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    report_values(state, static_cast<double>(values.size()));
}

// The snprintf side of the comparisons. `format` must suit T after the usual promotions of
// variadic arguments.
template <class T>
char* printed(char* out, const char* format, T value) {
    // snprintf returns the length without its NUL, so the result points at the NUL and
    // format_batch's blank overwrites it. The bound must cover the whole text, because a text cut
    // short would still return its full length.
    return out + std::snprintf(out, numfmt::kMaxFixed16, format, value);
}

// ---- single numbers ----

void float_g_numfmt(benchmark::State& state) {
    format_batch(state, coordinates(kBatch), numfmt::kMaxG,
                 [](char* out, float v) { return numfmt::format_g(out, v); });
}
void float_g_to_chars(benchmark::State& state) {
    format_batch(state, coordinates(kBatch), numfmt::kMaxG, [](char* out, float v) {
        // General format with precision 6 corresponds to %g. The float is widened to double first,
        // as it is for snprintf, so all variants print the same kind of text and not the shortest
        // one for a float.
        return std::to_chars(out, out + numfmt::kMaxG, static_cast<double>(v),
                             std::chars_format::general, 6)
            .ptr;
    });
}
void float_g_snprintf(benchmark::State& state) {
    format_batch(state, coordinates(kBatch), numfmt::kMaxG,
                 [](char* out, float v) { return printed(out, "%g", static_cast<double>(v)); });
}

void double_g_numfmt(benchmark::State& state) {
    format_batch(state, wide_doubles(kBatch), numfmt::kMaxG,
                 [](char* out, double v) { return numfmt::format_g(out, v); });
}
void double_g_to_chars(benchmark::State& state) {
    format_batch(state, wide_doubles(kBatch), numfmt::kMaxG, [](char* out, double v) {
        return std::to_chars(out, out + numfmt::kMaxG, v, std::chars_format::general, 6).ptr;
    });
}
void double_g_snprintf(benchmark::State& state) {
    format_batch(state, wide_doubles(kBatch), numfmt::kMaxG,
                 [](char* out, double v) { return printed(out, "%g", v); });
}

// The fixed group prints 16 decimals, so its texts are much longer than those of the %g group and
// it needs the larger room.
void fixed16_numfmt(benchmark::State& state) {
    format_batch(state, wide_doubles(kBatch), numfmt::kMaxFixed16,
                 [](char* out, double v) { return numfmt::format_fixed16(out, v); });
}
void fixed16_to_chars(benchmark::State& state) {
    format_batch(state, wide_doubles(kBatch), numfmt::kMaxFixed16, [](char* out, double v) {
        return std::to_chars(out, out + numfmt::kMaxFixed16, v, std::chars_format::fixed, 16).ptr;
    });
}
void fixed16_snprintf(benchmark::State& state) {
    // The minimum width of 16 adds no padding, since 16 decimals with the point and a leading
    // digit already take 18 characters.
    format_batch(state, wide_doubles(kBatch), numfmt::kMaxFixed16,
                 [](char* out, double v) { return printed(out, "%16.16f", v); });
}

void int_numfmt(benchmark::State& state) {
    format_batch(state, indices(kBatch), numfmt::kMaxInt,
                 [](char* out, std::int32_t v) { return numfmt::format_int(out, v); });
}
void int_to_chars(benchmark::State& state) {
    format_batch(state, indices(kBatch), numfmt::kMaxInt, [](char* out, std::int32_t v) {
        return std::to_chars(out, out + numfmt::kMaxInt, v).ptr;
    });
}
void int_snprintf(benchmark::State& state) {
    format_batch(state, indices(kBatch), numfmt::kMaxInt,
                 [](char* out, std::int32_t v) { return printed(out, "%d", v); });
}

// The single-number benchmarks are registered in threes, with numfmt, to_chars and snprintf on
// equal input next to each other in the report.
BENCHMARK(float_g_numfmt);
BENCHMARK(float_g_to_chars);
BENCHMARK(float_g_snprintf);
BENCHMARK(double_g_numfmt);
BENCHMARK(double_g_to_chars);
BENCHMARK(double_g_snprintf);
BENCHMARK(fixed16_numfmt);
BENCHMARK(fixed16_to_chars);
BENCHMARK(fixed16_snprintf);
BENCHMARK(int_numfmt);
BENCHMARK(int_to_chars);
BENCHMARK(int_snprintf);

// ---- the writer's array forms ----

// Where the text goes: range(0) is 0 for /dev/null (formatting alone), 1 for a temporary file
// (formatting and the page cache), rewritten in place each iteration.
struct FileCloser {
    // unique_ptr calls this only for a non-null stream, so a failed open needs no test here.
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File open_sink(const benchmark::State& state) {
    if (state.range(0) == 0) {
        // If /dev/null cannot be opened, control falls through to the temporary file. That can
        // fail as well and gives an empty File.
        if (File null{std::fopen("/dev/null", "wb")}) return null;
    }
    return File{std::tmpfile()};
}

// One argument set for set_parameter. `value` is filled with a pointer into the shared mesh and a
// count of elements, so the mesh must outlive it.
struct Parameter {
    const char* name;
    std::int32_t type;
    ArrayValue value;
};

// The mesh of the writer's target case: 1,000,000 triangles over 500,000 vertices.
struct Mesh {
    // Three coordinates per vertex and three corners per triangle: 1,500,000 floats and 3,000,000
    // indices.
    std::vector<float> vertices = coordinates(3 * 500000);
    std::vector<std::int32_t> triangles = indices(3 * 1000000);
};

// Built on the first call and kept until the program ends. The benchmarks call it before their
// timing loop, so the building is not measured.
const Mesh& mesh() {
    static const Mesh m;
    return m;
}

// Does one complete write with a new writer: flags first, then the parameters in order, then
// finish. Callers read the stream's position afterwards to learn the size.
void write_parameters(std::FILE* stream, const std::vector<Parameter>& parameters) {
    kivScene_api_file writer(stream, false);
    writer.set_output_flags(kivScene_api_file::kIndentedText);
    for (const Parameter& p : parameters) writer.set_parameter(p.name, p.type, &p.value);
    writer.finish();
}

// Times write_parameters on the chosen sink. `values` is the count of numbers in one write, not of
// elements or bytes.
void run_writer(benchmark::State& state, const std::vector<Parameter>& parameters, double values) {
    File stream = open_sink(state);
    if (!stream) {
        state.SkipWithError("no output stream");
        return;
    }
    long bytes = 0;
    for (auto _ : state) {
        // Going back to the start makes each iteration overwrite the same bytes, so the file does
        // not grow with the iterations.
        std::rewind(stream.get());
        write_parameters(stream.get(), parameters);
        bytes = std::ftell(stream.get());
    }
    // The output is the same each time, so the last size stands for every iteration. For /dev/null
    // no byte rate is given.
    if (state.range(0) != 0) state.SetBytesProcessed(state.iterations() * bytes);
    report_values(state, values);
}

void writer_float_array(benchmark::State& state) {
    const Mesh& m = mesh();
    const std::uint32_t n = static_cast<std::uint32_t>(m.vertices.size());
    // Here the count is that of single floats, all 1,500,000 of them.
    run_writer(state, {{"uv_tex", PT_ARRAY | PT_FLOAT, {m.vertices.data(), n}}}, n);
}

void writer_colour_array(benchmark::State& state) {
    const Mesh& m = mesh();
    // A colour is three floats, so the same data counts as 500,000 elements, while the time per
    // value is still taken over 1,500,000 floats.
    const std::uint32_t n = static_cast<std::uint32_t>(m.vertices.size() / 3);
    run_writer(state, {{"vertices", PT_ARRAY | PT_COLOR, {m.vertices.data(), n}}}, 3.0 * n);
}

void writer_int_array(benchmark::State& state) {
    const Mesh& m = mesh();
    const std::uint32_t n = static_cast<std::uint32_t>(m.triangles.size());
    run_writer(state, {{"triangles", PT_ARRAY | PT_INT, {m.triangles.data(), n}}}, n);
}

// The pointers lead into the static mesh, so the returned list stays valid after the local
// reference is gone.
std::vector<Parameter> mesh_parameters() {
    const Mesh& m = mesh();
    return {{"vertices",
             PT_ARRAY | PT_COLOR,
             {m.vertices.data(), static_cast<std::uint32_t>(m.vertices.size() / 3)}},
            {"triangles",
             PT_ARRAY | PT_INT,
             {m.triangles.data(), static_cast<std::uint32_t>(m.triangles.size())}}};
}

// The whole mesh in the array text form (about 33 MB).
void writer_mesh(benchmark::State& state) {
    const Mesh& m = mesh();
    run_writer(state, mesh_parameters(),
               static_cast<double>(m.vertices.size() + m.triangles.size()));
}

// The limit for writer_mesh: the same bytes, already formatted, written in 1 MiB pieces.
void fwrite_mesh(benchmark::State& state) {
    std::string text;
    {
        // The text is produced once through the real writer. The inner block closes this file,
        // which also deletes it, before timing starts.
        File scratch{std::tmpfile()};
        write_parameters(scratch.get(), mesh_parameters());
        // The position after the write is the length of the text, so it must be taken before the
        // rewind.
        text.resize(static_cast<std::size_t>(std::ftell(scratch.get())));
        std::rewind(scratch.get());
        if (std::fread(text.data(), 1, text.size(), scratch.get()) != text.size()) {
            state.SkipWithError("cannot read the formatted mesh back");
            return;
        }
    }
    File stream = open_sink(state);
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    for (auto _ : state) {
        std::rewind(stream.get());
        // The last piece is only as long as what is left: 2.5 MiB go out as 1, 1 and 0.5 MiB.
        for (std::size_t at = 0; at < text.size(); at += kPiece)
            std::fwrite(text.data() + at, 1, std::min(kPiece, text.size() - at), stream.get());
        // Passes on what stdio still buffers, so its cost falls into the iteration that wrote it.
        std::fflush(stream.get());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    const Mesh& m = mesh();
    report_values(state, static_cast<double>(m.vertices.size() + m.triangles.size()));
}

BENCHMARK(writer_float_array)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(writer_colour_array)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(writer_int_array)->Arg(0)->Unit(benchmark::kMillisecond);
// The argument picks the sink in open_sink. The mesh is written to both, and fwrite_mesh only to
// the file, where it compares with writer_mesh at argument 1.
BENCHMARK(writer_mesh)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(fwrite_mesh)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

// Defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
