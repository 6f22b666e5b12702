// Run-time class information and the common base of the framework's objects.
//
// Every framework object starts with one vtable pointer whose first three
// slots are, in this order: GetRuntimeClass, the destructor, Serialize. Objects
// cross into the host by pointer, so that order and the 4-byte size of CObject
// are fixed (pinned below).
#pragma once

#include <cstddef>

#include "framework/core/Types.h"

class CObject;
class CArchive;

// Schema number of classes that cannot be serialized.
#define CRUNTIMECLASS_NO_SCHEMA 0xFFFFu
// Or-ed into a schema: loading accepts any stored schema and leaves it in the
// archive for Serialize to query (CArchive::GetObjectSchema).
#define VERSIONABLE_SCHEMA 0x80000000u

// One static instance per class, constant-initialised, so that base pointers
// and names are valid before any dynamic initialisation runs.
struct CRuntimeClass {
    LPCSTR m_lpszClassName;
    int m_nObjectSize;
    UINT m_wSchema;                    // CRUNTIMECLASS_NO_SCHEMA if not serializable
    CObject* (*m_pfnCreateObject)();   // null unless DYNCREATE or SERIAL
    CRuntimeClass* m_pBaseClass;       // null only for CObject
    CRuntimeClass* m_pNextClass;       // link in the by-name registry

    // A new default-constructed object, or null if the class has no factory
    // or construction failed.
    CObject* CreateObject();
    BOOL IsDerivedFrom(const CRuntimeClass* pBaseClass) const;
    // Registered class with exactly this name, or null.
    static CRuntimeClass* FromName(LPCSTR lpszClassName);
};

// Adds a class to the by-name registry (the IMPLEMENT_ macros do this from a
// static initialiser). Registering the same class twice is harmless.
void AfxRegisterClass(CRuntimeClass* pClass);

struct CClassInit {
    explicit CClassInit(CRuntimeClass* pClass) { AfxRegisterClass(pClass); }
};

class CObject {
public:
    virtual CRuntimeClass* GetRuntimeClass() const;
    virtual ~CObject() = default;
    virtual void Serialize(CArchive& ar);

    BOOL IsKindOf(const CRuntimeClass* pClass) const;
    BOOL IsSerializable() const;

    static CRuntimeClass classCObject;

    // Objects come from the C runtime heap (malloc/free): they may be freed
    // by another binary. Failure throws CMemoryException*.
    static void* operator new(size_t nSize);
    static void* operator new[](size_t nSize);
    static void* operator new(size_t, void* p) noexcept { return p; }
    static void* operator new[](size_t, void* p) noexcept { return p; }
    static void operator delete(void* p) noexcept;
    static void operator delete[](void* p) noexcept;
    static void operator delete(void*, void*) noexcept {}
    static void operator delete[](void*, void*) noexcept {}

protected:
    CObject() = default;
    // Protected so that a CObject cannot be sliced by copying; derived
    // classes may still copy their base part.
    CObject(const CObject&) = default;
    CObject& operator=(const CObject&) = default;
};

static_assert(sizeof(CObject) == 4, "CObject is exactly one vtable pointer");

// Reads one object written by CArchive's object form and checks its class;
// used by IMPLEMENT_SERIAL so that this header does not need Archive.h.
CObject* AfxReadObjectFromArchive(CArchive& ar, const CRuntimeClass* pClassRequested);

// pObject if it is of class pClass or derived from it, else null.
CObject* AfxDynamicDownCast(const CRuntimeClass* pClass, CObject* pObject);

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

#define DYNAMIC_DOWNCAST(class_name, object) \
    (static_cast<class_name*>(AfxDynamicDownCast(RUNTIME_CLASS(class_name), (object))))

#define DECLARE_DYNAMIC(class_name) \
public: \
    static CRuntimeClass class##class_name; \
    CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name) \
    DECLARE_DYNAMIC(class_name) \
    static CObject* CreateObject();

#define DECLARE_SERIAL(class_name) \
    DECLARE_DYNCREATE(class_name) \
    friend CArchive& operator>>(CArchive& ar, class_name*& pOb);

#define IMPLEMENT_RUNTIMECLASS_(class_name, base_class_name, wSchema, pfnNew) \
    CRuntimeClass class_name::class##class_name = { \
        #class_name, static_cast<int>(sizeof(class_name)), (wSchema), (pfnNew), \
        RUNTIME_CLASS(base_class_name), nullptr}; \
    static CClassInit _classInit_##class_name(&class_name::class##class_name); \
    CRuntimeClass* class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); }

#define IMPLEMENT_DYNAMIC(class_name, base_class_name) \
    IMPLEMENT_RUNTIMECLASS_(class_name, base_class_name, CRUNTIMECLASS_NO_SCHEMA, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name) \
    CObject* class_name::CreateObject() { return new class_name; } \
    IMPLEMENT_RUNTIMECLASS_(class_name, base_class_name, CRUNTIMECLASS_NO_SCHEMA, \
                            &class_name::CreateObject)

#define IMPLEMENT_SERIAL(class_name, base_class_name, wSchema) \
    CObject* class_name::CreateObject() { return new class_name; } \
    IMPLEMENT_RUNTIMECLASS_(class_name, base_class_name, (wSchema), &class_name::CreateObject) \
    [[maybe_unused]] CArchive& operator>>(CArchive& ar, class_name*& pOb) { \
        pOb = static_cast<class_name*>( \
            AfxReadObjectFromArchive(ar, RUNTIME_CLASS(class_name))); \
        return ar; \
    }
