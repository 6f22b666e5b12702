// Built-ins: interval and block statistics.
//
// Interval statistics over the bars of the formula's own data source, block
// statistics over a member list, and BLOCKCALC.
//
// The interval and block names use only the formula's own data source (the
// one of an other-stock reference while it is evaluated), never the
// context's or the default one. Where a name reads a window length N, it is
// the constant of its first argument node when that is a number node (the
// node is not evaluated; any other node gives the name's default).
//
// A member list reaches the block names as the payload of their first
// argument node, which must be a number node (kNodeNumber) that owns no
// payload: a BlockMemberList of the host. Formulas call the block names
// without arguments, so only a caller that builds such a node passes one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "builtins/BuiltinCall.h"
#include "builtins/StockInfo.h"

#pragma pack(push, 1)

// One member of a block as the host keeps it.
struct BlockMember {
    StockCode key;
    uint8_t reserved8[24];
    int32_t basePrice;   // 32: used when the host does not know the stock
    uint8_t reserved36[8];
    int32_t price;       // 44: 0 or less: not trading, skipped
    uint32_t volume;     // 48
    float amount;        // 52
    uint8_t reserved56[80];
    int32_t volumeFlag;  // 136: 0 or less makes BK_VOL count the volume / 100
};

// The host's framework pointer array of members.
struct BlockMemberList {
    void* vtable;
    BlockMember** items;
    int32_t count;
};

#pragma pack(pop)

static_assert(sizeof(BlockMember) == 140, "block member record");
static_assert(sizeof(BlockMemberList) == 12, "framework pointer array: vtable, items, count");
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(BlockMember, basePrice) == 32 && offsetof(BlockMember, price) == 44 &&
                  offsetof(BlockMember, volume) == 48 && offsetof(BlockMember, amount) == 52 &&
                  offsetof(BlockMember, volumeFlag) == 136,
              "block member layout shared with the host");
#pragma GCC diagnostic pop

// Error words the block and interval names leave for the evaluator; the
// negative ones keep the result.
constexpr int kBlockSumWord = -10000;
constexpr int kBlockCountWord = -20000;
constexpr int kIntervalDateWord = -30000;

SeriesValue* BuiltinBlockCalc(BUILTIN_PARAMS);
SeriesValue* BuiltinQiangDu(BUILTIN_PARAMS);
SeriesValue* BuiltinZhangDieFuDu(BUILTIN_PARAMS);
SeriesValue* BuiltinHuanShouLv(BUILTIN_PARAMS);
SeriesValue* BuiltinLiangBiFuDu(BUILTIN_PARAMS);
SeriesValue* BuiltinZhengDangFuDu(BUILTIN_PARAMS);
SeriesValue* BuiltinBetweenShiChangBiLi(BUILTIN_PARAMS);
SeriesValue* BuiltinBetweenOpen(BUILTIN_PARAMS);
SeriesValue* BuiltinBetweenClose(BUILTIN_PARAMS);
SeriesValue* BuiltinBetweenHigh(BUILTIN_PARAMS);
SeriesValue* BuiltinBetweenLow(BUILTIN_PARAMS);
SeriesValue* BuiltinBetweenVol(BUILTIN_PARAMS);
SeriesValue* BuiltinBetweenAmount(BUILTIN_PARAMS);
SeriesValue* BuiltinCenterPrice(BUILTIN_PARAMS);
SeriesValue* BuiltinBetweenBeginDate(BUILTIN_PARAMS);
SeriesValue* BuiltinBetweenEndDate(BUILTIN_PARAMS);
SeriesValue* BuiltinBkZhangDieFuDu(BUILTIN_PARAMS);
SeriesValue* BuiltinBkQZhangDieFuDu(BUILTIN_PARAMS);
SeriesValue* BuiltinBkVol(BUILTIN_PARAMS);
SeriesValue* BuiltinBkAmount(BUILTIN_PARAMS);
SeriesValue* BuiltinBkDeal(BUILTIN_PARAMS);
SeriesValue* BuiltinBkHuanShouLv(BUILTIN_PARAMS);
SeriesValue* BuiltinBkShiYing(BUILTIN_PARAMS);
SeriesValue* BuiltinBkLingZhang(BUILTIN_PARAMS);
SeriesValue* BuiltinBkLingDie(BUILTIN_PARAMS);
SeriesValue* BuiltinBkNum(BUILTIN_PARAMS);
