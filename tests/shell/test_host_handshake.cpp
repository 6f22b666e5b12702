// The handshake read from a fake host behind the system seam, and finding a
// formula by its name.
#include <gtest/gtest.h>

#include <vector>

#include "builtins/StockInfo.h"
#include "formula/Allocators.h"
#include "formula/Expression.h"
#include "formula/FunExpresion.h"
#include "builtins/BuiltinTable.h"
#include "formula/SystemSeam.h"
#include "formula/Values.h"
#include "shell/HostHandshake.h"
#include "shell/base/HostLink.h"
#include "tests/shell_base/HostArrayLayout.h"
#include "tests/formula/ExprTestSupport.h"

namespace {

// The tests attach to a host that exists only as a FakeHost object. The fixture points the message
// seam at FakeSend, AttachHost receives the address of that object's pointer array, and the
// accessors then show which pointers were borrowed and which maps the module made for itself.
// g_host selects the fake that answers, and g_registeredInto records each map the registration
// hook is run on. A test must set g_host before it attaches. TearDown detaches before it puts the
// old seam back.
void* FORMULA_CDECL HostAllocFn(INT_PTR, UINT) { return nullptr; }
void FORMULA_CDECL HostFreeFn(void*, UINT) {}
void FORMULA_CDECL HostCallbackFn() {}

// The host's objects and what it was asked.
struct FakeHost {
    CExprNameMap exprMap, varMap, funcMap;
    // Plain integers that only lend distinct addresses; the tests compare these addresses and
    // never read the values.
    int dataSource = 0, companion = 0, imageList = 0, fieldNames = 0;
    // One level deeper than the other slots: the last slot holds the address of this pointer, so
    // reading through it once gives &fieldNames.
    void* financeTable = &fieldNames;
    void* slots[11] = {};
    HostArray answer{};
    // When false, FakeSend still counts the request but returns 0, which separates a silent host
    // from one that was never asked.
    bool answers = true;
    int requests = 0;
    HWND lastTarget = nullptr;

    explicit FakeHost(int count)
    {
        // The position is the contract. The alloc function sits at index 8, the free function at 9
        // and the finance table at 10, so a count of 9 ends between the two allocator functions.
        void* all[11] = {&exprMap, &varMap, &funcMap, reinterpret_cast<void*>(&HostCallbackFn),
                         &dataSource, &companion, &imageList, &fieldNames,
                         reinterpret_cast<void*>(&HostAllocFn), reinterpret_cast<void*>(&HostFreeFn),
                         &financeTable};
        // The local array ends with the constructor, while answer keeps a pointer to the slots, so
        // they are copied into the member.
        for (int i = 0; i < 11; ++i)
            slots[i] = all[i];
        // Only the count is shortened; all eleven slots stay filled. A test with 8 or 9 therefore
        // shows that the count decides, not a null pointer. The array points into this object,
        // which must stay in place while it is in use.
        answer = HostArray{nullptr, slots, count, count, 0};
    }
};

FakeHost* g_host = nullptr;
std::vector<CExprNameMap*> g_registeredInto;

LRESULT FakeSend(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    // Answers just the one request for shared objects; other messages return 0 without being
    // counted.
    if (!g_host || nMsg != GetHostMessageId(HostMessage::CompileData) || wParam != CDC_GET_SHARED_OBJECTS ||
        lParam != 0)
        return 0;
    ++g_host->requests;
    g_host->lastTarget = hWnd;
    // The reply is the array's address carried in the message result, with 0 meaning no answer.
    return g_host->answers ? reinterpret_cast<LRESULT>(&g_host->answer) : 0;
}

// Stands in for the real registration: it logs the map and adds one entry, under the same key that
// a later test puts in beforehand to suppress registration.
void FakeRegister(CExprNameMap* pMap)
{
    g_registeredInto.push_back(pMap);
    pMap->SetAt("ABS", new CFunExpresion(1, "ABS", 1, nullptr));
}

const HWND kHost = reinterpret_cast<HWND>(0x4321);

class HandshakeTest : public exprtest::ModuleStateTest {
protected:
    void SetUp() override
    {
        ModuleStateTest::SetUp();
        m_oldSeam = GetSystemSeam();
        // Starts from a copy of the current seam, so the entries not replaced here keep working.
        SystemSeam seam = m_oldSeam;
        seam.pfnRegisterWindowMessage = &PortableRegisterWindowMessage;
        seam.pfnSendMessage = &FakeSend;
        SetSystemSeam(seam);
        SetBuiltinRegistration(&FakeRegister);
        // A known starting pair lets each test tell lent allocators from untouched ones.
        SetAllocatorPair(&AllocByKind, &FreeByKind);
        g_registeredInto.clear();
        g_host = nullptr;
    }
    void TearDown() override
    {
        DetachHost();
        SetBuiltinRegistration(nullptr);
        SetAllocatorPair(nullptr, nullptr);
        SetHostMainWindow(nullptr);
        SetDataSourceWindow(nullptr);
        SetSystemSeam(m_oldSeam);
        g_host = nullptr;
        ModuleStateTest::TearDown();
    }

    // The module ended with three maps of its own, empty but for the
    // built-ins registered into its function map.
    void ExpectOwnMaps()
    {
        ASSERT_NE(GetHostExprMap(), nullptr);
        ASSERT_NE(GetHostVarMap(), nullptr);
        ASSERT_NE(GetHostFuncMap(), nullptr);
        EXPECT_TRUE(HostMapsAreOwn());
        EXPECT_EQ(GetSharedExprMap(), GetHostExprMap());
        EXPECT_EQ(GetSharedVarMap(), GetHostVarMap());
        EXPECT_EQ(GetSharedFuncMap(), GetHostFuncMap());
        EXPECT_EQ(GetHostExprMap()->GetCount(), 0);
        // Comparing the whole vector proves that registration ran exactly once and on the function
        // map alone.
        EXPECT_EQ(g_registeredInto, std::vector<CExprNameMap*>{GetHostFuncMap()});
        EXPECT_EQ(GetDefaultDataSource(), nullptr);
        EXPECT_EQ(GetDataSourceWindow(), nullptr);
        EXPECT_EQ(g_pfnAllocByKind, &AllocByKind);
        EXPECT_EQ(g_pfnFreeByKind, &FreeByKind);
    }

private:
    SystemSeam m_oldSeam{};
};

// With the full count each slot is taken over, including the optional ones past the first nine.
TEST_F(HandshakeTest, ElevenSlotsLendEverything)
{
    FakeHost host(11);
    g_host = &host;
    EXPECT_EQ(AttachHost(kHost), &host.exprMap);
    EXPECT_EQ(host.requests, 1);
    EXPECT_EQ(host.lastTarget, kHost);
    EXPECT_EQ(GetHostMainWindow(), kHost);
    EXPECT_EQ(GetSharedExprMap(), &host.exprMap);
    EXPECT_EQ(GetSharedVarMap(), &host.varMap);
    EXPECT_EQ(GetSharedFuncMap(), &host.funcMap);
    EXPECT_EQ(GetHostFuncMap(), &host.funcMap);
    EXPECT_FALSE(HostMapsAreOwn());
    EXPECT_EQ(GetHostCallback(), &HostCallbackFn);
    EXPECT_EQ(static_cast<void*>(GetDefaultDataSource()), static_cast<void*>(&host.dataSource));
    EXPECT_EQ(GetHostImageList(), &host.imageList);
    // The data source window is not in the array; it becomes the window that was attached.
    EXPECT_EQ(GetDataSourceWindow(), kHost);
    EXPECT_EQ(GetHostFieldNames(), &host.fieldNames);
    EXPECT_EQ(g_pfnAllocByKind, &HostAllocFn);
    EXPECT_EQ(g_pfnFreeByKind, &HostFreeFn);
    EXPECT_EQ(GetHostFinanceFieldTable(), &host.fieldNames);
    // The finance item names of the statement built-ins are read from it.
    EXPECT_EQ(static_cast<const void*>(GetFinanceFieldTable()), static_cast<const void*>(&host.fieldNames));
    EXPECT_EQ(g_registeredInto, std::vector<CExprNameMap*>{&host.funcMap});

    // Once in the module's life: the maps are set, the host is not asked
    // again, but a new window is stored.
    const HWND other = reinterpret_cast<HWND>(0x999);
    EXPECT_EQ(AttachHost(other), &host.exprMap);
    EXPECT_EQ(host.requests, 1);
    EXPECT_EQ(GetHostMainWindow(), other);
    EXPECT_EQ(g_registeredInto.size(), 1u);
    host.exprMap.RemoveAll(&host.exprMap, FALSE);
    // FakeRegister put a new object into the host's function map, so the map is emptied before the
    // local host ends.
    CExprNameMap::RemoveAll(&host.funcMap, FALSE);
}

// A count of 9 covers the alloc slot but not the free slot, so both defaults stay. A count of 10
// covers both, and both are replaced. The finance table at index 10 is out of reach either way.
TEST_F(HandshakeTest, NineOrTenSlotsTakeTheAllocatorsOnlyAsAPair)
{
    for (int count : {9, 10}) {
        FakeHost host(count);
        g_host = &host;
        SetAllocatorPair(&AllocByKind, &FreeByKind);
        g_registeredInto.clear();
        EXPECT_EQ(AttachHost(kHost), &host.exprMap) << count;
        EXPECT_EQ(GetSharedFuncMap(), &host.funcMap) << count;
        EXPECT_EQ(GetDataSourceWindow(), kHost) << count;
        EXPECT_EQ(GetHostFieldNames(), &host.fieldNames) << count;
        EXPECT_EQ(GetHostFinanceFieldTable(), nullptr) << count;
        if (count == 9) {
            EXPECT_EQ(g_pfnAllocByKind, &AllocByKind);
            EXPECT_EQ(g_pfnFreeByKind, &FreeByKind);
        } else {
            EXPECT_EQ(g_pfnAllocByKind, &HostAllocFn);
            EXPECT_EQ(g_pfnFreeByKind, &HostFreeFn);
        }
        EXPECT_EQ(g_registeredInto, std::vector<CExprNameMap*>{&host.funcMap}) << count;
        CExprNameMap::RemoveAll(&host.funcMap, FALSE);
        // Without detaching, the next round would keep this round's maps and never ask the new
        // host.
        DetachHost();
        SetDataSourceWindow(nullptr);
        SetDefaultDataSource(nullptr, 0);
    }
}

TEST_F(HandshakeTest, AHalfPairIsNotTaken)
{
    FakeHost host(11);
    // The alloc slot is still valid, yet it must not be used alone: memory from one allocator
    // would go to the other's free function.
    host.slots[kSlotFree] = nullptr;
    g_host = &host;
    AttachHost(kHost);
    EXPECT_EQ(g_pfnAllocByKind, &AllocByKind);
    EXPECT_EQ(g_pfnFreeByKind, &FreeByKind);
    CExprNameMap::RemoveAll(&host.funcMap, FALSE);
}

TEST_F(HandshakeTest, FewerThanNineSlotsCountAsNoAnswer)
{
    // The three map slots lie within the first eight and are valid, but a short array is refused
    // as a whole.
    FakeHost host(8);
    g_host = &host;
    AttachHost(kHost);
    EXPECT_EQ(host.requests, 1);
    ExpectOwnMaps();
    EXPECT_EQ(GetHostCallback(), nullptr);
    EXPECT_EQ(GetHostImageList(), nullptr);
}

TEST_F(HandshakeTest, NoAnswerAndNoHostGiveOwnMaps)
{
    FakeHost host(11);
    host.answers = false;
    g_host = &host;
    AttachHost(kHost);
    EXPECT_EQ(host.requests, 1);
    ExpectOwnMaps();
    // Clears the maps made above so that the second attach starts afresh.
    DetachHost();

    // No window at all: nothing is sent.
    g_registeredInto.clear();
    SetHostMainWindow(nullptr);
    AttachHost(nullptr);
    // Still 1 from the first attach, so the null window caused no request.
    EXPECT_EQ(host.requests, 1);
    ExpectOwnMaps();
}

TEST_F(HandshakeTest, ANullMapSlotIsReplacedByAnOwnMap)
{
    FakeHost host(11);
    // Replacement works slot by slot: the expression map next to it stays the host's.
    host.slots[kSlotVarMap] = nullptr;
    g_host = &host;
    AttachHost(kHost);
    EXPECT_EQ(GetSharedExprMap(), &host.exprMap);
    ASSERT_NE(GetSharedVarMap(), nullptr);
    EXPECT_EQ(GetSharedVarMap()->GetCount(), 0);
    CExprNameMap::RemoveAll(&host.funcMap, FALSE);
}

TEST_F(HandshakeTest, BuiltinsAreRegisteredOnlyIntoAMapWithoutThem)
{
    FakeHost host(11);
    // This single entry is enough to make the attach skip registration; the count stays at 1.
    host.funcMap.SetAt("ABS", new CFunExpresion(1, "ABS", 1, nullptr));
    g_host = &host;
    AttachHost(kHost);
    EXPECT_TRUE(g_registeredInto.empty());
    EXPECT_EQ(host.funcMap.GetCount(), 1);
    CExprNameMap::RemoveAll(&host.funcMap, FALSE);
}

TEST_F(HandshakeTest, WithoutAnAnswerTheBuiltinTableFillsTheOwnFunctionMap)
{
    // With no hook set, the attach falls back to the module's own built-in table.
    SetBuiltinRegistration(nullptr);
    SetHostMainWindow(nullptr);
    AttachHost(nullptr);
    ASSERT_NE(GetHostFuncMap(), nullptr);
    EXPECT_EQ(GetHostFuncMap()->GetCount(), kBuiltinFunctionCount);
    CObject* pValue = nullptr;
    EXPECT_TRUE(GetHostFuncMap()->Lookup("MA", pValue));
    ASSERT_NE(pValue, nullptr);
    EXPECT_TRUE(static_cast<CValue*>(pValue)->GetFlags() & kValueFunction);
}

TEST_F(HandshakeTest, FindExpressionByNameMatchesTheWholeName)
{
    EXPECT_EQ(FindExpressionByName("MA"), nullptr) << "no map";
    // MACD shares its first letters with MA, so a prefix match could return the wrong formula. ABS
    // is a function rather than a formula, and looking it up must give null although its key is in
    // the map.
    FakeHost host(11);
    host.exprMap.SetAt("1MACD", exprtest::NewFormulaValue(1, "MACD"));
    host.exprMap.SetAt("1MA", exprtest::NewFormulaValue(1, "Ma"));
    host.exprMap.SetAt("ABS", new CFunExpresion(1, "ABS", 1, nullptr));
    g_host = &host;
    AttachHost(kHost);
    struct Case {
        const char* name;
        const char* found;
    } cases[] = {{"ma", "Ma"}, {"MACD", "MACD"}, {"macd", "MACD"}, {"MAC", nullptr},
                 {"M", nullptr}, {"ACD", nullptr}, {"ABS", nullptr}, {"", nullptr}};
    for (const Case& c : cases) {
        CExpression* p = FindExpressionByName(c.name);
        if (!c.found) {
            EXPECT_EQ(p, nullptr) << c.name;
        } else {
            ASSERT_NE(p, nullptr) << c.name;
            EXPECT_EQ(std::string(p->GetName()), c.found);
        }
    }
    CExprNameMap::RemoveAll(&host.exprMap, FALSE);
    CExprNameMap::RemoveAll(&host.funcMap, FALSE);
}

}  // namespace
