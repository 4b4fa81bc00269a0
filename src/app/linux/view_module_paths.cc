/*
 * Builds the two paths where the windows module may be: the program's folder first, then the
 * folder fixed at build time.
 */
#include "app/linux/view_module_paths.h"

#include "engine/file_names.h"

namespace qel::app {

std::vector<std::string> ViewModuleCandidates(const std::string& program_file) {
  return {ProgramFolderOf(program_file) + QEL_VIEW_MODULE_NAME,
          std::string(QEL_INSTALLED_VIEW_MODULE_DIR) + "/" + QEL_VIEW_MODULE_NAME};
}

}  // namespace qel::app
