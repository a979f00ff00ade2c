/* Marks the current page's menu button; the menu works without this script. */
(function () {
  "use strict";
  var here = window.location.pathname.split("/").pop() || "index.html";
  var links = document.querySelectorAll("#gf-menu a.button");
  for (var i = 0; i < links.length; i++) {
    if (links[i].getAttribute("href") === here) links[i].setAttribute("aria-current", "page");
  }
})();
