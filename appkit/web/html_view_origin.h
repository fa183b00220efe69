// Whether a URL is a page of a web origin, under the rule of HTMLView::Options::origin: https
// pages of the origin's host, and http pages when the origin itself is http; an http origin's
// pages may also come over https, on the default ports only. Used by the view and by the plugin
// that renders it (the same source is compiled into both).
//
// Thread rules: any thread (pure function). Nothing throws.
#pragma once

#include <QUrl>

namespace ov {

[[nodiscard]] bool isURLOnOrigin(const QUrl& url, const QUrl& origin);

} // namespace ov
