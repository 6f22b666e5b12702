// The calculation context that travels with every evaluation step, and the
// argument list of a call node.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formula/SeriesValue.h"
#include "framework/core/Types.h"

class CZRDataSource;
struct StatementQuery;
class CExprNode;
class CPtrArray;

// Flags of a calculation context.
enum : uint32_t {
    kCalcReportErrors = 0x1,     // run-time errors go to the compile-error list
    kCalcOneBar = 0x4,           // evaluate for `bar` only
    kCalcAttachments = 0x100,    // the series carries drawing attachments
    kCalcBorrowedData = 0x10000, // `data` is not the context's: never written or released
    kCalcRecyclable = 0x20000,   // `data` came from AcquireSeries (EvaluatorSeries.h) and holds
                                 // values only: releasing it keeps it for reuse
};

#pragma pack(push, 1)

// One evaluation step (36 bytes); lives on the stack of the evaluator, the
// operators and the built-ins. Not copyable: it owns its series.
struct CalcContext {
    int32_t bar;
    SeriesValue scalar;
    uint32_t flags;
    SeriesValue* data;          // kind-4 array, or borrowed (kCalcBorrowedData)
    int32_t count;              // elements in data; 0 whenever data is null
    CZRDataSource* dataSource;  // for market-data requests, or null
    StatementQuery* extra;      // the output line's statement query, or null

    // All zero (the scalar's value too), then the flags.
    explicit CalcContext(int nFlags = 0) noexcept;
    // All zero, then the data source and the extra word of the parent.
    explicit CalcContext(const CalcContext* pParent) noexcept;
    ~CalcContext();

    CalcContext(const CalcContext&) = delete;
    CalcContext& operator=(const CalcContext&) = delete;

    uint32_t TestFlag(uint32_t mask) const noexcept { return flags & mask; }
    void SetFlag(uint32_t mask) noexcept { flags |= mask; }

    // n <= 0 drops the series. Otherwise makes the series n elements long
    // (a new kind-4 array when n differs from count, or when the data is
    // borrowed: then the borrowed flag is cleared) and sets every value to
    // fill's. Without an allocation function the series stays empty.
    void AllocSeries(int n, const SeriesValue& fill);
    void AllocSeries(int n, double fill) { AllocSeries(n, SeriesValue(fill)); }
    // Releases the data (kind 4) unless borrowed (a recyclable series is
    // kept for reuse instead); data null, count 0. Returns the old pointer;
    // the flags are left as they are, except that the series is no longer
    // recyclable.
    SeriesValue* ReleaseSeries() noexcept;
};

#pragma pack(pop)

static_assert(sizeof(CalcContext) == 36, "calculation context is 36 bytes");
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(CalcContext, bar) == 0 && offsetof(CalcContext, scalar) == 4 &&
                  offsetof(CalcContext, flags) == 16 && offsetof(CalcContext, data) == 20 &&
                  offsetof(CalcContext, count) == 24 && offsetof(CalcContext, dataSource) == 28 &&
                  offsetof(CalcContext, extra) == 32,
              "calculation context layout");
#pragma GCC diagnostic pop

// The argument nodes of a built-in call node. The pointer array is made on
// first use; the nodes belong to the tree and are never deleted here.
class ParamList {
public:
    ParamList() noexcept = default;
    ~ParamList();
    ParamList(const ParamList&) = delete;
    ParamList& operator=(const ParamList&) = delete;

    CExprNode* GetAt(int i) const noexcept;  // null out of range or without array
    int GetCount() const noexcept;
    void Add(CExprNode* pNode);               // null nodes are ignored
    // Before index i; i is clamped to [0, GetCount()]. Null nodes are ignored.
    void InsertAt(int i, CExprNode* pNode);

private:
    CPtrArray* m_pArray = nullptr;
};
static_assert(sizeof(ParamList) == 4, "argument list is one pointer");
