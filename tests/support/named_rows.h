// Every row of a parameterised test's table has a name field: the row's test
// is called by it, and gtest prints it wherever it would otherwise dump the
// row's bytes ("where GetParam() = ...", --gtest_list_tests).
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

// The name generator of INSTANTIATE_TEST_SUITE_P: the row's name field.
struct RowName {
    template <typename Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& info) const {
        return std::string(info.param.name);
    }
};

// In the including file's unnamed namespace, where its tables' row types live,
// so that gtest's printer finds it beside them.
namespace {
template <typename Row>
    requires requires(const Row& row) { std::string(row.name); }
std::ostream& operator<<(std::ostream& out, const Row& row) {
    return out << row.name;
}
}  // namespace
