#pragma once
// Parameterised cases that carry a `name`: each test is named after its case, and so are the
// case's appearances in listings and failure messages.

#include <gtest/gtest.h>

#include <string>

namespace aurilex_test
{

/// The name generator of INSTANTIATE_TEST_SUITE_P for cases with a `name` member.
struct CaseName
{
    template <typename Case>
    std::string operator()(const testing::TestParamInfo<Case>& info) const
    {
        return info.param.name;
    }
};

} // namespace aurilex_test
