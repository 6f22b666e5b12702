// The engine: blocks, settings file, lock, notifications, results, the
// worker and starting and stopping it.
#include "tradetest/ExchCalcMain.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "formula/Expression.h"
#include "formula/ExprNameMap.h"
#include "formula/Values.h"
#include "framework/core/Archive.h"
#include "framework/core/Exceptions.h"
#include "framework/core/File.h"

#ifdef _WIN32
#include <windows.h>
#endif

// Runs a trading test over the setting blocks held by an engine object and keeps one result per
// parameter combination. StartCalc launches CaclMain as the worker, which creates results,
// calculates them and notifies a window. Start, stop and finish are coordinated through the
// engine-wide state in ExchCalcLock, which moves from idle to pending to running and back to idle.
// Static code reaches the active engine through ExchCurrentEngine. Settings are loaded on
// construction and saved on destruction, and a result is written to its own file, with its blocks
// in a different order.
CExchCalcLock ExchCalcLock;
CExchCalcMain* ExchCurrentEngine = nullptr;

#ifndef _WIN32
// Without Windows there is no image list, so the engine holds a null pointer and the matching
// destroy call has nothing to free.
CImageList* CreateExchImages() { return nullptr; }
void DestroyExchImages(CImageList*) noexcept {}
#endif

namespace {

// Upper limit handed to the lock seam for one acquisition; a caller that gets no lock within it
// must treat its operation as not done.
constexpr DWORD kLockWait = 3000;

// Depth of worker routines running on this thread (natively the worker
// runs on the thread that starts it).
thread_local int t_workerDepth = 0;

// Scope guard around the seam's lock. Failure to acquire is reported but not thrown, so each user
// has to test held before relying on exclusion.
struct LockHold {
    bool held;
    LockHold()
    {
        const ExchLockSeam& s = GetExchLockSeam();
        held = s.pfnAcquire && s.pfnAcquire(s.context, kLockWait);
        if (!held)
            ExchReport(__LINE__, "加锁失败");
    }
    ~LockHold()
    {
        const ExchLockSeam& s = GetExchLockSeam();
        // Releases only what this object acquired; releasing after a failed acquire would
        // unbalance the lock.
        if (held && s.pfnRelease)
            s.pfnRelease(s.context);
    }
};

// Tests by opening for reading, so a file that exists but cannot be opened counts as absent. The
// CFile destructor closes the handle.
bool FileExists(LPCSTR path)
{
    CFile f;
    return f.Open(path, CFile::modeRead | CFile::shareDenyNone);
}

// Moves a completely written temporary file over the target.
bool ReplaceFile(const CString& from, const CString& to)
{
#ifdef _WIN32
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    return std::rename(from, to) == 0;
#endif
}

// CFile::Remove throws when the file cannot be deleted. This is used on cleanup paths, where such
// an exception would hide the original failure.
void RemoveQuietly(const CString& path)
{
    try {
        CFile::Remove(path);
    } catch (CException* e) {
        e->Delete();
    }
}

// Writes a file through an archive into path.tmp and puts it in place of
// path only when everything was written.
template <class F>
bool WriteFileSafely(const CString& path, F&& write)
{
    // The temporary name is the target with .tmp appended, which keeps both in the same directory,
    // so putting it in place is a rename and not a copy across volumes.
    const CString tmp = path + ".tmp";
    CFile file;
    if (!file.Open(tmp, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive))
        return false;
    bool ok = false;
    try {
        {
            CArchive ar(&file, CArchive::store, 4096);
            write(ar);
            // Closing the archive flushes its buffer into the file and can throw, so it has to
            // happen before the file is closed and before the target is replaced.
            ar.Close();
        }
        file.Close();
        ok = ReplaceFile(tmp, path);
    } catch (CException* e) {
        e->Delete();
        // Abort closes the file without throwing; the handle must be gone before the temporary
        // file can be removed on Windows. The exception then goes on to the caller, and the old
        // target is still intact.
        file.Abort();
        RemoveQuietly(tmp);
        throw;
    }
    if (!ok)
        RemoveQuietly(tmp);
    return ok;
}

}  // namespace

// Codes outside the list, including 0, give an empty text, so a caller can use emptiness to tell
// that there is nothing to show.
CString ExchFailureText(int code)
{
    switch (code) {
    case 1: return CString("计算失败:未知的原因!");
    case 100: return CString("计算失败:没有用于计算的数据!");
    case 101: return CString("计算失败:传入无效的参数!");
    case 102: return CString("计算失败:没有指定公式或公式不正确!");
    case 103: return CString("计算失败:单支股票的计算不成功!");
    case 104: return CString("计算失败:系统内存不足或其它内存错误!");
    case 105: return CString("计算失败:对各股票评测结果的统计不成功!");
    default: return CString();
    }
}

// --- lock ---

int CExchCalcLock::SetState(int v)
{
    LockHold hold;
    if (!hold.held)
        return 0;
    m_state.store(v, std::memory_order_release);
    return 1;
}

// A lock that cannot be acquired gives 0 here and in IsNotState as well, so neither result may be
// read as the negation of the other.
int CExchCalcLock::IsState(int v)
{
    LockHold hold;
    return hold.held && m_state.load() == v ? 1 : 0;
}

int CExchCalcLock::IsNotState(int v)
{
    LockHold hold;
    return hold.held && m_state.load() != v ? 1 : 0;
}

// Test and change happen under one hold of the lock, so two callers expecting the same state
// cannot both succeed. Returns 0 both for a different state and for a lock that was not acquired.
int CExchCalcLock::CompareAndSet(int expected, int newValue)
{
    LockHold hold;
    if (!hold.held || m_state.load() != expected)
        return 0;
    m_state.store(newValue, std::memory_order_release);
    return 1;
}

// --- notifications ---

LRESULT CExchNotify::Send(WPARAM wParam, LPARAM lParam) const
{
    const ExchNotifySeam& s = GetExchNotifySeam();
    // Returns 1 without sending when notifications are disabled, a seam function is absent or the
    // window no longer exists, so the engine can run without a listener.
    if (!m_enabled || !s.pfnIsWindow || !s.pfnSend || !s.pfnIsWindow(s.context, m_hwnd))
        return 1;
    return s.pfnSend(s.context, m_hwnd, m_message, wParam, lParam);
}

LRESULT CExchCalcMain::NotifyCurrent(WPARAM wParam, LPARAM lParam)
{
    CExchCalcMain* p = ExchCurrentEngine;
    return p ? p->m_notify.Send(wParam, lParam) : 1;
}

// --- construction ---

CExchCalcMain::CExchCalcMain()
{
    // Registered before ReadSetting so that static members that go through the current engine
    // already find this object. Constructing a second engine replaces the first as the current
    // one.
    ExchCurrentEngine = this;
    m_acceptBlocks = 1;
    m_paramValues.m_id = 0;
    m_images = CreateExchImages();
    ReadSetting();
}

CExchCalcMain::~CExchCalcMain()
{
    try {
        // The worker is asked to stop before anything it uses is saved or freed. Exceptions are
        // swallowed here and around WriteSetting because one leaving a destructor would end the
        // program.
        StopCalc();
    } catch (...) {
    }
    ExchCurrentEngine = nullptr;
    try {
        WriteSetting();
    } catch (...) {
    }
    ClearData();
    DestroyExchImages(m_images);
    m_images = nullptr;
}

// --- blocks ---

int CExchCalcMain::SetSettingBlock(CExchSettingBlock* pBlock)
{
    // A null block and a closed engine also return 1, so 1 does not prove that the block was
    // taken; only an unknown type returns 0.
    if (!pBlock || !m_acceptBlocks)
        return 1;
    // The type number alone selects the cast, so m_nType must match the real class of the block.
    switch (pBlock->m_nType) {
    case kExchBlockHeader:
        m_header.Copy(*static_cast<CExchHeader*>(pBlock));
        return 1;
    case kExchBlockTestRange:
        m_testRange.Copy(*static_cast<CExchTestRange*>(pBlock));
        // Initial capital and available cash are also kept engine-wide. Taking a new range resets
        // both, so a capital of 100000 gives a cash of 100000 whatever was left before.
        ExchInitialCapital = m_testRange.m_capital;
        ExchCash = m_testRange.m_capital;
        return 1;
    case kExchBlockMoneyRule:
        m_moneyRule.Copy(*static_cast<CExchMoneyRule*>(pBlock));
        // The block stores an exclusion and the engine-wide flag an inclusion, hence the
        // inversion: 0 in the block gives 1 here, and anything else gives 0.
        ExchCountForcedClose = m_moneyRule.m_excludeForcedClose == 0 ? 1 : 0;
        return 1;
    case kExchBlockCloseRule:
        m_closeRule.Copy(*static_cast<CExchCloseRule*>(pBlock));
        return 1;
    case kExchBlockParamSet:
        m_paramSet.Copy(*static_cast<CExchParamSet*>(pBlock));
        return 1;
    default:
        return 0;
    }
}

// A null formula is stored too, which clears the current one; the 0 returned then reports that no
// formula is set.
int CExchCalcMain::SetFormula(CExpression* pFormula)
{
    m_header.m_formula = pFormula;
    return pFormula ? 1 : 0;
}

int CExchCalcMain::InitParamSet(CExpression* pFormula, int optimiseAll)
{
    if (!pFormula)
        return 0;
    return m_paramSet.InitFromFormula(pFormula->GetParamMap(), optimiseAll);
}

void CExchCalcMain::SetStockList(const CPtrArray& stocks) { m_testRange.m_stocks.Copy(stocks); }

void* CExchCalcMain::GetStock(int i) const
{
    return i >= 0 && i < m_testRange.m_stocks.GetSize() ? m_testRange.m_stocks[i] : nullptr;
}

// Limits the purchases per bar to between 1 and the number of stocks. With 4 stocks, a setting of
// 10 gives 4 and a setting of 0 gives 1; with an empty list 10 stays 10. A single-stock test gives
// 1 regardless of the setting.
int CExchCalcMain::GetBuyLimit() const
{
    if (m_testRange.m_singleStock)
        return 1;
    int k = m_testRange.m_maxBuyPerBar;
    const int n = static_cast<int>(m_testRange.m_stocks.GetSize());
    if (n > 0 && k > n)
        k = n;
    return k < 1 ? 1 : k;
}

// --- texts ---

CString CExchCalcMain::GetParamText() const
{
    CExpression* f = m_header.m_formula;
    CExprNameMap* pMap = f ? f->GetParamMap() : nullptr;
    if (!pMap)
        return CString();
    const int n = static_cast<int>(pMap->GetOrderCount());
    if (n == 0)
        return CString("()");
    CString text("(");
    for (int i = 0; i < n; ++i) {
        CObject* p = pMap->GetOrderAt(i);
        text += p ? FormatExchValue(static_cast<CValue*>(p)->GetValue(nullptr)) : CString("0");
        text += i + 1 < n ? "," : ")";
    }
    return text;
}

// Unmarked, this gives the values of the chosen result, or the formula's current ones when the
// result is not found. Marked, it replaces each optimised value by a dash: (5,10,20) with indexes
// 0 and 2 optimised becomes (-,10,-).
CString CExchCalcMain::GetOptimizeText(bool marked, int resultId) const
{
    if (m_paramSet.GetOptimisedCount() == 0)
        return GetParamText();
    if (!marked) {
        const CExchResult* r = FindResult(resultId);
        return r ? r->GetParamText() : GetParamText();
    }
    const CString text = GetParamText();
    // Splitting at commas leaves the brackets attached to the outer parts, so (5,10,20) yields
    // "(5", "10" and "20)". The replacements below must therefore put the brackets back.
    CStringArray parts;
    int start = 0;
    for (;;) {
        const int comma = text.Find(',', start);
        if (comma < 0) {
            parts.Add(text.Mid(start));
            break;
        }
        parts.Add(text.Mid(start, comma - start));
        start = comma + 1;
    }
    const int n = static_cast<int>(parts.GetSize());
    for (int k = 0; k < m_paramSet.GetOptimisedCount(); ++k) {
        const int i = m_paramSet.GetOptimisedIndex(k);
        // An optimised index may lie outside the current formula's parameters, for instance after
        // the formula was changed, and is then skipped.
        if (i < 0 || i >= n)
            continue;
        parts[i] = i == 0 ? (n == 1 ? "(-)" : "(-") : (i == n - 1 ? "-)" : "-");
    }
    CString joined;
    for (int i = 0; i < n; ++i) {
        if (i)
            joined += ",";
        joined += parts[i];
    }
    joined.TrimRight(',');
    return joined;
}

// --- settings file ---

void CExchCalcMain::SerializeHeader(CArchive& ar, CExprNameMap* pFormulaMap)
{
    if (ar.IsStoring()) {
        CExpression* f = m_header.m_formula;
        ar << (f ? f->GetName() : CString()) << static_cast<BYTE>(f ? f->GetType() : 0) << m_header.m_exactExRights
           << m_header.m_period;
        return;
    }
    CString name;
    BYTE type = 0;
    int exact = 0, period = 0;
    // All four values go into locals first, so an archive that ends early throws before the header
    // has been touched.
    ar >> name >> type >> exact >> period;
    m_header.m_exactExRights = exact;
    m_header.m_period = period;
    m_header.m_formula = nullptr;
    CObject* pValue = nullptr;
    if (pFormulaMap && !name.IsEmpty() && pFormulaMap->LookupFormula(name, type, pValue) && pValue)
        m_header.m_formula = static_cast<CValue*>(pValue)->GetCompiledExpression();
}

// Returns 1 only when every block was read; a missing file gives 0 without a report. The order of
// blocks (header, money rule, close rule, range, parameters) must match WriteSetting, since the
// archive is read sequentially.
int CExchCalcMain::ReadSetting()
{
    const CString path = ExchSettingPath();
    if (path.IsEmpty() || !FileExists(path))
        return 0;
    try {
        CFile file;
        CFileException error;
        if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite, &error))
            return 0;
        CArchive ar(&file, CArchive::load, 4096);
        m_testRange.m_lookup = &CExchCalcMain::RequestStockInfo;
        // Each block is read into a copy and taken only when complete, so a
        // damaged file keeps the blocks before the damage and nothing else.
        SerializeHeader(ar, GetSharedExprMap());
        // The engine-wide values a block carries are put back when it fails.
        auto take = [&ar](auto& fresh, auto& target, auto&& restore) {
            try {
                fresh.Serialize(ar);
            } catch (...) {
                restore();
                throw;
            }
            target.Copy(fresh);
        };
        // Remembered before reading, because loading the money rule can change the two dates and
        // loading the range can change the fee, even if the block then turns out to be incomplete.
        const int32_t start = ExchStartDate, end = ExchEndDate;
        const double fee = ExchFeeRate;
        CExchMoneyRule money;
        take(money, m_moneyRule, [&] {
            ExchStartDate = start;
            ExchEndDate = end;
        });
        CExchCloseRule close;
        take(close, m_closeRule, [] {});
        CExchTestRange range;
        // The fresh copy needs the stock lookup before it is read, as the one set on m_testRange
        // does not reach this separate object.
        range.m_lookup = m_testRange.m_lookup;
        take(range, m_testRange, [&] { ExchFeeRate = fee; });
        CExchParamSet params;
        take(params, m_paramSet, [] {});
        ar.Close();
        return 1;
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    ExchReportException(__LINE__, "Read seting ");
    return 0;
}

// Returns 1 on success, the reverse of WriteResultFile. The previous settings file survives a
// failed write because the new one is built under a temporary name.
int CExchCalcMain::WriteSetting()
{
    const CString path = ExchSettingPath();
    if (path.IsEmpty())
        return 0;
    try {
        if (WriteFileSafely(path, [&](CArchive& ar) {
                SerializeHeader(ar, nullptr);
                m_moneyRule.Serialize(ar);
                m_closeRule.Serialize(ar);
                m_testRange.Serialize(ar);
                m_paramSet.Serialize(ar);
            }))
            return 1;
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    ExchReportException(__LINE__, "Exch : Write seting ");
    return 0;
}

// --- host requests ---

void* CExchCalcMain::RequestStockInfo(const StockCode* pKey)
{
    if (!ExchHostExists())
        return nullptr;
    return reinterpret_cast<void*>(ExchHostRequest(CDC_FIND_STOCK, reinterpret_cast<LPARAM>(pKey)));
}

int CExchCalcMain::RequestFormulaData(CExchFormulaRequest* pRequest)
{
    if (!ExchHostExists())
        return 1;
    return static_cast<int>(ExchHostRequest(CDC_CALC_FORMULA, reinterpret_cast<LPARAM>(pRequest)));
}

// Also remembers the answer in m_priceUnit. Without a host the unit is 2.
UINT CExchCalcMain::RequestStockAttribute(const void* pKey)
{
    m_priceUnit = ExchHostExists()
                      ? static_cast<UINT>(ExchHostRequest(CDC_DS_PRICE_UNIT, reinterpret_cast<LPARAM>(pKey)))
                      : 2;
    return m_priceUnit;
}

int CExchCalcMain::RequestPriceDivisor(uint16_t market)
{
    // The market word is sign-extended on its way to the host, so 0xFFFF is passed as -1 and not
    // as 65535. Without a host the divisor is 1.
    const LPARAM word = static_cast<int16_t>(market);
    m_priceDivisor = ExchHostExists() ? static_cast<int32_t>(ExchHostRequest(CDC_GET_PRICE_DIVISOR, word)) : 1;
    return m_priceDivisor;
}

// --- results ---

int CExchCalcMain::ClearData()
{
    try {
        for (INT_PTR i = 0; i < m_results.GetSize(); ++i)
            delete static_cast<CExchResult*>(m_results[i]);
        m_results.RemoveAll();
    } catch (...) {
        ExchReportException(__LINE__, "CExchCalcMain::ClearData ");
    }
    return 1;
}

CExchResult* CExchCalcMain::GetCurrentResult() const
{
    const INT_PTR n = m_results.GetSize();
    return n > 0 ? static_cast<CExchResult*>(m_results[n - 1]) : nullptr;
}

// The id -1 selects the newest result, whatever its own id is.
CExchResult* CExchCalcMain::FindResult(int id) const
{
    if (id == -1)
        return GetCurrentResult();
    for (INT_PTR i = 0; i < m_results.GetSize(); ++i) {
        CExchResult* r = static_cast<CExchResult*>(m_results[i]);
        if (r && r->m_id == id)
            return r;
    }
    return nullptr;
}

CExchStatistics* CExchCalcMain::FindStatistics(int id) const
{
    CExchResult* r = FindResult(id);
    return r ? &r->m_stats : nullptr;
}

CExchResultArray* CExchCalcMain::FindStockResults(int id) const
{
    CExchResult* r = FindResult(id);
    return r ? &r->m_stocks : nullptr;
}

// Orders like a comparison function, with a missing result counted as greater. When both are
// missing the first test decides and gives 1. Values that are equal or not comparable, such as
// NaN, give 0.
int CExchCalcMain::CompareResults(int id1, int id2, int criterion) const
{
    const CExchResult* a = FindResult(id1);
    if (!a)
        return 1;
    const CExchResult* b = FindResult(id2);
    if (!b)
        return -1;
    const double x = a->GetValue(criterion), y = b->GetValue(criterion);
    return x > y ? 1 : (x < y ? -1 : 0);
}

CExchResult* CExchCalcMain::GetBestResult(int criterion) const
{
    CExchResult* best = nullptr;
    // A result has to exceed this floor to be chosen; if none does, the answer is null. The strict
    // comparison lets the earliest of equal results win.
    double bestValue = -1000000.0;
    for (INT_PTR i = 0; i < m_results.GetSize(); ++i) {
        CExchResult* r = static_cast<CExchResult*>(m_results[i]);
        if (r && r->GetValue(criterion) > bestValue) {
            best = r;
            bestValue = r->GetValue(criterion);
        }
    }
    return best;
}

// Creates a result and appends it, so it becomes the current one. The id -1 stands for a run
// without optimisation and needs no valid parameter set; without a predecessor it is stored as 0.
// Null means a missing formula, an invalid parameter set or failed memory.
CExchResult* CExchCalcMain::NewResult(int id, const CExchResult* pPrevious, void* pUser)
{
    CExpression* f = m_header.m_formula;
    if (!f || (id != -1 && !m_paramSet.IsValid()))
        return nullptr;
    CExchResult* r = new (std::nothrow) CExchResult;
    if (!r)
        return nullptr;
    try {
        if (pPrevious) {
            r->Copy(*pPrevious);
            r->m_id = id;
        } else {
            r->m_user = pUser;
            r->m_id = id == -1 ? 0 : id;
            CExprNameMap* pMap = f->GetParamMap();
            const int n = pMap ? static_cast<int>(pMap->GetOrderCount()) : 0;
            if (n > 0 && !r->AllocValues(n)) {
                delete r;
                return nullptr;
            }
            for (int i = 0; i < n; ++i) {
                CObject* p = pMap->GetOrderAt(i);
                if (!p)
                    continue;
                CNumericValue* v = static_cast<CNumericValue*>(p);
                // Optimised parameters start at their minimum, the others at the formula's present
                // value. With values 5 and 20 and only the first optimised from a minimum of 2,
                // the result starts with 2 and 20.
                r->m_values[i] = m_paramSet.IsOptimised(i) ? v->GetMin() : v->GetValue(nullptr);
            }
        }
        // From here on the array owns the result. If Add throws, the result is not in the array
        // and the handler below deletes it.
        m_results.Add(r);
    } catch (CException* e) {
        e->Delete();
        delete r;
        return nullptr;
    }
    return r;
}

// Writes into the formula of the current engine, not necessarily the one this is called on;
// CaclMain makes them the same before calling.
int CExchCalcMain::ApplyParamValues(CExchResult* pResult)
{
    CExchCalcMain* engine = ExchCurrentEngine;
    if (!engine || !pResult)
        return 0;
    return pResult->WriteToFormula(engine->m_header.m_formula);
}

// Works with RestoreFormulaParams through the single holder m_paramValues, so that values which
// ApplyParamValues overwrites can be put back. A null argument means the header's formula; one
// without parameters returns 0.
int CExchCalcMain::SaveFormulaParams(CExpression* pFormula)
{
    CExpression* f = pFormula ? pFormula : m_header.m_formula;
    if (!f || f->GetParamCount() == 0)
        return 0;
    return m_paramValues.ReadFromFormula(f);
}

int CExchCalcMain::RestoreFormulaParams(CExpression* pFormula)
{
    CExpression* f = pFormula ? pFormula : m_header.m_formula;
    if (!f)
        return 0;
    return m_paramValues.WriteToFormula(f);
}

// Finds the stock's record in the current result or adds one, so repeated calls for the same stock
// continue the same record. Null means no result, no key or a failure.
CExchStockResult* CExchCalcMain::GetFlowFormCode(const void* pKey)
{
    try {
        CExchResult* r = GetCurrentResult();
        if (!r || !pKey)
            return nullptr;
        if (CExchStockResult* p = r->m_stocks.Find(pKey))
            return p;
        return AddStockRecord(*r, pKey);
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    ExchReportException(__LINE__, "CExchCalcMain::GetFlowFormCode ");
    return nullptr;
}

CExchStockResult* CExchCalcMain::AddStockRecord(CExchResult& r, const void* pKey)
{
    // The code begins two bytes into the key and takes at most six characters. The length limit is
    // needed because a full six-character code need not be followed by a terminator.
    const char* code = static_cast<const char*>(pKey) + 2;
    int len = 0;
    while (len < 6 && code[len])
        ++len;
    CString name(code, len);
    if (ExchHostExists()) {
        const BYTE* info = reinterpret_cast<const BYTE*>(ExchHostRequest(CDC_GET_STOCK_INFO, reinterpret_cast<LPARAM>(pKey)));
        if (info) {
            // The host's name field starts at byte 12 and is read for at most 16 bytes, again
            // stopping early at a zero. Without a host or an answer, the code serves as the name.
            const char* n = reinterpret_cast<const char*>(info + 12);
            int nl = 0;
            while (nl < 16 && n[nl])
                ++nl;
            name = CString(n, nl);
        }
    }
    CExchStockResult* p = new CExchStockResult(pKey, name, m_testRange.m_capital);
    ExchLastTradeCount = 0;
    try {
        // The result's list takes over the record once Add returns; before that this function
        // still owns it and must delete it when Add throws.
        r.m_stocks.Add(p);
    } catch (...) {
        delete p;
        throw;
    }
    return p;
}

int CExchCalcMain::Statistic()
{
    try {
        CExchResult* r = GetCurrentResult();
        if (!r)
            return 0;
        // Clearing first lets the statistics be rebuilt from the stock records on a repeated call
        // without counting stocks twice.
        r->m_stats.Clear();
        for (int i = 0; i < r->m_stocks.GetCount(); ++i) {
            CExchStatBlock* b = CExchStatistics::MakeStockBlock(*r->m_stocks.GetAt(i));
            try {
                r->m_stats.Add(b);
            } catch (...) {
                delete b;
                throw;
            }
        }
        return r->m_stats.Finish(m_testRange.m_singleStock);
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    ExchReportException(__LINE__, " ");
    return 0;
}

// --- result file ---

int CExchCalcMain::SaveResult(HWND hParent)
{
    const ExchFileSeam& s = GetExchFileSeam();
    CString path;
    if (!s.pfnAskResultFile || !s.pfnAskResultFile(s.context, hParent ? hParent : m_notify.m_hwnd, path) ||
        path.IsEmpty())
        return 1;
    return WriteResultFile(path);
}

int CExchCalcMain::WriteResultFile(LPCSTR lpszPath)
{
    CExchResult* r = GetCurrentResult();
    if (!r || !lpszPath || !*lpszPath)
        return 1;
    try {
        const bool ok = WriteFileSafely(CString(lpszPath), [&](CArchive& ar) {
            SerializeHeader(ar, nullptr);
            m_testRange.Serialize(ar);
            m_moneyRule.Serialize(ar);
            m_closeRule.Serialize(ar);
            // Blocks are written as raw memory, so the file format follows the layout of
            // CExchStatBlock: adding or reordering fields changes the file.
            ar.Write(&r->m_stats.m_summary, sizeof(CExchStatBlock));
            // Each list is preceded by its count, here and for stocks and trades, so that a reader
            // knows how many items follow.
            ar << r->m_stats.GetBlockCount();
            for (int i = 0; i < r->m_stats.GetBlockCount(); ++i)
                ar.Write(r->m_stats.GetBlock(i), sizeof(CExchStatBlock));
            ar << r->m_stocks.GetCount();
            for (int i = 0; i < r->m_stocks.GetCount(); ++i) {
                const CExchStockResult& s = *r->m_stocks.GetAt(i);
                // These four come from engine-wide variables, not from the stock, and are repeated
                // at the head of each stock record.
                ar << ExchLastTradeCount << ExchInitialCapital << ExchCountForcedClose << ExchCash;
                ar << s.m_code.GetCode() << static_cast<short>(s.m_code.m_market) << s.m_name << s.m_shares << s.m_cash
                   << s.m_firstPrice << s.m_lastPrice << s.m_bars << s.m_signals << s.m_successes << s.m_win5
                   << s.m_win10 << s.m_win20 << s.m_winTarget << s.m_cost << s.m_signalEvents << s.m_maxFloatGain
                   << s.m_maxFloatLoss << s.GetTradeCount();
                for (int t = 0; t < s.GetTradeCount(); ++t) {
                    const CExchTrade& x = *s.GetTrade(t);
                    ar << x.m_type << x.m_date << x.m_price << x.m_volume << x.m_profit << x.m_heldBars;
                }
            }
            m_paramSet.Serialize(ar);
        });
        return ok ? 0 : 1;
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    ExchReportException(__LINE__, "SaveResult ");
    return 1;
}

// --- worker ---

bool CExchCalcMain::StopRequested() { return ExchCalcLock.GetState() == kCalcPending; }

// Tells whether waiting for the worker would mean waiting for oneself: either this thread is
// running the worker, or it is handling a sent message while a calculation is not idle, when the
// worker may be blocked in that send.
bool CExchCalcMain::InsideWorker()
{
    if (t_workerDepth > 0)
        return true;
    const ExchWorkerSeam& s = GetExchWorkerSeam();
    return s.pfnInSentMessage && s.pfnInSentMessage(s.context) && ExchCalcLock.GetState() != kCalcIdle;
}

int CExchCalcMain::StopCalc()
{
    // Only a running calculation is turned to pending, which the worker reads as a request to
    // stop. An idle state stays idle, so stopping without a calculation leaves nothing behind.
    const bool requested = ExchCalcLock.CompareAndSet(kCalcRunning, kCalcPending) != 0;
    if (InsideWorker())
        return 1;
    const ExchWorkerSeam& s = GetExchWorkerSeam();
    if (m_hWorker) {
        // On a timeout the handle is kept, so a later call can wait for the same worker again.
        if (s.pfnWaitEnd && !s.pfnWaitEnd(s.context, m_hWorker, 10000))
            return 1;
        // A worker that has already finished still has its handle here; it is closed on the next
        // stop or start.
        if (s.pfnClose)
            s.pfnClose(s.context, m_hWorker);
        m_hWorker = nullptr;
        return 0;
    }
    if (requested) {
        // Another engine's worker: it ends at its next check.
        for (int i = 0; i < 100 && ExchCalcLock.GetState() != kCalcIdle; ++i)
            ExchWait(100);
        return ExchCalcLock.GetState() == kCalcIdle ? 0 : 1;
    }
    return 0;
}

// Returns 0 once the worker has left the pending state, which says that it began, not that the
// calculation succeeded. The outcome arrives by notification.
int CExchCalcMain::StartCalc()
{
    if (InsideWorker() || StopCalc())
        return 1;
    // Pending must be set before the worker starts. One that runs on the calling thread has
    // already finished when pfnStart returns, and setting the state afterwards would overwrite its
    // idle.
    if (!ExchCalcLock.SetState(kCalcPending))
        return 1;
    const ExchWorkerSeam& s = GetExchWorkerSeam();
    void* h = s.pfnStart ? s.pfnStart(s.context, &CExchCalcMain::CaclMain, this) : nullptr;
    if (!h) {
        ExchCalcLock.CompareAndSet(kCalcPending, kCalcIdle);
        return 1;
    }
    m_hWorker = h;
    int state = ExchCalcLock.GetState();
    for (int i = 0; i < 10000 && state == kCalcPending; ++i) {
        ExchWait(20);
        state = ExchCalcLock.GetState();
    }
    return state == kCalcPending ? 1 : 0;
}

// Common end of a failed run: goes back to idle, drops all results and sends the code to the
// window. The code is returned so that CaclMain can pass it straight on.
int CExchCalcMain::FinishCalc(int code)
{
    // Setting the state fails when the lock is not acquired, and a state left at running would
    // look like a calculation still going on, hence up to 100 attempts.
    for (int i = 0; i < 100 && !ExchCalcLock.SetState(kCalcIdle); ++i)
        ExchWait(200);
    if (CExchCalcMain* p = ExchCurrentEngine)
        p->ClearData();
    NotifyCurrent(CDC_EXCH_FAILED, code);
    return code;
}

DWORD CExchCalcMain::CaclMain(void* pArg)
{
    struct Depth {
        Depth() { ++t_workerDepth; }
        ~Depth() { --t_workerDepth; }
    } depth;
    // Leaving pending is what StartCalc waits for, and from now on pending can serve as the stop
    // request tested by StopRequested.
    ExchCalcLock.SetState(kCalcRunning);
    if (pArg)
        ExchCurrentEngine = static_cast<CExchCalcMain*>(pArg);
    CExchCalcMain* e = ExchCurrentEngine;
    if (!e) {
        // FinishCalc needs an engine, so without one the state is set back directly.
        ExchCalcLock.SetState(kCalcIdle);
        return kExchNoInput;
    }
    try {
        e->ClearData();
        e->m_lastProgress = -1;
        if (!e->m_header.m_formula)
            return e->FinishCalc(kExchNoInput);
        NotifyCurrent(CDC_EXCH_STARTED, 0);
        const bool single = e->m_testRange.m_singleStock != 0;
        const int n = e->m_paramSet.GetCombinationCount();
        auto run = [&](int i, int count) {
            const int code = single ? e->CalcEachStock(i, count) : e->CalcWholeMarket(i, count);
            // The callers below test the returned code as true or false, so kExchDone has to
            // remain 0.
            if (code != kExchDone) {
                CString text;
                text.Format("单股票计算错误-%d ", code);
                ExchReport(__LINE__, text);
            }
            return code;
        };
        // No combinations means nothing to optimise: a single run with the formula's own values,
        // stored under id 0.
        if (n < 1) {
            if (!single)
                ExchCash = ExchInitialCapital;
            if (!e->NewResult(-1))
                return e->FinishCalc(kExchNoMemory);
            if (const int code = run(0, 1))
                return e->FinishCalc(code);
        } else {
            for (int i = 0; i < n; ++i) {
                // A stop ends the loop but not as a failure: the results so far are kept and the
                // done notification is sent. Stopping before i = 5 of 12 leaves the results 0 to
                // 4.
                if (StopRequested())
                    break;
                if (!single)
                    ExchCash = ExchInitialCapital;
                // In a single-stock test each result after the first is copied from its
                // predecessor and then given the new id; whole-market results are built afresh.
                CExchResult* previous = single ? e->GetCurrentResult() : nullptr;
                CExchResult* r = e->NewResult(i, previous);
                if (!r)
                    return e->FinishCalc(kExchNoMemory);
                // The combination goes into the result first and from there into the formula, so
                // the result records the very values that the formula calculates with.
                if (!e->m_paramSet.ApplyCombination(i, r) || !e->ApplyParamValues(r)) {
                    ExchReport(__LINE__, "参数优化错误");
                    return e->FinishCalc(kExchParamError);
                }
                if (const int code = run(i, n))
                    return e->FinishCalc(code);
            }
        }
        // Idle is set before the notification, so a handler that looks at the state or starts a
        // new calculation does not find this one still running.
        ExchCalcLock.SetState(kCalcIdle);
        NotifyCurrent(CDC_EXCH_DONE, 0);
        return kExchDone;
    } catch (CException* x) {
        x->Delete();
    } catch (...) {
    }
    ExchReportException(__LINE__, "CaclMain() ");
    return e->FinishCalc(kExchParamError);
}
