// New script files beside a project: the file name a component's pre-install or post-install
// script gets, creating that file empty and executable in the project's folder, and creating
// any script file from a template.
//
// Thread rules: any thread. createInstallScriptFile() blocks while it writes and throws OVError
// naming the file when it cannot be created.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace ov {

enum class InstallScriptPhase { preInstall, postInstall };

// "preinstall.sh" / "postinstall.sh" in a project with fewer than two components; otherwise
// "preinstall_<name>.sh" with each space of the component's name as "_". A "/" or NUL in the
// name also becomes "_", so the name always stays one file name.
[[nodiscard]] std::string installScriptFileName(InstallScriptPhase phase,
                                                std::size_t componentCount,
                                                const std::string& componentName);

// Makes sure `folder`/`name` exists: an existing file is left untouched; otherwise an empty file
// is created with mode 0755. `name` is used as one file name ("/" and NUL become "_"). Returns
// the file's path.
std::filesystem::path createInstallScriptFile(const std::filesystem::path& folder,
                                              const std::string& name);
// The same for any script: a new file holds `contents` and gets `mode`; an existing file is
// left untouched. A file that cannot be written whole is removed again.
std::filesystem::path createScriptFile(const std::filesystem::path& folder, const std::string& name,
                                       std::string_view contents, mode_t mode);

} // namespace ov
