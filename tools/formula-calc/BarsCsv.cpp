/*
 * Turns the text of a CSV bar file into bar records of scaled integers, and bar dates back into
 * text. ParseBarsCsv cuts the text into lines, maps the header's names to field positions and then
 * goes over the rows twice: first to check field counts and find the amounts' precision, then to
 * convert. The second pass depends on the first, since all amounts of a table share one divisor.
 * The parsing helpers use no floating point and return false on bad input; ParseBarsCsv adds the
 * line number to a row's problem and stops at the first one.
 */
#include "tools/formula-calc/BarsCsv.h"

#include <cstdint>
#include <cstdio>

namespace formula_calc {
namespace {

// The values index both kColumnNames and the position array, so the names must keep this order.
// kNet stays last before kColumnCount, because the columns before it are the mandatory ones.
enum Column { kDate, kOpen, kHigh, kLow, kClose, kAmount, kVolume, kNet, kColumnCount };
const char* const kColumnNames[kColumnCount] = {"date", "open", "high", "low", "close", "amount", "volume", "net"};

// Every decimal is read into thousandths at most.
constexpr int kMaxDecimals = 3;

std::string Trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t'))
        --e;
    return s.substr(b, e - b);
}

// Splits at every comma; quotes have no special meaning. There is at least one field, and a
// trailing comma adds an empty one: "a, b," gives "a", "b" and "".
std::vector<std::string> SplitFields(const std::string& line)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t comma = line.find(',', start);
        fields.push_back(Trim(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos)
            return fields;
        start = comma + 1;
    }
}

std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// A decimal as an integer and its number of decimals (at most three);
// false for anything else or a value beyond 2^53.
bool ParseDecimal(const std::string& s, int64_t& digits, int& decimals)
{
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        negative = s[i++] == '-';
    digits = 0;
    decimals = 0;
    // At least one digit is required, so "", "-" and "." fail while ".5" and "5." pass. Trailing
    // zeros count as decimals: "-12.50" ends as digits -1250 with 2 decimals.
    bool any = false, point = false;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9')
            return false;
        if (point && ++decimals > kMaxDecimals)
            return false;
        digits = digits * 10 + (c - '0');
        // Tested after each digit, so digits is at most 2^53 when the next one arrives and the
        // multiplication by 10 cannot overflow.
        if (digits > (int64_t(1) << 53))
            return false;
        any = true;
    }
    if (negative)
        digits = -digits;
    return any;
}

int64_t Pow10(int n)
{
    int64_t p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

// A decimal in units of 10^-scale that fits a bar field (2147483647 is the
// field's "no value").
bool ScaledField(const std::string& s, int scale, int32_t& out, std::string& problem)
{
    int64_t digits;
    int decimals;
    if (!ParseDecimal(s, digits, decimals)) {
        problem = "\"" + s + "\" is no decimal with at most 3 decimals";
        return false;
    }
    // The scale must not be below decimals, or Pow10 would return 1 and leave the value in the
    // wrong unit. With scale 3, "12.5" is 125 with 1 decimal and becomes 125 * 100 = 12500. The
    // largest product, 2^53 * 1000, still fits int64_t, so the range check sees the true value.
    const int64_t v = digits * Pow10(scale - decimals);
    if (v >= 2147483647 || v < -2147483647 - int64_t(1)) {
        problem = "\"" + s + "\" is too large for a bar";
        return false;
    }
    out = static_cast<int32_t>(v);
    return true;
}

bool ParseDate(const std::string& s, bool bMinute, int32_t& out)
{
    // Seven digits pass for a minute date only, as one whose leading zero was dropped.
    if (s.size() != 8 && !(bMinute && s.size() == 7))
        return false;
    int64_t v = 0;
    for (const char c : s) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    // Cuts off the last four digits. The daily date 20240315 gives a = 2024 and b = 315, so month
    // 3 and day 15; the minute date 1020930 gives 102 and 930, so January 2 at 09:30.
    const int a = static_cast<int>(v / 10000), b = static_cast<int>(v % 10000);
    if (bMinute) {
        const int month = a / 100, day = a % 100, hour = b / 100, minute = b % 100;
        if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59)
            return false;
    } else {
        const int month = b / 100, day = b % 100;
        if (a < 1900 || month < 1 || month > 12 || day < 1 || day > 31)
            return false;
    }
    out = static_cast<int32_t>(v);
    return true;
}

std::string LineLabel(size_t n) { return "line " + std::to_string(n) + ": "; }

}  // namespace

// On false the table may already hold the bars before the refused line, so its content counts only
// after true. A header without rows succeeds with no bars and a divisor of 1. The error text is
// written on failure only.
bool ParseBarsCsv(const std::string& text, bool bMinute, BarsTable& table, std::string& error)
{
    table = BarsTable();
    // Lines, without a byte-order mark and carriage returns.
    std::vector<std::string> lines;
    size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    // Blank lines stay in the list, so that an index plus one is the line number in the file. A
    // last line without a newline is taken too, and a final newline adds no empty line.
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        if (nl == std::string::npos)
            nl = text.size();
        std::string line = text.substr(start, nl - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        start = nl + 1;
    }
    size_t header = 0;
    while (header < lines.size() && Trim(lines[header]).empty())
        ++header;
    if (header >= lines.size()) {
        error = "the file is empty: it needs the header line date,open,high,low,close,amount,volume";
        return false;
    }

    int position[kColumnCount];
    for (int& p : position)
        p = -1;
    const std::vector<std::string> names = SplitFields(lines[header]);
    for (size_t i = 0; i < names.size(); ++i) {
        int column = -1;
        for (int c = 0; c < kColumnCount; ++c)
            if (Lower(names[i]) == kColumnNames[c])
                column = c;
        // An empty name, as after a trailing comma in the header, is an unknown column too.
        if (column < 0 || position[column] >= 0) {
            error = LineLabel(header + 1) + (column < 0 ? "unknown column \"" : "column given twice: \"") + names[i] +
                    "\" (the columns are date,open,high,low,close,amount,volume and an optional net)";
            return false;
        }
        position[column] = static_cast<int>(i);
    }
    for (int c = 0; c < kNet; ++c) {
        if (position[c] < 0) {
            error = LineLabel(header + 1) + "the column \"" + kColumnNames[c] + "\" is missing";
            return false;
        }
    }
    table.hasNet = position[kNet] >= 0;

    // The amounts' unit: as many decimals as the most precise amount has.
    std::vector<std::vector<std::string>> rows;
    std::vector<size_t> rowLines;
    int amountDecimals = 0;
    for (size_t n = header + 1; n < lines.size(); ++n) {
        if (Trim(lines[n]).empty())
            continue;
        std::vector<std::string> fields = SplitFields(lines[n]);
        // The counts must match, because the positions from the header index the row's fields
        // without another check.
        if (fields.size() != names.size()) {
            error = LineLabel(n + 1) + std::to_string(fields.size()) + " fields where the header has " +
                    std::to_string(names.size());
            return false;
        }
        int64_t digits;
        int decimals;
        // An amount that does not parse is passed over here; ScaledField refuses it in the second
        // pass with a message. Amounts "100.5" and "7.25" give 2 decimals, hence a divisor of 100
        // and stored values of 10050 and 725.
        if (ParseDecimal(fields[static_cast<size_t>(position[kAmount])], digits, decimals) && decimals > amountDecimals)
            amountDecimals = decimals;
        rows.push_back(std::move(fields));
        rowLines.push_back(n + 1);
    }
    table.amountDivisor = static_cast<double>(Pow10(amountDecimals));

    table.bars.reserve(rows.size());
    for (size_t r = 0; r < rows.size(); ++r) {
        const std::vector<std::string>& f = rows[r];
        auto cell = [&](int c) -> const std::string& { return f[static_cast<size_t>(position[c])]; };
        const std::string at = LineLabel(rowLines[r]);
        BarRecord bar = {};
        if (!ParseDate(cell(kDate), bMinute, bar.date)) {
            error = at + "date \"" + cell(kDate) + "\" is no " + (bMinute ? "MMDDhhmm" : "YYYYMMDD") + " date";
            return false;
        }
        // Equal dates are refused as well as earlier ones. Minute dates carry no year, so 01020930
        // after 12311500 counts as going back.
        if (!table.bars.empty() && static_cast<uint32_t>(bar.date) <= static_cast<uint32_t>(table.bars.back().date)) {
            error = at + "date " + cell(kDate) + " does not come after the date of the line before";
            return false;
        }
        std::string problem;
        // Pairs each decimal column with its field and scale. The pointers lead into this round's
        // bar, which is put into the table only after all its fields are set.
        const struct {
            int column;
            int32_t* field;
            int scale;
        } decimals[] = {
            {kOpen, &bar.open, kMaxDecimals},   {kHigh, &bar.high, kMaxDecimals},
            {kLow, &bar.low, kMaxDecimals},     {kClose, &bar.close, kMaxDecimals},
            {kAmount, &bar.amount, amountDecimals},
        };
        for (const auto& d : decimals) {
            if (!ScaledField(cell(d.column), d.scale, *d.field, problem)) {
                error = at + kColumnNames[d.column] + ": " + problem;
                return false;
            }
        }
        // An empty net cell is allowed and leaves netValue as the initialisation of bar set it.
        if (table.hasNet && !cell(kNet).empty() && !ScaledField(cell(kNet), kMaxDecimals, bar.netValue, problem)) {
            error = at + "net: " + problem;
            return false;
        }
        const std::string& volume = cell(kVolume);
        int64_t v = 0;
        // At most ten characters keep v well within int64_t until the limit is tested. In the loop
        // the comma expression adds the digit and yields true, so ok falls only on a character
        // that is no digit, and v then stays as it is.
        bool ok = !volume.empty() && volume.size() <= 10;
        for (const char c : volume)
            ok = ok && c >= '0' && c <= '9' && ((v = v * 10 + (c - '0')), true);
        if (!ok || v >= 2147483647) {
            error = at + "volume \"" + volume + "\" is no whole number below 2147483647";
            return false;
        }
        bar.volume = static_cast<uint32_t>(v);
        table.bars.push_back(bar);
    }
    return true;
}

std::string FormatBarDate(int date, bool bMinute)
{
    char text[16];
    // The minute date 1020930 comes out as 01020930. Sixteen bytes hold any 32-bit int with its
    // sign and terminator.
    std::snprintf(text, sizeof text, bMinute ? "%08d" : "%d", date);
    return text;
}

}  // namespace formula_calc
