/*
 * Connects the module to its host and keeps the result in one static state that the getters read.
 * AttachHost stores the window, asks the host for its shared objects, copies a long enough answer
 * into the state, fills gaps with maps of the module's own and publishes the three maps before
 * built-ins are registered. DetachHost gives all of this up again and so permits another attach.
 * There is no lock, so the calls must stay on one thread. FindExpressionByName works on the
 * published expression map alone.
 */
#include "shell/HostHandshake.h"

#include "builtins/BuiltinTable.h"
#include "builtins/StockInfo.h"
#include "formula/Expression.h"
#include "formula/SystemSeam.h"
#include "formula/Values.h"
#include "framework/core/Exceptions.h"
#include "shell/base/HostLink.h"

namespace {

// What the handshake borrowed, or made when the host lent nothing. All of it
// belongs to the user-interface thread.
struct HostState {
    CExprNameMap* pExprMap = nullptr;
    CExprNameMap* pVarMap = nullptr;
    CExprNameMap* pFuncMap = nullptr;
    // Which of the three maps the module made itself.
    bool ownExpr = false, ownVar = false, ownFunc = false;
    PFN_HOST_CALLBACK pfnCallback = nullptr;
    void* pImageList = nullptr;
    void* pFieldNames = nullptr;
    void* pFinanceFields = nullptr;
    PFN_REGISTER_BUILTINS pfnRegister = nullptr;  // null: the built-in table
};

// Adapts RegisterBuiltinFunctions, which takes the address of a map pointer, to the plain map
// argument of PFN_REGISTER_BUILTINS.
void RegisterTable(CExprNameMap* pMap)
{
    RegisterBuiltinFunctions(&pMap);
}

HostState& State()
{
    static HostState s_state;
    return s_state;
}

// Stops at the first value flagged as a function, so a single built-in in a lent map is enough to
// keep Attach from registering the table.
bool HoldsBuiltins(const CExprNameMap* pMap)
{
    POSITION pos = pMap->GetStartPosition();
    while (pos) {
        CString key;
        CObject* pValue = nullptr;
        pMap->GetNextAssoc(pos, key, pValue);
        if (pValue && pValue->IsKindOf(RUNTIME_CLASS(CValue)) &&
            (static_cast<CValue*>(pValue)->GetFlags() & kValueFunction))
            return true;
    }
    return false;
}

template <class T>
T SlotAs(const SharedObjects& answer, int slot)
{
    return reinterpret_cast<T>(answer.Slot(slot));
}

// Takes the slots of an answer of 9 or more.
void TakeAnswer(HostState& s, const SharedObjects& answer)
{
    s.pExprMap = SlotAs<CExprNameMap*>(answer, kSlotExprMap);
    s.pVarMap = SlotAs<CExprNameMap*>(answer, kSlotVarMap);
    s.pFuncMap = SlotAs<CExprNameMap*>(answer, kSlotFuncMap);
    s.pfnCallback = SlotAs<PFN_HOST_CALLBACK>(answer, kSlotHostCallback);
    SetDefaultDataSource(SlotAs<CZRDataSource*>(answer, kSlotDataSource),
                         SlotAs<DWORD_PTR>(answer, kSlotDataSourceCompanion));
    s.pImageList = answer.Slot(kSlotImageList);
    SetDataSourceWindow(GetHostMainWindow());
    s.pFieldNames = answer.Slot(kSlotFieldNames);
    // Series allocated with one side's function are released with the same
    // side's: a half pair would mix the two heaps.
    const auto pfnAlloc = SlotAs<PFN_ALLOC_BY_KIND>(answer, kSlotAlloc);
    const auto pfnFree = SlotAs<PFN_FREE_BY_KIND>(answer, kSlotFree);
    if (pfnAlloc && pfnFree)
        SetAllocatorPair(pfnAlloc, pfnFree);
    // The slot holds the address of the host's table pointer, so it is dereferenced once here; a
    // later change of that host pointer is not noticed.
    if (void* const* ppTable = SlotAs<void* const*>(answer, kSlotFinanceFields))
        s.pFinanceFields = *ppTable;
    SetFinanceFieldTable(static_cast<const CMapStringToPtr*>(s.pFinanceFields));
}

// Any map the host did not lend is made here, so no map user meets null.
void MakeMissingMaps(HostState& s)
{
    // Each map is decided by itself, so a host that lends two gets the third made beside them. The
    // flag is set only after new has succeeded: if new throws, the pointer stays null and the flag
    // false, and a later call can try again.
    if (!s.pExprMap) {
        s.pExprMap = new CExprNameMap;
        s.ownExpr = true;
    }
    if (!s.pVarMap) {
        s.pVarMap = new CExprNameMap;
        s.ownVar = true;
    }
    if (!s.pFuncMap) {
        s.pFuncMap = new CExprNameMap;
        s.ownFunc = true;
    }
}

// Goes by the flags and not by the pointers, because a lent map must not be deleted. The pointers
// are left as they were, so the caller has to reset the state afterwards.
void DeleteOwnMaps(HostState& s) noexcept
{
    if (s.ownExpr)
        CExprNameMap::RemoveAll(s.pExprMap, TRUE);
    if (s.ownVar)
        CExprNameMap::RemoveAll(s.pVarMap, TRUE);
    if (s.ownFunc)
        CExprNameMap::RemoveAll(s.pFuncMap, TRUE);
}

void Attach(HostState& s, HWND hHost)
{
    SharedObjects answer;
    if (hHost)
        answer = ReadSharedObjectArray(reinterpret_cast<const void*>(
            SendCompileData(hHost, CDC_GET_SHARED_OBJECTS, 0)));
    // An answer without the slots up to the allocator is no answer.
    if (answer.count >= kSlotAlloc + 1)
        TakeAnswer(s, answer);
    MakeMissingMaps(s);
    // The maps are published before registration, so code that the registration runs already finds
    // them as the shared maps.
    SetSharedNameMaps(s.pExprMap, s.pVarMap, s.pFuncMap);
    if (!HoldsBuiltins(s.pFuncMap))
        (s.pfnRegister ? s.pfnRegister : &RegisterTable)(s.pFuncMap);
}

}  // namespace

void SetBuiltinRegistration(PFN_REGISTER_BUILTINS pfnRegister) noexcept
{
    State().pfnRegister = pfnRegister;
}

CExprNameMap* AttachHost(HWND hWnd)
{
    HostState& s = State();
    if (hWnd)
        SetHostMainWindow(hWnd);
    // One map is enough to count as attached, which keeps a second call from overwriting pointers
    // the module owns. The window above is stored even then.
    if (s.pExprMap || s.pVarMap || s.pFuncMap)
        return s.pExprMap;
    try {
        // The stored window is asked, not hWnd, so a call with null still reaches a host known
        // from earlier.
        Attach(s, GetHostMainWindow());
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    // Even a failed registration leaves the three maps in place.
    try {
        // Fills in only the maps that are still null, for instance when the request threw before
        // Attach reached its own call.
        MakeMissingMaps(s);
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    SetSharedNameMaps(s.pExprMap, s.pVarMap, s.pFuncMap);
    return s.pExprMap;
}

CExprNameMap* GetHostExprMap() noexcept { return State().pExprMap; }
CExprNameMap* GetHostVarMap() noexcept { return State().pVarMap; }
CExprNameMap* GetHostFuncMap() noexcept { return State().pFuncMap; }
// A single lent map makes this false, although DeleteOwnMaps still deletes the other two by their
// own flags.
bool HostMapsAreOwn() noexcept { return State().ownExpr && State().ownVar && State().ownFunc; }
PFN_HOST_CALLBACK GetHostCallback() noexcept { return State().pfnCallback; }
void* GetHostImageList() noexcept { return State().pImageList; }
void* GetHostFieldNames() noexcept { return State().pFieldNames; }
void* GetHostFinanceFieldTable() noexcept { return State().pFinanceFields; }

void DetachHost() noexcept
{
    HostState& s = State();
    // The own maps go first, because their pointers and flags are lost when the state is reset.
    // The registration is carried over, so the next AttachHost runs the same one.
    DeleteOwnMaps(s);
    const PFN_REGISTER_BUILTINS pfnRegister = s.pfnRegister;
    s = HostState();
    s.pfnRegister = pfnRegister;
    SetSharedNameMaps(nullptr, nullptr, nullptr);
    SetDefaultDataSource(nullptr, 0);
    SetDataSourceWindow(nullptr);
    SetFinanceFieldTable(nullptr);
}

// Compares the formulas' own names and not the map keys, so it has to walk the map; of two
// formulas with equal names the first in walk order wins.
CExpression* FindExpressionByName(LPCSTR lpszName)
{
    CExprNameMap* pMap = GetSharedExprMap();
    if (!pMap)
        return nullptr;
    CString name(lpszName);
    name.MakeUpper();
    POSITION pos = pMap->GetStartPosition();
    while (pos) {
        CString key;
        CObject* pObject = nullptr;
        pMap->GetNextAssoc(pos, key, pObject);
        if (!pObject || !pObject->IsKindOf(RUNTIME_CLASS(CValue)))
            continue;
        const CValue* pValue = static_cast<const CValue*>(pObject);
        if (!(pValue->GetFlags() & kValueFormula))
            continue;
        CExpression* pFormula = pValue->GetFormula();
        if (!pFormula)
            continue;
        CString formulaName = pFormula->GetName();
        formulaName.MakeUpper();
        if (formulaName == name)
            return pFormula;
    }
    return nullptr;
}
