/*
 * Cleans and joins paths purely as text, without touching the file system. Joining puts the two
 * parts together with a slash and leaves any doubled separators or ".." to the cleaning step, so
 * "a/b" and "../c" give "a/c".
 */
#include "daemon/path_names.hpp"

#include <vector>

namespace quorvex {

std::string cleanPath(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path.front() == '/';
  std::vector<std::string_view> kept;
  std::size_t leadingParents = 0;  // ".." that climb above a relative start
  while (!path.empty()) {
    const auto slash = path.find('/');
    const std::string_view element = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (element.empty() || element == ".") continue;
    if (element == "..") {
      // A ".." cancels the last kept name. With none left, it is counted for a relative path
      // ("a/../../b" becomes "../b") and dropped at the root ("/.." becomes "/").
      if (!kept.empty()) {
        kept.pop_back();
      } else if (!rooted) {
        ++leadingParents;
      }
      continue;
    }
    kept.push_back(element);
  }
  std::string out = rooted ? "/" : "";
  for (std::size_t i = 0; i < leadingParents; ++i) out += i == 0 ? ".." : "/..";
  for (const auto element : kept) {
    if (!out.empty() && out.back() != '/') out += '/';
    out += element;
  }
  return out.empty() ? "." : out;
}

std::string joinPath(std::string_view first, std::string_view second) {
  if (first.empty()) return second.empty() ? std::string() : cleanPath(second);
  if (second.empty()) return cleanPath(first);
  std::string joined(first);
  joined += '/';
  joined += second;
  return cleanPath(joined);
}

}  // namespace quorvex
