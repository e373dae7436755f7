// A growing array of plain values for large meshes: contiguous like std::vector, but large
// blocks are whole pages that grow by moving, not by copying, and only the pages in use are
// ever touched.
#pragma once

#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

namespace kiv {

namespace detail {

// A block of `new_capacity` bytes (larger than `capacity`) that keeps the first `used` bytes of
// `block`; the old block is gone. Throws std::bad_alloc, with `block` untouched, when there is
// no memory.
void* grow_block(void* block, std::size_t capacity, std::size_t used, std::size_t new_capacity);
void free_block(void* block, std::size_t capacity) noexcept;
[[noreturn]] void throw_too_large();

}  // namespace detail

// Copyable with value semantics; a copy holds exactly the values in use.
template <typename T>
class MeshArray {
    static_assert(std::is_trivially_copyable<T>::value, "values are moved as bytes");

  public:
    using value_type = T;

    MeshArray() noexcept = default;
    MeshArray(const T* data, std::size_t count) { assign(data, count); }
    MeshArray(const MeshArray& other) : MeshArray(other.data_, other.size_) {}
    MeshArray(MeshArray&& other) noexcept { swap(other); }
    MeshArray& operator=(MeshArray other) noexcept {
        swap(other);
        return *this;
    }
    ~MeshArray() { detail::free_block(data_, capacity_ * sizeof(T)); }

    void swap(MeshArray& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const T* data() const { return data_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }
    const T& operator[](std::size_t i) const { return data_[i]; }

    // The full array takes a path of its own, so the common append keeps its values in the
    // argument registers and saves none.
    void append(T a, T b) {
        if (capacity_ - size_ < 2) return append_growing(a, b);
        store(data_ + size_, a, b);
        size_ += 2;
    }
    void append(T a, T b, T c) {
        if (capacity_ - size_ < 3) return append_growing(a, b, c);
        store(data_ + size_, a, b, c);
        size_ += 3;
    }

    // Replaces the values by `count` values from `data` (null gives an empty array).
    void assign(const T* data, std::size_t count) {
        if (!data) count = 0;
        size_ = 0;
        if (count > capacity_) grow_to(count);
        if (count > 0) std::memcpy(data_, data, count * sizeof(T));
        size_ = count;
    }

    // Leaves the array empty and gives its memory back.
    void release() noexcept { MeshArray().swap(*this); }

  private:
    template <typename... Values>
    static void store(T* p, Values... values) {
        ((*p++ = values), ...);
    }

    template <typename... Values>
    [[gnu::noinline, gnu::cold]] void append_growing(Values... values) {
        grow(size_ + sizeof...(Values));
        store(data_ + size_, values...);
        size_ += sizeof...(Values);
    }

    // Doubling: with pages that are moved, not copied, the spare room costs address space only.
    void grow(std::size_t needed) {
        const std::size_t doubled = capacity_ < 16 ? 16 : 2 * capacity_;
        grow_to(doubled < needed ? needed : doubled);
    }

    void grow_to(std::size_t capacity) {
        constexpr std::size_t kLimit = ~std::size_t{0} / (4 * sizeof(T));
        if (capacity > kLimit) detail::throw_too_large();
        data_ = static_cast<T*>(detail::grow_block(data_, capacity_ * sizeof(T), size_ * sizeof(T),
                                                   capacity * sizeof(T)));
        capacity_ = capacity;
    }

    T* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace kiv
