#include "framework/SharedLibraries.h"
#include "framework/FreeImageLibrary.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

namespace {

using Cosine = double(double);

struct MissingCase {
    const char* what;
    const char* soname;
    const char* function;
    const char* errorNames; // what the error text must name
};

} // namespace

TEST(SharedLibraries, TakesTheFunctionsOfALibrary) {
    SharedLibraries libraries;
    libraries.Open("libm.so.6");
    Cosine* cosine = nullptr;
    libraries.Take(cosine, "cos");
    ASSERT_NE(cosine, nullptr) << libraries.Error();
    EXPECT_EQ(cosine(0.0), 1.0);
    EXPECT_EQ(libraries.Error(), "");
}

// A library or function that is missing leaves the function null and says which, instead of
// crashing later at a call.
TEST(SharedLibraries, NamesWhatIsMissing) {
    const MissingCase cases[] = {
        {"no such library", "libostrane-no-such-library.so.0", "cos",
         "libostrane-no-such-library.so.0"},
        {"no such function", "libm.so.6", "ostrane_no_such_function", "ostrane_no_such_function"},
    };
    for (const MissingCase& c : cases) {
        SCOPED_TRACE(c.what);
        SharedLibraries libraries;
        libraries.Open(c.soname);
        Cosine* function = reinterpret_cast<Cosine*>(1);
        libraries.Take(function, c.function);
        EXPECT_EQ(function, nullptr);
        EXPECT_NE(libraries.Error().find(c.errorNames), std::string::npos) << libraries.Error();
    }
}

// The first failure is the one told: what fails after it usually follows from it.
TEST(SharedLibraries, KeepsTheFirstFailure) {
    SharedLibraries libraries;
    libraries.Open("libostrane-first-missing.so.0");
    libraries.Open("libostrane-second-missing.so.0");
    Cosine* cosine = nullptr;
    libraries.Take(cosine, "cos");
    EXPECT_NE(libraries.Error().find("libostrane-first-missing.so.0"), std::string::npos)
        << libraries.Error();
}

// FreeImage is not in the process until pictures are first needed, and then every function
// the program calls is found (the library of the major version of the header built with).
TEST(FreeImageLibrary, IsOpenedOnFirstUseWithEveryFunction) {
    const std::string soname = "libfreeimage.so." + std::to_string(FREEIMAGE_MAJOR_VERSION);
    EXPECT_EQ(::dlopen(soname.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr)
        << soname << " was loaded before it was needed";
    std::string error;
    const FreeImageApi* api = LoadFreeImage(error);
    ASSERT_NE(api, nullptr) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(api, &FreeImage());
    void* loaded = ::dlopen(soname.c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(loaded, nullptr);
    if (loaded)
        ::dlclose(loaded); // the reference RTLD_NOLOAD took
    FreeImageBitmap bitmap(api->Allocate(4, 3, 24, 0, 0, 0));
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(api->GetWidth(bitmap.get()), 4u);
    EXPECT_EQ(api->GetHeight(bitmap.get()), 3u);
}
