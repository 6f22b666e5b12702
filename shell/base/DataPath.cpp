/*
 * Turns a data kind into a path under the module folder and creates the folder when it is missing.
 * GetDataPath first obtains the module folder, then either appends a folder name or lets
 * InfoDataPath combine the folder with a value from the installed profile reader. The module
 * folder and the information path are cached in one PathCache behind one lock, and the two setters
 * discard what their change makes stale. The mutex is not recursive, so no function here may call
 * another locking one while holding it.
 */
#include "shell/base/DataPath.h"

#include <mutex>

#include "framework/core/Cp936.h"

#ifdef _WIN32
#include <direct.h>
#include <io.h>
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// The caches live until unload; a lock keeps the first fill of each from
// racing between the user-interface thread and the trading worker.
struct PathCache {
    std::mutex lock;
    // In the three strings below the lock, empty means not set or not computed yet; there is no
    // separate flag.
    CString moduleFilePath;  // set by SetModuleFilePath; empty: ask the system
    CString moduleFolder;
    CString infoPath;
    PFN_APP_PROFILE_STRING pfnProfile = nullptr;
    unsigned generation = 0;
};

PathCache& Cache()
{
    // A local static is built on first use, so the cache also works when a path is asked for
    // during static initialisation.
    static PathCache s_cache;
    return s_cache;
}

CString SystemModuleFilePath()
{
#ifdef _WIN32
    // The instance that holds this code: the module DLL in the product, the
    // program in a test.
    HMODULE hModule = nullptr;
    // The handle is found from this function's own address and its reference count is left alone,
    // so it must not be freed. If the lookup fails, the null handle makes the next call report the
    // program's file.
    if (!::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                  GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              reinterpret_cast<LPCSTR>(&SystemModuleFilePath), &hModule))
        hModule = nullptr;
    char buf[MAX_PATH + 1] = {};
    const DWORD n = ::GetModuleFileNameA(hModule, buf, MAX_PATH);
    return (n > 0 && n <= MAX_PATH) ? CString(buf, static_cast<int>(n)) : CString();
#else
    char buf[261] = {};
    // readlink writes no terminator, so the string is built from the returned length; -1 on
    // failure gives an empty path.
    const ssize_t n = ::readlink("/proc/self/exe", buf, 260);
    return n > 0 ? CString(buf, static_cast<int>(n)) : CString();
#endif
}

// The folder part of a path, the separator kept; separators are only found
// on character boundaries (0x5C is also a trail byte).
CString FolderOf(const CString& path)
{
    const char* s = path.GetString();
    const char* end = s + path.GetLength();
    const char* cut = nullptr;
    // Keeps the position after the last separator seen, so "C:\App\mod.dll" yields "C:\App\".
    for (const char* p = s; p < end; p = NextChar936(p, end)) {
        if (*p == kPathSep)
            cut = p + 1;
    }
    return cut ? path.Left(static_cast<int>(cut - s)) : path;
}

// Kinds 0 and 11 are handled by GetDataPath before it gets here; negative kinds and 9 fall through
// to "Default".
const char* FolderName(int nKind)
{
    switch (nKind) {
    case 1: return "SaveDrawInfo";
    case 2: return "SaveGridInfo";
    case 3: return "SavePageInfo";
    case 4: return "Setting";
    case 5: return "SelfDir";
    case 6: return "SelfMenu";
    case 7: return "SelfTemp";
    case 8: return "DownloadDataTemp";
    case 10: return "InfoData";
    case 12: return "QQBasePath";
    case 13: return "Memo";
    case 14: return "FinancialData";
    case 15: return "html";
    case 16: return "Keyboard";
    case 17: return "UserDefineIndex";
    case 18: return "FenshiDat";
    case 19: return "InitDat";
    case 20: return "XiaDan";
    case 21: return "修改数据";
    default: return "Default";
    }
}

// Expects a path ending in a separator, as one byte is cut unseen. The result is ignored: a folder
// that another thread has just made is no error, and after a failure the caller still gets the
// path.
void MakeFolder(const CString& path)
{
    // The separator at the end is not part of the folder's name.
    CString folder = path.Left(path.GetLength() - 1);
#ifdef _WIN32
    ::_mkdir(folder);
#else
    ::mkdir(folder, 0777);
#endif
}

CString InfoDataPath(const CString& folder)
{
    PathCache& c = Cache();
    PFN_APP_PROFILE_STRING pfnProfile;
    {
        std::lock_guard<std::mutex> guard(c.lock);
        if (!c.infoPath.IsEmpty())
            return c.infoPath;
        pfnProfile = c.pfnProfile;
    }
    // The empty answer is not cached, so a reader installed later takes effect on the next call.
    if (!pfnProfile)
        return CString();
    // The reader runs unlocked: it may itself ask for paths.
    CString path = folder + "InfoData" + kPathSep;
    path += pfnProfile("数据读取路径", "当前缺省资讯数据路径", "vond");
    if (!EndsWithPathSep(path))
        path += kPathSep;
    std::lock_guard<std::mutex> guard(c.lock);
    // Two threads may both have asked the reader by now. The first result stored is kept and both
    // return it.
    if (c.infoPath.IsEmpty())
        c.infoPath = path;
    return c.infoPath;
}

}  // namespace

CString GetModuleFolder()
{
    PathCache& c = Cache();
    std::lock_guard<std::mutex> guard(c.lock);
    // Filled under the lock, which SystemModuleFilePath does not take itself. An empty result is
    // not remembered and is looked up again next time.
    if (c.moduleFolder.IsEmpty())
        c.moduleFolder = FolderOf(c.moduleFilePath.IsEmpty() ? SystemModuleFilePath() : c.moduleFilePath);
    return c.moduleFolder;
}

void SetModuleFilePath(LPCSTR lpszPath)
{
    PathCache& c = Cache();
    std::lock_guard<std::mutex> guard(c.lock);
    c.moduleFilePath = lpszPath;
    c.moduleFolder.Empty();
    // The information path begins with the module folder, so it has to go too.
    c.infoPath.Empty();
    ++c.generation;
}

unsigned GetModuleFolderGeneration() noexcept
{
    PathCache& c = Cache();
    std::lock_guard<std::mutex> guard(c.lock);
    return c.generation;
}

void SetAppProfileReader(PFN_APP_PROFILE_STRING pfnReader)
{
    PathCache& c = Cache();
    std::lock_guard<std::mutex> guard(c.lock);
    c.pfnProfile = pfnReader;
    // Another reader may name another folder. The generation stays, since the module folder is
    // unchanged.
    c.infoPath.Empty();
}

CString GetMarketPrefix(UINT nMarket)
{
    // The four bits are matched as one value, so a combination such as 0x3000 has no prefix.
    switch (nMarket & 0xF000) {
    case 0x1000: return "HQ";
    case 0x2000: return "GG";
    case 0x4000: return "QH";
    case 0x8000: return "WH";
    default: return CString();
    }
}

CString GetDataPath(int nKind, UINT nMarket)
{
    // Only the low byte counts: 0x10B is kind 11, and 0xFF becomes -1 and ends in "Default".
    const int kind = static_cast<signed char>(nKind & 0xFF);
    const CString folder = GetModuleFolder();  // fills the cache the info path reads
    if (kind == kDataInfoPath)
        return InfoDataPath(folder);
    CString path = folder;
    if (kind == kDataBlock)
        path += GetMarketPrefix(nMarket) + "Block";
    else
        path += FolderName(kind);
    path += kPathSep;
    if (!PathExists(path))
        MakeFolder(path);
    // Appended after the folder check, so the folder is created but the file is not.
    if (kind == kDataUserDefineIndex)
        path += "UserDefineIndex.dat";
    return path;
}

bool EndsWithPathSep(const CString& path) noexcept
{
    const int n = path.GetLength();
    if (n == 0)
        return false;
    // If the last byte is a trail byte, its character starts one byte earlier and the comparison
    // fails, even when that byte equals the separator.
    const int last = CharStart936(path.GetString(), n, n - 1);
    return last == n - 1 && path[last] == kPathSep;
}

bool PathExists(LPCSTR lpszPath) noexcept
{
    if (!lpszPath || !*lpszPath)
        return false;
#ifdef _WIN32
    return ::_access(lpszPath, 0) == 0;
#else
    return ::access(lpszPath, F_OK) == 0;
#endif
}
