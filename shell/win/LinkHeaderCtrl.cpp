/*
 * Answers a right click on a list header by finding the column, telling the dialog above the list
 * about it and opening a popup menu whose commands go to that same dialog. Column rectangles and
 * the mouse point are both brought to screen coordinates, which menu tracking needs as well. The
 * linkage menu is built on each click from the host's field names; with no names there is neither
 * a message nor a menu.
 */
#include "shell/win/LinkHeaderCtrl.h"

#include <string>
#include <vector>

#include "formula/SystemSeam.h"
#include "framework/core/Maps.h"
#include "shell/HostHandshake.h"
#include "shell/ctlcore/LinkMenuPlan.h"
#include "shell/win/KivMenu.h"

namespace {

// The dictionary group's field-id map, or null.
const CMapWordToPtr* LinkageFields()
{
    // Two lookups: the outer map goes from group name to group, the inner one from field id to
    // record. Both maps belong to the host and are only read here.
    const auto* pGroups = static_cast<const CMapStringToPtr*>(GetHostFieldNames());
    void* pFields = nullptr;
    if (!pGroups || !pGroups->Lookup(linkmenu::kLinkageGroup, pFields) || !pFields)
        return nullptr;
    return static_cast<const CMapWordToPtr*>(pFields);
}

}  // namespace

int CLinkHeaderCtrl::ColumnAtScreenPoint(POINT pt) const
{
    std::vector<linkmenu::ColumnRect> columns;
    // Without a window the list stays empty, so the answer is the column count 0.
    const int nCount = m_hWnd ? GetItemCount() : 0;
    for (int i = 0; i < nCount; ++i) {
        RECT rc = {0, 0, 0, 0};
        // Rectangles are taken by item index, not by display position, so the result still names
        // the same column after the user has dragged it elsewhere.
        GetItemRect(i, &rc);
        ClientToScreen(&rc);
        columns.push_back({rc.left, rc.top, rc.right, rc.bottom});
    }
    return linkmenu::ColumnAt(columns, pt.x, pt.y);
}

void CLinkHeaderCtrl::OnRButtonDown(UINT, CPoint point)
{
    // The native handling runs first; the window is checked again afterwards in case it is gone.
    Default();
    if (!m_hWnd)
        return;
    POINT pt = {point.x, point.y};
    ClientToScreen(&pt);
    const int nColumn = ColumnAtScreenPoint(pt);
    // The commands are for the dialog that holds the list.
    HWND hList = GetParentHandle();
    // Two levels up: the header's parent is the list, and the list's parent is the dialog.
    HWND hTarget = hList ? ::GetParent(hList) : nullptr;
    if (m_nMode == kModeColumnMenu)
        ShowColumnMenu(nColumn, pt, hTarget);
    else if (m_nMode == kModeLinkage)
        ShowLinkageMenu(nColumn, pt, hTarget);
}

void CLinkHeaderCtrl::ShowColumnMenu(int nColumn, POINT pt, HWND hTarget)
{
    CKivMenu menu;
    if (!menu.LoadMenu(linkmenu::kColumnMenuId))
        return;
    // A loaded menu resource is a menu bar; its first submenu is the part that can be tracked as a
    // popup.
    CMenu* pPopup = menu.GetSubMenu(0);
    if (!pPopup || nColumn < linkmenu::kFirstColumnWithMenu)
        return;
    // Sent before the menu opens, because a menu command carries only its id and the dialog must
    // already know the column.
    SendCompileData(hTarget, linkmenu::kColumnClickedCode, nColumn);
    CKivMenu::TrackMenu(*pPopup, TPM_LEFTBUTTON, pt.x, pt.y, hTarget);
}

void CLinkHeaderCtrl::ShowLinkageMenu(int nColumn, POINT pt, HWND hTarget)
{
    const CMapWordToPtr* pFields = LinkageFields();
    if (!pFields || pFields->GetCount() == 0)
        return;
    // The plan asks for captions by field id; false means that the host has no record for this id.
    const linkmenu::LinkageMenu plan = linkmenu::BuildLinkageMenu([pFields](WORD id, std::string& caption) {
        void* pName = nullptr;
        if (!pFields->Lookup(id, pName) || !pName)
            return false;
        // The host's record begins with the caption.
        const CString& text = *static_cast<const CString*>(pName);
        caption.assign(text.GetString(), static_cast<size_t>(text.GetLength()));
        return true;
    });
    if (plan.Empty())
        return;
    CKivMenu top;
    if (!top.CreatePopupMenu())
        return;
    if (plan.bHasLeading)
        top.AppendMenu(MF_STRING, plan.leading.id, plan.leading.caption.c_str());
    for (const linkmenu::SubMenu& sub : plan.subMenus) {
        CMenu popup;
        // A submenu that cannot be created is left out, and the others still appear.
        if (!popup.CreatePopupMenu())
            continue;
        for (const linkmenu::MenuEntry& entry : sub.entries)
            popup.AppendMenu(MF_STRING, entry.id, entry.caption.c_str());
        // Detach hands the submenu to the top menu, which destroys it along with itself; otherwise
        // popup's destructor would destroy it at the end of this pass.
        top.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(popup.Detach()), sub.title.c_str());
    }
    SendCompileData(hTarget, linkmenu::kColumnClickedCode, nColumn);
    top.TrackPopupMenu(TPM_LEFTBUTTON, pt.x, pt.y, hTarget);
}
