// Loading a module by path: the window tests' DLL stands in for the formula
// module, which it is not, so its exports are reported missing.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "host/ModuleLoader.h"

namespace {

// A file next to this program.
std::string BesideProgram(const char* pszName)
{
    char path[MAX_PATH] = {};
    const DWORD n = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string dir(path, n);
    return dir.substr(0, dir.find_last_of("\\/") + 1) + pszName;
}

TEST(ModuleLoader, LoadsALibraryByPathAndFindsWhatItExports)
{
    CModuleLoader loader;
    const std::string path = BesideProgram("test_win_dll.dll");
    ASSERT_TRUE(loader.Load(path.c_str())) << loader.GetError().GetString();
    EXPECT_TRUE(loader.IsLoaded());
    EXPECT_TRUE(loader.GetError().IsEmpty());
    using PFN_INSTANCE = HINSTANCE (*)();
    auto pfnInstance = reinterpret_cast<PFN_INSTANCE>(reinterpret_cast<void*>(loader.GetProc("TestDll_InstanceHandle")));
    ASSERT_NE(pfnInstance, nullptr);
    EXPECT_EQ(pfnInstance(), loader.Handle());
    EXPECT_EQ(loader.GetProc("NoSuchExport"), nullptr);
    EXPECT_FALSE(loader.HasAllExports());
    EXPECT_STREQ(loader.MissingExports(),
                 "ZRFindExpression, ZRShowExpression, SetControlColor, KivCloseCompile, KivOnMessage, "
                 "KivOpenCompile, KivOpenExpress");

    loader.Unload();
    EXPECT_FALSE(loader.IsLoaded());
    EXPECT_EQ(loader.GetProc("TestDll_InstanceHandle"), nullptr);
    EXPECT_EQ(::GetModuleHandleA(path.c_str()), nullptr);
}

TEST(ModuleLoader, ReportsWhatDoesNotLoad)
{
    CModuleLoader loader;
    struct Case {
        std::string path;
        const char* error;
    } cases[] = {{BesideProgram("no-such-module.dll"), "cannot load"},
                 // Not a library at all: this test's own CTest file.
                 {BesideProgram("CTestTestfile.cmake"), "cannot load"},
                 {"", "no module path"}};
    for (const Case& c : cases) {
        EXPECT_FALSE(loader.Load(c.path.c_str())) << c.path;
        EXPECT_FALSE(loader.IsLoaded());
        EXPECT_NE(std::string(loader.GetError()).find(c.error), std::string::npos) << loader.GetError().GetString();
        EXPECT_FALSE(loader.HasAllExports());
    }
    EXPECT_FALSE(loader.Load(nullptr));

    // A failed load after a good one leaves nothing loaded.
    ASSERT_TRUE(loader.Load(BesideProgram("test_win_dll.dll").c_str()));
    EXPECT_FALSE(loader.Load(BesideProgram("no-such-module.dll").c_str()));
    EXPECT_EQ(loader.Handle(), nullptr);
}

}  // namespace
