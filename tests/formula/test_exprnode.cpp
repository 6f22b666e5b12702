// Expression-tree storage: node release rules, copies that share payloads,
// trees of any depth, and the tree queries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ExprTestSupport.h"
#include "formula/ExprNode.h"

using namespace exprtest;

namespace {

// Stands in for a payload object released through its virtual destructor
// (the formula copy of a reference, the data source of a data reference).
class CountedObject : public CObject {
public:
    CountedObject() { ++s_live; }
    ~CountedObject() override
    {
        ++s_deleted;
        --s_live;
    }
    // Counts the objects alive now, and s_deleted those destroyed since the last reset: a leak
    // leaves s_live above 0, a double release takes s_deleted past 1.
    static int s_live;
    static int s_deleted;
};
int CountedObject::s_live = 0;
int CountedObject::s_deleted = 0;

class ExprNodeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CountedObject::s_live = 0;
        CountedObject::s_deleted = 0;
    }
    void TearDown() override { EXPECT_EQ(CountedObject::s_live, 0) << "payload leaked"; }
};

CExprDataRef* NewDataRef()
{
    CExprDataRef* pRef = new CExprDataRef;
    // A CountedObject lies behind this pointer, so nothing may call a data-source method through
    // it; the tests only compare it or have it released.
    pRef->m_pDataSource = reinterpret_cast<CZRDataSource*>(new CountedObject);
    return pRef;
}

CExprFormulaRef* NewFormulaRef()
{
    CExprFormulaRef* pRef = new CExprFormulaRef;
    pRef->m_pValue = new CountedObject;
    pRef->m_strLine = "DIF";
    return pRef;
}

// A node of the given code owning a fresh payload of that code's kind.
CExprNode* NodeWithPayload(BYTE code)
{
    CExprNode* p = new CExprNode;
    p->m_nCode = code;
    p->SetText("NAME");
    switch (code) {
    // Payload and flag go in together, and the flag must be the one for this code: without that
    // pair FreeTree leaves the payload alone. Using |= keeps the flags already on the node.
    case kNodeCall: p->m_pPayload = new CExprFunCall; p->m_nFlags |= kNodeOwnsCall; break;
    case kNodeFormulaRef: p->m_pPayload = NewFormulaRef(); p->m_nFlags |= kNodeOwnsFormulaRef; break;
    case kNodeDataRef: p->m_pPayload = NewDataRef(); p->m_nFlags |= kNodeOwnsDataRef; break;
    default: break;
    }
    return p;
}

// Copies the node pointers into a vector so that one comparison checks count, order and identity;
// the nodes stay with their tree.
std::vector<CExprNode*> Args(const ParamList& list)
{
    std::vector<CExprNode*> v;
    for (int i = 0; i < list.GetCount(); ++i)
        v.push_back(list.GetAt(i));
    return v;
}

}  // namespace

TEST_F(ExprNodeTest, NewNodeIsEmptyWithConstantZero)
{
    CExprNode node;
    EXPECT_EQ(node.m_pLeft, nullptr);
    EXPECT_EQ(node.m_pRight, nullptr);
    EXPECT_EQ(node.m_pPayload, nullptr);
    EXPECT_EQ(node.m_nCode, kNodeNone);
    EXPECT_EQ(node.m_nFlags, 0);
    EXPECT_EQ(node.m_dConstant, 0.0);
    EXPECT_STREQ(node.GetText(), "");
}

TEST_F(ExprNodeTest, EachPayloadKindIsReleasedOnceWithItsNode)
{
    for (BYTE code : {kNodeFormulaRef, kNodeDataRef}) {
        SCOPED_TRACE(code);
        CountedObject::s_deleted = 0;
        FreeTree(NodeWithPayload(code));
        EXPECT_EQ(CountedObject::s_deleted, 1);
    }
    // A call holder has nothing countable; the sanitizers see its release.
    FreeTree(NodeWithPayload(kNodeCall));
}

TEST_F(ExprNodeTest, PayloadIsReleasedOnlyWhenFlagAndCodeMatch)
{
    // Flag of one kind on a node of another code: the payload is not the
    // node's to free.
    CExprFormulaRef* pRef = NewFormulaRef();
    CExprNode* p = new CExprNode;
    p->m_nCode = kNodeCall;
    p->m_nFlags = kNodeOwnsFormulaRef;
    p->m_pPayload = pRef;
    FreeTree(p);
    EXPECT_EQ(CountedObject::s_deleted, 0);
    // The holder outlived its node and still belongs to the test. Deleting it releases the
    // CountedObject, so the count goes from 0 to 1 and TearDown finds nothing alive.
    delete pRef;
    EXPECT_EQ(CountedObject::s_deleted, 1);
}

TEST_F(ExprNodeTest, CopiesShareEveryPayloadWhichOnlyTheSourceReleases)
{
    for (BYTE code : {kNodeCall, kNodeFormulaRef, kNodeDataRef}) {
        SCOPED_TRACE(code);
        CountedObject::s_deleted = 0;
        CExprNode* pSource = Node(kNodeAdd, NodeWithPayload(code), Number(2));
        CExprNode* pCopy = CopyTree(pSource);
        ASSERT_NE(pCopy->m_pLeft, pSource->m_pLeft);
        EXPECT_EQ(pCopy->m_pLeft->m_nCode, code);
        EXPECT_EQ(pCopy->m_pLeft->m_pPayload, pSource->m_pLeft->m_pPayload);
        // The copy holds the same payload pointer with the ownership bits cleared; had it kept
        // them, freeing both trees would release the payload twice.
        EXPECT_EQ(pCopy->m_pLeft->m_nFlags & kNodeOwnsPayload, 0);
        EXPECT_EQ(pSource->m_pLeft->m_nFlags & kNodeOwnsPayload, pSource->m_pLeft->m_nFlags & kNodeOwnsPayload);
        // The copy goes first: once the source is freed, the copy's payload pointers lead nowhere.
        FreeTree(pCopy);
        EXPECT_EQ(CountedObject::s_deleted, 0) << "the copy released a shared payload";
        // The source's payload is still whole (the sanitizers would see a
        // use after free here).
        if (code == kNodeCall) {
            EXPECT_EQ(pSource->m_pLeft->GetFunCall()->m_pArgs->GetCount(), 0);
        } else if (code == kNodeFormulaRef) {
            EXPECT_STREQ(pSource->m_pLeft->GetFormulaRef()->m_strLine, "DIF");
        }
        FreeTree(pSource);
        EXPECT_EQ(CountedObject::s_deleted, code == kNodeCall ? 0 : 1);
    }
}

TEST_F(ExprNodeTest, CopyKeepsConstantsAndMakesIndependentTexts)
{
    CExprNode* pSource = Node(kNodeMultiply, Number(-1.5), Leaf("CLOSE"));
    pSource->m_pRight->m_nFlags |= kNodeStringLiteral;
    CExprNode* pCopy = CopyTree(pSource);
    EXPECT_EQ(pCopy->m_nCode, kNodeMultiply);
    EXPECT_EQ(pCopy->m_pLeft->m_nCode, kNodeNumber);
    EXPECT_EQ(pCopy->m_pLeft->m_dConstant, -1.5);
    EXPECT_EQ(pCopy->m_pRight->m_nFlags, kNodeOwnsText | kNodeStringLiteral);
    EXPECT_NE(pCopy->m_pRight->m_pText, pSource->m_pRight->m_pText);
    // Unlike payloads, texts are duplicated, so changing the source and then freeing it must both
    // leave CLOSE in the copy.
    pSource->m_pRight->SetText("OPEN");
    EXPECT_STREQ(pCopy->m_pRight->GetText(), "CLOSE");
    FreeTree(pSource);
    EXPECT_STREQ(pCopy->m_pRight->GetText(), "CLOSE");
    FreeTree(pCopy);
    EXPECT_EQ(CopyTree(nullptr), nullptr);
}

TEST_F(ExprNodeTest, LongChainsAreCopiedAndFreedWithoutRecursion)
{
    // Spines of 100000 nodes in both directions and a zigzag; a recursive
    // walk would overflow the stack here.
    const int n = 100000;
    CExprNode* pLeftSpine = Number(0);
    CExprNode* pRightSpine = Number(0);
    CExprNode* pZigzag = Number(0);
    // Each round adds one level, so all three trees end 100000 levels deep. The first two hold
    // 99999 operators and 100000 numbers, the zigzag 99999 operators and one number. Odd rounds
    // hang the zigzag on the left and even ones on the right with the other child null, so the
    // walks must cope with a gap on either side.
    for (int i = 1; i < n; ++i) {
        pLeftSpine = Node(kNodeAdd, pLeftSpine, Number(i));
        pRightSpine = Node(kNodeAdd, Number(i), pRightSpine);
        pZigzag = (i % 2) ? Node(kNodeAdd, pZigzag, nullptr) : Node(kNodeAdd, nullptr, pZigzag);
    }
    for (CExprNode* pTree : {pLeftSpine, pRightSpine, pZigzag}) {
        CExprNode* pCopy = CopyTree(pTree);
        ASSERT_NE(pCopy, nullptr);
        // None of the codes here is a definition, so the query has to visit the whole tree before
        // it can say false.
        EXPECT_TRUE(TreeHasCode(pCopy, kDefinitionNodeCodes, kDefinitionNodeCodeCount) == false);
        FreeTree(pCopy);
        FreeTree(pTree);
    }
}

TEST_F(ExprNodeTest, TreeHasCodeFindsDefinitionsAnywhere)
{
    struct Case {
        const char* what;
        CExprNode* tree;
        bool expected;
    } cases[] = {
        {"null", nullptr, false},
        {"no definition", Node(kNodeAdd, Leaf("A"), Number(1)), false},
        {"at the root", Node(kNodeAssign, Leaf("A", kNodeAssign), Number(1)), true},
        {"deep on the right", Node(kNodeList, Leaf("X"), Node(kNodeAdd, Number(1), Leaf("B", kNodeOutput))), true},
        {"target leaf under an operator", Node(kNodeSubtract, Leaf("A", kNodeAssign), Number(1)), true},
    };
    for (const Case& c : cases) {
        // A node's code counts wherever it stands: the leaf coded kNodeAssign under a subtraction
        // is enough for true.
        EXPECT_EQ(TreeHasCode(c.tree, kDefinitionNodeCodes, kDefinitionNodeCodeCount), c.expected) << c.what;
        FreeTree(c.tree);
    }
    CExprNode* pTree = Node(kNodeAdd, Leaf("A"), Leaf("B", kNodeOutput));
    EXPECT_FALSE(TreeHasCode(pTree, kDefinitionNodeCodes, 1)) << "only the first n codes count";
    FreeTree(pTree);
}

TEST_F(ExprNodeTest, CollectArgumentsGivesCallArgumentsInOrder)
{
    // a,b,c parses as comma(comma(a,b),c)
    CExprNode* a = Leaf("A");
    CExprNode* b = Leaf("B");
    CExprNode* c = Leaf("C");
    CExprNode* pThree = Node(kNodeList, Node(kNodeList, a, b), c);
    ParamList three;
    CollectArguments(pThree, &three);
    // Compared before FreeTree, because the list holds pointers into the tree and owns none of the
    // nodes.
    EXPECT_EQ(Args(three), (std::vector<CExprNode*>{a, b, c}));
    FreeTree(pThree);

    // A single argument is the whole expression, not its first leaf.
    CExprNode* pSum = Node(kNodeAdd, Leaf("X"), Leaf("Y"));
    ParamList one;
    CollectArguments(pSum, &one);
    EXPECT_EQ(Args(one), (std::vector<CExprNode*>{pSum}));
    FreeTree(pSum);

    // Commas of a nested call stay with the call: F(X,Y),Z is two arguments.
    CExprNode* pCall = Node(kNodeCall, Node(kNodeList, Leaf("X"), Leaf("Y")), nullptr);
    CExprNode* z = Leaf("Z");
    CExprNode* pNested = Node(kNodeList, pCall, z);
    ParamList two;
    CollectArguments(pNested, &two);
    EXPECT_EQ(Args(two), (std::vector<CExprNode*>{pCall, z}));
    FreeTree(pNested);

    // A null tree neither adds to the list nor clears it, so the 2 from before stays. Only the
    // count is usable here, as the nodes are already freed.
    CollectArguments(nullptr, &two);
    EXPECT_EQ(two.GetCount(), 2);
}

TEST_F(ExprNodeTest, CollectArgumentsHandlesVeryLongArgumentLists)
{
    const int n = 20000;
    std::vector<CExprNode*> leaves{Number(0)};
    CExprNode* pList = leaves[0];
    // Builds the left-leaning shape the parser gives a,b,c: leaf 0 ends up deepest, under 19999
    // list nodes, and yet must come out first.
    for (int i = 1; i < n; ++i) {
        leaves.push_back(Number(i));
        pList = Node(kNodeList, pList, leaves.back());
    }
    ParamList list;
    CollectArguments(pList, &list);
    EXPECT_EQ(Args(list), leaves);
    FreeTree(pList);
}

namespace {
// Has just the two methods CheckArgCount needs of a function, which is enough because the
// function's type is a template parameter there.
struct FakeFunction {
    int count;
    DWORD flags;
    int GetArgCount() const { return count; }
    DWORD GetFlags() const { return flags; }
};
}  // namespace

TEST_F(ExprNodeTest, CheckArgCountTakesExactlyOrAtLeastTheCount)
{
    struct Case {
        DWORD flags;
        int given;
        bool expected;
    } cases[] = {
        {0, 1, false}, {0, 2, true}, {0, 3, false},
        {kFunctionVariableArgs, 1, false}, {kFunctionVariableArgs, 2, true}, {kFunctionVariableArgs, 5, true},
    };
    for (const Case& c : cases) {
        // The function declares 2 arguments. Without the flag only 2 given will do; with
        // kFunctionVariableArgs 2 is the least, so 1 fails and 5 passes.
        const FakeFunction f{2, c.flags};
        ParamList list;
        // Sized once, as the list keeps pointers to the elements and growth would move them.
        std::vector<CExprNode> nodes(static_cast<size_t>(c.given));
        for (CExprNode& node : nodes)
            list.Add(&node);
        EXPECT_EQ(CheckArgCount(&f, &list), c.expected) << "flags " << c.flags << " given " << c.given;
    }
    const FakeFunction f{0, 0};
    ParamList empty;
    EXPECT_TRUE(CheckArgCount(&f, &empty));
    // A null list is refused even though the function needs no arguments; only an empty list
    // passes. The casts give the template a type to deduce from.
    EXPECT_FALSE(CheckArgCount(&f, static_cast<const ParamList*>(nullptr)));
    EXPECT_FALSE(CheckArgCount(static_cast<const FakeFunction*>(nullptr), &empty));
}

TEST_F(ExprNodeTest, FindNodeByNameIgnoresCaseAndFollowsLeftChildrenOnly)
{
    // ((target ma), X) , Y  with the name "hidden" on a right child
    CExprNode* pTarget = Leaf("Ma", kNodeOutput);
    // From the root the search goes comma, comma, output, Ma. HIDDEN, X and Y are right children
    // on the way and are passed over.
    CExprNode* pTree = Node(kNodeList, Node(kNodeList, Node(kNodeOutput, pTarget, Leaf("HIDDEN")), Leaf("X")), Leaf("Y"));
    EXPECT_EQ(FindNodeByName(pTree, "MA"), pTarget);
    EXPECT_EQ(FindNodeByName(pTree, "ma"), pTarget);
    EXPECT_EQ(FindNodeByName(pTree, "HIDDEN"), nullptr);
    EXPECT_EQ(FindNodeByName(pTree, "Y"), nullptr);
    // A node without text yields an empty string, so an empty name has to be turned away or it
    // could match one.
    EXPECT_EQ(FindNodeByName(pTree, ""), nullptr);
    EXPECT_EQ(FindNodeByName(nullptr, "MA"), nullptr);
    FreeTree(pTree);
}

TEST_F(ExprNodeTest, DataReferenceHolderIsOnePointerToItsSource)
{
    // The formula's other-stock holder is read as "first word = data source".
    CExprDataRef* pRef = NewDataRef();
    CZRDataSource* pFirstWord = nullptr;
    // Copies the first pointer-sized bytes of the holder. A member placed before m_pDataSource, or
    // a virtual method, would shift it and break this.
    std::memcpy(&pFirstWord, pRef, sizeof pFirstWord);
    EXPECT_EQ(pFirstWord, pRef->m_pDataSource);
    CExprDataRef::Delete(pRef);
    EXPECT_EQ(CountedObject::s_deleted, 1);
    CExprDataRef::Delete(nullptr);
}
