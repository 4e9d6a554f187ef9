// The library's throw helpers that the program's strings, vectors and maps
// call when they are misused (a length past max_size(), a position past the
// end, a null pointer for a string) or memory runs out, made here.
//
// The library's own definitions throw std::length_error, std::out_of_range
// and std::logic_error, whose classes bring the runtime's whole standard
// exception classes with their reference-counted string (about 18 KB of the
// shipped program, docs/performance.md). Here those three throw one class
// derived from std::exception with the same what() text; the program never
// catches them by their own types, only as std::exception (a failure shown
// to the user) or not at all. The memory ones throw what the library throws.
//
// The library defines all of these in one archive member: a program that
// comes to call another helper of it stops the link with two definitions,
// and the helper is added here.
#include <cstdarg>
#include <cstddef>
#include <cstring>
#include <exception>
#include <new>

namespace __gnu_cxx {
// The library's own formatter for its messages (%s, %zu, %%), in an archive
// member of its own.
int __snprintf_lite(char* buffer, std::size_t size, const char* format, va_list arguments);
}  // namespace __gnu_cxx

namespace {

class LibraryFailure final : public std::exception {
public:
    explicit LibraryFailure(const char* text) noexcept {
        std::size_t n = text ? std::strlen(text) : 0;
        if (n >= sizeof text_) n = sizeof text_ - 1;
        if (n) std::memcpy(text_, text, n);
        text_[n] = '\0';
    }
    const char* what() const noexcept override { return text_; }

private:
    char text_[512];
};

}  // namespace

namespace std {

void __throw_bad_alloc() { throw bad_alloc(); }
void __throw_bad_array_new_length() { throw bad_array_new_length(); }
void __throw_logic_error(const char* text) { throw LibraryFailure(text); }
void __throw_length_error(const char* text) { throw LibraryFailure(text); }

void __throw_out_of_range_fmt(const char* format, ...) {
    // As the library does: the format plus room for its numbers and names.
    const std::size_t size = std::strlen(format) + 512;
    char* text = static_cast<char*>(__builtin_alloca(size));
    va_list arguments;
    va_start(arguments, format);
    __gnu_cxx::__snprintf_lite(text, size, format, arguments);
    va_end(arguments);
    throw LibraryFailure(text);
}

}  // namespace std
