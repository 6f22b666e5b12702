// What the formula tree's algorithms need of a tree of items: the tree-view
// control implements it in the window, CMemItemStore in memory (the native
// tests and the command-line tools). The store never sorts: the algorithms
// say where each item goes.
#pragma once

#include <unordered_set>

#include "framework/core/CString.h"
#include "framework/core/Types.h"
#include "manager/FormulaTreeItem.h"

// Insertion places besides an item handle (the tree view's own values).
#define FT_INSERT_FIRST (reinterpret_cast<HTREEITEM>(static_cast<INT_PTR>(-0xFFFF)))
#define FT_INSERT_LAST (reinterpret_cast<HTREEITEM>(static_cast<INT_PTR>(-0xFFFE)))

class CFormulaItemStore {
public:
    virtual ~CFormulaItemStore() = default;

    // False once the window behind the store is gone: every item reads empty.
    virtual bool IsAlive() const { return true; }
    // A null parent is the top level; after is FT_INSERT_FIRST, FT_INSERT_LAST
    // or a child of parent. Null when the item cannot be made.
    virtual HTREEITEM Insert(HTREEITEM hParent, HTREEITEM hAfter, LPCSTR text, int nImage, int nSelectedImage,
                             DWORD_PTR data) = 0;
    // Deletes the item with everything below it (item data is not touched).
    virtual void Delete(HTREEITEM hItem) = 0;
    virtual void DeleteAll() = 0;
    virtual UINT GetCount() const = 0;

    virtual HTREEITEM GetRoot() const = 0;
    virtual HTREEITEM GetChild(HTREEITEM hItem) const = 0;
    virtual HTREEITEM GetNext(HTREEITEM hItem) const = 0;
    virtual HTREEITEM GetPrev(HTREEITEM hItem) const = 0;
    virtual HTREEITEM GetParent(HTREEITEM hItem) const = 0;

    virtual CString GetText(HTREEITEM hItem) const = 0;
    virtual void SetText(HTREEITEM hItem, LPCSTR text) = 0;
    virtual DWORD_PTR GetData(HTREEITEM hItem) const = 0;
    virtual void SetData(HTREEITEM hItem, DWORD_PTR data) = 0;
    virtual void GetImages(HTREEITEM hItem, int& nImage, int& nSelectedImage) const = 0;
    virtual UINT GetState(HTREEITEM hItem, UINT nMask) const = 0;
    virtual void SetState(HTREEITEM hItem, UINT nState, UINT nMask) = 0;
    // Whether the tree has a normal image list (the store walks write 0 and
    // 0 for the images of a tree without one).
    virtual bool HasImageList() const = 0;

    virtual HTREEITEM GetSelected() const = 0;
    virtual void Select(HTREEITEM hItem) = 0;
    virtual void SelectDropTarget(HTREEITEM hItem) = 0;
    virtual void Expand(HTREEITEM hItem) = 0;
    virtual void Collapse(HTREEITEM hItem) = 0;
    virtual bool IsExpanded(HTREEITEM hItem) const = 0;
    virtual void EnsureVisible(HTREEITEM hItem) = 0;
    // Scrolls so that the item is the first one shown.
    virtual void ScrollToTop(HTREEITEM hItem) = 0;
};

// A plain tree in memory.
class CMemItemStore : public CFormulaItemStore {
public:
    CMemItemStore() = default;
    ~CMemItemStore() override;
    CMemItemStore(const CMemItemStore&) = delete;
    CMemItemStore& operator=(const CMemItemStore&) = delete;

    HTREEITEM Insert(HTREEITEM hParent, HTREEITEM hAfter, LPCSTR text, int nImage, int nSelectedImage,
                     DWORD_PTR data) override;
    void Delete(HTREEITEM hItem) override;
    void DeleteAll() override;
    UINT GetCount() const override { return m_nCount; }

    HTREEITEM GetRoot() const override;
    HTREEITEM GetChild(HTREEITEM hItem) const override;
    HTREEITEM GetNext(HTREEITEM hItem) const override;
    HTREEITEM GetPrev(HTREEITEM hItem) const override;
    HTREEITEM GetParent(HTREEITEM hItem) const override;

    CString GetText(HTREEITEM hItem) const override;
    void SetText(HTREEITEM hItem, LPCSTR text) override;
    DWORD_PTR GetData(HTREEITEM hItem) const override;
    void SetData(HTREEITEM hItem, DWORD_PTR data) override;
    void GetImages(HTREEITEM hItem, int& nImage, int& nSelectedImage) const override;
    UINT GetState(HTREEITEM hItem, UINT nMask) const override;
    void SetState(HTREEITEM hItem, UINT nState, UINT nMask) override;
    bool HasImageList() const override { return m_bImageList; }
    void SetHasImageList(bool b) { m_bImageList = b; }

    HTREEITEM GetSelected() const override { return m_hSelected; }
    void Select(HTREEITEM hItem) override;
    void SelectDropTarget(HTREEITEM hItem) override { m_hDropTarget = hItem; }
    HTREEITEM GetDropTarget() const { return m_hDropTarget; }
    void Expand(HTREEITEM hItem) override;
    void Collapse(HTREEITEM hItem) override;
    bool IsExpanded(HTREEITEM hItem) const override;
    void EnsureVisible(HTREEITEM hItem) override {}
    void ScrollToTop(HTREEITEM hItem) override { m_hTop = hItem; }
    HTREEITEM GetTop() const { return m_hTop; }

private:
    struct Node;
    Node* NodeOf(HTREEITEM hItem) const;
    void Unlink(Node* p);
    void Free(Node* p);

    Node* m_pFirst = nullptr;  // first top-level item
    UINT m_nCount = 0;
    bool m_bImageList = true;
    HTREEITEM m_hSelected = nullptr;
    HTREEITEM m_hDropTarget = nullptr;
    HTREEITEM m_hTop = nullptr;
    std::unordered_set<const Node*> m_live;  // every item, to tell a stale handle apart
};
