/*
 * Supports the stylesheet tests with fixture paths, a folder copy, a CSS check run in Python and
 * the path lookup of the test receiver. The CSS check hands its findings back as text, so a test
 * can compare them with "" and see the problems when it fails.
 */
#include "style_receiver_fixture.h"

#include <filesystem>

namespace gf::test {

std::string styleFixture(const std::string& name) {
  return std::string(GF_SOURCE_DIR) + "/tests/fixtures/stylesheets/" + name;
}

void copyTree(const std::string& source, const std::string& target) {
  std::filesystem::create_directories(target);
  std::filesystem::copy(source, target,
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
}

// Hands the path to the script as its first argument. The script descends into at-rule blocks, so
// a bad declaration inside @media is reported as well.
std::string cssProblems(const std::string& path) {
  static const char* script = R"PY(
import sys, tinycss2
css = open(sys.argv[1], encoding='utf-8').read()
out = []
# Braces: the token tree written back must be the text itself (an unclosed
# block gains a "}", a stray "}" is an error token).
tokens = tinycss2.parse_component_value_list(css)
if tinycss2.serialize(tokens) != css:
    out.append('unbalanced braces')
def rules(nodes, where):
    for r in nodes:
        if r.type == 'error':
            out.append('%s %d:%d %s' % (where, r.source_line, r.source_column, r.message))
        elif r.type == 'qualified-rule':
            for d in tinycss2.parse_declaration_list(r.content, skip_comments=True, skip_whitespace=True):
                if d.type == 'error':
                    out.append('%s rule %s: %s' % (where, tinycss2.serialize(r.prelude).strip(), d.message))
        elif r.type == 'at-rule' and r.content is not None:
            rules(tinycss2.parse_rule_list(r.content, skip_comments=True, skip_whitespace=True), '@' + r.lower_at_keyword)
rules(tinycss2.parse_stylesheet(css, skip_comments=True, skip_whitespace=True), 'top')
print('\n'.join(out))
)PY";
  const RunResult r = runPython(script, {path});
  // A check that could not run also gives a text, so a test that expects "" fails instead of
  // passing unchecked.
  if (!r.finished || r.exitCode != 0) return "tinycss2 check failed: " + r.err;
  // print ends its output with a newline even when there are no problems; without this a clean
  // sheet would not give "".
  std::string out = r.out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::string StyleFileSystem::PathTo(const std::string& request) {
  const int id = JsonHelper::GetInt(JsonHelper::ReadStringToJson(request), "path_id");
  // Any other id gets an empty path.
  const std::string path = id == ePathWorkingFolder ? working_ : id == ePathBundleResources ? resources_ : "";
  return JsonHelper::WriteMember("path", path);
}

}  // namespace gf::test
