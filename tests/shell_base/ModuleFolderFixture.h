// A temporary folder that stands in for the module's own folder: the module
// file path points into it for the fixture's life, and the folder with
// everything made in it is removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/core/CString.h"
#include "shell/base/DataPath.h"
#include "tests/core/TempFile.h"

class ModuleFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = std::make_unique<TempFile>("module");
        std::filesystem::create_directory(m_dir->path());
        m_folder = m_dir->path() + kPathSep;
        SetModuleFilePath((m_folder + "formula.dll").c_str());
    }
    void TearDown() override
    {
        SetModuleFilePath(nullptr);
        SetAppProfileReader(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(m_dir->path(), ec);
    }

    // The module folder, ending in the separator.
    const std::string& Folder() const { return m_folder; }

    static std::string ReadAll(const std::string& path)
    {
        std::string out;
        if (FILE* f = std::fopen(path.c_str(), "rb")) {
            char buf[65536];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
                out.append(buf, n);
            std::fclose(f);
        }
        return out;
    }
    static void WriteAll(const std::string& path, const std::string& bytes)
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr) << path;
        if (!bytes.empty())
            std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    static long long FileSize(const std::string& path)
    {
        std::error_code ec;
        const auto n = std::filesystem::file_size(path, ec);
        return ec ? -1 : static_cast<long long>(n);
    }

private:
    std::unique_ptr<TempFile> m_dir;
    std::string m_folder;
};
