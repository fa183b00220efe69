/*
 * Compares a URL with an origin by scheme, host and port, ignoring case and filling in the
 * scheme's default port where none is written.
 */
#include "appkit/web/html_view_origin.h"

namespace ov {

namespace {

bool isWebScheme(const QString& scheme) {
    return scheme == u"http" || scheme == u"https";
}

int effectivePort(const QUrl& url) {
    return url.port(url.scheme().compare(u"https", Qt::CaseInsensitive) == 0 ? 443 : 80);
}

} // namespace

bool isURLOnOrigin(const QUrl& url, const QUrl& origin) {
    const QString scheme = url.scheme().toLower();
    const QString originScheme = origin.scheme().toLower();
    const bool schemeAllowed = scheme == u"https" || (scheme == u"http" && originScheme == u"http");
    if (!schemeAllowed || !isWebScheme(originScheme) || url.host().isEmpty() ||
        url.host().compare(origin.host(), Qt::CaseInsensitive) != 0) {
        return false;
    }
    return scheme == originScheme ? effectivePort(url) == effectivePort(origin)
                                  : url.port(443) == 443 && origin.port(80) == 80;
}

} // namespace ov
