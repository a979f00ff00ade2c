#pragma once

#include <array>
#include <map>
#include <string>

#include "SettsBase.h"

class SharedSettsDB;

// One of a language's 128 style slots.
struct StyleInfoCls {
  int IDType = -1;
  int Words = -1;
  std::string Description;
};

// The 128 style slots of one language (TEditorStyles).
class LanguageStyles {
 public:
  static constexpr int kSlots = 128;

  LanguageStyles() = default;
  LanguageStyles(int idLang, SharedSettsDB* db) : m_idLang(idLang), m_db(db) {}

  // False when already loaded, without a database or language, or when the
  // query fails. A row whose StyleIndex has no slot is skipped.
  bool ReadFromDB();
  bool IsLoaded() const { return m_loaded; }
  int GetLangId() const { return m_idLang; }
  const StyleInfoCls* Slots() const { return m_slots.data(); }

 private:
  std::array<StyleInfoCls, kSlots> m_slots;
  bool m_loaded = false;
  int m_idLang = -1;
  SharedSettsDB* m_db = nullptr;
};

// Each language's style slots, read on first request and kept.
class LanguagesStyles : public SettsBase {
 public:
  static int GetSettingsType() { return 5; }

  // The 128 slots (count 128), or null and count 0 when the read failed.
  const StyleInfoCls* GetLanguageStyles(int idLang, unsigned& count);
  bool GetLanguageStyles(int idLang, LanguageStyles& out);
  bool ReadLanguageStyleFromDB(int idLang);

 private:
  std::map<int, LanguageStyles> m_styles;
};
