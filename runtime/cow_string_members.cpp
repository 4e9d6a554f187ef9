// The members of the reference-counted string that the runtime's own
// exception classes (std::logic_error, std::runtime_error) call, made here
// from the library's headers. With them defined in the program, the linker
// no longer takes the runtime's whole instantiation of that string class
// (and std::random_device, which comes along with it): a static archive
// member is linked whole, with unwind data that keeps every function of it.
// The code is the library's own, from the same headers, so nothing behaves
// differently.
#if !defined(_GLIBCXX_USE_CXX11_ABI) || _GLIBCXX_USE_CXX11_ABI != 0
#error "this file is built with the reference-counted string (_GLIBCXX_USE_CXX11_ABI=0)"
#endif
#include <string>

using Cow = std::basic_string<char>;

template Cow::_Rep* Cow::_Rep::_S_create(Cow::size_type, Cow::size_type, const std::allocator<char>&);
template void Cow::_Rep::_M_destroy(const std::allocator<char>&);
template void Cow::_Rep::_M_dispose(const std::allocator<char>&);
template char* Cow::_Rep::_M_clone(const std::allocator<char>&, Cow::size_type);
template char* Cow::_S_construct(Cow::size_type, char, const std::allocator<char>&);
template void Cow::swap(Cow&);
template Cow& Cow::assign(const Cow&);
