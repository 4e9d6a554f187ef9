// The two members of std::string that the program calls out of line, made
// here from the library's headers, so that the linker does not take the
// runtime's whole instantiation of the class: a static archive member is
// linked whole, with unwind data that keeps every function of it (and
// std::random_device, which comes along with it). Same headers, same code.
#include <string>

template void std::string::_M_assign(const std::string&);
template std::string::pointer std::string::_M_create(std::string::size_type&, std::string::size_type);
