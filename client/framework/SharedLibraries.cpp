#include "framework/SharedLibraries.h"

#include <dlfcn.h>

void SharedLibraries::Open(const char* soname) {
    m_soname = soname;
    // Each library's functions are taken through its own handle: nothing it defines needs to
    // be visible to the libraries opened after it.
    m_library = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!m_library) {
        const char* why = ::dlerror();
        Fail(why ? why : soname + std::string(": cannot be opened"));
    }
}

void* SharedLibraries::Find(const char* name) {
    if (!m_library)
        return nullptr;
    ::dlerror(); // a function's address may be null: only dlerror tells a failure
    void* function = ::dlsym(m_library, name);
    if (!function)
        Fail(m_soname + " has no function " + name);
    return function;
}

void SharedLibraries::Fail(const std::string& what) {
    if (m_error.empty())
        m_error = what;
}
