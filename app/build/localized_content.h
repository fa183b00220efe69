// The installer's four documents (welcome, read-me, licence, conclusion) in every language they
// have, put where the installer looks for them: "{locale}.lproj/{Kind}.{extension}" among the
// product's resources.
//
// Two passes. The ordinary pass fills the working tree's "Resources" folder before the product is
// made; an RTFD document, which is a folder, is represented there by a small placeholder file
// only. The RTFD pass runs after the product has been expanded and copies the RTFD documents into
// the expanded product in place of their placeholders.
//
// Thread rules: the operation's thread.
//
// Failures: BuildError::fileDoesNotExist when a document's reference does not resolve (or a
// language has no reference), the file system's errors when creating, writing or copying, and
// BuildError::cancelled() at the end of the step.
#pragma once

#include "app/model/pkg_installer.h"

#include <string>

namespace cw {

class BuildInstallerOperation;

// The step "Copying Window Content Files": the ordinary pass.
void copyWindowContentFiles(BuildInstallerOperation& operation);

// Both kinds of pass over the four documents, in the order welcome, read-me, licence,
// conclusion; the first error ends it.
void copyContentFiles(BuildInstallerOperation& operation, bool insertRTFD);

// One document in every language it has. Sets without files, or whose type cannot be told, are
// skipped silently; the RTFD pass skips every set that is not RTFD.
void copyContentFile(BuildInstallerOperation& operation,
                     const PkgInstaller::LocalizedContentFile& contentFile,
                     LocalizedContentFileIdentifier kind, const std::string& kindText,
                     bool insertRTFD);

} // namespace cw
