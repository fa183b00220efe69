/*
 * Builds four labelled lines from QSysInfo and from the Qt loaded at run time, which qVersion()
 * reports; the last line ends without a newline.
 */
#include "app/shell/system_profile.h"

#include <QString>
#include <QSysInfo>
#include <QtGlobal>

namespace cw {

std::string systemProfileText() {
    std::string text = "System: " + QSysInfo::prettyProductName().toStdString() + "\n";
    text += "Kernel: " + QSysInfo::kernelType().toStdString() + " " +
            QSysInfo::kernelVersion().toStdString() + "\n";
    text += "Architecture: " + QSysInfo::currentCpuArchitecture().toStdString() + "\n";
    text += std::string("Toolkit: Qt ") + qVersion();
    return text;
}

} // namespace cw
