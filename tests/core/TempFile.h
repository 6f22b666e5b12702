// A unique path in the system's temporary folder, removed again when the
// object goes out of scope. Paths are built and removed as narrow bytes
// (code page 936 under _WIN32), never through std::filesystem::path, whose
// narrow conversion is not the process code page in every lane.
#pragma once

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>

#include "framework/core/Exceptions.h"

#ifdef _WIN32
#include <direct.h>
#include <process.h>
#define FM_TEST_PID() _getpid()
#define FM_TEST_RMDIR(p) _rmdir(p)
#define FM_TEST_SEP "\\"
#else
#include <unistd.h>
#define FM_TEST_PID() getpid()
#define FM_TEST_RMDIR(p) rmdir(p)
#define FM_TEST_SEP "/"
#endif

class TempFile {
public:
    explicit TempFile(const std::string& stem) {
        static std::atomic<int> s_counter{0};
        static const std::string s_dir = [] {
            std::string d = std::filesystem::temp_directory_path().string();
            while (!d.empty() && (d.back() == '\\' || d.back() == '/')) d.pop_back();
            return d;
        }();
        m_path = s_dir + FM_TEST_SEP + "fmcore_" + std::to_string(FM_TEST_PID()) + "_" +
                 std::to_string(s_counter++) + "_" + stem;
    }
    // Removes a file, or an empty folder.
    ~TempFile() {
        if (std::remove(m_path.c_str()) != 0) FM_TEST_RMDIR(m_path.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const char* c_str() const { return m_path.c_str(); }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// The cause of the exception of type E that f throws; -1 when nothing was
// thrown, -2 for another exception.
template <class E, class F>
int ThrownCause(F&& f) {
    try {
        f();
    } catch (E* e) {
        int cause = e->m_cause;
        e->Delete();
        return cause;
    } catch (CException* e) {
        e->Delete();
        return -2;
    }
    return -1;
}
