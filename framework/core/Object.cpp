#include "framework/core/Object.h"

#include <cstdlib>
#include <cstring>
#include <atomic>

#include "framework/core/Exceptions.h"

namespace {

// Both are constant-initialised, so classes registering from static
// initialisers of other translation units never see them unconstructed (a
// std::mutex is not constant-initialised under every thread library). The
// lock is held for a list walk only.
constinit CRuntimeClass* g_pFirstClass = nullptr;
constinit std::atomic_flag g_classLock;

class RegistryLock {
public:
    RegistryLock() {
        while (g_classLock.test_and_set(std::memory_order_acquire)) g_classLock.wait(true);
    }
    ~RegistryLock() {
        g_classLock.clear(std::memory_order_release);
        g_classLock.notify_one();
    }
    RegistryLock(const RegistryLock&) = delete;
    RegistryLock& operator=(const RegistryLock&) = delete;
};

}  // namespace

CRuntimeClass CObject::classCObject = {
    "CObject", static_cast<int>(sizeof(CObject)), CRUNTIMECLASS_NO_SCHEMA, nullptr, nullptr,
    nullptr};
static CClassInit _classInit_CObject(&CObject::classCObject);

void AfxRegisterClass(CRuntimeClass* pClass) {
    if (pClass == nullptr) return;
    RegistryLock lock;
    for (CRuntimeClass* p = g_pFirstClass; p != nullptr; p = p->m_pNextClass) {
        if (p == pClass) return;
    }
    pClass->m_pNextClass = g_pFirstClass;
    g_pFirstClass = pClass;
}

CRuntimeClass* CRuntimeClass::FromName(LPCSTR lpszClassName) {
    if (lpszClassName == nullptr) return nullptr;
    RegistryLock lock;
    for (CRuntimeClass* p = g_pFirstClass; p != nullptr; p = p->m_pNextClass) {
        if (std::strcmp(p->m_lpszClassName, lpszClassName) == 0) return p;
    }
    return nullptr;
}

CObject* CRuntimeClass::CreateObject() {
    if (m_pfnCreateObject == nullptr) return nullptr;
    try {
        return (*m_pfnCreateObject)();
    } catch (CException* e) {
        e->Delete();
        return nullptr;
    }
}

// Each binary links this framework statically, so the host and the module
// hold separate records for the classes they share (the values the host puts
// into the shared maps): a record of the same name and object size stands for
// the same class.
static bool SameClass(const CRuntimeClass* a, const CRuntimeClass* b) {
    if (a == b) return true;
    return a->m_nObjectSize == b->m_nObjectSize && a->m_lpszClassName != nullptr &&
           b->m_lpszClassName != nullptr && std::strcmp(a->m_lpszClassName, b->m_lpszClassName) == 0;
}

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* pBaseClass) const {
    if (pBaseClass == nullptr) return FALSE;
    for (const CRuntimeClass* p = this; p != nullptr; p = p->m_pBaseClass) {
        if (SameClass(p, pBaseClass)) return TRUE;
    }
    return FALSE;
}

CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }

void CObject::Serialize(CArchive&) {}

BOOL CObject::IsKindOf(const CRuntimeClass* pClass) const {
    return GetRuntimeClass()->IsDerivedFrom(pClass);
}

BOOL CObject::IsSerializable() const {
    return GetRuntimeClass()->m_wSchema != CRUNTIMECLASS_NO_SCHEMA;
}

void* CObject::operator new(size_t nSize) {
    void* p = std::malloc(nSize != 0 ? nSize : 1);
    if (p == nullptr) AfxThrowMemoryException();
    return p;
}

void* CObject::operator new[](size_t nSize) { return CObject::operator new(nSize); }

void CObject::operator delete(void* p) noexcept { std::free(p); }

void CObject::operator delete[](void* p) noexcept { std::free(p); }

CObject* AfxDynamicDownCast(const CRuntimeClass* pClass, CObject* pObject) {
    if (pObject != nullptr && pObject->IsKindOf(pClass)) return pObject;
    return nullptr;
}
