// gf-resgen: build-time generator of the shipped resources.
//   gf-resgen seal OUTPUT.cpp NAME MARKER FILE[+FILE...] ...
//       checks and enciphers the editor page's script bodies into the table
//       of EditorScripts.h (a body made of several files is their
//       concatenation, a newline put between where one is missing)
//   gf-resgen pack ARCHIVE FOLDER
//       packs a folder into a zip archive (projects and packages)
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ScriptSealer.h"
#include "ZipPacker.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: gf-resgen seal OUTPUT.cpp NAME MARKER FILE[+FILE...] ...\n"
               "       gf-resgen pack ARCHIVE FOLDER\n");
  return 2;
}

bool readFile(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

std::vector<std::string> splitPlus(const std::string& text) {
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  for (;;) {
    const auto plus = text.find('+', start);
    parts.push_back(text.substr(start, plus - start));
    if (plus == std::string::npos) return parts;
    start = plus + 1;
  }
}

// Writes beside the target and renames, so a failed run leaves no half file.
bool writeAtomically(const std::string& path, const std::string& text) {
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!out.flush()) return false;
  }
  return std::rename(temporary.c_str(), path.c_str()) == 0;
}

int seal(int argc, char** argv) {
  if (argc < 6 || (argc - 3) % 3 != 0) return usage();
  std::vector<gf::resgen::ScriptBody> bodies;
  std::vector<std::string> markers;
  for (int i = 3; i < argc; i += 3) {
    gf::resgen::ScriptBody body{argv[i], argv[i + 1], ""};
    for (const auto& file : splitPlus(argv[i + 2])) {
      std::string bytes;
      if (!readFile(file, bytes)) {
        std::fprintf(stderr, "gf-resgen: cannot read %s (script body %s)\n", file.c_str(), body.name.c_str());
        return 1;
      }
      if (!body.bytes.empty() && body.bytes.back() != '\n') body.bytes += '\n';
      body.bytes += bytes;
    }
    markers.push_back(body.marker);
    bodies.push_back(std::move(body));
  }
  std::vector<gf::resgen::SealedBody> sealed;
  for (const auto& body : bodies) {
    const std::string problem = gf::resgen::bodyProblem(body.bytes, markers);
    if (!problem.empty()) {
      std::fprintf(stderr, "gf-resgen: script body %s %s\n", body.name.c_str(), problem.c_str());
      return 1;
    }
    sealed.push_back(gf::resgen::seal(body));
  }
  if (!writeAtomically(argv[2], gf::resgen::tableSource(sealed))) {
    std::fprintf(stderr, "gf-resgen: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}

int pack(int argc, char** argv) {
  if (argc != 4) return usage();
  const std::string problem = gf::resgen::packFolder(argv[3], argv[2]);
  if (!problem.empty()) {
    std::fprintf(stderr, "gf-resgen: %s\n", problem.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string command = argv[1];
  if (command == "seal") return seal(argc, argv);
  if (command == "pack") return pack(argc, argv);
  return usage();
}
