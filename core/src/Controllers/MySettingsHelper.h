#pragma once

#include "SettingsHelper.h"

// The application's settings helper: nothing of its own to migrate when its
// version changes.
class MySettingsHelper final : public SettingsHelper {
 public:
  MySettingsHelper() = default;
  ~MySettingsHelper() override = default;

 protected:
  bool UpdateApplicationData() override { return true; }
};
