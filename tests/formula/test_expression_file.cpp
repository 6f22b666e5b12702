// The formula record on file and the formula-file header: exact bytes, the
// closing ";" of the source, parameters, and damaged archives.
#include <gtest/gtest.h>

#include <string>

#include "ExprTestSupport.h"
#include "formula/Expression.h"
#include "formula/FormulaFile.h"

using namespace exprtest;

namespace {

// Pins the archive layout of a formula and of the file header by comparing what Serialize writes
// with byte strings put together by hand. RecordHead gives the fixed front of a record; a test
// appends the parameter count, then a name and a numeric record for each parameter. StoreFormula
// runs the writing side of Serialize and Load the reading side. Writing closes the source text
// inside the formula and reading takes that mark off again, so a loaded formula stores to the same
// bytes.
class FormulaFileTest : public ModuleStateTest {};

// The record of a formula as the reader expects it, up to the parameter count.
std::string RecordHead(BYTE type, const std::string& name, const std::string& password,
                       const std::string& source, const std::string& description, const std::string& notes,
                       const std::string& wizard, const std::string& second, int16_t disabled,
                       int16_t period, int32_t flags)
{
    // The order of these calls is the field order on file. The leading 1 is the record version;
    // the two int16 fields take two bytes each and the flags four.
    return Bytes()
        .I32(1)
        .U8(type)
        .Str(name)
        .Str(password)
        .Str(source)
        .Str(description)
        .Str(notes)
        .Str(wizard)
        .Str(second)
        .I16(disabled)
        .I16(period)
        .I32(flags)
        .s;
}

// Takes the formula by non-const reference because storing closes its source text in place.
std::string StoreFormula(CExpression& f)
{
    return Store([&](CArchive& ar) { f.Serialize(ar); });
}

}  // namespace

TEST_F(FormulaFileTest, RecordBytesOfACompiledFormulaWithParameters)
{
    CExpression f;
    f.SetType(1);
    f.SetName("MA2");
    f.SetPassword("pw");
    f.SetSourceText("MA:C;");
    f.SetDescription("均线");
    f.SetNotes("n");
    f.SetParamWizardText("w");
    f.SetSecondText("s");
    f.SetDisabledPeriods(3);
    f.SetFlags(0x10000018);
    CNumericValue* pN = NewNumber(5, 1, 100);
    pN->SetStep(1);
    pN->SetDescription("天数");
    f.AddParameter("n", pN);
    f.AddParameter("M", NewNumber(10, 2, 50));

    // The source is 5 typed characters, two NULs and the closing mark, 8 bytes; without the
    // explicit length std::string would stop at the first NUL. The period 64 is a default, not set
    // above. The name "n" is stored as "N", and N stays ahead of M, so parameters keep the order
    // they were added in.
    const std::string expected =
        RecordHead(1, "MA2", "pw", std::string("MA:C;\0\0;", 8), "均线", "n", "w", "s", 3, 64, 0x10000018) +
        Bytes().I32(2).Str("N").s + NumericRecord(5, 100, 1, "天数", 1) + Bytes().Str("M").s +
        NumericRecord(10, 50, 2, "", 0);
    EXPECT_EQ(StoreFormula(f), expected);
    // Writing closed the source; writing again changes nothing.
    EXPECT_EQ(f.m_strSource.GetLength(), 8);
    EXPECT_EQ(StoreFormula(f), expected);

    CExpression loaded;
    loaded.AddVariable("OLD", new CExpValue);  // dropped by the load
    loaded.m_nParsePos = -1;
    EXPECT_EQ(Load(expected, [&](CArchive& ar) { loaded.Serialize(ar); }), 0u);
    EXPECT_EQ(loaded.GetKey(), "1MA2");
    EXPECT_EQ(loaded.GetPassword(), "pw");
    EXPECT_EQ(loaded.GetSource(), "MA:C;");
    EXPECT_EQ(loaded.m_strSource.GetLength(), 7) << "the text as typed and its two end marks";
    EXPECT_EQ(loaded.GetDescription(), "均线");
    EXPECT_EQ(loaded.GetSecondText(), "s");
    EXPECT_EQ(loaded.GetDisabledPeriods(), 3);
    EXPECT_EQ(loaded.GetDefaultPeriod(), 64);
    EXPECT_EQ(loaded.GetFlags(), 0x10000018u);
    EXPECT_FALSE(loaded.IsCompiled());
    EXPECT_EQ(loaded.GetVariableMap(), nullptr);
    EXPECT_EQ(CExpression::FormatArgValues(&loaded), "5,10");
    // Saved again, the loaded formula gives the same record.
    EXPECT_EQ(StoreFormula(loaded), expected);
}

TEST_F(FormulaFileTest, SourceClosingRule)
{
    // A mark is added only to a text of two or more bytes that does not already end in a half- or
    // full-width semicolon. So the 6 bytes of A:1; with two NULs grow to 7, as the last byte is a
    // NUL, while the single C stays as it is.
    struct Case {
        const char* what;
        std::string stored;  // the source field before writing
        std::string written;
    } cases[] = {
        {"never set", "", ""},
        {"compiled empty text", std::string("\0\0", 2), std::string("\0\0;", 3)},
        {"ends in ;", std::string("A:1;\0\0", 6), std::string("A:1;\0\0;", 7)},
        {"already closed", std::string("A:1\0\0;", 6), std::string("A:1\0\0;", 6)},
        {"one character", "C", "C"},
        {"ends in a full-width ;", "A:1；", "A:1；"},
        {"no end marks", "A:1", "A:1;"},
    };
    for (const Case& c : cases) {
        CString text(c.stored.data(), static_cast<int>(c.stored.size()));
        CExpression::TerminateSource(text);
        EXPECT_EQ(std::string(text.GetString(), static_cast<size_t>(text.GetLength())), c.written) << c.what;
    }
}

TEST_F(FormulaFileTest, FormulaWithoutParametersWritesACountOfZero)
{
    CExpression f;
    f.SetName("X");
    EXPECT_EQ(StoreFormula(f), RecordHead(0, "X", "", "", "", "", "", "", 0, 64, 16) + Bytes().I32(0).s);

    CExpression loaded;
    loaded.AddParameter("OLD", NewNumber(1));
    Load(StoreFormula(f), [&](CArchive& ar) { loaded.Serialize(ar); });
    EXPECT_EQ(loaded.GetParamMap(), nullptr);
    // An empty stored source gains the two end marks on loading.
    EXPECT_EQ(loaded.m_strSource.GetLength(), 2);
}

TEST_F(FormulaFileTest, LongNameUsesTheWordLengthPrefix)
{
    CExpression f;
    // 300 is more than a one-byte length can give; as 0x012C it is stored low byte first, 2C 01.
    // The name then starts at offset 8, after 4 version bytes, the type byte and the 3-byte
    // prefix.
    const std::string name(300, 'N');
    f.SetName(name.c_str());
    const std::string bytes = StoreFormula(f);
    // version, type, then 0xFF and the uint16 length
    EXPECT_EQ(bytes.substr(5, 3), std::string("\xFF\x2C\x01", 3));
    EXPECT_EQ(bytes.substr(8, 300), name);
    CExpression loaded;
    Load(bytes, [&](CArchive& ar) { loaded.Serialize(ar); });
    EXPECT_EQ(loaded.GetName().GetLength(), 300);
}

TEST_F(FormulaFileTest, ParametersOfTheSameNormalisedNameBecomeOne)
{
    // The half-width n and the full-width Ｎ both normalise to N, so the second value, 2, replaces
    // 1. The third has no name, yet its numeric record must still be read to keep the archive
    // position right.
    const std::string record = RecordHead(1, "F", "", "", "", "", "", "", 0, 64, 16) + Bytes().I32(3).Str("n").s +
                               NumericRecord(1, 0, 0, "", 0) + Bytes().Str("Ｎ").s +
                               NumericRecord(2, 0, 0, "", 0) + Bytes().Str("").s + NumericRecord(3, 0, 0, "", 0);
    CExpression loaded;
    EXPECT_EQ(Load(record, [&](CArchive& ar) { loaded.Serialize(ar); }), 0u) << "every parameter is consumed";
    ASSERT_EQ(loaded.GetParamCount(), 1) << "a nameless one is read and dropped";
    EXPECT_EQ(CExpression::FormatArgValues(&loaded), "2");
}

TEST_F(FormulaFileTest, ParametersOfOtherKindsAreWrittenAsNumbers)
{
    // A bound argument is no number: it is written as an empty numeric
    // record so that the reader, which reads numbers, stays in step.
    CExpression f;
    f.SetName("F");
    f.AddParameter("B", new CExpValue);
    f.AddParameter("N", NewNumber(4));
    const std::string bytes = StoreFormula(f);
    EXPECT_EQ(bytes, RecordHead(0, "F", "", "", "", "", "", "", 0, 64, 16) + Bytes().I32(2).Str("B").s +
                         NumericRecord(0, 0, 0, "", 0) + Bytes().Str("N").s + NumericRecord(4, 0, 0, "", 0));
}

TEST_F(FormulaFileTest, DamagedRecordsEndWithTheArchiveException)
{
    CExpression f;
    f.SetName("F");
    f.SetSourceText("A:C;");
    f.AddParameter("N", NewNumber(4));
    const std::string whole = StoreFormula(f);
    const std::string hugeCount = RecordHead(0, "F", "", "", "", "", "", "", 0, 64, 16) + Bytes().I32(0x7FFFFFFF).s;
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"cut in the texts", whole.substr(0, 12)},
        {"cut in a parameter", whole.substr(0, whole.size() - 3)},
        {"count beyond the data", hugeCount},
    };
    for (const Case& c : cases) {
        CExpression loaded;
        // No archive cause is -1, so a load that does not throw fails the check after the handler.
        int cause = -1;
        try {
            Load(c.bytes, [&](CArchive& ar) { loaded.Serialize(ar); });
        } catch (CArchiveException* e) {
            cause = e->m_cause;
            e->Delete();
        }
        EXPECT_EQ(cause, CArchiveException::endOfFile) << c.what;
        EXPECT_LE(loaded.GetParamCount(), 1) << c.what;
    }
}

TEST_F(FormulaFileTest, HeaderBytesAndValidity)
{
    CFormulaFileHeader header;
    EXPECT_TRUE(header.IsValid());
    const std::string bytes = Store([&](CArchive& ar) { header.Serialize(ar); });
    // 0x05F5E4E9 is 100001001, the version the rows below accept; the reserved number comes first
    // and the label last.
    EXPECT_EQ(bytes, Bytes().I32(0).I32(0x05F5E4E9).Str("HowAreYou!").s);

    struct Case {
        int32_t version;
        const char* label;
        bool valid;
    } cases[] = {{100001001, "技术指标", true}, {100001001, "", true}, {100001000, "HowAreYou!", false}, {0, "x", false}};
    // Validity hangs on the version alone: 100001001 passes with another label or none, while
    // 100001000 fails even with the default one.
    for (const Case& c : cases) {
        CFormulaFileHeader read;
        Load(Bytes().I32(7).I32(c.version).Str(c.label).s, [&](CArchive& ar) { read.Serialize(ar); });
        EXPECT_EQ(read.IsValid(), c.valid) << c.version;
        EXPECT_EQ(read.m_nReserved, 7);
        EXPECT_EQ(read.m_strLabel, c.label);
    }
}
