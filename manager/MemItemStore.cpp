/*
 * Keeps a tree of text items in memory and hands out node addresses as opaque item handles. A
 * handle passed in goes through NodeOf, which looks it up in m_live, so an unknown one gives an
 * empty answer or no change. Insert enters a node in the sibling links, m_live and m_nCount
 * together. Delete takes the top node out of the links with Unlink, then Free removes its whole
 * subtree from the other two.
 */
#include "manager/FormulaItemStore.h"

struct CMemItemStore::Node {
    Node* parent = nullptr;
    Node* first = nullptr;
    Node* next = nullptr;
    Node* prev = nullptr;
    CString text;
    int image = 0;
    int selectedImage = 0;
    DWORD_PTR data = 0;
    UINT state = 0;
    bool expanded = false;
};

CMemItemStore::~CMemItemStore() { DeleteAll(); }

CMemItemStore::Node* CMemItemStore::NodeOf(HTREEITEM hItem) const
{
    const Node* p = reinterpret_cast<const Node*>(hItem);
    // The address is looked up in the live set before anything reads through it, so a handle that
    // is not in the set is never dereferenced.
    return (p && m_live.count(p)) ? const_cast<Node*>(p) : nullptr;
}

static HTREEITEM Handle(const void* p) { return reinterpret_cast<HTREEITEM>(const_cast<void*>(p)); }

HTREEITEM CMemItemStore::Insert(HTREEITEM hParent, HTREEITEM hAfter, LPCSTR text, int nImage, int nSelectedImage,
                                DWORD_PTR data)
{
    Node* parent = NodeOf(hParent);
    if (hParent && !parent)
        return nullptr;
    Node* after = nullptr;
    if (hAfter != FT_INSERT_FIRST && hAfter != FT_INSERT_LAST) {
        after = NodeOf(hAfter);
        if (!after || after->parent != parent)
            return nullptr;
    }
    // A reference, so that assigning it below changes the parent's child list or the root list,
    // whichever receives the node.
    Node*& first = parent ? parent->first : m_pFirst;
    if (hAfter == FT_INSERT_LAST) {
        after = first;
        while (after && after->next)
            after = after->next;
    }
    Node* p = new Node;
    p->parent = parent;
    p->text = text;
    p->image = nImage;
    p->selectedImage = nSelectedImage;
    p->data = data;
    if (after) {
        p->prev = after;
        p->next = after->next;
        // With A and B linked and p going in after A, B's prev must be set while A's next still
        // leads to B.
        if (after->next)
            after->next->prev = p;
        after->next = p;
    } else {
        p->next = first;
        if (first)
            first->prev = p;
        first = p;
    }
    m_live.insert(p);
    ++m_nCount;
    return Handle(p);
}

void CMemItemStore::Unlink(Node* p)
{
    if (p->prev)
        p->prev->next = p->next;
    else if (p->parent)
        p->parent->first = p->next;
    else
        m_pFirst = p->next;
    if (p->next)
        p->next->prev = p->prev;
}

// Leaves the parent's and siblings' links alone, so the top node must be unlinked first.
// Descendants need no unlinking because their parent goes too.
void CMemItemStore::Free(Node* p)
{
    for (Node* c = p->first; c;) {
        // Read before the recursive call, which deletes c.
        Node* next = c->next;
        Free(c);
        c = next;
    }
    const HTREEITEM h = Handle(p);
    if (m_hSelected == h)
        m_hSelected = nullptr;
    if (m_hDropTarget == h)
        m_hDropTarget = nullptr;
    if (m_hTop == h)
        m_hTop = nullptr;
    m_live.erase(p);
    --m_nCount;
    delete p;
}

void CMemItemStore::Delete(HTREEITEM hItem)
{
    if (Node* p = NodeOf(hItem)) {
        Unlink(p);
        Free(p);
    }
}

void CMemItemStore::DeleteAll()
{
    // Unlink moves m_pFirst on to the next root each time, which is what ends the loop.
    while (m_pFirst)
        Delete(Handle(m_pFirst));
}

HTREEITEM CMemItemStore::GetRoot() const { return Handle(m_pFirst); }

HTREEITEM CMemItemStore::GetChild(HTREEITEM hItem) const
{
    const Node* p = NodeOf(hItem);
    return p ? Handle(p->first) : nullptr;
}

HTREEITEM CMemItemStore::GetNext(HTREEITEM hItem) const
{
    const Node* p = NodeOf(hItem);
    return p ? Handle(p->next) : nullptr;
}

HTREEITEM CMemItemStore::GetPrev(HTREEITEM hItem) const
{
    const Node* p = NodeOf(hItem);
    return p ? Handle(p->prev) : nullptr;
}

HTREEITEM CMemItemStore::GetParent(HTREEITEM hItem) const
{
    const Node* p = NodeOf(hItem);
    return p ? Handle(p->parent) : nullptr;
}

CString CMemItemStore::GetText(HTREEITEM hItem) const
{
    const Node* p = NodeOf(hItem);
    return p ? p->text : CString();
}

void CMemItemStore::SetText(HTREEITEM hItem, LPCSTR text)
{
    if (Node* p = NodeOf(hItem))
        p->text = text;
}

DWORD_PTR CMemItemStore::GetData(HTREEITEM hItem) const
{
    const Node* p = NodeOf(hItem);
    return p ? p->data : 0;
}

void CMemItemStore::SetData(HTREEITEM hItem, DWORD_PTR data)
{
    if (Node* p = NodeOf(hItem))
        p->data = data;
}

void CMemItemStore::GetImages(HTREEITEM hItem, int& nImage, int& nSelectedImage) const
{
    const Node* p = NodeOf(hItem);
    nImage = p ? p->image : 0;
    nSelectedImage = p ? p->selectedImage : 0;
}

UINT CMemItemStore::GetState(HTREEITEM hItem, UINT nMask) const
{
    const Node* p = NodeOf(hItem);
    return p ? (p->state & nMask) : 0;
}

void CMemItemStore::SetState(HTREEITEM hItem, UINT nState, UINT nMask)
{
    // Bits outside nMask keep their value: state 6 with nState 1 and nMask 3 becomes (6 & ~3) | 1
    // = 5.
    if (Node* p = NodeOf(hItem))
        p->state = (p->state & ~nMask) | (nState & nMask);
}

// An unknown or null handle clears the selection instead of keeping the old one.
void CMemItemStore::Select(HTREEITEM hItem) { m_hSelected = NodeOf(hItem) ? hItem : nullptr; }

void CMemItemStore::Expand(HTREEITEM hItem)
{
    if (Node* p = NodeOf(hItem))
        p->expanded = true;
}

void CMemItemStore::Collapse(HTREEITEM hItem)
{
    if (Node* p = NodeOf(hItem))
        p->expanded = false;
}

bool CMemItemStore::IsExpanded(HTREEITEM hItem) const
{
    const Node* p = NodeOf(hItem);
    return p && p->expanded;
}
