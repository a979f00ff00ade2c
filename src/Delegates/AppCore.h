#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class DevelopDelegate;
class DispatcherManager;
class MessageReceiver;
class MyWebViewDelegate;
class PreferencesDelegate;
class PublishDelegate;
class SettingsDelegate;

namespace gf::platform {
class Toolkit;
}

// The application core as the application and the headless driver start
// and end it: the dispatcher, the receivers in their attach order, the
// start-up messages, and the orderly termination.
class AppCore {
 public:
  explicit AppCore(gf::platform::Toolkit& toolkit);
  ~AppCore();  // terminates when that has not happened yet
  AppCore(const AppCore&) = delete;
  AppCore& operator=(const AppCore&) = delete;

  // The window controllers, each made just before its receiver; they live
  // until the receivers are deleted.
  struct Windows;

  // What choosing an item of the browser menus runs (with its title); set
  // before Start.
  void SetBrowserMenuClick(std::function<void(const std::string& title)> click);

  // Creates and attaches every receiver, then sends the start-up messages.
  void Start();
  // Ends the main queue, detaches every receiver id and deletes the
  // receivers and the dispatcher in the application's order.
  void Terminate();

  // Routes a message; "" comes back unchanged when nothing is attached.
  void RouteMessage(int receiverId, int messageId, std::string& text);
  DispatcherManager* Dispatcher() const;
  // The receiver attached under the id; null when there is none.
  MessageReceiver* Receiver(int receiverId) const;
  // The native side of the page; null before Start and after Terminate.
  MyWebViewDelegate* PageBridge() const { return pageBridge_.get(); }
  // The window controllers; null before Start and after Terminate.
  PreferencesDelegate* PreferencesWindow() const;
  DevelopDelegate* DevelopWindow() const;
  PublishDelegate* PublishWindow() const;
  SettingsDelegate* SettingsWindow() const;

  // The receiver ids in the order they are attached.
  static std::vector<int> AttachOrder();

 private:
  struct Owned;

  gf::platform::Toolkit& toolkit_;
  std::unique_ptr<DispatcherManager> dispatcher_;
  // The page's way in: published before the receivers, closed first.
  std::unique_ptr<MyWebViewDelegate> pageBridge_;
  std::vector<Owned> receivers_;
  std::unique_ptr<Windows> windows_;
  std::function<void(const std::string&)> browserMenuClick_;
  bool started_ = false;
};
