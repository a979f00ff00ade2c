/*
 * Gives the export tests a page that answers from a table, a preview folder to export and two ways
 * to list the result. The parts are not wired together: a test that wants the preview written when
 * the page is asked to build it puts a call to BuildPreview() into onBuildPreview.
 */
#include "ExportTestSupport.h"

#include <boost/filesystem.hpp>

#include "CoreRig.h"
#include "Dispatcher/MessageTypes.h"
#include "Interfaces/IWebBrowser.h"
#include "JsonHelper.h"

namespace gf::test {

namespace fs = boost::filesystem;

FakePage::FakePage(DispatcherManager* router) : MessageReceiver(router) {
  RegisterHandler(eMsgWebBrowserSendMessage, &FakePage::SendMessage);
}

std::string FakePage::SendMessage(const std::string& request) {
  const int method = JsonHelper::GetInt(JsonHelper::ReadStringToJson(request), "method");
  // The build runs before the answer is looked up, so its files exist when the reply goes out, and
  // the callback may still change the table. An unset callback is skipped, as calling an empty
  // std::function throws.
  if (method == eScriptBuildPreview && onBuildPreview) onBuildPreview();
  const auto answer = answers.find(method);
  return answer != answers.end() ? answer->second : std::string();
}

// Nothing is cleared first, so other files already in the folder stay. For the layout "home" the
// page home.html lies beside the folder home.
void BuildPreview(const std::string& working, const std::string& layout) {
  const std::string preview = working + "/preview";
  const std::string inLayout = preview + "/" + layout;
  const std::map<std::string, std::string> files = {
      {preview + "/index.html", "<html>index</html>"},
      {preview + "/" + layout + ".html", "<html>the page</html>"},
      {preview + "/images/top.png", "top"},
      {preview + "/js/menu.js", "js"},
      {preview + "/stylesheets/top.css", "css"},
      {preview + "/themes/dark.css", "theme"},
      {preview + "/less/menu.less", "less"},
      {preview + "/MenuSlider/slider.css", "slider"},
      {inLayout + "/stylesheets/button-style.css", "a.button{}"},
      {inLayout + "/stylesheets/google_fonts.css", "x"},
      {inLayout + "/stylesheets/icons.css", "x"},
      {inLayout + "/stylesheets/theme.css", "x"},
      {inLayout + "/stylesheets/saved_style.css", "x"},
      {inLayout + "/stylesheets/win_ui.css", "x"},
      {inLayout + "/stylesheets/style.css", "x"},
      {inLayout + "/stylesheets/layout.css", "x"},
      {inLayout + "/images/a.png", "a"},
      {inLayout + "/images/b.png", "b"},
      {inLayout + "/images/c.png", "c"},
      {inLayout + "/images/arrow_down.png", "x"},
      {inLayout + "/images/checkbox_off_16.png", "x"},
      {inLayout + "/images/checkbox_on_16.png", "x"},
      {inLayout + "/images/uploads/u.png", "u"},
      {inLayout + "/images/sub/d.png", "d"},
      {inLayout + "/default/x.css", "x"},
      {inLayout + "/javascript/x.js", "x"},
      {inLayout + "/themes/t.css", "x"},
  };
  for (const auto& [path, content] : files) CoreRig::WriteFile(path, content);
}

// The folder must come without a trailing slash, because its length plus one is cut off: below
// "/w/out", "/w/out/images/a.png" becomes "images/a.png". Empty folders leave no trace in the
// result.
std::set<std::string> FilesBelow(const std::string& folder) {
  std::set<std::string> files;
  boost::system::error_code ec;
  if (!fs::is_directory(folder, ec)) return files;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (fs::is_regular_file(it->status()))
      files.insert(it->path().string().substr(folder.size() + 1));
  return files;
}

// A missing folder and an empty one both give an empty set.
std::set<std::string> NamesIn(const std::string& folder) {
  std::set<std::string> names;
  boost::system::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    names.insert(it->path().filename().string());
  return names;
}

}  // namespace gf::test
