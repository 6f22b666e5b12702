// A module folder with a Setting folder, the module's own shared maps (the
// handshake without a host), formulas put into the expression map, and an
// in-memory formula tree that records what it sends.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formula/Expression.h"
#include "formula/FormulaFile.h"
#include "formula/Values.h"
#include "framework/core/Archive.h"
#include "framework/core/File.h"
#include "manager/FormulaManagerCore.h"
#include "manager/FormulaTreeCore.h"
#include "shell/HostHandshake.h"
#include "tests/manager/FormulaValueSupport.h"
#include "tests/shell_base/ModuleFolderFixture.h"

// One message that a TestTree was asked to send, kept in the order of sending. Notices to the host
// have no message number, so they carry msg 0 and their kind in wParam.
struct SentNotice {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    int to;  // 0 owner, 1 parent, 2 holder, 3 host
};

class TestTree : public CFormulaTreeCore {
public:
    // The base receives the address of m_items before that member is constructed, so its
    // constructor may keep the pointer but must not use the store.
    explicit TestTree(LPCSTR name, int mode = kTreeModeManager) : CFormulaTreeCore(name, &m_items)
    {
        m_mode = mode;
    }
    // The nodes are freed here because m_items is destroyed before the base destructor runs.
    ~TestTree() override { FreeNodes(); }

    CMemItemStore m_items;
    std::vector<SentNotice> m_sent;
    std::vector<std::string> m_warnings;
    // The answer of HasOwner; a test sets it to false to act as a tree without an owner.
    bool m_bOwner = true;

    // Item texts depth first, children indented by two blanks.
    std::string Dump() const { return DumpLevel(m_items.GetRoot(), 0); }
    // Counts from zero among the children of h, or among the root items when h is null:
    // Child(nullptr, 1) is the second root. Too few siblings give null.
    HTREEITEM Child(HTREEITEM h, int n) const
    {
        HTREEITEM c = h ? m_items.GetChild(h) : m_items.GetRoot();
        while (c && n-- > 0)
            c = m_items.GetNext(c);
        return c;
    }

protected:
    LRESULT SendToOwner(UINT msg, WPARAM w, LPARAM l) override { return Record(msg, w, l, 0); }
    LRESULT SendToParent(UINT msg, WPARAM w, LPARAM l) override { return Record(msg, w, l, 1); }
    LRESULT SendToHolder(UINT msg, WPARAM w, LPARAM l) override { return Record(msg, w, l, 2); }
    void SendToHost(WPARAM kind, LPARAM l) override { Record(0, kind, l, 3); }
    void ShowGroupExists(LPCSTR name) override { m_warnings.push_back(name); }
    bool HasOwner() const override { return m_bOwner; }

private:
    // The answer is 0 for each receiver, so the code under test cannot tell them apart by the
    // result.
    LRESULT Record(UINT msg, WPARAM w, LPARAM l, int to)
    {
        m_sent.push_back({msg, w, l, to});
        return 0;
    }
    // The loop walks the siblings and the recursion their children; a leaf passes null down and
    // adds nothing. A root A with a child B gives the line "A" and then "  B".
    std::string DumpLevel(HTREEITEM h, int depth) const
    {
        std::string out;
        for (; h; h = m_items.GetNext(h)) {
            out += std::string(static_cast<size_t>(depth) * 2, ' ') + m_items.GetText(h).GetString() + "\n";
            out += DumpLevel(m_items.GetChild(h), depth + 1);
        }
        return out;
    }
};

class ManagerTest : public ModuleFolderTest {
protected:
    void SetUp() override
    {
        ModuleFolderTest::SetUp();
        // Detaching first drops maps that are still attached, and the empty registration is set
        // before AttachHost so that it already applies when the maps are set up.
        DetachHost();
        SetBuiltinRegistration([](CExprNameMap*) {});
        AttachHost(nullptr);
        // Map() dereferences this pointer unchecked, so a test must not go on without it.
        ASSERT_NE(GetHostExprMap(), nullptr);
        GetDataPath(kDataSetting);  // makes the folder
    }
    // Takes back the prompt and the manager that a test may have set, so that they do not reach
    // the next test. The base class comes last, as it came first in SetUp.
    void TearDown() override
    {
        SetFormulaPasswordPrompt(nullptr);
        SetFormulaManager(nullptr);
        DetachHost();
        SetBuiltinRegistration(nullptr);
        ModuleFolderTest::TearDown();
    }

    static CExprNameMap& Map() { return *GetHostExprMap(); }

    // A formula value (not in any map).
    static CExpValue* MakeValue(LPCSTR name, BYTE type, LPCSTR description = "", DWORD flags = 16,
                                LPCSTR password = "")
    {
        return MakeTestFormulaValue(name, type, description, flags, password);
    }
    // The same, stored in the shared expression map under its key.
    static CExpValue* AddFormula(LPCSTR name, BYTE type, LPCSTR description = "", DWORD flags = 16,
                                 LPCSTR password = "")
    {
        CExpValue* pValue = MakeValue(name, type, description, flags, password);
        // The key comes from the formula and is more than the name: MACD of type 1 is stored as
        // 1MACD.
        Map().SetAt(pValue->GetFormula()->GetKey(), pValue);
        return pValue;
    }
    // Gives null for a key that is not there. The cast relies on the map holding nothing but
    // CValue objects.
    static CValue* Lookup(LPCSTR key)
    {
        CObject* p = nullptr;
        return Map().Lookup(key, p) ? static_cast<CValue*>(p) : nullptr;
    }

    // Folder() must end in a separator, since "Setting" is joined to it directly.
    std::string SettingPath(const std::string& file) const { return Folder() + "Setting" + kPathSep + file; }
    std::string PagePath(LPCSTR page) const { return SettingPath(std::string(page) + ".exp"); }
};

// The pages of a manager, in memory.
class TestManager : public CFormulaManagerBase {
public:
    TestManager()
    {
        // The order of this list fixes the page numbers: 0 is kRootIndicator and 3 is
        // kRootColourK.
        for (LPCSTR name : {kRootIndicator, kRootTrading, kRootCondition, kRootColourK})
            m_pages.push_back(std::make_unique<TestTree>(name));
    }
    int GetPageCount() const override { return static_cast<int>(m_pages.size()); }
    // A negative index becomes a huge size_t, so at() throws for it as it does for one past the
    // end.
    CFormulaTreeCore* GetPageAt(int i) const override { return m_pages.at(static_cast<size_t>(i)).get(); }
    TestTree& Page(int i) { return *m_pages.at(static_cast<size_t>(i)); }

    std::vector<std::unique_ptr<TestTree>> m_pages;
};

// Archive bytes built by hand, for golden files.
class Bytes {
public:
    // The file header: record count, version, label.
    Bytes& Header(int32_t count, const std::string& label) { return I32(count).I32(kFormulaFileVersion).Str(label); }
    Bytes& I32(int32_t v) { return Raw(&v, 4); }
    Bytes& U8(BYTE v) { return Raw(&v, 1); }
    // Writes the length before the text: one byte below 255, else 0xFF and two bytes. On a
    // little-endian machine a length of 254 gives FE and 300 gives FF 2C 01. The text may have at
    // most 65535 bytes, the most n can hold.
    Bytes& Str(const std::string& s)
    {
        if (s.size() < 255) {
            U8(static_cast<BYTE>(s.size()));
        } else {
            U8(0xFF);
            const uint16_t n = static_cast<uint16_t>(s.size());
            Raw(&n, 2);
        }
        m_bytes += s;
        return *this;
    }
    // Adds the bytes without a length, as needed for a body that is already in archive form.
    Bytes& Append(const std::string& s)
    {
        m_bytes += s;
        return *this;
    }
    // A record without value.
    Bytes& Record(BYTE type, const std::string& text, BYTE level, int32_t image, int32_t selected)
    {
        return U8(0).U8(type).Str(text).U8(level).I32(image).I32(selected);
    }
    const std::string& str() const { return m_bytes; }

private:
    Bytes& Raw(const void* p, size_t n)
    {
        m_bytes.append(static_cast<const char*>(p), n);
        return *this;
    }
    std::string m_bytes;
};

// The archive form of a formula (its own codec), for the body of a record.
inline std::string FormulaBody(CExpression* pFormula)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        pFormula->Serialize(ar);
        // Closing writes out what the archive still buffers, so it must happen before the file's
        // buffer is read below.
        ar.Close();
    }
    // The length is passed along because the body may contain zero bytes.
    return std::string(reinterpret_cast<const char*>(file.GetBuffer()), static_cast<size_t>(file.GetLength()));
}
