#pragma once

#include <string>
#include <vector>

namespace gf::test {

// Problems of a stylesheet against the block form the editor page and the
// template files share: blocks headed exactly "@media screen {" or
// "@media screen and (max-width: N) {", each closed by "}}", width blocks
// framed by their Begin and End comments, flat rules "selector {" whose
// declarations all end in ";". Empty when the text is sound.
std::vector<std::string> stylesheetProblems(const std::string& css,
                                            const std::vector<int>& requiredWidths);

}  // namespace gf::test
