#pragma once

#include <string>

#include "Dispatcher/MessageReceiver.h"

// Receiver 15000: the browser preview. The platform class collects the
// installed browsers into the browser table (15100); a preview request
// (15101) opens the working preview page in the browser it names.
class IPreview : public MessageReceiver {
 public:
  explicit IPreview(DispatcherManager* router);

  virtual std::string InitBrowsersInfo(const std::string& request) = 0;  // 15100
  virtual std::string RunPreviewInBrowser(const std::string& request);   // 15101

 protected:
  ~IPreview() = default;

  // Compact JSON {display name: the path that names the browser to the
  // launcher}; "" until 15100 has run. Main thread only.
  std::string browserTable_;

 private:
  // Logs why, alerts the user and gives the reply {"success": false}.
  std::string RefusePreview(const std::string& preview, const std::string& why) const;
};
