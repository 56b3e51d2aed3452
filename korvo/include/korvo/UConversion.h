#pragma once

#include <list>
#include <string>
#include <vector>

// "true" or "false".
std::string uBool2str(bool value);
// "0", "false", "no", "off" (any case) and "" read as false, any other text
// (such as "1", "2" or "true") as true.
bool uStr2Bool(const std::string& text);

// Numbers are read and written in the C locale whatever the process's
// locale ("0.7", never "0,7").
std::string uNumber2Str(int value);
std::string uNumber2Str(unsigned int value);
// At most 6 significant digits, shortest of fixed or exponent notation.
std::string uNumber2Str(float value);
std::string uNumber2Str(double value);
// Text that does not parse reads as 0 (a leading number is taken).
int uStr2Int(const std::string& text);
float uStr2Float(const std::string& text);
double uStr2Double(const std::string& text);
// The shortest text that reads back as the same value (0.7f gives "0.7").
std::string uShortestText(double value);
std::string uShortestText(float value);
// Fixed notation with that many decimals, as printf's "%.3f" in the C locale.
std::string uFixedText(double value, int decimals);
// The whole text (blanks around it allowed) as a finite number; false, with
// value unchanged, for anything else ("0,7", "abc", "nan", "1e999", "").
bool uParseNumber(const std::string& text, int& value);
bool uParseNumber(const std::string& text, float& value);
bool uParseNumber(const std::string& text, double& value);

std::list<std::string> uSplit(const std::string& text, char separator = ' ');
std::vector<float> uStr2FloatVector(const std::string& text);
std::string uJoin(const std::list<std::string>& items, const std::string& separator);
std::string uToLower(const std::string& text);
// Natural ("human") order: digits runs compare by value.
bool uNaturalLess(const std::string& a, const std::string& b);
