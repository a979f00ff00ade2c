#ifndef GF_TEST_TESTNAMES_H
#define GF_TEST_TESTNAMES_H

#include <cctype>
#include <string>

namespace gf::test
{
// A label made fit to name a parameterised test: gtest takes letters,
// digits and '_' only.
inline std::string testNameOf(std::string label)
{
    for (char& c : label)
    {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    }
    return label;
}
} // namespace gf::test

#endif
