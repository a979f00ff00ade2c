#include "Delegates/PageAssembly.h"

#include <vector>

#include "EditorScripts.h"
#include "Utils/EncodeHelper.h"
#include "Utils/StringUtils.h"

namespace {

std::string decipher(const gf::editorscripts::SealedScript& script) {
  const std::string cipher =
      EncodeHelper::decodeBase64(std::string(script.base64, script.base64Length));
  std::string clear = EncodeHelper::decryptBlowfish(cipher, script.key, script.clearLength);
  // The script is the text up to its first zero byte.
  const auto end = clear.find('\0');
  if (end != std::string::npos) clear.resize(end);
  return clear;
}

}  // namespace

std::string AssembleEditorPage(const std::string& templateHtml) {
  // Every body is deciphered before the first goes in, so a body that
  // happens to hold a marker text does not change what is replaced.
  std::vector<std::string> bodies;
  for (std::size_t i = 0; i < gf::editorscripts::kSealedScriptCount; ++i)
    bodies.push_back(decipher(gf::editorscripts::kSealedScripts[i]));
  std::string page = templateHtml;
  for (std::size_t i = 0; i < bodies.size(); ++i)
    page = StringUtils::ReplaceExistStringByString(
        page, gf::editorscripts::kSealedScripts[i].marker, "<script>" + bodies[i] + "</script>");
  return page;
}
