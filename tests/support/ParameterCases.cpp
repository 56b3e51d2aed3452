/*
 * Builds, for a parameter whose kind has a range or a form, one text to be refused from the
 * catalogue's own limits, and turns the list into Qt Test rows.
 */
#include "ParameterCases.h"

#include <QtTest>

#include <korvo/UConversion.h>
#include <zelmar/core/ParameterCodec.h>

namespace zelmar::test {

std::vector<RefusedParameter> parametersOutOfRange()
{
    std::vector<RefusedParameter> cases;
    for (const ParameterInfo& info : ParameterCodec::catalogue()) {
        std::string value;
        switch (info.kind) {
        case ParameterKind::kBool:
            value = "maybe";
            break;
        case ParameterKind::kInt:
            // The sum is done in int, so the maximum must stay below INT_MAX; a maximum of 10
            // gives "11".
            value = uNumber2Str(static_cast<int>(info.maximum) + 1);
            break;
        case ParameterKind::kFloat:
        case ParameterKind::kDouble:
            value = uShortestText(info.maximum + 1.0);
            break;
        case ParameterKind::kRealList:
            // Only the last number is out of range and the count is right, so length cannot cause
            // the refusal: three items within 0 to 1 give "0 0 2".
            for (int i = 0; i < info.minItems; ++i)
                value += (i ? " " : "") + uShortestText(i + 1 < info.minItems ? info.minimum : info.maximum + 1.0);
            break;
        case ParameterKind::kText:
            // Continues the for loop, not the switch, so no case is pushed.
            continue;
        }
        cases.push_back({info.key, value});
    }
    return cases;
}

void addOutOfRangeRows(const char* way)
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    for (const RefusedParameter& p : parametersOutOfRange())
        QTest::newRow((std::string(way) + ": " + p.key).c_str())
            << QString::fromStdString(p.key) << QString::fromStdString(p.value);
}

} // namespace zelmar::test
