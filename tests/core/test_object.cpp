// Run-time classes, dynamic creation, the object heap and the exceptions.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "framework/core/Archive.h"
#include "framework/core/Exceptions.h"
#include "framework/core/File.h"
#include "framework/core/Object.h"

namespace {

// A small hierarchy: CRtBase (serial) <- CRtMiddle (serial) <- CRtLeaf
// (dyncreate); CRtAbstract (dynamic, no factory) <- CRtConcrete (dyncreate).
class CRtBase : public CObject {
    DECLARE_SERIAL(CRtBase)
public:
    CRtBase() = default;
    void Serialize(CArchive& ar) override {
        // One body serves both directions, chosen by the archive's own mode. A store writes just
        // the 4 bytes of the int, which the vtable test below counts. CRtMiddle and CRtLeaf
        // inherit this, so m_extra and m_tail never reach an archive.
        if (ar.IsStoring()) ar << m_value; else ar >> m_value;
    }
    // The nonzero default lets the tests tell a constructed object from zeroed memory. It must
    // stay the first data member: the vtable test expects it at offset 4, right after the 32-bit
    // vtable pointer.
    int m_value = 7;
};
IMPLEMENT_SERIAL(CRtBase, CObject, 1)

class CRtMiddle : public CRtBase {
    DECLARE_SERIAL(CRtMiddle)
public:
    CRtMiddle() = default;
    double m_extra = 0.0;
};
// The schema differs from the 1 of CRtBase, so the record test would notice a class that reported
// its base's number instead of its own.
IMPLEMENT_SERIAL(CRtMiddle, CRtBase, 3)

class CRtLeaf : public CRtMiddle {
    DECLARE_DYNCREATE(CRtLeaf)
public:
    CRtLeaf() = default;
    // On the 32-bit layout these 5 bytes follow the 16 of CRtMiddle (vtable pointer, int, double):
    // 21, padded to 24. The recorded size has to include that padding to equal sizeof.
    char m_tail[5] = {};
};
IMPLEMENT_DYNCREATE(CRtLeaf, CRtMiddle)

class CRtAbstract : public CObject {
    DECLARE_DYNAMIC(CRtAbstract)
public:
    CRtAbstract() = default;
};
IMPLEMENT_DYNAMIC(CRtAbstract, CObject)

class CRtConcrete : public CRtAbstract {
    DECLARE_DYNCREATE(CRtConcrete)
public:
    CRtConcrete() = default;
};
IMPLEMENT_DYNCREATE(CRtConcrete, CRtAbstract)

struct ClassRecordCase {
    const CRuntimeClass* cls;
    const char* name;
    int size;
    UINT schema;
    // Compared as a pointer, so a record must link to the very record that RUNTIME_CLASS yields
    // for its base; nullptr marks the root of the hierarchy.
    const CRuntimeClass* base;
    bool hasFactory;
};

TEST(RuntimeClass, RecordsNameSizeSchemaBaseAndFactory) {
    // CObject's size is written as a literal 4, which pins it to a lone 32-bit vtable pointer: a
    // data member or a 64-bit build fails here. The other rows take sizeof and follow changes to
    // their classes.
    const ClassRecordCase cases[] = {
        {RUNTIME_CLASS(CObject), "CObject", 4, CRUNTIMECLASS_NO_SCHEMA, nullptr, false},
        {RUNTIME_CLASS(CRtBase), "CRtBase", (int)sizeof(CRtBase), 1, RUNTIME_CLASS(CObject), true},
        {RUNTIME_CLASS(CRtMiddle), "CRtMiddle", (int)sizeof(CRtMiddle), 3, RUNTIME_CLASS(CRtBase), true},
        {RUNTIME_CLASS(CRtLeaf), "CRtLeaf", (int)sizeof(CRtLeaf), CRUNTIMECLASS_NO_SCHEMA,
         RUNTIME_CLASS(CRtMiddle), true},
        {RUNTIME_CLASS(CRtAbstract), "CRtAbstract", (int)sizeof(CRtAbstract), CRUNTIMECLASS_NO_SCHEMA,
         RUNTIME_CLASS(CObject), false},
        {RUNTIME_CLASS(CFileException), "CFileException", (int)sizeof(CFileException),
         CRUNTIMECLASS_NO_SCHEMA, RUNTIME_CLASS(CException), false},
        {RUNTIME_CLASS(CMemFile), "CMemFile", (int)sizeof(CMemFile), CRUNTIMECLASS_NO_SCHEMA,
         RUNTIME_CLASS(CFile), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.cls->m_lpszClassName, c.name);
        EXPECT_EQ(c.cls->m_nObjectSize, c.size);
        EXPECT_EQ(c.cls->m_wSchema, c.schema);
        EXPECT_EQ(c.cls->m_pBaseClass, c.base);
        // This compares just the presence of a factory; that it builds the right class is left to
        // the CreateObject test.
        EXPECT_EQ(c.cls->m_pfnCreateObject != nullptr, c.hasFactory);
    }
}

TEST(RuntimeClass, IsKindOfFollowsTheWholeBaseChainAndNoFurther) {
    CRtLeaf leaf;
    CRtMiddle middle;
    CRtConcrete concrete;
    CFileException fileError;
    // The rows climb from CRtLeaf to the root, then try a sibling branch, a derived class and a
    // null class. The last three kinds must be answered with false, the null one without being
    // read.
    struct Case {
        const CObject* obj;
        const CRuntimeClass* cls;
        bool expected;
    } cases[] = {
        {&leaf, RUNTIME_CLASS(CRtLeaf), true},
        {&leaf, RUNTIME_CLASS(CRtMiddle), true},
        {&leaf, RUNTIME_CLASS(CRtBase), true},
        {&leaf, RUNTIME_CLASS(CObject), true},
        {&leaf, RUNTIME_CLASS(CRtAbstract), false},
        {&middle, RUNTIME_CLASS(CRtLeaf), false},  // a base is not its derived class
        {&middle, RUNTIME_CLASS(CRtBase), true},
        {&concrete, RUNTIME_CLASS(CRtAbstract), true},
        {&concrete, RUNTIME_CLASS(CRtBase), false},
        {&fileError, RUNTIME_CLASS(CException), true},
        {&fileError, RUNTIME_CLASS(CArchiveException), false},
        {&leaf, nullptr, false},
    };
    for (const auto& c : cases) {
        // The class of the last row is null, so its name is read only after a check. Starting with
        // a std::string makes + join text instead of adding pointers.
        SCOPED_TRACE(std::string(c.obj->GetRuntimeClass()->m_lpszClassName) + " of " +
                     (c.cls ? c.cls->m_lpszClassName : "null"));
        // IsKindOf gives an integer BOOL; comparing it with FALSE accepts any nonzero value as
        // true.
        EXPECT_EQ(c.obj->IsKindOf(c.cls) != FALSE, c.expected);
    }
}

TEST(RuntimeClass, AnotherBinarysRecordOfTheSameClassMatchesByNameAndSize) {
    // What a second binary linking the framework holds for CRtMiddle: its own
    // record, same name and size, its own base chain.
    const CRuntimeClass* mine = RUNTIME_CLASS(CRtMiddle);
    // The copies live at other addresses, so comparing record pointers alone would never match
    // them. The base link of theirs is redirected as well, or its chain would lead straight back
    // to this binary's records.
    CRuntimeClass theirsBase = *RUNTIME_CLASS(CRtBase);
    CRuntimeClass theirs = *mine;
    theirs.m_pBaseClass = &theirsBase;
    CRuntimeClass otherSize = *mine;
    // Each altered copy differs from the real record in one property, here the size and below the
    // name, so each refusal shows that this property alone is enough to prevent a match.
    otherSize.m_nObjectSize += 4;
    CRuntimeClass otherName = *mine;
    otherName.m_lpszClassName = "CRtMiddle2";
    CRtLeaf leaf;
    CRtBase base;
    // The match comes one step up: CRtLeaf's own record differs in name, then that of CRtMiddle
    // agrees with theirs in name and size.
    EXPECT_TRUE(leaf.IsKindOf(&theirs));
    EXPECT_TRUE(leaf.IsKindOf(&theirsBase));
    EXPECT_FALSE(base.IsKindOf(&theirs));  // still no derived class of its base
    EXPECT_FALSE(leaf.IsKindOf(&otherSize));
    EXPECT_FALSE(leaf.IsKindOf(&otherName));
    // The reverse direction: the walk starts in the foreign record, reaches theirsBase, and must
    // accept it as this binary's CRtBase although the addresses differ.
    EXPECT_TRUE(theirs.IsDerivedFrom(RUNTIME_CLASS(CRtBase)));
}

TEST(RuntimeClass, GetRuntimeClassReportsTheMostDerivedClassThroughABasePointer) {
    CRtLeaf leaf;
    const CObject* p = &leaf;
    EXPECT_EQ(p->GetRuntimeClass(), RUNTIME_CLASS(CRtLeaf));
    CMemFile mem;
    const CFile* f = &mem;
    EXPECT_EQ(f->GetRuntimeClass(), RUNTIME_CLASS(CMemFile));
}

TEST(RuntimeClass, CreateObjectMakesAnObjectOfThatClassOrNullWithoutFactory) {
    for (CRuntimeClass* cls : {RUNTIME_CLASS(CRtBase), RUNTIME_CLASS(CRtMiddle), RUNTIME_CLASS(CRtLeaf),
                               RUNTIME_CLASS(CRtConcrete)}) {
        SCOPED_TRACE(cls->m_lpszClassName);
        CObject* p = cls->CreateObject();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->GetRuntimeClass(), cls);
        // Deleting through CObject* depends on the virtual destructor to destroy the derived
        // object.
        delete p;
    }
    EXPECT_EQ(RUNTIME_CLASS(CRtAbstract)->CreateObject(), nullptr);
    EXPECT_EQ(RUNTIME_CLASS(CObject)->CreateObject(), nullptr);

    // The cast is unchecked and holds because the factory belongs to CRtBase itself. Finding 7 in
    // the object shows that the factory ran the constructor and did not just hand out memory.
    CRtBase* made = static_cast<CRtBase*>(RUNTIME_CLASS(CRtBase)->CreateObject());
    EXPECT_EQ(made->m_value, 7);  // default-constructed
    delete made;
}

TEST(RuntimeClass, FromNameFindsRegisteredClassesByExactName) {
    EXPECT_EQ(CRuntimeClass::FromName("CRtBase"), RUNTIME_CLASS(CRtBase));
    EXPECT_EQ(CRuntimeClass::FromName("CRtLeaf"), RUNTIME_CLASS(CRtLeaf));
    EXPECT_EQ(CRuntimeClass::FromName("CRtAbstract"), RUNTIME_CLASS(CRtAbstract));
    EXPECT_EQ(CRuntimeClass::FromName("CObject"), RUNTIME_CLASS(CObject));
    EXPECT_EQ(CRuntimeClass::FromName("CArchiveException"), RUNTIME_CLASS(CArchiveException));
    // Wrong case, a shortened name and a lengthened one must all miss, which rules out a
    // case-blind or prefix comparison.
    for (const char* missing : {"crtbase", "CRtBas", "CRtBaseX", "", "CNoSuchClass"}) {
        SCOPED_TRACE(missing);
        EXPECT_EQ(CRuntimeClass::FromName(missing), nullptr);
    }
    EXPECT_EQ(CRuntimeClass::FromName(nullptr), nullptr);

    // Created by name, as archive loading does.
    CObject* p = CRuntimeClass::FromName("CRtMiddle")->CreateObject();
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->IsKindOf(RUNTIME_CLASS(CRtBase)));
    delete p;
}

TEST(RuntimeClass, SerializableOnlyWithASchema) {
    CRtBase base;
    // Both serializable bases of CRtLeaf have schemas, 1 and 3, yet it must not count as
    // serializable: the answer comes from the object's own class and is not inherited.
    CRtLeaf leaf;
    CRtConcrete concrete;
    EXPECT_TRUE(base.IsSerializable());
    EXPECT_FALSE(leaf.IsSerializable());  // DYNCREATE gives a factory, not a schema
    EXPECT_FALSE(concrete.IsSerializable());
}

TEST(RuntimeClass, DynamicDowncastChecksTheClass) {
    CRtLeaf leaf;
    CObject* p = &leaf;
    EXPECT_EQ(DYNAMIC_DOWNCAST(CRtMiddle, p), &leaf);
    EXPECT_EQ(DYNAMIC_DOWNCAST(CRtAbstract, p), nullptr);
    // A null object gives null back, so a caller can test the result once for both a missing
    // object and a wrong class.
    EXPECT_EQ(DYNAMIC_DOWNCAST(CRtBase, static_cast<CObject*>(nullptr)), nullptr);
}

// The host calls through the vtable of objects it is lent: GetRuntimeClass
// is the first slot and Serialize follows the destructor (GCC's ABI gives the
// destructor two slots: complete and deleting).
#ifdef _WIN32
typedef CRuntimeClass*(__attribute__((thiscall)) * GetClassSlot)(const CObject*);
// On 32-bit Windows a member function takes this in a register, so the pointer type has to name
// thiscall or the callee would read a wrong object. The reference parameter is passed as a plain
// pointer.
typedef void(__attribute__((thiscall)) * SerializeSlot)(CObject*, CArchive*);
#else
// Here this travels like an ordinary first argument, so no calling convention needs naming.
typedef CRuntimeClass* (*GetClassSlot)(const CObject*);
typedef void (*SerializeSlot)(CObject*, CArchive*);
#endif

TEST(RuntimeClass, VtableStartsWithGetRuntimeClassThenDestructorThenSerialize) {
    CRtBase obj;
    obj.m_value = 0x01020304;
    // The object's first word is its vtable pointer. The slots are 0 for GetRuntimeClass, 1 and 2
    // for the destructors and 3 for Serialize; a virtual function declared ahead of these would
    // shift them and break callers that use fixed slots.
    void** vtbl = *reinterpret_cast<void***>(&obj);
    EXPECT_EQ(reinterpret_cast<GetClassSlot>(vtbl[0])(&obj), RUNTIME_CLASS(CRtBase));

    CMemFile mem;
    {
        CArchive ar(&mem, CArchive::store);
        reinterpret_cast<SerializeSlot>(vtbl[3])(&obj, &ar);
        // The archive buffers its output, so it is closed before the length and bytes of mem are
        // examined.
        ar.Close();
    }
    ASSERT_EQ(mem.GetLength(), 4u);
    // 0x01020304 is stored low byte first, giving 04 03 02 01. Four different bytes make a wrong
    // order visible, which a value such as 7 would show less clearly.
    EXPECT_EQ(std::memcmp(mem.GetBuffer(), "\x04\x03\x02\x01", 4), 0);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&obj.m_value) - reinterpret_cast<std::uintptr_t>(&obj), 4u);
}

TEST(ObjectHeap, NewAndDeleteUseTheRuntimeHeapInAllForms) {
    // Memory of the runtime heap may be freed by another binary with free().
    CRtBase* one = new CRtBase;
    EXPECT_EQ(one->m_value, 7);
    delete one;

    CRtBase* many = new CRtBase[3];
    // Writing to the last element while the first keeps its 7 shows that the elements are separate
    // objects. The array must go back through delete[], which destroys all three.
    many[2].m_value = 9;
    EXPECT_EQ(many[0].m_value, 7);
    delete[] many;

    // Raw bytes carry no alignment of their own, so it is requested explicitly. The object is
    // later ended by a direct destructor call, because delete would try to free stack memory.
    alignas(CRtBase) unsigned char storage[sizeof(CRtBase)];
    CRtBase* placed = new (storage) CRtBase;
    EXPECT_EQ(static_cast<void*>(placed), static_cast<void*>(storage));
    placed->~CRtBase();
}

TEST(ObjectHeap, AllocationFailureThrowsTheMemoryException) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer aborts on impossible allocations instead of failing them";
#else
    bool caught = false;
    try {
        // As a 32-bit size_t, -64 becomes 4294967232, more than the heap can supply, yet far
        // enough from the limit that a small header added to it does not wrap round to a small
        // request. Calling the operator directly keeps constructors out of the test.
        void* p = CObject::operator new(static_cast<size_t>(-64));
        CObject::operator delete(p);
    } catch (CMemoryException* e) {
        caught = true;
        e->Delete();
    }
    EXPECT_TRUE(caught);
#endif
}

// --- exceptions ------------------------------------------------------------

class CCountedException : public CException {
public:
    explicit CCountedException(int* pDestroyed) : m_pDestroyed(pDestroyed) {}
    // Counts destructor runs in the caller's int, which therefore has to outlive the exception.
    ~CCountedException() override { ++*m_pDestroyed; }
    int* m_pDestroyed;
};

TEST(Exceptions, DeleteFreesAHeapExceptionButNeverAStackOrCopiedOne) {
    int destroyed = 0;
    try {
        throw new CCountedException(&destroyed);
    } catch (CException* e) {
        e->Delete();
    }
    EXPECT_EQ(destroyed, 1);

    {
        CCountedException onStack(&destroyed);
        // The count stays at 1 after this call, so the object is still alive; leaving the block
        // then destroys it once and gives 2.
        onStack.Delete();  // must not free stack memory
        EXPECT_EQ(destroyed, 1);
    }
    EXPECT_EQ(destroyed, 2);

    CFileException* heap = new CFileException(CFileException::diskFull, 112, "a.dat");
    {
        // The source is on the heap, so a copy that took over its heap state would be freed here
        // as if it were too. The fields are read after Delete to show that the copy is intact.
        CFileException copy(*heap);
        copy.Delete();  // a copy of a heap exception is not on the heap
        EXPECT_EQ(copy.m_cause, CFileException::diskFull);
        EXPECT_STREQ(copy.m_strFileName, "a.dat");
    }
    heap->Delete();

    CCountedException* kept = new CCountedException(&destroyed);
    {
        // From 2, the end of this block destroys notAuto and gives 3. Had the assignment carried
        // over the stack state, kept->Delete() would free nothing and the count would stay at 3
        // instead of reaching 4.
        CCountedException notAuto(&destroyed);
        *kept = notAuto;  // assignment keeps kept's own heap state
    }
    EXPECT_EQ(destroyed, 3);
    kept->Delete();
    EXPECT_EQ(destroyed, 4);
}

TEST(Exceptions, NestedNewStillKnowsEachHeapException) {
    struct CHolder : public CException {
        explicit CHolder(CException* inner) : m_pInner(inner) {}
        // The holder owns the inner exception. A count of 1 therefore proves two things: the outer
        // object was recognised as a heap object and destroyed, and so was the inner one.
        ~CHolder() override { m_pInner->Delete(); }
        CException* m_pInner;
    };
    int destroyed = 0;
    // Both allocations can take place before the outer constructor runs. Heap tracking that
    // remembered just the latest address would lose the outer object once the inner one was
    // allocated.
    CHolder* outer = new CHolder(new CCountedException(&destroyed));
    outer->Delete();
    EXPECT_EQ(destroyed, 1);
}

TEST(Exceptions, MemoryExceptionIsOnePreallocatedObject) {
    CMemoryException* first = nullptr;
    CMemoryException* second = nullptr;
    try {
        AfxThrowMemoryException();
    } catch (CMemoryException* e) {
        first = e;
        // Delete must leave this object usable: the same address is thrown again below, and its
        // message is read after both calls.
        e->Delete();
    }
    try {
        AfxThrowMemoryException();
    } catch (CException* e) {
        second = static_cast<CMemoryException*>(e);
        EXPECT_TRUE(e->IsKindOf(RUNTIME_CLASS(CMemoryException)));
        e->Delete();
    }
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    char msg[64];
    EXPECT_TRUE(first->GetErrorMessage(msg, sizeof msg));
    EXPECT_GT(std::strlen(msg), 0u);
}

TEST(Exceptions, ThrowHelpersCarryCauseErrorAndName) {
    try {
        AfxThrowFileException(CFileException::sharingViolation, 32, "数据.dat");
        FAIL();
    } catch (CFileException* e) {
        EXPECT_EQ(e->m_cause, CFileException::sharingViolation);
        EXPECT_EQ(e->m_lOsError, 32);
        EXPECT_STREQ(e->m_strFileName, "数据.dat");
        e->Delete();
    }
    try {
        AfxThrowFileException(CFileException::genericException);
        FAIL();
    } catch (CFileException* e) {
        // Leaving out the optional arguments gives -1 for the system error and no file name, so -1
        // rather than 0 means that no error number was supplied.
        EXPECT_EQ(e->m_lOsError, -1);
        EXPECT_TRUE(e->m_strFileName.IsEmpty());
        e->Delete();
    }
    try {
        AfxThrowArchiveException(CArchiveException::badSchema, "x.exp");
        FAIL();
    } catch (CArchiveException* e) {
        EXPECT_EQ(e->m_cause, CArchiveException::badSchema);
        EXPECT_STREQ(e->m_strFileName, "x.exp");
        e->Delete();
    }
    struct Thrower {
        void (*fn)();
        const CRuntimeClass* cls;
    } throwers[] = {
        {&AfxThrowInvalidArgException, RUNTIME_CLASS(CInvalidArgException)},
        {&AfxThrowNotSupportedException, RUNTIME_CLASS(CNotSupportedException)},
    };
    for (const auto& t : throwers) {
        SCOPED_TRACE(t.cls->m_lpszClassName);
        // Declared outside the try and reset for each row, so a function that returns without
        // throwing leaves null and fails the comparison.
        const CRuntimeClass* got = nullptr;
        try {
            t.fn();
        } catch (CException* e) {
            // The class is taken before Delete, after which e may no longer exist; the record
            // itself stays valid.
            got = e->GetRuntimeClass();
            e->Delete();
        }
        EXPECT_EQ(got, t.cls);
    }
}

TEST(Exceptions, ErrorMessageIsCutOnACharacterBoundaryAndTerminated) {
    CFileException e(CFileException::fileNotFound, 2, "中文");  // D6 D0 CE C4
    char full[128];
    ASSERT_TRUE(e.GetErrorMessage(full, sizeof full));
    std::string text = full;
    ASSERT_GE(text.size(), 4u);
    EXPECT_EQ(text.substr(text.size() - 4), "\xD6\xD0\xCE\xC4");

    // Room for all but the last byte: the last character must go as a whole.
    char cut[128];
    std::memset(cut, 'X', sizeof cut);
    // The size includes the terminator, so one text byte too few fits. With a text of 20 bytes, 19
    // would fit, but the 19th is the lead byte CE; it is dropped together with its missing partner
    // and 18 remain.
    e.GetErrorMessage(cut, static_cast<UINT>(text.size()));
    EXPECT_EQ(std::string(cut), text.substr(0, text.size() - 2));

    char one[1] = {'X'};
    e.GetErrorMessage(one, 1);
    EXPECT_EQ(one[0], '\0');
    EXPECT_TRUE(e.GetErrorMessage(nullptr, 0));  // nothing to write into

    // The outputs start with values that cannot pass for results: 99 and "junk". A plain
    // CException has no message and returns FALSE, but must still empty the buffer and clear the
    // help number.
    UINT help = 99;
    CException plain;
    char none[8] = "junk";
    EXPECT_FALSE(plain.GetErrorMessage(none, sizeof none, &help));
    EXPECT_EQ(none[0], '\0');
    EXPECT_EQ(help, 0u);
}

TEST(Exceptions, SystemErrorsMapToFileCauses) {
    // The keys are Windows error numbers. The last row stands for a number without a mapping,
    // which must fall back to genericException.
    struct Case {
        LONG os;
        int cause;
    } winCases[] = {
        {0, CFileException::none},           {2, CFileException::fileNotFound},
        {3, CFileException::badPath},        {4, CFileException::tooManyOpenFiles},
        {5, CFileException::accessDenied},   {32, CFileException::sharingViolation},
        {33, CFileException::lockViolation}, {38, CFileException::endOfFile},
        {112, CFileException::diskFull},     {131, CFileException::badSeek},
        {16, CFileException::removeCurrentDir}, {82, CFileException::directoryFull},
        {99999, CFileException::genericException},
    };
    for (const auto& c : winCases) {
        SCOPED_TRACE(c.os);
        EXPECT_EQ(CFileException::OsErrorToException(c.os), c.cause);
    }
    // errno values have a mapping of their own, since the same number can mean something else as a
    // Windows error. Two of them, EACCES and EISDIR, share one cause.
    struct ErrnoCase {
        int err;
        int cause;
    } errnoCases[] = {
        {0, CFileException::none},          {ENOENT, CFileException::fileNotFound},
        {ENOTDIR, CFileException::badPath}, {EMFILE, CFileException::tooManyOpenFiles},
        {EACCES, CFileException::accessDenied}, {EISDIR, CFileException::accessDenied},
        {ENOSPC, CFileException::diskFull}, {ESPIPE, CFileException::badSeek},
        {EIO, CFileException::hardIO},      {EBADF, CFileException::invalidFile},
    };
    for (const auto& c : errnoCases) {
        SCOPED_TRACE(c.err);
        EXPECT_EQ(CFileException::ErrnoToException(c.err), c.cause);
    }
    try {
        CFileException::ThrowOsError(3, "q");
    } catch (CFileException* e) {
        // The mapped cause and the raw number are both kept, so a handler can still see which
        // system error lay behind the cause.
        EXPECT_EQ(e->m_cause, CFileException::badPath);
        EXPECT_EQ(e->m_lOsError, 3);
        e->Delete();
    }
}

}  // namespace
