// The two members of std::string that the program and the runtime's
// exception classes call out of line, made here from the library's headers,
// so that the linker does not take the runtime's whole instantiation of the
// class (see cow_string_members.cpp). Same headers, same code.
#include <string>

template void std::string::_M_assign(const std::string&);
template std::string::pointer std::string::_M_create(std::string::size_type&, std::string::size_type);
