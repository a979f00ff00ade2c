#pragma once

#include <cstddef>

namespace gf::editorscripts {

// One script body of the editor page, stored enciphered: Base64 text of
// Blowfish ECB cipher text under `key` (the key text's bytes are the key).
// Decrypting and keeping the first `clearLength` bytes gives the script.
struct SealedScript {
  const char* name;          // "slider", "framework", "topmenu", "utility", "jqueryui"
  const char* marker;        // the comment in editor/index.html it replaces
  const char* key;           // 96 lower-case hexadecimal digits
  unsigned long clearLength; // bytes of the clear script
  const char* base64;        // one line, no line breaks
  std::size_t base64Length;
};

// The five bodies in insertion order: Slider, Framework, Topmenu, Utility,
// jqueryUI.
extern const SealedScript kSealedScripts[];
extern const std::size_t kSealedScriptCount;

}  // namespace gf::editorscripts
