// Where a request of KivOpenExpress goes. The export serves the sub-command
// groups itself and hands every other code to the manager's launcher, which
// picks the dialog. Both tables are pure, so that the order of the tests
// (group first, then the whole code) can be checked without windows.
#pragma once

#include <cstdint>

// The export's own table: the group (code AND 0xF00) is tested first, the
// whole code only when the group is none of the export's.
enum class ExpressRoute {
    EnableButtons,    // group 0x100: message 0x468 (2, the formula) to the manager
    EditUsage,        // group 0x200
    EditParams,       // group 0x300
    CreateTree,       // group 0x400
    SetKeyWizardList, // group 0x500
    ShowKeyWizard,    // group 0x600
    NewFormula,       // group 0xF00
    ClosePages,       // code 0x2000
    Nop,              // code 0x3000
    Launcher,         // every other code: OpenDialogByCommand
};
ExpressRoute RouteExpressCode(int32_t nCode) noexcept;

// The launcher's table (OpenDialogByCommand), again by the group first.
enum class LauncherDialog {
    None,             // nothing is opened; the answer is 0
    PickCondition,    // 0x7xx, 0x8xx: modal, the request as a whole
    CondSelect,       // 0x900: modal, in the request's slot, mode 0
    ImportFile,       // 0x910: no dialog
    IndicatorSelect,  // 0x920: modal, in the request's slot
    SmartSelect,      // 0x930: modal, in the request's slot
    TradeTest,        // 0x950: modal, inside a guard
    TradeOptimize,    // 0x960: modal
    CondSelectEx,     // 0xA00: modal, in the request's slot, mode 1
    BlockAnalysis,    // 0xB00: modeless singleton
    LinkageAnalysis,  // 0xC00: modeless, a new one each time
    FindFormula,      // 0xD00: modeless, a new one each time
    AlarmManager,     // 0xE00: modeless singleton
    AddStockToAlarm,  // code AND 0xF000 = 0x1000 (outside the groups above)
};
// Codes 0x900 to 0x9FF are told apart by code AND 0xFFF, so 0x901 and
// 0x940 open nothing.
LauncherDialog RouteLauncherCode(int32_t nCode) noexcept;

// Whether a launcher dialog runs with the request's slot (the address in the
// request's second word holds the dialog while it runs, 0 afterwards).
bool LauncherUsesSlot(LauncherDialog d) noexcept;
