/*
 * Two stateless tables that turn a request code into a destination. The first picks the handler
 * for the export itself; codes it doesn't know fall through to its launcher answer, and the second
 * table then picks the dialog from the same code. The last function answers a property of that
 * dialog.
 */
#include "module/ExpressRouting.h"

ExpressRoute RouteExpressCode(int32_t nCode) noexcept
{
    // Bits outside the mask are ignored here: 0x2100 gives 0x100 and ends at EnableButtons, not at
    // the 0x2000 test below.
    switch (nCode & 0xF00) {
    case 0x100: return ExpressRoute::EnableButtons;
    case 0x200: return ExpressRoute::EditUsage;
    case 0x300: return ExpressRoute::EditParams;
    case 0x400: return ExpressRoute::CreateTree;
    case 0x500: return ExpressRoute::SetKeyWizardList;
    case 0x600: return ExpressRoute::ShowKeyWizard;
    case 0xF00: return ExpressRoute::NewFormula;
    default: break;
    }
    // Compared as a whole, so 0x2001 is no match and goes to the launcher.
    if (nCode == 0x2000)
        return ExpressRoute::ClosePages;
    if (nCode == 0x3000)
        return ExpressRoute::Nop;
    return ExpressRoute::Launcher;
}

LauncherDialog RouteLauncherCode(int32_t nCode) noexcept
{
    switch (nCode & 0xF00) {
    case 0x700:
    case 0x800: return LauncherDialog::PickCondition;
    case 0x900:
        // The low two digits count here, the top one doesn't: 0x1910 still gives ImportFile.
        switch (nCode & 0xFFF) {
        case 0x900: return LauncherDialog::CondSelect;
        case 0x910: return LauncherDialog::ImportFile;
        case 0x920: return LauncherDialog::IndicatorSelect;
        case 0x930: return LauncherDialog::SmartSelect;
        case 0x950: return LauncherDialog::TradeTest;
        case 0x960: return LauncherDialog::TradeOptimize;
        default: return LauncherDialog::None;
        }
    case 0xA00: return LauncherDialog::CondSelectEx;
    case 0xB00: return LauncherDialog::BlockAnalysis;
    case 0xC00: return LauncherDialog::LinkageAnalysis;
    case 0xD00: return LauncherDialog::FindFormula;
    case 0xE00: return LauncherDialog::AlarmManager;
    default: break;
    }
    // Reached only when the group matched no case: 0x1005 arrives here, while 0x1700 has already
    // become PickCondition.
    if ((nCode & 0xF000) == 0x1000)
        return LauncherDialog::AddStockToAlarm;
    return LauncherDialog::None;
}

bool LauncherUsesSlot(LauncherDialog d) noexcept
{
    return d == LauncherDialog::CondSelect || d == LauncherDialog::IndicatorSelect ||
           d == LauncherDialog::SmartSelect || d == LauncherDialog::CondSelectEx;
}
