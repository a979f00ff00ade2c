/*
 * Makes, lists and unpacks zip archives by running small python scripts, so that the tests have a
 * second opinion on the format. Each function passes paths, and for building a JSON plan, as
 * script arguments, then judges the run by its exit code. A python exception ends the script with
 * a nonzero code, which is how a failed assert or a damaged entry reaches the caller.
 */
#include "ZipPython.h"

#include <stdexcept>

#include "FsTestSupport.h"

namespace gf::test {
namespace {

// Replacements run over the whole file, so a name changes in its local header and in the central
// directory alike. Old and new should be equally long, as "badQ" and "bad" plus NUL are, or the
// stored offsets no longer fit.
const char* const kBuild = R"PY(
import json, sys, zipfile
plan = json.loads(sys.argv[2])
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    for e in plan['entries']:
        info = zipfile.ZipInfo(e['name'], date_time=(2020, 1, 2, 3, 4, 6))
        info.compress_type = zipfile.ZIP_STORED if e['stored'] else zipfile.ZIP_DEFLATED
        z.writestr(info, e['data'].encode('utf-8'))
data = open(sys.argv[1], 'rb').read()
for old, new in plan['replace']:
    old, new = old.encode('latin-1'), new.encode('latin-1')
    assert old in data, old
    data = data.replace(old, new)
open(sys.argv[1], 'wb').write(data)
)PY";

// Without flag 0x800 python decodes names as cp437; encoding them back gives the stored bytes,
// which are then read as UTF-8.
const char* const kInspect = R"PY(
import json, sys, zipfile
def raw(info):
    if info.flag_bits & 0x800:
        return info.filename
    return info.orig_filename.encode('cp437').decode('utf-8', 'surrogateescape')
z = zipfile.ZipFile(sys.argv[1])
out = {'comment': z.comment.decode('latin-1'), 'entries': []}
for i in z.infolist():
    out['entries'].append({'name': raw(i), 'flag_bits': i.flag_bits,
        'compress_type': i.compress_type, 'extra': i.extra.hex(),
        'comment': i.comment.decode('latin-1'), 'internal_attr': i.internal_attr,
        'external_attr': i.external_attr, 'date_time': list(i.date_time),
        'file_size': i.file_size, 'create_system': i.create_system})
print(json.dumps(out))
)PY";

// The root is turned into bytes because os.path.join does not mix bytes and text. Reading an entry
// checks its CRC, so damaged data fails the run.
const char* const kExtract = R"PY(
import os, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
root = os.fsencode(sys.argv[2])
for i in z.infolist():
    name = i.filename.encode('utf-8') if i.flag_bits & 0x800 else i.orig_filename.encode('cp437')
    path = os.path.join(root, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(z.read(i))
)PY";

}  // namespace

void buildZip(const std::string& archive, const std::vector<ZipEntrySpec>& entries,
              const std::vector<std::pair<std::string, std::string>>& replace) {
  Json::Value plan(Json::objectValue);
  plan["entries"] = Json::Value(Json::arrayValue);
  for (const auto& e : entries) {
    Json::Value entry;
    entry["name"] = e.name;
    entry["data"] = e.data;
    entry["stored"] = e.stored;
    plan["entries"].append(entry);
  }
  // Set even when there is nothing to replace, as the script looks the key up unconditionally.
  plan["replace"] = Json::Value(Json::arrayValue);
  for (const auto& [from, to] : replace) {
    Json::Value pair(Json::arrayValue);
    pair.append(from);
    pair.append(to);
    plan["replace"].append(pair);
  }
  const RunResult r = runPython(kBuild, {archive, Json::FastWriter().write(plan)});
  if (!r.finished || r.exitCode != 0)
    throw std::runtime_error("building a zip failed: " + r.err);
}

Json::Value inspectZip(const std::string& archive) {
  const RunResult r = runPython(kInspect, {archive});
  Json::Value result;
  // The output is parsed only after a clean exit; a failed run may have printed nothing.
  if (!r.finished || r.exitCode != 0 || !Json::Reader().parse(r.out, result))
    throw std::runtime_error("python could not read the zip: " + r.err);
  return result;
}

bool extractWithPython(const std::string& archive, const std::string& folder) {
  const RunResult r = runPython(kExtract, {archive, folder});
  return r.finished && r.exitCode == 0;
}

}  // namespace gf::test
