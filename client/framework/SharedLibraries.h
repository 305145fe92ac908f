#pragma once

#include <cstdlib>
#include <string>

// Functions taken from shared libraries opened while the program runs (dlopen) instead of
// linked to it: a large library that only some commands need (video files, pictures) then
// costs the program's start nothing. A library or function that is missing is an error text,
// never a crash.
//
// One object fills one table of functions: open a library, take its functions, open the next.
// It is not thread-safe by itself: fill the table once, into a LoadedApi (below) held by a
// function-local static, whose initialiser C++ runs exactly once whatever the threads (see
// devices/FfmpegLibrary.cpp). The libraries stay open for the rest of the process: the
// functions taken must stay valid.
class SharedLibraries {
public:
    // Opens the library `soname` (as "libfreeimage.so.3") for the functions taken next.
    void Open(const char* soname);

    // Sets `function` to the function `name` of the library opened last; null when that
    // library or the function is missing (Error() then says which).
    template <class Function> void Take(Function*& function, const char* name) {
        function = reinterpret_cast<Function*>(Find(name));
    }

    // Empty when every library opened and every function was found; else the first failure,
    // as the dynamic loader words it.
    const std::string& Error() const { return m_error; }

private:
    void* Find(const char* name);
    void Fail(const std::string& what);

    void* m_library = nullptr;
    std::string m_soname;
    std::string m_error;
};

// A table of functions `Api` filled by SharedLibraries, with the failure that left it
// incomplete, if any.
template <class Api> struct LoadedApi {
    Api api{};
    std::string error;

    // The table when complete; else null, with `why` saying what is missing.
    const Api* Get(std::string& why) const {
        why = error;
        return error.empty() ? &api : nullptr;
    }
    // The table for a caller that already had it complete from Get.
    const Api& Complete() const {
        if (!error.empty())
            std::abort(); // the caller never had the library: a fault of the program
        return api;
    }
};
