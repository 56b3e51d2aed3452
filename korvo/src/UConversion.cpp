/*
 * Converts numbers, booleans and lists to text and back, and compares names in natural order. The
 * public number functions are thin wrappers around the local templates, which rest on to_chars and
 * from_chars. Reading comes in two kinds: the uStr2 functions take a leading number and fall back
 * to 0, while uParseNumber accepts the whole text or reports failure. Both pass through
 * numberStart(), so they agree on leading blanks and signs. No state is kept between calls.
 */
#include "korvo/UConversion.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <type_traits>

std::string uBool2str(bool value) { return value ? "true" : "false"; }

bool uStr2Bool(const std::string& text)
{
    // Blanks are not trimmed, so "OFF" reads as false but " 0" as true.
    const std::string t = uToLower(text);
    return !(t.empty() || t == "0" || t == "false" || t == "no" || t == "off");
}

// Every conversion below uses <charconv>: the C library's atof, strtod and
// printf follow LC_NUMERIC, which a Qt program sets from the user's locale,
// and would read "0.7" as 0 and write 0,7 under a French desktop.

namespace {

template <typename T>
std::string formatted(T value)
{
    // The shortest form of a double takes at most 24 characters, so the buffer cannot run out and
    // the error code is not checked. to_chars writes no terminating zero; result.ptr marks the
    // end.
    char text[64];
    const auto result = std::to_chars(text, text + sizeof(text), value);
    return std::string(text, result.ptr);
}

std::string formattedG6(double value)
{
    char text[64];
    // Six significant digits: 1234567.0 gives "1.23457e+06".
    const auto result = std::to_chars(text, text + sizeof(text), value, std::chars_format::general, 6);
    return std::string(text, result.ptr);
}

// A leading '+' is taken as strtod takes it; from_chars only takes '-'.
const char* numberStart(const char* first, const char* last)
{
    // The cast matters: isspace() is undefined for a negative char.
    while (first != last && std::isspace(static_cast<unsigned char>(*first)))
        ++first;
    // The plus stays in "+-5" and in a lone "+", so from_chars fails on them instead of reading
    // -5.
    if (first != last && *first == '+' && first + 1 != last && first[1] != '-')
        ++first;
    return first;
}

// The number at the start of text (0 when none), as atof/atoi read it.
template <typename T>
T leadingNumber(const std::string& text)
{
    const char* last = text.data() + text.size();
    T value{};
    // "12abc" gives 12. A number out of range also ends here, so "99999999999" read as an int
    // gives 0 and not the largest int.
    if (std::from_chars(numberStart(text.data(), last), last, value).ec != std::errc())
        return T{};
    return value;
}

// The whole text as a number, surrounding blanks allowed.
template <typename T>
bool wholeNumber(const std::string& text, T& value)
{
    const char* first = text.data();
    const char* last = first + text.size();
    while (last != first && std::isspace(static_cast<unsigned char>(last[-1])))
        --last;
    first = numberStart(first, last);
    if (first == last)
        return false;
    T parsed{};
    const auto result = std::from_chars(first, last, parsed);
    // Parsing must end exactly at the last character: "0,7" stops at the comma and "5.5" read as
    // an int stops at the point, so both are refused.
    if (result.ec != std::errc() || result.ptr != last)
        return false;
    // from_chars accepts "inf" and "nan" as floating-point text, so they have to be refused here;
    // "1e999" has already failed as out of range.
    if constexpr (std::is_floating_point_v<T>) {
        if (!std::isfinite(parsed))
            return false;
    }
    value = parsed;
    return true;
}

} // namespace

std::string uNumber2Str(int value)
{
    return formatted(value);
}

std::string uNumber2Str(unsigned int value)
{
    return formatted(value);
}

std::string uNumber2Str(double value)
{
    return formattedG6(value);
}

std::string uNumber2Str(float value)
{
    // Widening does no harm at six digits: 0.7f becomes 0.69999998..., which rounds back to "0.7".
    return formattedG6(static_cast<double>(value));
}

int uStr2Int(const std::string& text)
{
    return leadingNumber<int>(text);
}

float uStr2Float(const std::string& text)
{
    return leadingNumber<float>(text);
}

double uStr2Double(const std::string& text)
{
    return leadingNumber<double>(text);
}

std::string uShortestText(double value)
{
    return formatted(value);
}

std::string uShortestText(float value)
{
    // Must stay a float: widened to double, 0.7f would be written as "0.699999988079071".
    return formatted(value);
}

std::string uFixedText(double value, int decimals)
{
    // The largest double has 309 digits before the point; with a sign and the point, 73 decimals
    // still fit. A request that does not fit falls back to six significant digits.
    char text[384];
    const auto result = std::to_chars(text, text + sizeof(text), value, std::chars_format::fixed, decimals);
    return result.ec == std::errc() ? std::string(text, result.ptr) : uNumber2Str(value);
}

bool uParseNumber(const std::string& text, int& value)
{
    return wholeNumber(text, value);
}

bool uParseNumber(const std::string& text, float& value)
{
    return wholeNumber(text, value);
}

bool uParseNumber(const std::string& text, double& value)
{
    return wholeNumber(text, value);
}

std::list<std::string> uSplit(const std::string& text, char separator)
{
    std::list<std::string> items;
    std::string current;
    for (char c : text) {
        // Empty pieces are dropped: "a  b " gives "a" and "b", and text made only of separators
        // gives an empty list.
        if (c == separator) {
            if (!current.empty())
                items.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty())
        items.push_back(current);
    return items;
}

std::vector<float> uStr2FloatVector(const std::string& text)
{
    std::vector<float> values;
    // An item that does not parse keeps its place as 0: "1 x 3" gives 1, 0, 3.
    for (const std::string& item : uSplit(text, ' '))
        values.push_back(uStr2Float(item));
    return values;
}

std::string uJoin(const std::list<std::string>& items, const std::string& separator)
{
    std::string out;
    for (auto it = items.begin(); it != items.end(); ++it) {
        // Empty items are joined too, so uSplit() does not restore them: "a" and "" joined with
        // "," give "a,", which splits into "a" alone.
        if (it != items.begin())
            out += separator;
        out += *it;
    }
    return out;
}

std::string uToLower(const std::string& text)
{
    std::string out = text;
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool uNaturalLess(const std::string& a, const std::string& b)
{
    // Walks both texts together, taking digit runs whole and other characters one by one. With
    // "img2" and "img10" the letters match, then the run "2" is shorter than "10", so "img2" comes
    // first.
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const bool da = std::isdigit(static_cast<unsigned char>(a[i]));
        const bool db = std::isdigit(static_cast<unsigned char>(b[j]));
        if (da && db) {
            size_t ie = i, je = j;
            while (ie < a.size() && std::isdigit(static_cast<unsigned char>(a[ie])))
                ++ie;
            while (je < b.size() && std::isdigit(static_cast<unsigned char>(b[je])))
                ++je;
            // Compare the runs by value without overflow: strip leading zeros, then length, then text.
            size_t is = i, js = j;
            // Stops before the last digit, so "000" is compared as "0" and not as an empty run.
            while (is + 1 < ie && a[is] == '0')
                ++is;
            while (js + 1 < je && b[js] == '0')
                ++js;
            if (ie - is != je - js)
                return ie - is < je - js;
            const int c = a.compare(is, ie - is, b, js, je - js);
            if (c != 0)
                return c < 0;
            // Equal values with different zero padding are settled at once, the shorter run first:
            // "a7" comes before "a07". Distinct names therefore never count as equal.
            if (ie - i != je - j)
                return ie - i < je - j;
            i = ie;
            j = je;
        } else {
            if (a[i] != b[j])
                return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
            ++i;
            ++j;
        }
    }
    // One text is used up, so the one with less left comes first: "ab" before "abc". Identical
    // texts give false, as sorting requires.
    return a.size() - i < b.size() - j;
}
