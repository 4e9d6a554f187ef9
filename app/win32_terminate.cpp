// What an exception that nobody catches does: the program ends at once.
// The runtime's default handler first writes the exception's demangled type
// name to the standard error stream, which this windowed program does not
// have, and brings the whole C++ name demangler into the program for it
// (about 46 KB of the shipped program). It ends the same way, with abort().
#include <cstdlib>

namespace __gnu_cxx {

[[noreturn]] void __verbose_terminate_handler() { std::abort(); }

}  // namespace __gnu_cxx
