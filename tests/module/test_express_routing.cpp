/*
 * Tables of fixed codes pin down how an express request is routed, with no module or window
 * involved. RouteExpressCode makes the broad choice, RouteLauncherCode names the dialog for codes
 * such as 0x900 that the first answers with Launcher, and LauncherUsesSlot tells which dialogs use
 * the request slot. Codes with extra high or low bits make the order of the routing tests visible.
 */
#include <gtest/gtest.h>

#include "module/ExpressRouting.h"

namespace {

TEST(ExpressRouting, GroupIsTestedBeforeTheWholeCode)
{
    // The bits 0xF00 decide first: 0x2100 enables buttons although 0x2000 alone closes the pages.
    // With those bits zero the whole code must match, so 0x2001 goes to the launcher. -1 has every
    // bit set and therefore lands in group 0xF00.
    const struct {
        int32_t code;
        ExpressRoute route;
    } cases[] = {
        {0x100, ExpressRoute::EnableButtons},  {0x2100, ExpressRoute::EnableButtons},
        {0x1105, ExpressRoute::EnableButtons}, {0x200, ExpressRoute::EditUsage},
        {0x3FF, ExpressRoute::EditParams},     {0x400, ExpressRoute::CreateTree},
        {0x411, ExpressRoute::CreateTree},     {0x500, ExpressRoute::SetKeyWizardList},
        {0x600, ExpressRoute::ShowKeyWizard},  {0xF00, ExpressRoute::NewFormula},
        {0x2000, ExpressRoute::ClosePages},    {0x3000, ExpressRoute::Nop},
        {0x2001, ExpressRoute::Launcher},      {0x1005, ExpressRoute::Launcher},
        {0x900, ExpressRoute::Launcher},       {0x0, ExpressRoute::Launcher},
        {-1, ExpressRoute::NewFormula},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RouteExpressCode(c.code), c.route) << std::hex << c.code;
}

TEST(ExpressRouting, LauncherTellsTheNineHundredsApartByTheLowTwelveBits)
{
    // 0x1900 equals 0x900 in its low twelve bits, while 0x901 matches no dialog. The 0x1000 bit
    // matters only when the group is zero: 0x1005 adds a stock, 0x1A00 still follows group 0xA00.
    const struct {
        int32_t code;
        LauncherDialog dialog;
    } cases[] = {
        {0x700, LauncherDialog::PickCondition},   {0x8FF, LauncherDialog::PickCondition},
        {0x900, LauncherDialog::CondSelect},      {0x1900, LauncherDialog::CondSelect},
        {0x901, LauncherDialog::None},            {0x940, LauncherDialog::None},
        {0x910, LauncherDialog::ImportFile},      {0x920, LauncherDialog::IndicatorSelect},
        {0x930, LauncherDialog::SmartSelect},     {0x950, LauncherDialog::TradeTest},
        {0x960, LauncherDialog::TradeOptimize},   {0x9FF, LauncherDialog::None},
        {0xA00, LauncherDialog::CondSelectEx},    {0xB00, LauncherDialog::BlockAnalysis},
        {0xC00, LauncherDialog::LinkageAnalysis}, {0xD00, LauncherDialog::FindFormula},
        {0xE00, LauncherDialog::AlarmManager},    {0x1005, LauncherDialog::AddStockToAlarm},
        {0x1000, LauncherDialog::AddStockToAlarm}, {0x1A00, LauncherDialog::CondSelectEx},
        {0x2001, LauncherDialog::None},           {0x0, LauncherDialog::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RouteLauncherCode(c.code), c.dialog) << std::hex << c.code;
}

TEST(ExpressRouting, OnlyTheSelectionDialogsUseTheRequestSlot)
{
    EXPECT_TRUE(LauncherUsesSlot(LauncherDialog::CondSelect));
    EXPECT_TRUE(LauncherUsesSlot(LauncherDialog::CondSelectEx));
    EXPECT_TRUE(LauncherUsesSlot(LauncherDialog::IndicatorSelect));
    EXPECT_TRUE(LauncherUsesSlot(LauncherDialog::SmartSelect));
    // TradeTest shares group 0x900 with three slot users, so the group alone does not settle slot
    // use.
    EXPECT_FALSE(LauncherUsesSlot(LauncherDialog::TradeTest));
    EXPECT_FALSE(LauncherUsesSlot(LauncherDialog::PickCondition));
}

}  // namespace
