/*
 * Opens folders below an install root one name at a time with openat and O_NOFOLLOW, so no
 * symbolic link inside the walked path is followed; OpenParentBelow splits off the last part and
 * opens the folder holding it without creating anything.
 */
#include "install/FolderWalk.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

platform::UniqueFd OpenFolderBelow(int root, const std::string& relative, bool create) {
  // A duplicate of root, so the caller keeps its own descriptor and each result owns its own.
  platform::UniqueFd current(::fcntl(root, F_DUPFD_CLOEXEC, 0));
  size_t start = 0;
  while (current && start < relative.size()) {
    size_t slash = relative.find('/', start);
    if (slash == std::string::npos) slash = relative.size();
    const std::string part = relative.substr(start, slash - start);
    start = slash + 1;
    if (part.empty()) continue;
    // An existing entry is accepted here; if it is a link, the openat below fails and ends the
    // walk invalid.
    if (create && ::mkdirat(current.get(), part.c_str(), 0755) != 0 && errno != EEXIST) return {};
    current.reset(::openat(current.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  }
  return current;
}

platform::UniqueFd OpenFolderBelow(const std::string& rootPath, const std::string& relative, bool create) {
  platform::UniqueFd root(::open(rootPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root) return {};
  return OpenFolderBelow(root.get(), relative, create);
}

void SplitLeaf(const std::string& path, std::string& folder, std::string& leaf) {
  const size_t slash = path.rfind('/');
  folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
  leaf = slash == std::string::npos ? path : path.substr(slash + 1);
}

platform::UniqueFd OpenParentBelow(const std::string& rootPath, const std::string& path, std::string& leaf) {
  std::string folder;
  SplitLeaf(path, folder, leaf);
  return OpenFolderBelow(rootPath, folder, false);
}
