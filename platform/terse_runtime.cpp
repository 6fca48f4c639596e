// The C++ runtime's failure paths, made small for the shipped programs.
//
// They are built without exceptions, so nothing could ever catch what the
// library's throw helpers and operator new would throw: each failure ends the
// process at once with code 3, the code an uncaught exception ends it with.
// Defining every helper here keeps the library's own versions out of the
// programs, and with them the exception machinery, the unwinder and the
// demangler that the library's verbose terminate handler uses.
#include <bits/functexcept.h>
#include <cstdlib>
#include <new>
#include <windows.h>

namespace {
[[noreturn]] void EndAtOnce() {
    TerminateProcess(GetCurrentProcess(), 3);
    for (;;) { // TerminateProcess does not return for the calling process
    }
}
} // namespace

namespace std {
void __throw_bad_exception() { EndAtOnce(); }
void __throw_bad_alloc() { EndAtOnce(); }
void __throw_bad_array_new_length() { EndAtOnce(); }
void __throw_bad_cast() { EndAtOnce(); }
void __throw_bad_typeid() { EndAtOnce(); }
void __throw_logic_error(const char*) { EndAtOnce(); }
void __throw_domain_error(const char*) { EndAtOnce(); }
void __throw_invalid_argument(const char*) { EndAtOnce(); }
void __throw_length_error(const char*) { EndAtOnce(); }
void __throw_out_of_range(const char*) { EndAtOnce(); }
void __throw_out_of_range_fmt(const char*, ...) { EndAtOnce(); }
void __throw_runtime_error(const char*) { EndAtOnce(); }
void __throw_range_error(const char*) { EndAtOnce(); }
void __throw_overflow_error(const char*) { EndAtOnce(); }
void __throw_underflow_error(const char*) { EndAtOnce(); }
void __throw_ios_failure(const char*) { EndAtOnce(); }
void __throw_ios_failure(const char*, int) { EndAtOnce(); }
void __throw_system_error(int) { EndAtOnce(); }
void __throw_future_error(int) { EndAtOnce(); }
void __throw_bad_function_call() { EndAtOnce(); }
#ifdef _GLIBCXX_ASSERTIONS
void __glibcxx_assert_fail(const char*, int, const char*, const char*) noexcept { EndAtOnce(); }
#endif
} // namespace std

namespace __gnu_cxx {
void __verbose_terminate_handler() { EndAtOnce(); }
} // namespace __gnu_cxx

// Allocation failure ends the process as above instead of throwing bad_alloc.
void* operator new(size_t size) {
    if (void* block = std::malloc(size ? size : 1)) return block;
    EndAtOnce();
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size ? size : 1);
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, size_t) noexcept { std::free(block); }
void operator delete[](void* block, size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
