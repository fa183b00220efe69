// Installer script
//
// The Installer runs this script before it shows its window. The functions below are the ones
// the installer's expressions name by default; return true to go on, false to stop.
//
// Useful objects: system (system.version.ProductVersion, system.sysctl("hw.memsize"),
// system.files.fileExistsAtPath(path), system.log(text)), my.target (the chosen disk) and
// my.result (title, message and type of what the Installer says when a check fails).

// Whether the installation may go ahead at all.
function canInstall() {
    return true;
}

// Whether the user's home folder may be chosen as the destination.
function canInstallIntoUserFolder() {
    return true;
}

// Whether the startup disk may be chosen as the destination.
function canInstallIntoStartupDisk() {
    return true;
}

// Whether any disk may be chosen as the destination.
function canInstallIntoAnyDisk() {
    return true;
}
