// Foreign formula files built byte by byte for the import's tests: records
// with their parameters, value block, texts, wizard and group blocks, and
// the file's offset table. Every field can be spoiled on purpose.
#pragma once

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace foreign {

// A count or length word that takes the real value.
constexpr int32_t kReal = INT32_MIN;

struct Param {
    float maximum = 100;
    float minimum = 1;
    float value = 5;
    std::string name;  // up to 15 bytes stay terminated
};

struct Record {
    int32_t kind = 3;
    std::string name;       // written into the 18-byte field; 18 bytes leave no NUL
    std::vector<Param> params;
    int32_t paramCount = kReal;  // the count word
    std::string gapBefore;    // bytes between the parameters and the value block
    bool shortValueBlock = false;  // the description starts 28 bytes into the block
    std::string description, source = "X: CLOSE;", notes;
    std::string wizard;
    int32_t wizardTag = 9;
    bool group = false;
    std::string groupName;
    // Lengths written in place of the real ones.
    int32_t descriptionLength = kReal;
    int32_t sourceLength = kReal;
    std::string tail;  // bytes after the group block
};

inline void PutI32(std::string& s, int32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); }
inline void PutF32(std::string& s, float v) { s.append(reinterpret_cast<const char*>(&v), 4); }
inline void PutText(std::string& s, const std::string& text, int32_t length = kReal)
{
    PutI32(s, length == kReal ? static_cast<int32_t>(text.size()) : length);
    s += text;
}

// The bytes of one record.
inline std::string RecordBytes(const Record& r)
{
    std::string s;
    PutI32(s, 0);
    PutI32(s, r.kind);
    std::string name = r.name.substr(0, 18);
    name.resize(18, '\0');
    s += name;
    PutI32(s, r.paramCount != kReal ? r.paramCount : static_cast<int32_t>(r.params.size()));
    for (const Param& p : r.params) {
        PutF32(s, p.maximum);
        PutF32(s, p.minimum);
        PutF32(s, p.value);
        PutI32(s, 0);
        std::string n = p.name.substr(0, 16);
        n.resize(16, '\0');
        s += n;
    }
    s += r.gapBefore;
    // A value block: one number not 0 (1.0), the rest 0.
    std::string block;
    PutI32(block, 1);
    PutF32(block, 1.0f);
    block.resize(32, '\0');
    if (r.shortValueBlock) {
        // The description's length word (0) is the block's last number.
        block.resize(28);
        s += block;
        PutText(s, "", 0);
    } else {
        s += block;
        PutText(s, r.description, r.descriptionLength);
    }
    PutText(s, r.source, r.sourceLength);
    PutText(s, r.notes);
    PutI32(s, r.wizardTag);
    s.append(5, '\0');
    PutText(s, r.wizard);
    if (r.group) {
        PutText(s, r.groupName);
    } else {
        PutI32(s, 0);
        PutI32(s, 8);
        PutI32(s, 784);
    }
    s += r.tail;
    return s;
}

// A whole file: the head, N offsets and the records. Offsets may be spoiled
// after the fact (SetOffset).
class File {
public:
    explicit File(const std::vector<Record>& records, int32_t count = kReal)
    {
        std::vector<std::string> bodies;
        for (const Record& r : records)
            bodies.push_back(RecordBytes(r));
        const int32_t n = count != kReal ? count : static_cast<int32_t>(records.size());
        PutI32(m_bytes, 0);
        PutI32(m_bytes, 7);
        PutI32(m_bytes, n);
        m_bytes.append(8, '\0');
        size_t at = 20 + 4 * bodies.size();
        for (const std::string& b : bodies) {
            at += b.size();
            PutI32(m_bytes, static_cast<int32_t>(at - 4));
        }
        for (const std::string& b : bodies)
            m_bytes += b;
    }
    void SetOffset(size_t k, int32_t v) { std::memcpy(&m_bytes[20 + 4 * k], &v, 4); }
    void SetWord(size_t at, int32_t v) { std::memcpy(&m_bytes[at], &v, 4); }
    const std::string& str() const { return m_bytes; }
    const unsigned char* data() const { return reinterpret_cast<const unsigned char*>(m_bytes.data()); }
    size_t size() const { return m_bytes.size(); }

private:
    std::string m_bytes;
};

}  // namespace foreign
