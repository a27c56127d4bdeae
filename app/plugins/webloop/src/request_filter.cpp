/*
 * Decides on each request as it comes in: interceptRequest puts the URL to IsOwnFile, and blocks
 * and counts what that refuses.
 */
#include "request_filter.h"

#include <QDir>
#include <QFileInfo>

namespace webloop {

bool IsOwnFile(const QUrl& url, const QString& root) {
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("data") || scheme == QLatin1String("blob")) {
        return true;
    }
    // A file: URL with a host names another machine's file.
    if (scheme != QLatin1String("file") || !url.host().isEmpty() || root.isEmpty()) {
        return false;
    }
    const QFileInfo file(url.toLocalFile());
    // A link that leads out of the folder is not one of our files.
    const QString path = file.exists() ? file.canonicalFilePath() : QDir::cleanPath(file.absoluteFilePath());
    const QString base = QFileInfo(root).canonicalFilePath();
    // The slash matters: with base "/a/pages", neither "/a/pages2/x.html" nor "/a/pages" itself
    // passes.
    return !base.isEmpty() && path.startsWith(base + QLatin1Char('/'));
}

LocalOnly::LocalOnly(QString root, QObject* parent)
    : QWebEngineUrlRequestInterceptor(parent), root_(std::move(root)) {}

void LocalOnly::interceptRequest(QWebEngineUrlRequestInfo& info) {
    if (!IsOwnFile(info.requestUrl(), root_)) {
        info.block(true);
        ++refused_;
    }
}

} // namespace webloop
