#pragma once

#include <ostream>

// Refusals of the Korvo test server after which the client must still go
// in order: each a fault switch and the request it answers.
namespace gf::test {

struct KorvoRefusal {
  const char* name;
  int messageId;  // 0: a file's PUT
  const char* fault;
};

// A test named after a refusal prints its name.
inline void PrintTo(const KorvoRefusal& refusal, std::ostream* out) { *out << refusal.name; }

inline constexpr KorvoRefusal kKorvoRefusals[] = {
    {"quota refused at the manifest", 200000,
     R"({"message_id":200000,"kind":"errors","count":1,"codes":[135],"repeat":"always"})"},
    {"manifest refused", 200000, R"({"message_id":200000,"kind":"errors","count":1,"repeat":"always"})"},
    {"close refused", 400000, R"({"message_id":400000,"kind":"errors","count":1,"repeat":"always"})"},
    {"401 mid-transaction", 0,
     R"({"message_id":300200,"kind":"errors","count":1,"codes":[401],"status":401,"repeat":"always"})"},
};

}  // namespace gf::test
