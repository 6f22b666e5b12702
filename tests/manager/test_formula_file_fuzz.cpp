// Fixed-seed fuzzing of the import's reader: good foreign files and
// archives, spoiled byte by byte, word by word and by cuts, must keep the
// properties of CheckFormulaFileBytes; the sanitizers catch the rest.
// FM_FUZZ_ROUNDS sets the number of mutations (a longer run by hand).
#include <cstdlib>

#include "manager/FormulaImport.h"
#include "tests/fuzz/FuzzRandom.h"
#include "tests/manager/FormulaFileFuzz.h"
#include "tests/manager/ForeignFileBuilder.h"
#include "tests/manager/ManagerTestSupport.h"

namespace {

using fuzz::Random;

std::vector<std::string> Seeds(const std::string& folder)
{
    using namespace foreign;
    Record plain;
    plain.name = "MA";
    plain.description = "均线";
    plain.wizard = "Param#1";
    Record full = plain;
    full.name = "MACD";
    full.kind = 0;
    full.params = {{100, 1, 12, "SHORT"}, {200, 2, 26, "LONG"}, {50, 1, 9, "M"}, {9, 1, 2, "X"}, {1, 0, 1, "Y"}};
    full.group = true;
    full.groupName = "趋势";
    full.gapBefore = "\xFF\x01\x02";
    Record retry = plain;
    retry.shortValueBlock = true;
    retry.kind = 5;
    Record system = plain;
    system.kind = 1;
    std::vector<std::string> seeds = {File({plain}).str(), File({full, plain, retry, system}).str(),
                                      File({retry, full}).str()};
    // An archive: a preview of those, exported.
    CMemImportPreview tree;
    const File file({full, plain, retry});
    LoadForeignPreview(tree, file.data(), file.size(), 0);
    tree.SetCheckRecursive(nullptr, kCheckOn);
    const std::string path = folder + "seed.exp";
    if (tree.LoadSaveGroupFile(FALSE, path.c_str(), 0)) {
        std::vector<BYTE> bytes;
        ReadFormulaFileBytes(path.c_str(), bytes);
        seeds.emplace_back(bytes.begin(), bytes.end());
    }
    return seeds;
}

std::string Mutate(const std::string& seed, Random& random)
{
    std::string s = seed;
    const int edits = 1 + static_cast<int>(random.Below(4));
    for (int e = 0; e < edits && !s.empty(); ++e) {
        const size_t at = random.Below(s.size());
        switch (random.Below(6)) {
        case 0:  // one byte
            s[at] = static_cast<char>(random.Next());
            break;
        case 1: {  // a word set to an edge value
            static const int32_t kWords[] = {0, 1, -1, 4, 9, 30, 31, 255, 0xFFFF, 0x7FFFFFFF, INT32_MIN, 100001001};
            const int32_t v = kWords[random.Below(sizeof kWords / sizeof kWords[0])];
            if (at + 4 <= s.size())
                s.replace(at, 4, reinterpret_cast<const char*>(&v), 4);
            break;
        }
        case 2:  // cut short
            s.resize(at);
            break;
        case 3:  // a span repeated
            s.insert(at, s.substr(random.Below(s.size()), random.Below(40)));
            break;
        case 4:  // a span removed
            s.erase(at, random.Below(40));
            break;
        default: {  // one of the offset table's entries
            const int32_t v = static_cast<int32_t>(random.Below(s.size() + 64)) - 32;
            const size_t entry = 20 + 4 * random.Below(5);
            if (entry + 4 <= s.size())
                s.replace(entry, 4, reinterpret_cast<const char*>(&v), 4);
            break;
        }
        }
    }
    return s;
}

class FormulaFileFuzzTest : public ManagerTest {};

TEST_F(FormulaFileFuzzTest, MutatedFilesKeepEveryReadInsideTheirBytes)
{
    const std::vector<std::string> seeds = Seeds(Folder());
    ASSERT_EQ(seeds.size(), 4u);
    for (const std::string& seed : seeds)
        ASSERT_EQ(fuzz::CheckFormulaFileBytes(seed, Folder()), "");
    int rounds = 3000;
    if (const char* env = std::getenv("FM_FUZZ_ROUNDS"))
        rounds = std::atoi(env);
    Random random(0x5EED1234ABCDull);
    for (int i = 0; i < rounds; ++i) {
        const std::string& seed = seeds[random.Below(seeds.size())];
        const std::string input = Mutate(seed, random);
        const std::string fault = fuzz::CheckFormulaFileBytes(input, Folder());
        ASSERT_EQ(fault, "") << "round " << i;
    }
}

}  // namespace
