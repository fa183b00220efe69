// Test support for the component panes: drags of local files as the file manager makes them.
#pragma once

#include <QMimeData>
#include <QUrl>
#include <filesystem>
#include <memory>
#include <vector>

namespace cw::test {

[[nodiscard]] inline std::unique_ptr<QMimeData>
fileDrag(const std::vector<std::filesystem::path>& paths) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const std::filesystem::path& path : paths)
        urls << QUrl::fromLocalFile(QString::fromStdString(path.string()));
    data->setUrls(urls);
    return data;
}

} // namespace cw::test
