/*
 * Converts between text and numbers, booleans and lists, and orders strings the way a person
 * would. The parsers do not report errors: unreadable text gives zero or an empty list.
 * uStr2FloatVector builds on uSplit and uStr2Float, and uStr2Bool on uToLower. uNaturalLess is a
 * strict ordering and can be handed to std::sort.
 */
#include "korvo/UConversion.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>

std::string uBool2str(bool value) { return value ? "true" : "false"; }

// Text outside the listed negatives counts as true, so "2" and "maybe" are true while "OFF" and ""
// are false.
bool uStr2Bool(const std::string& text)
{
    const std::string t = uToLower(text);
    return !(t.empty() || t == "0" || t == "false" || t == "no" || t == "off");
}

std::string uNumber2Str(int value) { return std::to_string(value); }

std::string uNumber2Str(unsigned int value) { return std::to_string(value); }

std::string uNumber2Str(double value)
{
    // %g keeps six significant digits, so 1234567.0 becomes "1.23457e+06" and does not read back
    // exactly.
    char text[64];
    std::snprintf(text, sizeof(text), "%g", value);
    return text;
}

std::string uNumber2Str(float value) { return uNumber2Str(static_cast<double>(value)); }

// atoi reads the leading number and stops: "12px" gives 12, and "px" gives 0, the same as a real
// "0".
int uStr2Int(const std::string& text) { return std::atoi(text.c_str()); }

float uStr2Float(const std::string& text) { return static_cast<float>(std::atof(text.c_str())); }

double uStr2Double(const std::string& text) { return std::atof(text.c_str()); }

std::list<std::string> uSplit(const std::string& text, char separator)
{
    std::list<std::string> items;
    std::string current;
    for (char c : text) {
        if (c == separator) {
            // Empty items are dropped, so "a,,b," split at ',' gives just "a" and "b".
            if (!current.empty())
                items.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    // The last item has no separator after it to push it.
    if (!current.empty())
        items.push_back(current);
    return items;
}

std::vector<float> uStr2FloatVector(const std::string& text)
{
    std::vector<float> values;
    for (const std::string& item : uSplit(text, ' '))
        values.push_back(uStr2Float(item));
    return values;
}

std::string uJoin(const std::list<std::string>& items, const std::string& separator)
{
    std::string out;
    for (auto it = items.begin(); it != items.end(); ++it) {
        if (it != items.begin())
            out += separator;
        out += *it;
    }
    return out;
}

std::string uToLower(const std::string& text)
{
    std::string out = text;
    // The lambda takes unsigned char because tolower is undefined for negative char values other
    // than EOF.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Digit runs compare by value, other characters by byte: "img2" comes before "img10" because the
// run "2" is shorter than "10".
bool uNaturalLess(const std::string& a, const std::string& b)
{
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
            // Stops one short of the end so that a run of zeros keeps one digit.
            while (is + 1 < ie && a[is] == '0')
                ++is;
            while (js + 1 < je && b[js] == '0')
                ++js;
            if (ie - is != je - js)
                return ie - is < je - js;
            const int c = a.compare(is, ie - is, b, js, je - js);
            if (c != 0)
                return c < 0;
            // Equal values with different zero padding still need an order: "a1" comes before
            // "a01".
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
    // One string is used up here, so a prefix comes first; equal strings give 0 < 0, which is
    // false.
    return a.size() - i < b.size() - j;
}
