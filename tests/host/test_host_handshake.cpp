// The handshake between the module side (AttachHost) and the sample host by
// real SendMessage: each answer the host can give is read as decided.
#include <gtest/gtest.h>
#include <windows.h>


#include "HostTestSupport.h"
#include "formula/Allocators.h"
#include "formula/Expression.h"
#include "builtins/BuiltinTable.h"
#include "host/HostAllocator.h"
#include "shell/HostHandshake.h"
#include "tests/formula/ExprTestSupport.h"

namespace {

// The map holds the whole built-in table.
void ExpectBuiltins(const CExprNameMap* pMap)
{
    EXPECT_EQ(pMap->GetCount(), kBuiltinFunctionCount);
    CObject* pValue = nullptr;
    EXPECT_TRUE(pMap->Lookup("ABS", pValue));
    EXPECT_TRUE(pMap->Lookup("CLOSE", pValue));
}

// A formula compiled with the shared maps, as the editor compiles one.
void ExpectABuiltinCallCompiles()
{
    CExpression formula(GetSharedExprMap(), GetSharedVarMap(), GetSharedFuncMap());
    EXPECT_EQ(formula.Compile("X: ABS(-2) + 1;"), 0);
}

class HostHandshakeTest : public hosttest::ModuleWithHostTest {
protected:
    void SetUp() override
    {
        ModuleWithHostTest::SetUp();
        // The module's own table is registered.
        SetBuiltinRegistration(nullptr);
        ResetHostAllocCounts();
    }

    size_t HandshakeRequests() const { return host.Log().Find("Compile Data", CDC_GET_SHARED_OBJECTS).size(); }

    // An answer taken as the host's: its maps with the built-ins in its
    // function map, its image list and dictionary, the data-source window.
    void ExpectHostMaps()
    {
        EXPECT_EQ(GetSharedExprMap(), &host.ExprMap());
        EXPECT_EQ(GetSharedVarMap(), &host.VarMap());
        EXPECT_EQ(GetSharedFuncMap(), &host.FuncMap());
        EXPECT_EQ(GetHostFuncMap(), &host.FuncMap());
        EXPECT_FALSE(HostMapsAreOwn());
        ExpectBuiltins(&host.FuncMap());
        ExpectABuiltinCallCompiles();
        EXPECT_EQ(reinterpret_cast<void*>(GetHostCallback()), reinterpret_cast<void*>(CSampleHost::NotifyProc()));
        EXPECT_EQ(GetHostImageList(), &host.ImageList());
        EXPECT_EQ(GetHostFieldNames(), host.FieldNames().Dictionary());
        EXPECT_EQ(GetDataSourceWindow(), host.GetWindow());
    }

    // An answer treated as none: three empty maps of the module's own, the
    // built-ins in its own function map, nothing of the host's kept.
    void ExpectOwnMaps()
    {
        ASSERT_NE(GetSharedExprMap(), nullptr);
        ASSERT_NE(GetSharedVarMap(), nullptr);
        ASSERT_NE(GetSharedFuncMap(), nullptr);
        EXPECT_TRUE(HostMapsAreOwn());
        EXPECT_NE(GetSharedExprMap(), &host.ExprMap());
        EXPECT_NE(GetSharedFuncMap(), &host.FuncMap());
        EXPECT_EQ(GetSharedExprMap()->GetCount(), 0);
        EXPECT_EQ(GetSharedVarMap()->GetCount(), 0);
        ExpectBuiltins(GetSharedFuncMap());
        ExpectABuiltinCallCompiles();
        EXPECT_EQ(host.FuncMap().GetCount(), 0);
        EXPECT_EQ(GetHostCallback(), nullptr);
        EXPECT_EQ(GetHostImageList(), nullptr);
        EXPECT_EQ(GetHostFieldNames(), nullptr);
        EXPECT_EQ(GetHostFinanceFieldTable(), nullptr);
        EXPECT_EQ(GetDefaultDataSource(), nullptr);
        EXPECT_EQ(GetDataSourceWindow(), nullptr);
        EXPECT_EQ(g_pfnAllocByKind, &AllocByKind);
        EXPECT_EQ(g_pfnFreeByKind, &FreeByKind);
    }
};

TEST_F(HostHandshakeTest, ElevenSlotsLendEverything)
{
    EXPECT_EQ(AttachHost(host.GetWindow()), &host.ExprMap());
    EXPECT_EQ(GetHostMainWindow(), host.GetWindow());
    ExpectHostMaps();
    EXPECT_EQ(GetDefaultDataSource(), &host.Market().DefaultSource());
    EXPECT_EQ(GetHostFinanceFieldTable(), host.FinanceFields().Table());
    EXPECT_EQ(g_pfnAllocByKind, &SampleHostAllocByKind);
    EXPECT_EQ(g_pfnFreeByKind, &SampleHostFreeByKind);

    // One request, lParam 0, answered with the array.
    const auto requests = host.Log().Find("Compile Data", CDC_GET_SHARED_OBJECTS);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].lParam, 0u);
    EXPECT_NE(requests[0].answer, 0u);

    // What the module allocates for the host now comes from the host's pair.
    SeriesValue* pSeries = static_cast<SeriesValue*>(HostAlloc(5, kAllocKindSeries));
    ASSERT_NE(pSeries, nullptr);
    HostFree(pSeries, kAllocKindSeries);
    EXPECT_EQ(GetHostAllocCounts().allocs[kAllocKindSeries], 1);
    EXPECT_EQ(GetHostAllocCounts().frees[kAllocKindSeries], 1);

    // Once in the module's life.
    EXPECT_EQ(AttachHost(nullptr), &host.ExprMap());
    EXPECT_EQ(HandshakeRequests(), 1u);
    ExpectBuiltins(&host.FuncMap());
}

TEST_F(HostHandshakeTest, NineOrTenSlotsTakeTheAllocatorsOnlyAsAPair)
{
    for (int n : {10, 9}) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(host.SetAnswerSlots(n));
        SetAllocatorPair(&AllocByKind, &FreeByKind);
        EXPECT_EQ(AttachHost(host.GetWindow()), &host.ExprMap());
        ExpectHostMaps();
        // Slot 10 is not in the answer.
        EXPECT_EQ(GetHostFinanceFieldTable(), nullptr);
        if (n == 10) {
            EXPECT_EQ(g_pfnAllocByKind, &SampleHostAllocByKind);
            EXPECT_EQ(g_pfnFreeByKind, &SampleHostFreeByKind);
        } else {
            EXPECT_EQ(g_pfnAllocByKind, &AllocByKind);
            EXPECT_EQ(g_pfnFreeByKind, &FreeByKind);
        }
        CExprNameMap::RemoveAll(&host.FuncMap(), FALSE);
        DetachHost();
    }
    EXPECT_EQ(HandshakeRequests(), 2u);
}

TEST_F(HostHandshakeTest, FewerThanNineSlotsOrNoAnswerGiveOwnMaps)
{
    for (int n : {8, 5, 1, 0}) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(host.SetAnswerSlots(n));
        const size_t before = HandshakeRequests();
        EXPECT_NE(AttachHost(host.GetWindow()), nullptr);
        EXPECT_EQ(HandshakeRequests(), before + 1);
        ExpectOwnMaps();
        DetachHost();
    }
}

TEST_F(HostHandshakeTest, WithoutAHostWindowNothingIsSent)
{
    const HWND hWnd = host.GetWindow();
    host.Destroy();
    SetHostMainWindow(nullptr);
    AttachHost(nullptr);
    ExpectOwnMaps();
    DetachHost();

    // A window that is gone answers nothing either.
    AttachHost(hWnd);
    ExpectOwnMaps();
    EXPECT_EQ(HandshakeRequests(), 0u);
}

}  // namespace
