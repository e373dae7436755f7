/*
 * Encodes RGB rows with libpng straight into the stream of an OutputPlace. save_png() opens the
 * place, encode() feeds the rows, and two callbacks pass libpng's bytes on. A failed write both
 * stops libpng through png_error() and stays in the stream's state, where finish() finds it.
 */
#include "png_output.h"

#include <png.h>

#include "output_place.h"

namespace inspect {
namespace {

extern "C" void write_to_stream(png_structp png, png_bytep data, png_size_t size) {
    auto* stream = static_cast<std::ostream*>(png_get_io_ptr(png));
    if (!stream->write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size)))
        png_error(png, "the write failed");
}

extern "C" void flush_stream(png_structp png) {
    static_cast<std::ostream*>(png_get_io_ptr(png))->flush();
}

// libpng's own failures; a failed write is told by the stream.
bool encode(std::ostream& stream, int width, int height, const std::vector<unsigned char>& rgb) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // An error in the libpng calls below jumps back here with a nonzero value; png and info are
    // set before setjmp and not changed after it, so both can still be freed.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &stream, write_to_stream, flush_stream);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // zlib's default: level 9 took seven times as long on a busy picture to save 6 per cent.
    png_set_compression_level(png, 6);
    png_write_info(png, info);
    // Rows are packed without padding: at width 800, row 2 starts at byte 2 * 800 * 3 = 4800.
    for (int y = 0; y < height; ++y)
        png_write_row(png, rgb.data() + std::size_t(y) * std::size_t(width) * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool save_png(const std::string& output, const std::string& scene, std::ostream& standard_output,
              int width, int height, const std::vector<unsigned char>& rgb, std::string& error,
              std::string& note) {
    OutputPlace place(output, scene, standard_output);
    if (!place.open(error, note)) return false;
    const bool encoded = encode(place.stream(), width, height, rgb);
    // Comes before the test of encoded, since a failed write makes encode() fail too and finish()
    // has its reason.
    if (!place.finish(error)) return false;
    if (!encoded) return error = "libpng failed on " + place.where(), false;
    return true;
}

}  // namespace inspect
