/*
 * Converts between (selector, contentCss) pairs and the JSON objects of a CssRuleList, in both
 * directions. Order and duplicates are kept, so tests can write their input and compare results as
 * plain text.
 */
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Utils/StringUtils.h"

namespace gf::test {

// A rule as (selector, contentCss), which gtest prints readably.
using RulePair = std::pair<std::string, std::string>;

inline CssRuleList makeRules(const std::vector<RulePair>& rules) {
  CssRuleList out;
  for (const RulePair& r : rules) {
    Json::Value v(Json::objectValue);
    v["selector"] = r.first;
    v["contentCss"] = r.second;
    out.push_back(v);
  }
  return out;
}

inline std::vector<RulePair> plainRules(const CssRuleList& rules) {
  std::vector<RulePair> out;
  for (const Json::Value& r : rules) out.emplace_back(r["selector"].asString(), r["contentCss"].asString());
  return out;
}

}  // namespace gf::test
