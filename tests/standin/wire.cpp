/*
 * Turns operations into length-prefixed frames and back, so that arguments made of pointers in one
 * process can be rebuilt in another. The writer appends to one buffer whose first four bytes wait
 * for the length, filled in by frame(). The reader walks bytes it doesn't own; a read past the end
 * sets a lasting failure flag, so a caller can decode all arguments and then check ok() once.
 * Frames carry no field names, so both sides must handle the fields in the same order and size
 * them by the same two functions.
 */
#include "wire.h"

#include <algorithm>
#include <cstring>

namespace standin {

// Zero covers texts, shader handles and unknown codes; for an unknown code only the presence
// marker is sent, without any content.
std::size_t fixed_value_size(std::int32_t type) {
    switch (type) {
        case PT_COLOR:
            return sizeof(kivColor);
        case PT_COLOR4:
        case PT_FLOAT4:
            return 4 * sizeof(float);
        case PT_FLOAT:
            return sizeof(float);
        case PT_DOUBLE:
            return sizeof(double);
        case PT_VECTOR:
            return sizeof(kivVector);
        case PT_INT:
        // A PT_BOOL value is four bytes wide, so it must point at a 32-bit integer, not at a C++
        // bool.
        case PT_BOOL:
        case PT_SHADER_ID:
            return sizeof(std::int32_t);
        case PT_MATRIX:
            return sizeof(kivMatrix);
        case PT_FLOAT2:
            return 2 * sizeof(float);
        case PT_INT2:
            return 2 * sizeof(std::int32_t);
        case PT_INT3:
            return 3 * sizeof(std::int32_t);
        case PT_INT4:
            return 4 * sizeof(std::int32_t);
        default:
            return 0;
    }
}

std::size_t array_element_size(std::int32_t element) {
    switch (element) {
        case PT_STRING:
        case PT_STRING_REF:
            return sizeof(const char*);
        // These have a size as single values but none as array elements: an array of three
        // PT_FLOAT2 is sent as its count of 3 with no element bytes.
        case PT_FLOAT2:
        case PT_INT2:
        case PT_INT3:
        case PT_INT4:
            return 0;
        default:
            return fixed_value_size(element);
    }
}

// An array type is PT_ARRAY combined with the element code in the low 15 bits. Once those are
// masked off, exactly PT_ARRAY must remain.
bool is_array_type(std::int32_t type) { return (type & ~0x7FFF) == PT_ARRAY; }

// ---- writing ----

FrameWriter::FrameWriter(std::uint16_t code) {
    // Room for the length, which isn't known yet. The code follows with its low byte first: 200
    // becomes C8 00.
    bytes_.resize(4);
    bytes_.push_back(static_cast<unsigned char>(code & 0xFF));
    bytes_.push_back(static_cast<unsigned char>(code >> 8));
}

void FrameWriter::raw(const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    bytes_.insert(bytes_.end(), p, p + size);
}

FrameWriter& FrameWriter::u8(std::uint8_t v) {
    bytes_.push_back(v);
    return *this;
}

FrameWriter& FrameWriter::u32(std::uint32_t v) {
    // Shifting fixes the byte order whatever the host uses: 0x01020304 goes out as 04 03 02 01.
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<unsigned char>(v >> (8 * i)));
    return *this;
}

FrameWriter& FrameWriter::u64(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) bytes_.push_back(static_cast<unsigned char>(v >> (8 * i)));
    return *this;
}

FrameWriter& FrameWriter::f32(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return u32(bits);
}

FrameWriter& FrameWriter::f64(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return u64(bits);
}

FrameWriter& FrameWriter::text(const char* t) {
    // The marker byte keeps null apart from empty: null is the single byte 00, an empty text is 01
    // and a zero length, "ab" is 01, 02 00 00 00, 61 62. No terminator is sent.
    u8(t ? 1 : 0);
    if (t) {
        const std::size_t size = std::strlen(t);
        u32(static_cast<std::uint32_t>(size));
        raw(t, size);
    }
    return *this;
}

FrameWriter& FrameWriter::bytes(const void* data, std::int32_t size) {
    // The size is sent as given, even when it is negative or the data is null, so the receiver
    // sees the caller's arguments. The reader must test the same condition before it expects
    // content.
    u8(data ? 1 : 0);
    i32(size);
    if (data && size > 0) raw(data, static_cast<std::size_t>(size));
    return *this;
}

FrameWriter& FrameWriter::matrix(const kivMatrix& m) {
    for (double v : m.m) f64(v);
    return *this;
}

FrameWriter& FrameWriter::value(std::int32_t type, const void* value) {
    u8(value ? 1 : 0);
    if (!value) return *this;
    if (is_array_type(type)) {
        const auto& array = *static_cast<const ArrayValue*>(value);
        const std::int32_t element = type & 0x7FFF;
        u8(array.data ? 1 : 0);
        // The count precedes the null test, so an array without data still arrives with the count
        // it was given.
        u32(array.count);
        if (!array.data) return *this;
        // Pointers mean nothing in the other process, so the texts themselves are sent, each with
        // its own null marker.
        if (element == PT_STRING || element == PT_STRING_REF) {
            const auto* texts = static_cast<const char* const*>(array.data);
            for (std::uint32_t i = 0; i < array.count; ++i) text(texts[i]);
        } else {
            raw(array.data, array_element_size(element) * array.count);
        }
        return *this;
    }
    switch (type) {
        case PT_STRING:
            return text(static_cast<const char*>(value));
        // With PT_STRING the value is the text itself; with PT_STRING_REF it points at a text
        // pointer, which may be null.
        case PT_STRING_REF:
            return text(*static_cast<const char* const*>(value));
        case PT_SHADER:
            return u64(token_of(*static_cast<const ShaderHandle*>(value)));
        default:
            // Copied as it lies in memory, unlike u32 or f64, so both peers need the same byte
            // order and structure layout.
            raw(value, fixed_value_size(type));
            return *this;
    }
}

const std::vector<unsigned char>& FrameWriter::frame() {
    // The length doesn't count its own four bytes: an operation without arguments is 6 bytes long
    // and states 2. Calling this again, even after more was appended, just rewrites the length.
    const auto size = static_cast<std::uint32_t>(bytes_.size() - 4);
    for (int i = 0; i < 4; ++i)
        bytes_[static_cast<std::size_t>(i)] = static_cast<unsigned char>(size >> (8 * i));
    return bytes_;
}

// ---- reading ----

bool FrameReader::take(void* out, std::size_t size) {
    // Compares with what is left, so p_ never moves past the end. After one failure every later
    // take fails too, and the zeroed output gives the callers a defined value.
    if (!ok_ || static_cast<std::size_t>(end_ - p_) < size) {
        ok_ = false;
        std::memset(out, 0, size);
        return false;
    }
    std::memcpy(out, p_, size);
    p_ += size;
    return true;
}

std::uint8_t FrameReader::u8() {
    std::uint8_t v;
    take(&v, 1);
    return v;
}

std::uint16_t FrameReader::u16() {
    unsigned char b[2];
    take(b, 2);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

std::uint32_t FrameReader::u32() {
    unsigned char b[4];
    take(b, 4);
    std::uint32_t v = 0;
    // Each byte is widened before the shift; as a plain int, a high byte shifted by 24 would run
    // into the sign bit.
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(b[i]) << (8 * i);
    return v;
}

std::uint64_t FrameReader::u64() {
    unsigned char b[8];
    take(b, 8);
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(b[i]) << (8 * i);
    return v;
}

float FrameReader::f32() {
    const std::uint32_t bits = u32();
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

double FrameReader::f64() {
    const std::uint64_t bits = u64();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

std::optional<std::string> FrameReader::text() {
    // After an earlier failure the marker reads as zero, so nullopt means a null text only while
    // ok() holds.
    if (!u8()) return std::nullopt;
    const std::uint32_t size = u32();
    // The length is checked before the string is built, so a wrong one can't cause a large
    // allocation.
    if (!ok_ || static_cast<std::size_t>(end_ - p_) < size) {
        ok_ = false;
        return std::string();
    }
    std::string t(reinterpret_cast<const char*>(p_), size);
    p_ += size;
    return t;
}

kivMatrix FrameReader::matrix() {
    kivMatrix m{};
    for (double& v : m.m) v = f64();
    return m;
}

FrameReader::Bytes FrameReader::bytes() {
    Bytes b;
    b.present = u8() != 0;
    b.size = i32();
    if (b.present && b.size > 0) {
        b.data.resize(static_cast<std::size_t>(b.size));
        take(b.data.data(), b.data.size());
    }
    return b;
}

std::unique_ptr<FrameReader::Value> FrameReader::value(
    std::int32_t type, const std::function<ShaderHandle(std::uint64_t)>& handle_for) {
    // Lives on the heap because where may point into the Value itself, at array, text_ref or
    // handle; copying or moving the object would leave that pointer aimed at the old one.
    auto v = std::make_unique<Value>();
    v->present = u8() != 0;
    if (!v->present) return v;
    if (is_array_type(type)) {
        const std::int32_t element = type & 0x7FFF;
        const bool has_data = u8() != 0;
        const std::uint32_t count = u32();
        v->array.count = count;
        v->where = &v->array;
        if (!has_data) return v;
        if (element == PT_STRING || element == PT_STRING_REF) {
            // Every text takes at least one byte: a count beyond the frame is a broken frame.
            if (count > static_cast<std::size_t>(end_ - p_)) {
                ok_ = false;
                v->array.count = 0;
                return v;
            }
            v->texts.reserve(count);
            std::vector<bool> null_text;
            for (std::uint32_t i = 0; i < count && ok_; ++i) {
                auto t = text();
                null_text.push_back(!t);
                v->texts.push_back(t.value_or(std::string()));
            }
            // Pointers are taken only once all texts are stored, since a growing vector would move
            // short strings together with their characters. The separate flags bring back the
            // nulls, which texts holds as empty strings.
            for (std::size_t i = 0; i < v->texts.size(); ++i)
                v->text_pointers.push_back(null_text[i] ? nullptr : v->texts[i].c_str());
            // The loop stops at a failed read, so the count is lowered to the texts really held.
            v->array.count = static_cast<std::uint32_t>(v->text_pointers.size());
            v->array.data = v->text_pointers.data();
            return v;
        }
        const std::size_t size = array_element_size(element);
        // Dividing avoids an overflow in size * count: with 100 bytes left and 8-byte elements, at
        // most 12 pass. The zero test guards the division.
        if (size != 0 && count > static_cast<std::size_t>(end_ - p_) / size) {
            ok_ = false;
            v->array.count = 0;
            return v;
        }
        // Element codes without a known layout still get a readable (empty) block.
        v->fixed.resize(size * count + 1);
        // The spare byte isn't filled from the frame; it keeps the block non-empty when the count
        // or the element size is zero.
        take(v->fixed.data(), size * count);
        v->array.data = v->fixed.data();
        return v;
    }
    switch (type) {
        case PT_STRING: {
            // A null PT_STRING was already sent as an absent value, so no null needs to be kept
            // here.
            v->texts.push_back(text().value_or(std::string()));
            v->where = v->texts.back().c_str();
            return v;
        }
        case PT_STRING_REF: {
            auto t = text();
            v->texts.push_back(t.value_or(std::string()));
            v->text_ref = t ? v->texts.back().c_str() : nullptr;
            v->where = &v->text_ref;
            return v;
        }
        case PT_SHADER:
            // After a failed read the token is 0, so handle_for must cope with that number.
            v->handle = handle_for(u64());
            v->where = &v->handle;
            return v;
        default: {
            // Codes without a value still point at something readable.
            v->fixed.resize(std::max<std::size_t>(fixed_value_size(type), 16));
            // Only the type's own size is read: a PT_INT takes 4 bytes from the frame, and the
            // other 12 of the block stay zero.
            take(v->fixed.data(), fixed_value_size(type));
            v->where = v->fixed.data();
            return v;
        }
    }
}

}  // namespace standin
